#pragma once
// Pictures of controller buttons for input prompts, drawn pixel by pixel into 24 x 24 cells:
// 14 glyphs (face buttons, pad, shoulders, triggers, start, select) in the three controller
// styles of the input prompts, with letters from the built-in bitmap font. Painted pixels are
// opaque white, the rest transparent.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/render/2d/overlay.hpp"
#include "engine/render/2d/sprite_sheet.hpp"

namespace engine_render {

inline constexpr std::uint32_t CONTROLLER_GLYPH_SIZE = 24;
inline constexpr std::size_t CONTROLLER_GLYPH_BYTES = 24 * 24 * 4;
inline constexpr std::uint8_t CONTROLLER_GLYPH_COUNT = 14;

// `style` is the position of the input prompts' controller style: 0 letters, 1 shapes, 2 generic.
// An index of 14 or more paints nothing.
std::vector<Rgba> controller_glyph_cell(std::uint8_t index, std::uint8_t style);
// Cell n of the 16 x 1 sheet holds glyph n; cells 14 and 15 stay empty.
SpriteSheet controller_glyph_sheet(std::uint8_t style);
// Paints into a cleared buffer of at least CONTROLLER_GLYPH_BYTES; a shorter one is a fault.
void draw_controller_glyph(std::span<std::uint8_t> cell, std::uint8_t index, std::uint8_t style);

// Primitives on a cell buffer; they set pixels to opaque white and never write outside the cell.
struct GlyphPoint {
    std::int32_t column = 0, row = 0;
};
// The outline from (x0, y0) to (x1, y1), both included, without its four corner pixels.
void rounded_rect(std::span<std::uint8_t> cell, std::int32_t x0, std::int32_t y0, std::int32_t x1,
                  std::int32_t y1);
// Every pixel inside or on the edges of the triangle, whichever way its corners turn.
void fill_triangle(std::span<std::uint8_t> cell, GlyphPoint a, GlyphPoint b, GlyphPoint c);
// The character's bitmap-font glyph with its top-left pixel at (column, 8); characters outside
// the bitmap font are not stamped.
void stamp_bitmap_glyph(std::span<std::uint8_t> cell, std::int32_t column, char32_t c);

}  // namespace engine_render
