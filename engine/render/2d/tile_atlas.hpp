#pragma once
// The procedural terrain sheet of a grid: 48 cells painted from integer hashes alone, so the same
// grid gives the same pixels on every machine.
//
// Cells: 0-27 ground (4 x kind + variant), 28-31 Kalmor crystals by level, 32-39 cliff shapes,
// 40-43 start markers, 44-46 explosion frames, 47 empty.

#include <array>
#include <cstdint>

#include "engine/core/error.hpp"
#include "engine/render/2d/animation.hpp"
#include "engine/render/2d/grid.hpp"
#include "engine/render/2d/sprite_sheet.hpp"

namespace engine_render {

inline constexpr std::uint32_t ATLAS_COLUMNS = 8;
inline constexpr std::uint32_t ATLAS_ROWS = 6;
// A game's own cells appended to the atlas start here.
inline constexpr std::uint32_t ATLAS_CELLS = ATLAS_COLUMNS * ATLAS_ROWS;
inline constexpr std::uint32_t ATLAS_KALMOR_CELL = 28;
inline constexpr std::uint32_t ATLAS_CLIFF_CELL = 32;
inline constexpr std::uint32_t ATLAS_START_CELL = 40;
inline constexpr std::uint32_t ATLAS_EXPLOSION_CELL = 44;
inline constexpr std::uint32_t ATLAS_EMPTY_CELL = 47;

class TileAtlas {
public:
    explicit TileAtlas(const IsoGrid& grid);

    const SpriteSheet& sheet() const { return sheet_; }
    SpriteSheet into_sheet() && { return std::move(sheet_); }
    std::array<std::uint8_t, 4> cell_pixel_rgba(std::uint32_t cell, std::uint32_t x, std::uint32_t y) const {
        return sheet_.cell_pixel_rgba(cell, x, y);
    }
    std::array<float, 4> cell_uv(std::uint32_t cell) const { return sheet_.cell_uv(cell); }

    // The ground variant (0-3) of a tile when the game supplies no cells.
    static std::uint8_t variant_of(std::uint32_t x, std::uint32_t y);
    static engine_core::Result<Clip> explosion_clip(std::uint32_t ticks_per_frame);

private:
    SpriteSheet sheet_;
};

// Squared distance from p to the segment ab in integers.
std::int64_t seg_dist2(std::int32_t px, std::int32_t py, std::int32_t ax, std::int32_t ay, std::int32_t bx,
                       std::int32_t by);

// The three two-segment crack polylines of Earth cells, as ground points (x, row below the top).
std::array<std::array<std::pair<std::int32_t, std::int32_t>, 3>, 3> earth_crack_points(
    std::uint32_t tile_width, std::uint32_t tile_height);

}  // namespace engine_render
