#pragma once
// The built-in 6x8 bitmap font, painted into a sprite sheet by code so that it needs no asset,
// with the metrics every fixed-advance font shares and the layout of text into sheet-cell quads.
//
//     std::vector<SpriteQuad> quads;
//     layout_line(BITMAP_FONT, 0, 10, 10, 2, "Bereit", {255, 255, 255, 255}, quads);
//     SpriteBatch batch = SpriteBatch::build(std::move(quads), font_sheet(), w, h, true);

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/render/2d/overlay.hpp"
#include "engine/render/2d/sprite_batch.hpp"
#include "engine/render/2d/sprite_sheet.hpp"

namespace engine_render {

// Metrics of a font whose glyphs all advance alike. Glyph indices at or above glyph_count use
// the replacement cell.
struct GridFont {
    std::uint32_t cell_width = 0;
    std::uint32_t cell_height = 0;
    std::uint32_t glyph_count = 0;
    std::uint32_t advance = 0;
    bool operator==(const GridFont&) const = default;
};

inline constexpr GridFont BITMAP_FONT{6, 8, 102, 6};
inline constexpr GridFont TTF_FONT{12, 18, 510, 12};
inline constexpr GridFont MONO_FONT{12, 18, 510, 8};

// Cells of every font sheet past the glyphs; the bar and white cells exist in the bitmap sheet only.
inline constexpr std::uint32_t REPLACEMENT_CELL = 510;
inline constexpr std::uint32_t BAR_CELL = 511;
inline constexpr std::uint32_t WHITE_CELL = 512;

// One entry per glyph index 0 to 101: 8 pixel rows from the top, bit 5 the leftmost pixel.
inline constexpr std::size_t BITMAP_GLYPH_COUNT = 102;
using GlyphRows = std::array<std::uint8_t, 8>;
extern const std::array<GlyphRows, BITMAP_GLYPH_COUNT> BITMAP_GLYPHS;
inline constexpr GlyphRows REPLACEMENT_BOX_ROWS{0x3F, 0x21, 0x21, 0x21, 0x21, 0x21, 0x21, 0x3F};

// A new 16 x 33 sheet of 6 x 8 cells: the glyphs, the replacement box, the bar and the white cell.
SpriteSheet font_sheet();

// Writes one glyph's 6 x 8 RGBA pixels into the first 192 bytes of `cell`; a shorter buffer is a fault.
void paint_bitmap(std::span<std::uint8_t> cell, const GlyphRows& rows);

// The character's glyph id, or the replacement cell's index when it has none.
std::uint32_t glyph_index(char32_t c);

// Appends one layer-1 quad per character (Unicode scalar value), `order` counting on from its
// value; `first_cell` is the font's cell 0 in the sheet the batch draws from. A scale of 0 is 1.
void push_glyph_run(std::vector<SpriteQuad>& out, std::uint32_t& order, std::uint32_t first_cell,
                    const GridFont& font, std::int32_t x, std::int32_t y, std::uint32_t scale,
                    std::string_view text, Rgba color);

// One glyph run whose order numbers start at 0.
void layout_line(const GridFont& font, std::uint32_t first_cell, std::int32_t x, std::int32_t y,
                 std::uint32_t scale, std::string_view text, Rgba color, std::vector<SpriteQuad>& out);

// Wraps at spaces to width / advance characters per line (at least 1); line feeds end
// paragraphs, words are never broken and every paragraph gives at least one line.
std::vector<std::string> wrap_lines(std::string_view text, std::uint32_t width, std::uint32_t advance);

// Wrapped text, one glyph run per line stacked cell_height x scale apart.
void layout_text_block(std::vector<SpriteQuad>& out, std::uint32_t& order, std::uint32_t first_cell,
                       const GridFont& font, std::int32_t x, std::int32_t y, std::uint32_t width,
                       std::uint32_t scale, std::string_view text, Rgba color);

// The sheet pass of one fixed-advance font: its Text items, then its Button labels (white, scale
// 1, centred), then its TextBlock items, order numbers from 0.
void layout_overlay_ttf(std::span<const Overlay> items, OverlayFont font, const GridFont& metrics,
                        std::uint32_t first_cell, std::vector<SpriteQuad>& out);

}  // namespace engine_render
