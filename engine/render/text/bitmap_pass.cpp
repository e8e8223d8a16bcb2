/*
 * Turns a list of overlay items into quads for the bitmap font's sheet, building widgets from
 * tinted white cells and text from glyph cells. One Pass object per call numbers the quads in the
 * order they are pushed, and each widget function draws from back to front through it. Scroll area
 * backgrounds go first, then all items in list order. At the end every quad of the call is put on
 * layer 0, so that the order number alone decides what covers what within the call. Text in other
 * fonts is skipped here.
 */
#include "engine/render/text/bitmap_pass.hpp"

#include <algorithm>
#include <string_view>

#include "engine/render/2d/overlay_math.hpp"
#include "engine/render/text/bitmap_font.hpp"

namespace engine_render {

namespace {

// The widgets' fixed look.
constexpr Rgba SCROLL_BACKGROUND{20, 22, 28, 255};
// Each hovered colour is the plain one with 40 added to red, green and blue.
constexpr Rgba BUTTON_FACE{44, 54, 61, 255}, BUTTON_FACE_HOVERED{84, 94, 101, 255};
constexpr Rgba BUTTON_FILL{31, 38, 44, 255}, BUTTON_FILL_HOVERED{71, 78, 84, 255};
constexpr Rgba BUTTON_BAND{61, 74, 83, 255}, BUTTON_BAND_HOVERED{101, 114, 123, 255};
constexpr Rgba WHITE{255, 255, 255, 255};
constexpr Rgba SLIDER_TRACK{24, 28, 34, 255};
constexpr Rgba SLIDER_FILL{70, 108, 150, 255};
constexpr Rgba WIDGET_BORDER{61, 74, 83, 255};
constexpr Rgba SLIDER_KNOB{120, 140, 160, 255};
constexpr Rgba SLIDER_KNOB_HIGHLIGHT{170, 190, 210, 255};
constexpr Rgba FIELD_BORDER_FOCUSED{120, 160, 200, 255};
constexpr Rgba FIELD_FILL{16, 18, 24, 255};
constexpr Rgba FIELD_TEXT{230, 230, 230, 255};
constexpr Rgba CARET{220, 220, 220, 255};
constexpr Rgba SCROLL_BAR{70, 82, 94, 255};

// Keeps a reference to the output vector, which must outlive the pass. Coordinates come in as
// 64-bit values, so widget code can add offsets freely and leave the limiting to the point where a
// quad or run is written.
class Pass {
public:
    Pass(std::uint32_t first_cell, std::vector<SpriteQuad>& out) : first_cell_(first_cell), out_(out) {}

