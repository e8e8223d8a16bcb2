#pragma once
// An RGBA8 picture cut into equal cells: the unit of texture of all 2D drawing.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/core/error.hpp"

namespace engine_core {
struct Rgba8Image;
}

namespace engine_render {

inline constexpr std::uint64_t MAX_SHEET_BYTES = 268'435'456;

// A default sheet is what `new_(1, 1, 1, 1)` makes: one transparent pixel, never a sheet whose
// bytes fall short of its sizes.
struct SpriteSheet {
    std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(4, 0);  // RGBA8, row-major, whole sheet
    std::uint32_t cell_width = 1;
    std::uint32_t cell_height = 1;
    std::uint32_t columns = 1;
    std::uint32_t rows = 1;

    // A fully transparent sheet.
    static engine_core::Result<SpriteSheet> new_(std::uint32_t cell_width, std::uint32_t cell_height,
                                                 std::uint32_t columns, std::uint32_t rows);
    static engine_core::Result<SpriteSheet> from_full_image(std::uint32_t cell_width,
                                                            std::uint32_t cell_height, std::uint32_t columns,
                                                            std::uint32_t rows,
                                                            const engine_core::Rgba8Image& image);

    std::uint32_t cell_count() const { return columns * rows; }
    std::uint32_t sheet_width() const { return columns * cell_width; }
    std::uint32_t sheet_height() const { return rows * cell_height; }

    // Overwrites one cell (alpha included) from cell_height rows of cell_width RGBA8 pixels.
    engine_core::Result<void> paint_cell(std::uint32_t cell, std::span<const std::uint8_t> rgba);
    engine_core::Result<void> paint_cell_from_image(std::uint32_t cell, const engine_core::Rgba8Image& image);
    // Stacks a sheet of the same cell size and columns below this one; returns its first cell.
    engine_core::Result<std::uint32_t> append(const SpriteSheet& other);

    // Preconditions, not errors: the cell and pixel must lie inside the sheet.
    std::array<std::uint8_t, 4> cell_pixel_rgba(std::uint32_t cell, std::uint32_t x, std::uint32_t y) const;
    // (left u, top v, right u, bottom v) along the cell's outer pixel edges.
    std::array<float, 4> cell_uv(std::uint32_t cell) const;
};

}  // namespace engine_render
