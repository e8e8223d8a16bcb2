/*
 * Picks a baked size for UI text, measures it and lays it out as glyph quads. Sizes up to 24.5 px
 * snap to a per-size sheet and use its whole-pixel advances; above that the 2x font is scaled.
 * Measuring and layout share the choice made by nearest_ui_px_size, so an item is measured with
 * the same kind of sheet it is drawn from. The overlay functions filter items by font and size and
 * pass them to the run or block layout, which appends to the caller's list. Decoded sheets are the
 * state kept between calls.
 */
#include "engine/render/text/ui_px_fonts.hpp"

#include <cmath>
#include <limits>

#include "engine/core/fault.hpp"
#include "engine/core/glyph.hpp"
#include "engine/render/2d/overlay_math.hpp"
#include "engine/render/2d/round.hpp"
#include "engine/render/text/bitmap_font.hpp"
#include "engine/render/text/font_assets.hpp"

namespace engine_render {

using engine_assets::UiPxSheet;

namespace {

using Sheets = std::vector<UiPxSheet>;

Sheets fill(PxSheets read) {
    if (!read) engine_core::fault("a committed per-size UI font is a build invariant");
    return std::move(*read);
}

// Rounds half away from zero and keeps within 0 and the largest u32.
std::uint32_t round_u32(float v) {
    return saturate_to_u32(std::round(v));
}

// The test is written so that NaN fails it and also becomes 1.
float at_least_1(float px) {
    return px >= 1.0f ? px : 1.0f;
}

// Goes over the list twice, so all single runs of the font come before its text blocks. The quads
// keep that order, and blocks end up painted over runs of the same TextRun whatever their order in
// the list.
template <class F>
void for_each_item(std::span<const Overlay> items, OverlayFont font, F&& f) {
    for (const Overlay& item : items)
        if (const auto* t = std::get_if<overlay::TextPx>(&item); t && t->font == font) f(*t);
    for (const Overlay& item : items)
        if (const auto* t = std::get_if<overlay::TextBlockPx>(&item); t && t->font == font) f(*t);
}

// The size is a parameter of its own because Sized runs lay an item out at the sheet's cell height
// and not at the item's px.
template <class Item>
void lay_out(std::vector<TextPxQuad>& out, const SansFont& metrics, const Item& t, float px) {
    if constexpr (std::is_same_v<Item, overlay::TextPx>)
        push_sans_run_px(out, metrics, t.x, t.y, px, t.text, t.color, t.tracking);
    else
        layout_text_block_px(out, metrics, t.x, t.y, t.width, px, t.text, t.color, t.tracking);
}

}  // namespace

// The statics sit inside the cases, so asking for one font does not decode the files of the
// others. The returned pointer stays valid because the vector is not changed after it is filled.
const Sheets* sheets_for(OverlayFont font) {
    switch (font) {
        case OverlayFont::UiSans: {
            static const Sheets sheets = fill(plex_sans_px_sheets());
            return &sheets;
        }
        case OverlayFont::Mono: {
            static const Sheets sheets = fill(jetbrains_mono_px_sheets());
            return &sheets;
        }
        case OverlayFont::Manrope: {
            static const Sheets sheets = fill(manrope_px_sheets());
            return &sheets;
        }
        case OverlayFont::ManropeBold: {
            static const Sheets sheets = fill(manrope_bold_px_sheets());
            return &sheets;
        }
        case OverlayFont::ManropeRegular: {
            static const Sheets sheets = fill(manrope_regular_px_sheets());
            return &sheets;
        }
        case OverlayFont::Bitmap:
        case OverlayFont::Ttf:
        case OverlayFont::Sans:
            break;
    }
    return nullptr;
}

const Sheets* ui_px_sheets(OverlayFont font) {
    return sheets_for(font);
}

const UiPxSheet* ui_px_sheet(OverlayFont font, std::uint32_t px) {
    const Sheets* sheets = sheets_for(font);
    if (!sheets) return nullptr;
    for (const UiPxSheet& s : *sheets)
        if (s.px == px) return &s;
    return nullptr;
}

std::optional<std::uint32_t> nearest_ui_px_size(float px) {
    if (std::isnan(px)) return 11;
    // 24.5 itself still snaps to 24; 24.6 has no baked size and goes to the 2x sheet.
    if (px > 24.5f) return std::nullopt;
    std::uint32_t best = UI_PX_BAKED_SIZES[0];
    for (std::uint32_t size : UI_PX_BAKED_SIZES)
        if (std::fabs(static_cast<float>(size) - px) < std::fabs(static_cast<float>(best) - px)) best = size;
    return best;
}

// Empty when px is above the baked range, when the font has no per-size sheets, or when its sheets
// lack the chosen size. Callers can't tell these apart.
std::optional<std::pair<std::uint32_t, SansFont>> sized_ui_px_font(OverlayFont font, float px) {
    const auto size = nearest_ui_px_size(px);
    if (!size) return std::nullopt;
    const UiPxSheet* sheet = ui_px_sheet(font, *size);
    if (!sheet) return std::nullopt;
    return std::make_pair(*size, sans_px_font(sheet->cell_w, sheet->cell_h, sheet->advances));
}

std::optional<SansFont> ui_px_font(OverlayFont font) {
    switch (font) {
        case OverlayFont::UiSans:
            return plex_sans_2x_font();
        case OverlayFont::Mono:
            return jetbrains_mono_2x_font();
        case OverlayFont::Manrope:
            return manrope_2x_font();
        default:
            return std::nullopt;
    }
}

// Tries the baked sheet first, whose advances are real pixels and need no scaling. A font with
// neither kind of sheet for this size measures 0, as ManropeBold does at 30 px, in line with the
// renderer having no run for it.
std::uint32_t text_width_px(OverlayFont font, std::string_view text, float px) {
    if (auto sized = sized_ui_px_font(font, px)) {
        // Summed in 64 bits and pinned at the end, so a very long text saturates and does not wrap
        // round to a small width.
        std::uint64_t sum = 0;
        for_each_char(text, [&](char32_t c) { sum += sized->second.advance(glyph_index(c)); });
        return pin_u32(sum);
    }
    if (auto large = ui_px_font(font)) {
        std::uint64_t sum = 0;
        for_each_char(text, [&](char32_t c) {
            const auto id = engine_core::glyph_id(c);
            // A character without a glyph counts as 32, the full width of a 2x glyph box.
            sum += id ? large->advances[*id] : 32;
        });
        // Scales the whole sum and rounds once, from a box 36 high: a sum of 320 at 48 px gives
        // 320 * 48 / 36 = 426.67, so 427.
        return round_u32(static_cast<float>(sum) * at_least_1(px) / 36.0f);
    }
    return 0;
}

std::uint32_t text_width_px_tracked(OverlayFont font, std::string_view text, float px, float tracking) {
    const std::uint32_t plain = text_width_px(font, text, px);
    // Returns the integer as it is, since a trip through float would lose precision on widths
    // above 2^24.
    if (tracking == 0.0f) return plain;
    // Strong negative tracking can take the sum below 0, which the rounding helper turns into 0.
    // With plain width 40, seven characters and tracking 0.5 the sum is 43.5 and the result 44.
    return round_u32(static_cast<float>(plain) + tracking * static_cast<float>(char_count(text)));
}

std::uint32_t sans_text_width_px(std::string_view text, float px) {
    return text_width_px(OverlayFont::UiSans, text, px);
}

std::uint32_t manrope_text_width_px(std::string_view text, float px) {
    return text_width_px(OverlayFont::Manrope, text, px);
}

// Appends one quad per character, sized as the whole scaled cell, while the pen moves by the
// glyph's own advance. A 32 x 36 cell at 48 px has k = 1.333 and gives quads of 43 x 48. The
// font's cell height must not be 0.
void push_sans_run_px(std::vector<TextPxQuad>& out, const SansFont& font, std::int32_t x, std::int32_t y,
                      float px, std::string_view text, Rgba color, float tracking) {
    const float p = at_least_1(px);
    const float k = p / static_cast<float>(font.cell_height);
    const std::uint32_t width =
        std::max<std::uint32_t>(1, round_u32(static_cast<float>(font.cell_width) * k));
    const std::uint32_t height = std::max<std::uint32_t>(1, round_u32(p));
    float pen = 0.0f;
    for_each_char(text, [&](char32_t c) {
        const std::uint32_t glyph = glyph_index(c);
        // The pen stays fractional and is rounded per glyph, so errors do not add up: an advance
        // of 10 with tracking 0.3 places glyphs at 0, 10, 21 and 31.
        out.push_back({pin_i32(std::int64_t{x} + round_to_i32(pen)), y, width, height, glyph, color});
        pen += static_cast<float>(font.advance(glyph)) * k + tracking;
    });
}

void layout_text_block_px(std::vector<TextPxQuad>& out, const SansFont& font, std::int32_t x, std::int32_t y,
                          std::uint32_t width, float px, std::string_view text, Rgba color, float tracking) {
    const float p = at_least_1(px);
    const float k = p / static_cast<float>(font.cell_height);
    // Dividing the width by the scale lets the wrapping compare unscaled advances: 400 px at 48 px
    // from a 36 high cell gives a limit of 300. At least 1 is kept so that a width of 0 still
    // leaves a usable limit.
    const std::uint32_t limit = std::max<std::uint32_t>(1, round_u32(static_cast<float>(width) / k));
    const std::int64_t line_height = std::max<std::uint32_t>(1, round_u32(p));
    const std::vector<std::string> lines = wrap_lines_proportional(text, limit, font);
    // The line offset is computed in 64 bits and pinned, so lines far down a long block stay at
    // the largest y and do not wrap to the top.
    for (std::size_t i = 0; i < lines.size(); ++i)
        push_sans_run_px(out, font, x, pin_i32(y + static_cast<std::int64_t>(i) * line_height), p, lines[i],
                         color, tracking);
}

void layout_overlay_text_px(std::span<const Overlay> items, OverlayFont font, const SansFont& metrics,
                            std::vector<TextPxQuad>& out) {
    for_each_item(items, font, [&](const auto& t) { lay_out(out, metrics, t, t.px); });
}

void layout_overlay_text_px_large(std::span<const Overlay> items, OverlayFont font, const SansFont& metrics,
                                  std::vector<TextPxQuad>& out) {
    for_each_item(items, font, [&](const auto& t) {
        // An empty result means the item is above the baked range; the Sized layout takes the
        // rest, so no item is laid out by both.
        if (!nearest_ui_px_size(t.px)) lay_out(out, metrics, t, t.px);
    });
}

void layout_overlay_text_px_sized(std::span<const Overlay> items, OverlayFont font, std::uint32_t size,
                                  const SansFont& metrics, std::vector<TextPxQuad>& out) {
    for_each_item(items, font, [&](const auto& t) {
        // An empty optional does not equal any size, which leaves large items out. Passing the
        // cell height as px makes the scale exactly 1, so quads match the sheet's cells and lines
        // are one cell apart.
        if (nearest_ui_px_size(t.px) == size)
            lay_out(out, metrics, t, static_cast<float>(metrics.cell_height));
    });
}

}  // namespace engine_render