    void quad(std::uint32_t cell, std::int64_t x, std::int64_t y, std::uint64_t w, std::uint64_t h, Rgba tint,
              std::uint8_t layer) {
        SpriteQuad q;
        q.key.layer = layer;
        // Text runs advance the same counter by reference, so boxes and glyphs share one sequence.
        q.key.tie = order_++;
        q.x = pin_i32(x);
        q.y = pin_i32(y);
        q.width = pin_u32(w);
        q.height = pin_u32(h);
        q.cell = cell;
        q.tint = tint;
        out_.push_back(q);
    }
    void box(std::int64_t x, std::int64_t y, std::uint64_t w, std::uint64_t h, Rgba color) {
        // The white cell is opaque white, so the tint alone gives the box its colour.
        quad(first_cell_ + WHITE_CELL, x, y, w, h, color, 0);
    }
    void text(std::int64_t x, std::int64_t y, std::uint32_t scale, std::string_view text, Rgba color) {
        push_glyph_run(out_, order_, first_cell_, BITMAP_FONT, pin_i32(x), pin_i32(y), scale, text, color);
    }
    void block(const overlay::TextBlock& t) {
        layout_text_block(out_, order_, first_cell_, BITMAP_FONT, t.x, t.y, t.width, t.scale, t.text,
                          t.color);
    }
    std::uint32_t first_cell() const { return first_cell_; }

private:
    std::uint32_t first_cell_;
    std::uint32_t order_ = 0;
    std::vector<SpriteQuad>& out_;
};

void button(Pass& p, const overlay::Button& b, bool hovered) {
    p.box(b.x, b.y, b.width, b.height, hovered ? BUTTON_FACE_HOVERED : BUTTON_FACE);
    // Below 3 pixels nothing would remain inside the one-pixel rim, and subtracting 2 from a
    // smaller size could wrap around.
    if (b.width >= 3 && b.height >= 3) {
        const std::uint64_t w = b.width - 2u, h = b.height - 2u;
        p.box(b.x + 1ll, b.y + 1ll, w, h, hovered ? BUTTON_FILL_HOVERED : BUTTON_FILL);
        // The band covers the top two rows of the fill; a button 3 pixels high has only one row
        // inside, hence the min.
        p.box(b.x + 1ll, b.y + 1ll, w, std::min<std::uint64_t>(h, 2),
              hovered ? BUTTON_BAND_HOVERED : BUTTON_BAND);
    }
    if (b.font != OverlayFont::Bitmap || b.text.empty()) return;
    // Labels use scale 2, so a character is 6 x 2 = 12 pixels wide and 8 x 2 = 16 high. "OK" in a
    // button 100 wide starts at (100 - 24) / 2 = 38; a label that is too wide starts at the left
    // edge.
    const std::uint64_t label_width = 12 * char_count(b.text);
    p.text(b.x + static_cast<std::int64_t>(less_at_least_0(b.width, label_width) / 2),
           b.y + static_cast<std::int64_t>(less_at_least_0(b.height, 16) / 2), 2, b.text, WHITE);
}

void slider(Pass& p, const overlay::Slider& s) {
    const std::int64_t x = s.x, y = s.y;
    const std::uint64_t w = s.width, h = s.height;
    if (w != 0 && h != 0) p.box(x, y, w, h, SLIDER_TRACK);
    // The knob is as wide as it is high, limited by the track width, but at least 6 pixels even on
    // a narrower track.
    std::uint64_t knob = std::min(w, h + 4);
    if (knob < 7) knob = 6;
    // A maximum of 0 would divide by zero below; it counts as 1.
    const std::uint64_t range = s.max == 0 ? 1 : s.max;
    const std::uint64_t shown = std::min<std::uint64_t>(s.value, range);
    // Multiplying before dividing keeps the precision: value 50 of 100, width 100 and knob 14 give
    // 50 x 86 / 100 = 43.
    const auto offset = static_cast<std::int64_t>(shown * less_at_least_0(w, knob) / range);
    // The fill ends under the middle of the knob, here 7 + 43 = 50. The min matters where the knob
    // is wider than the track.
    const std::uint64_t fill = std::min(knob / 2 + static_cast<std::uint64_t>(offset), w);
    if (h != 0 && fill != 0) p.box(x, y, fill, h, SLIDER_FILL);
    // The border follows the fill because it has to cover the fill's outer pixels.
    if (w != 0) {
        p.box(x, y, w, 1, WIDGET_BORDER);
        p.box(x, y + static_cast<std::int64_t>(h) - 1, w, 1, WIDGET_BORDER);
    }
    if (h != 0) {
        p.box(x, y, 1, h, WIDGET_BORDER);
        p.box(x + static_cast<std::int64_t>(w) - 1, y, 1, h, WIDGET_BORDER);
    }
    // The knob is drawn last and stands out 2 pixels above and below the track.
    p.box(x + offset, y - 2, knob, h + 4, SLIDER_KNOB);
    if (h + 4 >= 3) p.box(x + offset + 1, y - 1, knob - 2, 2, SLIDER_KNOB_HIGHLIGHT);
}

// The first `count` characters of UTF-8 text.
std::string_view first_chars(std::string_view text, std::uint64_t count) {
    // Decoding moves `pos` past whole characters, so the cut cannot split a multi-byte one; a
    // shorter text comes back whole.
    std::size_t pos = 0;
    for (std::uint64_t i = 0; i < count && pos < text.size(); ++i) engine_core::decode_utf8(text, pos);
    return text.substr(0, pos);
}

void text_field(Pass& p, const overlay::TextField& f) {
    const std::int64_t x = f.x, y = f.y;
    const std::uint64_t w = f.width, h = f.height;
    // The border is a full box, and the fill drawn over it leaves a rim of one pixel.
    if (w != 0 && h != 0) p.box(x, y, w, h, f.focused ? FIELD_BORDER_FOCUSED : WIDGET_BORDER);
    if (w > 2 && h > 2) p.box(x + 1, y + 1, w - 2, h - 2, FIELD_FILL);
    // The text grows with the field in whole steps: height 20 gives (20 - 4) / 8 = 2, and anything
    // below 20 stays at 1.
    const std::uint64_t scale = std::max<std::uint64_t>(1, less_at_least_0(h, 4) / 8);
    const std::int64_t top = y + static_cast<std::int64_t>(less_at_least_0(h, 8 * scale) / 2);
    // A margin of 3 pixels on either side is taken off first: width 100 at scale 2 shows 94 / 12 =
    // 7 characters, and the rest is cut off at the end.
    const std::uint64_t visible = less_at_least_0(w, 6) / (6 * scale);
    p.text(x + 3, top, pin_u32(scale), first_chars(f.text, visible), FIELD_TEXT);
    if (f.focused) {
        // A caret further along is held behind the last visible place, so it does not run out to
        // the right with a long text.
        const std::uint64_t at = std::min(visible, f.caret);
        const std::int64_t caret_x = x + 3 + static_cast<std::int64_t>(6 * scale * at);
        p.quad(p.first_cell() + WHITE_CELL, caret_x, top, scale, 8 * scale, CARET, 1);
    }
}

void scroll_bar(Pass& p, const overlay::ScrollArea& a) {
    const std::uint64_t w = a.width, h = a.height;
    const std::uint64_t bar_width = std::min<std::uint64_t>(w, 4);
    // Taking h and 1 into the maximum keeps the division below valid, keeps content - h from
    // wrapping, and makes the bar fill the full height when everything fits.
    const std::uint64_t content = std::max<std::uint64_t>({a.content_height, h, 1});
    // Height 100 over content 400 gives a bar of 25; results under 5 become 4, then the area's own
    // height limits them.
    std::uint64_t bar_height = h * h / content;
    if (bar_height < 5) bar_height = 4;
    bar_height = std::min(bar_height, h);
    const std::uint64_t range = std::max<std::uint64_t>(content - h, 1);
    const std::uint64_t shown = std::min<std::uint64_t>(a.offset, range);
    // The offset is mapped to the space the bar leaves free: offset 150 of 300 with 75 pixels free
    // gives 37. Offsets past the range stop at the bottom.
    const std::uint64_t top = shown * less_at_least_0(h, bar_height) / range;
    if (w != 0 && h != 0)
        p.box(a.x + static_cast<std::int64_t>(w - bar_width), a.y + static_cast<std::int64_t>(top), bar_width,
              bar_height, SCROLL_BAR);
}

void rich_text(Pass& p, const overlay::RichText& r) {
    // The cursor needs the same rule as the glyph run, where scale 0 is 1; otherwise the next span
    // would be drawn over this one.
    const std::uint64_t s = r.scale == 0 ? 1 : r.scale;
    std::int64_t cursor = r.x;
    for (const overlay::RichSpan& span : r.spans) {
        if (const auto* icon = std::get_if<overlay::RichSpan::Icon>(&span.value)) {
            if (icon->size == 0) continue;
            // The icon's cell is used as given, without adding first_cell as boxes and glyphs do.
            p.quad(icon->cell, cursor, r.y, icon->size, icon->size, WHITE, 1);
            cursor += icon->size;
            continue;
        }
        const auto& t = std::get<overlay::RichSpan::Text>(span.value);
        p.text(cursor, r.y, r.scale, t.text, t.color);
        // Must match the advance of the run just pushed: 3 characters at scale 2 move the cursor
        // by 36.
        cursor += static_cast<std::int64_t>(BITMAP_FONT.advance * s * char_count(t.text));
    }
}

}  // namespace

void layout_overlay_hovered(std::span<const Overlay> items, std::uint32_t first_cell,
                            std::optional<std::uint32_t> hovered, std::vector<SpriteQuad>& out) {
    // Scroll area backgrounds lie under everything; then one sweep in list order, all on one
    // layer: an item drawn later covers the boxes and texts before it, so a panel hides the HUD
    // text under it.
    const std::size_t first = out.size();
    Pass p(first_cell, out);
    for (const Overlay& item : items)
        if (const auto* a = std::get_if<overlay::ScrollArea>(&item))
            p.box(a->x, a->y, a->width, a->height, SCROLL_BACKGROUND);
    for (const Overlay& item : items) {
        if (const auto* a = std::get_if<overlay::ScrollArea>(&item)) {
            scroll_bar(p, *a);
        } else if (const auto* b = std::get_if<overlay::Bar>(&item)) {
            p.quad(first_cell + BAR_CELL, b->x, b->y, b->width, b->height, WHITE, 0);
        } else if (const auto* r = std::get_if<overlay::Rect>(&item)) {
            p.box(r->x, r->y, r->width, r->height, r->color);
        } else if (const auto* t = std::get_if<overlay::Text>(&item)) {
            // Text in the other fonts belongs to layout_overlay_ttf; the same goes for blocks
            // below and for button labels, while a button's boxes are drawn here whatever its
            // font.
            if (t->font == OverlayFont::Bitmap) p.text(t->x, t->y, t->scale, t->text, t->color);
        } else if (const auto* u = std::get_if<overlay::Button>(&item)) {
            // Without a hovered id no button is highlighted; buttons that share the id are
            // highlighted together.
            button(p, *u, hovered && *hovered == u->id);
        } else if (const auto* s = std::get_if<overlay::Slider>(&item)) {
            if (s->invisible != 1) slider(p, *s);
        } else if (const auto* f = std::get_if<overlay::TextField>(&item)) {
            text_field(p, *f);
        } else if (const auto* k = std::get_if<overlay::TextBlock>(&item)) {
            if (k->font == OverlayFont::Bitmap) p.block(*k);
        } else if (const auto* x = std::get_if<overlay::RichText>(&item)) {
            rich_text(p, *x);
        }
    }
    // Glyphs arrive on layer 1 and would otherwise lie above every box, even one of a later item.
    for (std::size_t i = first; i < out.size(); ++i) out[i].key.layer = 0;
}

void layout_overlay(std::span<const Overlay> items, std::uint32_t first_cell, std::vector<SpriteQuad>& out) {
    layout_overlay_hovered(items, first_cell, std::nullopt, out);
}

}  // namespace engine_render
