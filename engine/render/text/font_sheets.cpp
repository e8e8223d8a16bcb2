/*
 * Pairs the baked advance tables with the sheet images, so that a SansFont tells how far the pen
 * moves and a SpriteSheet tells where the glyph cells lie. Overlay items enter at
 * layout_overlay_sans and end as quads appended by push_sans_run, either directly or line by line
 * through layout_text_block_sans. Wrapping and label centring measure with the same
 * SansFont::advance that moves the pen, so measured and drawn widths agree. The caller's `order`
 * counter runs on through the calls, which keeps the tie numbers of successive runs apart.
 */
#include "engine/render/text/font_sheets.hpp"

#include <fmt/format.h>

#include "engine/core/fault.hpp"
#include "engine/core/glyph.hpp"
#include "engine/render/2d/overlay_math.hpp"
#include "engine/render/text/bitmap_font.hpp"
#include "engine/render/text/font_assets.hpp"
#include "engine/render/text/glyph_run.hpp"

namespace engine_render {

namespace {
#include "font_advances.inc"
}  // namespace

// The SansFont values below hold spans into these arrays and own nothing, so the arrays have to
// stay at namespace scope for as long as any font is in use.
const AdvanceTable SANS_ADVANCES = SANS_ADVANCES_BAKED;
const AdvanceTable PLEX_SANS_ADVANCES = PLEX_SANS_ADVANCES_BAKED;
const AdvanceTable MANROPE_ADVANCES = MANROPE_ADVANCES_BAKED;
const AdvanceTable PLEX_SANS_2X_ADVANCES = PLEX_SANS_2X_ADVANCES_BAKED;
const AdvanceTable MANROPE_2X_ADVANCES = MANROPE_2X_ADVANCES_BAKED;
const AdvanceTable JETBRAINS_MONO_2X_ADVANCES = JETBRAINS_MONO_2X_ADVANCES_BAKED;

const SansFont SANS_FONT{SANS_ADVANCES, 16, 18};
const SansFont PLEX_SANS_FONT{PLEX_SANS_ADVANCES, 16, 18};
const SansFont MANROPE_FONT{MANROPE_ADVANCES, 16, 18};

// 32 x 36 is the size of the drawn quad at scale 1, and 32 also the step of a glyph past the
// table. The matching sheets are cut into 34 x 38 cells, so the two sizes are not interchangeable.
SansFont manrope_2x_font() {
    return {MANROPE_2X_ADVANCES, 32, 36};
}
SansFont plex_sans_2x_font() {
    return {PLEX_SANS_2X_ADVANCES, 32, 36};
}
SansFont jetbrains_mono_2x_font() {
    return {JETBRAINS_MONO_2X_ADVANCES, 32, 36};
}

// The returned font keeps the span without copying, so the caller's table must outlive it. The
// length matters because push_sans_run takes the glyph count from it: glyphs past a shorter table
// would draw as the replacement cell.
SansFont sans_px_font(std::uint32_t cell_width, std::uint32_t cell_height,
                      std::span<const std::uint8_t> advances) {
    if (advances.size() != engine_core::GLYPH_COUNT)
        engine_core::fault(fmt::format("a per-size advance table must carry one entry per glyph ({}), got {}",
                                       engine_core::GLYPH_COUNT, advances.size()));
    return {advances, cell_width, cell_height};
}

namespace {

engine_core::Result<SpriteSheet> sheet(SheetImage image, std::uint32_t cell_width,
                                       std::uint32_t cell_height) {
    const engine_core::Rgba8Image decoded = ENGINE_TRY(std::move(image));
    // 16 columns by 32 rows: a 12 x 18 cell goes with an image of 192 x 576, a 34 x 38 cell with
    // one of 544 x 1216.
    return SpriteSheet::from_full_image(cell_width, cell_height, 16, 32, decoded);
}

std::uint32_t table_width(const AdvanceTable& table, std::string_view text, std::uint32_t scale) {
    std::uint64_t sum = 0;
    for_each_char(text, [&](char32_t c) {
        const auto id = engine_core::glyph_id(c);
        // The bare table has no cell width to fall back on, so a character without a glyph adds a
        // literal 16. In the Sans table "Ab" sums to 8 + 7 = 15, which scale 2 makes 30.
        sum += id ? table[*id] : 16;
    });
    return pin_u32(sum * (scale == 0 ? 1 : scale));
}

// Unscaled width of one line. A character without a glyph gets the replacement index, which lies
// past a 510-entry table and so counts as the cell width, just as it is drawn.
std::uint64_t advance_sum(const SansFont& font, std::string_view text) {
    std::uint64_t sum = 0;
    for_each_char(text, [&](char32_t c) { sum += font.advance(glyph_index(c)); });
    return sum;
}

}  // namespace

engine_core::Result<SpriteSheet> ttf_font_sheet() {
    return sheet(ttf_font_sheet_image(), 12, 18);
}
engine_core::Result<SpriteSheet> sans_font_sheet() {
    return sheet(sans_font_sheet_image(), 16, 18);
}
engine_core::Result<SpriteSheet> plex_sans_font_sheet() {
    return sheet(plex_sans_font_sheet_image(), 16, 18);
}
engine_core::Result<SpriteSheet> jetbrains_mono_font_sheet() {
    return sheet(jetbrains_mono_font_sheet_image(), 12, 18);
}
engine_core::Result<SpriteSheet> manrope_font_sheet() {
    return sheet(manrope_font_sheet_image(), 16, 18);
}
engine_core::Result<SpriteSheet> plex_sans_2x_font_sheet() {
    return sheet(plex_sans_2x_font_sheet_image(), 34, 38);
}
engine_core::Result<SpriteSheet> manrope_2x_font_sheet() {
    return sheet(manrope_2x_font_sheet_image(), 34, 38);
}
engine_core::Result<SpriteSheet> jetbrains_mono_2x_font_sheet() {
    return sheet(jetbrains_mono_2x_font_sheet_image(), 34, 38);
}

void push_sans_run(std::vector<SpriteQuad>& out, std::uint32_t& order, std::uint32_t first_cell,
                   const SansFont& font, std::int32_t x, std::int32_t y, std::uint32_t scale,
                   std::string_view text, Rgba color) {
    glyph_run::push(
        out, order, first_cell,
        {font.cell_width, font.cell_height, static_cast<std::uint32_t>(font.advances.size())},
        [&](std::uint32_t glyph) { return font.advance(glyph); }, x, y, scale, text, color);
}

std::vector<std::string> wrap_lines_proportional(std::string_view text, std::uint32_t width,
                                                 const SansFont& font) {
    return wrap_words(text, std::max<std::uint32_t>(width, 1), font.advance(glyph_index(U' ')),
                      [&](std::string_view word) { return advance_sum(font, word); });
}

void layout_text_block_sans(std::vector<SpriteQuad>& out, std::uint32_t& order, std::uint32_t first_cell,
                            const SansFont& font, std::int32_t x, std::int32_t y, std::uint32_t width,
                            std::uint32_t scale, std::string_view text, Rgba color) {
    const std::uint32_t s = scale == 0 ? 1 : scale;
    // The division drops the remainder: 41 pixels at scale 2 wrap at 20, so a line that fits
    // cannot exceed 41 once enlarged. A width below the scale gives 0 and is raised to 1.
    const std::vector<std::string> lines =
        wrap_lines_proportional(text, std::max<std::uint32_t>(width / s, 1), font);
    // Kept in 64 bits so that many lines or a large scale do not overflow before pin_i32 narrows
    // the finished position.
    const std::int64_t line_height = std::int64_t{font.cell_height} * s;
    for (std::size_t i = 0; i < lines.size(); ++i)
        push_sans_run(out, order, first_cell, font, x,
                      pin_i32(y + static_cast<std::int64_t>(i) * line_height), s, lines[i], color);
}

void layout_overlay_sans(std::span<const Overlay> items, OverlayFont font, const SansFont& metrics,
                         std::uint32_t first_cell, std::vector<SpriteQuad>& out) {
    glyph_run::overlay_pass(
        items, font, metrics.cell_height,
        [&](std::uint32_t& order, std::int32_t x, std::int32_t y, std::uint32_t scale, std::string_view text,
            Rgba color) { push_sans_run(out, order, first_cell, metrics, x, y, scale, text, color); },
        [&](std::string_view text) { return advance_sum(metrics, text); },
        [&](std::uint32_t& order, const overlay::TextBlock& t) {
            layout_text_block_sans(out, order, first_cell, metrics, t.x, t.y, t.width, t.scale, t.text,
                                   t.color);
        });
}

std::uint32_t sans_text_width(std::string_view text, std::uint32_t scale) {
    return table_width(SANS_ADVANCES, text, scale);
}
std::uint32_t plex_sans_text_width(std::string_view text, std::uint32_t scale) {
    return table_width(PLEX_SANS_ADVANCES, text, scale);
}
std::uint32_t manrope_text_width(std::string_view text, std::uint32_t scale) {
    return table_width(MANROPE_ADVANCES, text, scale);
}

}  // namespace engine_render
