/*
 * Paints the built-in glyph rows and a few solid cells into a sprite sheet, and turns text into
 * quads that point at cells of such a sheet. Text blocks are wrapped into lines, and each line
 * goes through the same run function as a single line does. A caller's order counter travels by
 * reference through these calls, so quads pushed later get higher numbers. The overlay pass hands
 * the run and block functions to a shared walk over the items as callbacks.
 */
#include "engine/render/text/bitmap_font.hpp"

#include "engine/core/fault.hpp"
#include "engine/core/glyph.hpp"
#include "engine/render/2d/overlay_math.hpp"
#include "engine/render/text/glyph_run.hpp"

namespace engine_render {

namespace {

constexpr std::size_t CELL_BYTES = 6 * 8 * 4;

// Has no size check of its own: the cell must hold CELL_BYTES, as the fixed array in font_sheet
// does.
void paint_solid(std::span<std::uint8_t> cell, Rgba color) {
    for (std::size_t i = 0; i < CELL_BYTES; i += 4)
        for (std::size_t c = 0; c < 4; ++c) cell[i + c] = color[c];
}

}  // namespace

void paint_bitmap(std::span<std::uint8_t> cell, const GlyphRows& rows) {
    if (cell.size() < CELL_BYTES) engine_core::fault("a glyph cell holds 6 by 8 RGBA pixels");
    for (std::size_t y = 0; y < 8; ++y)
        for (std::size_t x = 0; x < 6; ++x) {
            // Bit 5 is column 0, so a row of 0x1C (binary 011100) sets columns 1 to 3; bits 6 and
            // 7 are not read.
            const bool set = (rows[y] >> (5 - x)) & 1u;
            const std::uint8_t v = set ? 255 : 0;
            std::uint8_t* p = &cell[(y * 6 + x) * 4];
            p[0] = p[1] = p[2] = p[3] = v;
        }
}

SpriteSheet font_sheet() {
    // The grid has 16 x 33 = 528 cells, so the highest cell painted here, 512, is the first one of
    // the last row.
    auto sheet = SpriteSheet::new_(6, 8, 16, 33);
    if (!sheet)
        engine_core::fault("the font grid is fixed at 6 by 8 over 16 columns and fits MAX_SHEET_BYTES");
    // One buffer serves all cells; each paint overwrites all 192 bytes, so nothing of the cell
    // before remains.
    std::array<std::uint8_t, CELL_BYTES> cell{};
    for (std::uint32_t g = 0; g < BITMAP_GLYPH_COUNT; ++g) {
        paint_bitmap(cell, BITMAP_GLYPHS[g]);
        if (!sheet->paint_cell(g, cell))
            engine_core::fault("every glyph is one cell of the font's own sheet");
    }
    paint_bitmap(cell, REPLACEMENT_BOX_ROWS);
    if (!sheet->paint_cell(REPLACEMENT_CELL, cell))
        engine_core::fault("the replacement box is one cell of the font sheet");
    paint_solid(cell, {12, 14, 20, 255});
    if (!sheet->paint_cell(BAR_CELL, cell)) engine_core::fault("the bar is one cell of the font sheet");
    paint_solid(cell, {255, 255, 255, 255});
    if (!sheet->paint_cell(WHITE_CELL, cell))
        engine_core::fault("the white rect cell is one cell of the font sheet");
    return std::move(*sheet);
}

std::uint32_t glyph_index(char32_t c) {
    // The id can lie past the bitmap font's 102 glyphs, so check it before indexing BITMAP_GLYPHS.
    return engine_core::glyph_id(c).value_or(engine_core::MISSING_GLYPH);
}

void push_glyph_run(std::vector<SpriteQuad>& out, std::uint32_t& order, std::uint32_t first_cell,
                    const GridFont& font, std::int32_t x, std::int32_t y, std::uint32_t scale,
                    std::string_view text, Rgba color) {
    glyph_run::push(
        out, order, first_cell, {font.cell_width, font.cell_height, font.glyph_count},
        [&](std::uint32_t) { return font.advance; }, x, y, scale, text, color);
}

void layout_line(const GridFont& font, std::uint32_t first_cell, std::int32_t x, std::int32_t y,
                 std::uint32_t scale, std::string_view text, Rgba color, std::vector<SpriteQuad>& out) {
    // The counter is local, so two calls into one vector repeat order numbers; use push_glyph_run
    // with a shared counter for one sequence.
    std::uint32_t order = 0;
    push_glyph_run(out, order, first_cell, font, x, y, scale, text, color);
}

std::vector<std::string> wrap_lines(std::string_view text, std::uint32_t width, std::uint32_t advance) {
    // The inner max prevents a division by zero, the outer one a capacity of 0: width 29 at
    // advance 6 gives 4, width 2 at advance 6 gives 1.
    const std::uint64_t capacity = std::max<std::uint64_t>(1, width / std::max<std::uint32_t>(advance, 1));
    return wrap_words(text, capacity, 1, char_count);
}

void layout_text_block(std::vector<SpriteQuad>& out, std::uint32_t& order, std::uint32_t first_cell,
                       const GridFont& font, std::int32_t x, std::int32_t y, std::uint32_t width,
                       std::uint32_t scale, std::string_view text, Rgba color) {
    // Scale 0 must become 1 before wrapping and stacking, or the line height would be 0 and the
    // lines would coincide.
    const std::uint64_t s = scale == 0 ? 1 : scale;
    const std::vector<std::string> lines = wrap_lines(text, width, pin_u32(font.advance * s));
    const std::int64_t line_height = static_cast<std::int64_t>(font.cell_height * s);
    for (std::size_t i = 0; i < lines.size(); ++i)
        push_glyph_run(out, order, first_cell, font, x,
                       pin_i32(y + static_cast<std::int64_t>(i) * line_height), static_cast<std::uint32_t>(s),
                       lines[i], color);
}

void layout_overlay_ttf(std::span<const Overlay> items, OverlayFont font, const GridFont& metrics,
                        std::uint32_t first_cell, std::vector<SpriteQuad>& out) {
    // Label width is measured by cell_width, not advance: two characters of MONO_FONT count as 24
    // pixels although they advance by 16.
    glyph_run::overlay_pass(
        items, font, metrics.cell_height,
        [&](std::uint32_t& order, std::int32_t x, std::int32_t y, std::uint32_t scale, std::string_view text,
            Rgba color) { push_glyph_run(out, order, first_cell, metrics, x, y, scale, text, color); },
        [&](std::string_view text) { return char_count(text) * metrics.cell_width; },
        [&](std::uint32_t& order, const overlay::TextBlock& t) {
            layout_text_block(out, order, first_cell, metrics, t.x, t.y, t.width, t.scale, t.text, t.color);
        });
}

}  // namespace engine_render
