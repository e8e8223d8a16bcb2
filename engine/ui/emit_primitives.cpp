// The emission context and the small drawing steps every widget is built from.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "engine/render/text/font_sheets.hpp"
#include "engine/ui/emit.hpp"
#include "engine/ui/pixels.hpp"

namespace engine_ui {

using engine_render::OverlayFont;
namespace ov = engine_render::overlay;

void Ctx::register_(std::uint32_t key, Interaction what) {
    if (!inert) hits.push_back({key, what});
}

std::uint32_t Ctx::id(UiState& state, const std::optional<std::string>& node_id) {
    if (node_id) return state.intern(*node_id);
    return state.intern("__anon_" + std::to_string(anon_counter++));
}

std::optional<Colour> role_color(Colour accent, Colour danger, const std::optional<std::string>& style) {
    if (style == "danger") return danger;
    if (style == "accent") return accent;
    return std::nullopt;
}

Colour themed_bg(Colour accent, Colour danger, const Node& node, Colour fallback, WidgetState state) {
    if (state == WidgetState::Disabled) return fallback;
    return role_color(accent, danger, node.style).value_or(fallback);
}

namespace {

Colour halved_colour(Colour c) {
    return {static_cast<std::uint8_t>(c[0] / 2), static_cast<std::uint8_t>(c[1] / 2),
            static_cast<std::uint8_t>(c[2] / 2), c[3]};
}

// a + (b − a) × num / den per channel, truncated toward zero and clamped; alpha stays a's.
Colour blend(Colour a, Colour b, std::int64_t num, std::int64_t den) {
    Colour out = a;
    for (int i = 0; i < 3; ++i) {
        const std::int64_t q = (std::int64_t(b[i]) - a[i]) * num / den;
        out[i] = static_cast<std::uint8_t>(std::clamp<std::int64_t>(a[i] + q, 0, 255));
    }
    return out;
}

void fill(std::vector<Overlay>& out, Rect r, Colour c) {
    out.push_back(ov::Rect{r.x, r.y, r.w, r.h, c});
}

std::uint32_t label_width(std::string_view text, OverlayFont font, std::uint32_t s) {
    switch (font) {
        case OverlayFont::Sans:
            return engine_render::sans_text_width(text, s);
        case OverlayFont::UiSans:
            return engine_render::plex_sans_text_width(text, s);
        case OverlayFont::Manrope:
            return engine_render::manrope_text_width(text, s);
        default:
            return px::mul(px::mul(6, s), px::chars(text));
    }
}

void push_label(std::vector<Overlay>& out, std::uint32_t scale, OverlayFont font, Rect r, std::int32_t x,
                std::string_view text, Colour colour) {
    const std::uint32_t s = std::max(scale, 1u);
    const bool bitmap = font == OverlayFont::Bitmap;
    const std::uint32_t glyph = px::mul(s, bitmap ? 8 : 18);
    const std::uint32_t top = bitmap ? 0 : px::mul(s, 18) / 7;
    const std::int32_t y = px::at(r.y, std::int64_t(top) + px::sub(r.h, glyph) / 2);
    out.push_back(ov::Text{font, x, y, s, colour, std::string(text)});
}

}  // namespace

Colour switch_track_color(const Theme& t, const Node& node, bool checked, bool disabled) {
    const Colour base = node.style == "danger" ? t.danger : t.accent;
    if (!disabled) return checked ? base : t.muted;
    return checked ? halved_colour(base) : t.field.disabled.bg;
}

void push_box(std::vector<Overlay>& out, Rect r, Colour fill_colour, Colour border) {
    if (r.w < 3 || r.h < 3 || fill_colour == border) return fill(out, r, fill_colour);
    fill(out, r, border);
    fill(out, {px::at(r.x, 1), px::at(r.y, 1), r.w - 2, r.h - 2}, fill_colour);
}

void push_skin_image(std::vector<Overlay>& out, Rect r, const SkinImage& image) {
    out.push_back(ov::Image{r.x, r.y, r.w, r.h, image.width, image.height, image.pixels});
}

void box_or_skin(std::vector<Overlay>& out, const SkinSet& set, WidgetState state, Rect r, Colour fill_colour,
                 Colour border) {
    if (const SkinImage* pic = set.for_state(state)) return push_skin_image(out, r, *pic);
    push_box(out, r, fill_colour, border);
}

void fill_or_skin(std::vector<Overlay>& out, const SkinSet& set, WidgetState state, Rect r, Colour colour) {
    if (const SkinImage* pic = set.for_state(state)) return push_skin_image(out, r, *pic);
    fill(out, r, colour);
}

void indicator_or_skin(std::vector<Overlay>& out, const SkinSet& set, WidgetState state, Rect r,
                       Colour colour, bool highlight) {
    if (const SkinImage* pic = set.for_state(state)) return push_skin_image(out, r, *pic);
    if (!highlight) return fill(out, r, colour);
    Colour lighter = colour;
    for (int i = 0; i < 3; ++i) lighter[i] = static_cast<std::uint8_t>(std::min(colour[i] + 64, 255));
    push_box(out, r, colour, lighter);
}

Colour push_selection(std::vector<Overlay>& out, Rect row, const Theme& t) {
    const Colour A = t.accent, B = t.bg;
    switch (t.selection) {
        case SelectionStyle::LeftFade: {
            const std::uint32_t solid = px::mul_div(row.w, 55, 100);
            const std::uint32_t fade = std::max(row.w - solid, 1u);
            // One item per pixel column, so never more columns than a target can show.
            const std::uint32_t columns = std::min(row.w, MAX_SELECTION_COLUMNS);
            out.reserve(out.size() + columns);
            for (std::uint32_t i = 0; i < columns; ++i) {
                const Colour c = i < solid ? A : blend(A, B, std::int64_t(i) - solid, fade);
                out.push_back(ov::Rect{px::at(row.x, i), row.y, 1, row.h, c});
            }
            return t.text;
        }
        case SelectionStyle::CenterGlow: {
            const std::uint32_t n = row.w == 0 ? 1 : std::min(row.w, 64u);
            for (std::uint32_t k = 0; k < n; ++k) {
                const std::uint64_t start = std::uint64_t(k) * row.w / n;
                const std::uint64_t end = std::uint64_t(k + 1) * row.w / n;
                const std::uint32_t width = std::max<std::uint32_t>(px::sat_u32(end - start), 1);
                const std::int64_t d = std::llabs(2 * std::int64_t(k) + 1 - std::int64_t(n));
                out.push_back(
                    ov::Rect{px::at(row.x, std::int64_t(start)), row.y, width, row.h, blend(A, B, d, n)});
            }
            return t.text;
        }
        case SelectionStyle::Solid:
            fill(out, row, A);
            return t.bg;
        case SelectionStyle::LeftBar:
            fill(out, {row.x, row.y, row.w == 0 ? 1 : std::min(row.w, 6u), row.h}, A);
            return t.text;
    }
    return t.text;
}

void push_left_label(std::vector<Overlay>& out, std::uint32_t scale, OverlayFont font, Rect r,
                     std::string_view text, Colour colour) {
    push_label(out, scale, font, r, px::at(r.x, 6), text, colour);
}

void push_centered_label(std::vector<Overlay>& out, std::uint32_t scale, OverlayFont font, Rect r,
                         std::string_view text, Colour colour) {
    const std::uint32_t wdt = label_width(text, font, std::max(scale, 1u));
    push_label(out, scale, font, r, px::at(r.x, px::sub(r.w, wdt) / 2), text, colour);
}

}  // namespace engine_ui
