#pragma once
// Tile grids of the three kinds and views of them: every conversion between tiles, world pixels,
// fractional tile coordinates and image pixels. Drawing and picking share these formulas, so a
// tile drawn by one caller and picked by another meet on the same pixel.

#include <array>
#include <cstdint>
#include <optional>
#include <utility>

#include "engine/core/grid.hpp"

namespace engine_render {

using engine_core::GridKind;

struct IsoGrid {
    std::uint32_t tile_width = 64;
    std::uint32_t tile_height = 32;
    GridKind kind = GridKind::Iso;
    bool tall_cells = false;

    // Sizes that break the kind's pixel rule are a caller fault (validated earlier for outside data).
    static IsoGrid new_(std::uint32_t tile_width, std::uint32_t tile_height);
    static IsoGrid with_kind(GridKind kind, std::uint32_t tile_width, std::uint32_t tile_height);

    // Centre of tile (x, y) in world pixels.
    std::pair<std::int32_t, std::int32_t> center(std::int32_t x, std::int32_t y) const;
    std::pair<std::int32_t, std::int32_t> tile_foot(std::uint32_t x, std::uint32_t y) const;
    // The tile whose area holds a world point; none beyond the top-left edges, unbounded below-right.
    std::optional<std::pair<std::uint32_t, std::uint32_t>> tile_at_world(float x, float y) const;
};

struct IsoView {
    std::pair<std::int32_t, std::int32_t> center_tile{0, 0};
    std::pair<float, float> offset{0.0f, 0.0f};
    std::pair<std::uint32_t, std::uint32_t> size{0, 0};
    std::uint32_t zoom = 1;
    IsoGrid grid;  // tile sizes already multiplied by zoom

    static IsoView with_zoom(const IsoGrid& grid, std::uint32_t width, std::uint32_t height,
                             std::int32_t center_x, std::int32_t center_y, std::uint32_t zoom);
    static IsoView with_zoom_offset(const IsoGrid& grid, std::uint32_t width, std::uint32_t height,
                                    std::int32_t center_x, std::int32_t center_y, std::uint32_t zoom,
                                    float offset_x, float offset_y);

    std::pair<std::int32_t, std::int32_t> camera_center() const;
    std::pair<std::int32_t, std::int32_t> to_image(std::int32_t x, std::int32_t y) const;
    bool is_in_view(std::int32_t x, std::int32_t y, std::int32_t margin) const;
    std::pair<std::int32_t, std::int32_t> tile_center_on_image(std::int32_t x, std::int32_t y) const;
    std::pair<std::int32_t, std::int32_t> point_on_image(float u, float v) const;
    std::pair<float, float> tile_fract_at(std::int32_t px, std::int32_t py) const;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> tile_at(std::int32_t px, std::int32_t py) const;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> tile_at_foot(std::int32_t px,
                                                                        std::int32_t py) const;
    // (left, top, right, bottom) of the tile's sheet cell; it ends at the tile's foot.
    std::array<std::int32_t, 4> cell_rect_on_image(std::int32_t x, std::int32_t y) const;

private:
    std::pair<float, float> image_to_world(std::int32_t px, std::int32_t py) const;
};

// Depth 0 moves with the full offset, depth `depths` stays fixed.
std::pair<std::int32_t, std::int32_t> parallax_offset(std::int32_t dx, std::int32_t dy, std::int32_t depth,
                                                      std::int32_t depths);

}  // namespace engine_render
