// One recipe per widget kind: the node's own items and hits, never its children's.
#include <algorithm>
#include <string>
#include <type_traits>
#include <variant>

#include "engine/ui/emit.hpp"
#include "engine/ui/pixels.hpp"

namespace engine_ui {
namespace {

using engine_render::OverlayFont;
namespace ov = engine_render::overlay;
namespace w = widget;

// Only the first three channels are halved, rounding down, so 255 becomes 127; the fourth is kept,
// and a dimmed colour stays as opaque as before.
Colour halved(Colour c) {
    return {static_cast<std::uint8_t>(c[0] / 2), static_cast<std::uint8_t>(c[1] / 2),
            static_cast<std::uint8_t>(c[2] / 2), c[3]};
}

// An empty slot matches no key, not even 0, which keeps "nothing hovered" apart from a real key.
bool slot_is(const std::optional<std::uint32_t>& slot, std::uint32_t key) {
    return slot && *slot == key;
}

// Everything one recipe needs, so the recipes read like their descriptions.
struct Draw {
    // emit_node supplies the first four members; the initialisers fill the rest in declaration
    // order. ctx and node must therefore stay above the fields derived from them, and t above ts,
    // l1, font, role and accent_or_danger, which read it.
    Ctx& ctx;
    const Node& node;
    Rect r;
    UiState& state;
    const Theme& t = ctx.theme;
    const Skin& skin = ctx.skin;
    std::vector<Overlay>& out = ctx.out;
    bool disabled = node.layout.disabled;
    // ts is the theme's scale as it stands, while ts1 treats a scale of 0 as 1.
    std::uint32_t ts = t.text_scale;
    std::uint32_t ts1 = std::max(t.text_scale, 1u);
    std::uint32_t l1 = line_height(t);
    OverlayFont font = t.font;
    // role stays empty for a style that names no role colour, so a recipe can fall back to its own
    // default. accent_or_danger has a value for every style: danger for "danger", the accent
    // otherwise.
    std::optional<Colour> role = role_color(t.accent, t.danger, node.style);
    Colour accent_or_danger = node.style == "danger" ? t.danger : t.accent;

    // The id is interned in the state; a node without one gets an anonymous key such as
    // "__anon_0". Each recipe calls this at most once and keeps the result.
    std::uint32_t key() { return ctx.id(state, node.id); }
    // Part keys: the node's id, or the kind's own prefix, then the infix and index.
    std::uint32_t part_key(std::string_view fallback, std::string_view infix,
                           std::optional<std::size_t> index) {
        // Option 1 of dropdown "d" gets "d__opt_1", and the picker's arrows, which pass no index,
        // get names like "p__pick_prev". Without an id the fallback takes its place, giving
        // "list__row_0".
        std::string text = node.id ? *node.id : std::string(fallback);
        text += infix;
        if (index) text += std::to_string(*index);
        return state.intern(text);
    }
    WidgetState standard(std::uint32_t k) const {
        // The order of the tests is the priority: a control that is pressed, focused and hovered
        // at once reports Pressed, and a disabled one ignores all three slots.
        if (disabled) return WidgetState::Disabled;
        if (slot_is(state.pressed, k)) return WidgetState::Pressed;
        if (slot_is(state.focus, k)) return WidgetState::Focused;
        if (slot_is(state.hovered, k)) return WidgetState::Hover;
        return WidgetState::Normal;
    }
    // The field colours of a state, with the role colour as fill unless disabled.
    StateStyle field_colours(WidgetState s) const {
        // This is a copy, so the theme stays untouched. Border and foreground still come from the
        // state, which lets hover or focus show on a field filled with a role colour.
        StateStyle c = t.field[s];
        if (s != WidgetState::Disabled && role) c.bg = *role;
        return c;
    }
    // The target is a parameter because dropdown rows put their hit areas in the top layer, beside
    // the boxes they belong to.
    void hit_rect(std::uint32_t k, Rect at, std::vector<Overlay>& into) {
        into.push_back(ov::HitRect{k, at.x, at.y, at.w, at.h});
    }
    void hit_rect(std::uint32_t k) { hit_rect(k, r, out); }
    void fill(Rect at, Colour c) { out.push_back(ov::Rect{at.x, at.y, at.w, at.h, c}); }
    void text(std::int32_t x, std::int32_t y, std::uint32_t scale, Colour c, std::string_view s) {
        // The item owns its own string, so callers may pass a view of a local such as the text
        // input's value.
        out.push_back(ov::Text{font, x, y, scale, c, std::string(s)});
    }
    void reg(std::uint32_t k, Interaction what) {
        // A disabled widget still emits its hit rectangle but gets no interaction: its area keeps
        // a key, and nothing is attached to that key.
        if (!disabled) ctx.register_(k, what);
    }

    // Stored values are looked up by id alone. A node without one reads as empty text or
    // NO_SELECTION, even though its anonymous key exists.
    std::string stored_text() const { return node.id ? std::string(state.text(*node.id)) : std::string(); }
    std::uint32_t stored_selection() const { return node.id ? state.selected(*node.id) : NO_SELECTION; }

    // The box, its state and the label of checkboxes, radios and checkbox-style switches.
    void indicator(std::uint32_t k, bool on, const SkinSet& set, std::string_view label) {
        // A box that is on stays recognisable while disabled, because it takes half the role
        // colour instead of the plain disabled background.
        const Colour box = disabled ? (on ? halved(accent_or_danger) : t.field.disabled.bg)
                                    : (on ? accent_or_danger : t.field.normal.bg);
        // The box is a square as wide as the widget is high, placed at the left edge.
        const Rect b{r.x, r.y, r.h, r.h};
        Colour text_colour = t.text;
        if (disabled) {
            indicator_or_skin(out, set, WidgetState::Disabled, b, box, false);
            text_colour = t.muted;
        } else {
            // Pressed is not considered here: a box pressed under the pointer shows Focused or
            // Hover. The last argument of indicator_or_skin is set only when hovered or focused;
            // with no picture, that adds a border.
            const WidgetState s = slot_is(state.focus, k)     ? WidgetState::Focused
                                  : slot_is(state.hovered, k) ? WidgetState::Hover
                                                              : WidgetState::Normal;
            indicator_or_skin(out, set, s, b, box, slot_is(state.hovered, k) || slot_is(state.focus, k));
        }
        // The label starts 6 pixels after the square: at x 10 and height 30 that is 10 + 30 + 6 =
        // 46. The sum is made in 64 bits so a large height cannot wrap.
        text(px::at(r.x, std::int64_t(r.h) + 6), r.y, ts, text_colour, label);
    }

    void operator()(const w::Container&) { selection_row(); }
    void operator()(const w::Grid&) { selection_row(); }
    void operator()(const w::Spacer&) { selection_row(); }
    void operator()(const w::ScrollArea&) { selection_row(); }
    // A plain node styled "selection-row" highlights itself while pointed at, pressed or focused.
    void selection_row() {
        // Both the style and an id are required. Returning before key() means a node that cannot
        // highlight takes no key, and no hit rectangle or interaction is added in either case.
        if (node.style != "selection-row" || !node.id) return;
        const std::uint32_t k = key();
        if (!disabled && (slot_is(state.pressed, k) || slot_is(state.focus, k) || slot_is(state.hovered, k)))
            push_selection(out, r, t);
    }

    void operator()(const w::Label& l) {
        // Muted wins over the role, so a disabled "danger" label loses its danger colour.
        const Colour c = disabled ? t.muted : role.value_or(t.text);
        // Wrapped text always takes the bitmap font.
        if (l.wrap)
            out.push_back(ov::TextBlock{OverlayFont::Bitmap, r.x, r.y, r.w, ts, c, l.text});
        else
            text(r.x, r.y, ts, c, l.text);
    }

    void operator()(const w::Image& i) {
        out.push_back(ov::Image{r.x, r.y, r.w, r.h, i.source_width, i.source_height, i.pixels});
    }

    // An icon takes only its corner from the rectangle; its size is its own, whatever width and
    // height the layout gave.
    void operator()(const w::Icon& i) { out.push_back(ov::Icon{r.x, r.y, i.size, i.cell}); }

    void operator()(const w::Progress& p) {
        fill_or_skin(out, skin.progress_track, WidgetState::Normal, r, t.field.normal.bg);
        // Capping the value keeps the bar inside the track, and the zero test avoids a division by
        // zero. 3 of 4 across 100 pixels gives 75; a max of 0 gives a bar of width 0, which is
        // still emitted.
        const std::uint32_t f = p.max == 0 ? 0 : px::mul_div(std::min(p.value, p.max), r.w, p.max);
        fill_or_skin(out, skin.progress_fill, WidgetState::Normal, {r.x, r.y, f, r.h}, accent_or_danger);
    }

    // The line is one pixel high at the top of the rectangle, whatever its height.
    void operator()(const w::Divider&) { fill({r.x, r.y, r.w, 1}, t.muted); }

    void operator()(const w::Button& b) {
        const std::uint32_t k = key();
        const WidgetState s = standard(k);
        hit_rect(k);
        const std::string label = button_label(b.text, t);
        Colour c = t.text;
        // for_state can answer with the normal picture when the state has none of its own. A
        // picture replaces the highlight, and the label then follows the button style and not the
        // role.
        if (const SkinImage* pic = skin.button.for_state(s)) {
            push_skin_image(out, r, *pic);
            c = t.button[s].fg;
        } else if (s == WidgetState::Normal) {
            // An unskinned button at rest has no background at all; its role shows only in the
            // label colour.
            c = role.value_or(t.text);
        } else if (s == WidgetState::Disabled) {
            c = t.muted;
        } else {
            // push_selection reads its colour from a theme, so a copy with the accent replaced
            // makes the highlight follow the role. It returns the label colour that goes with the
            // highlight, and the label is pushed afterwards to lie on top.
            Theme highlight = t;
            if (role) highlight.accent = *role;
            c = push_selection(out, r, highlight);
        }
        push_centered_label(out, ts, font, r, label, c);
        reg(k, interaction::Click{k});
    }

    void operator()(const w::Checkbox& c) {
        const std::uint32_t k = key();
        hit_rect(k);
        // Without an id the box shows as off, but toggling is still registered under the anonymous
        // key.
        indicator(k, node.id && state.checked(*node.id), skin.checkbox_indicator, c.label);
        reg(k, interaction::Toggle{k});
    }

    void operator()(const w::Switch& sw) {
        const std::uint32_t k = key();
        const bool checked = node.id && state.checked(*node.id);
        hit_rect(k);
        // Only this style draws the switch's label; the pill below ignores it.
        if (t.toggle_style == ToggleStyle::Checkbox) {
            indicator(k, checked, skin.switch_indicator, sw.label);
            reg(k, interaction::Toggle{k});
            return;
        }
        const WidgetState s = standard(k);
        // The field behind the pill shows Pressed, but its picture uses the state the switch would
        // have without the press, with focus before hover.
        const WidgetState unpressed = s != WidgetState::Pressed   ? s
                                      : slot_is(state.focus, k)   ? WidgetState::Focused
                                      : slot_is(state.hovered, k) ? WidgetState::Hover
                                                                  : WidgetState::Normal;
        const StateStyle c = field_colours(s);
        box_or_skin(out, skin.field, s, r, c.bg, c.border);
        const std::uint64_t three_h = std::uint64_t(r.h) * 3;
        // The knob is three fifths of the height, so 30 gives 18, and heights 0 and 1 give 1.
        // Multiplying in 64 bits keeps a large height from wrapping.
        const std::uint32_t knob = three_h < 5 ? 1 : px::sat_u32(three_h / 5);
        const std::uint32_t groove = std::max(std::min(px::mul(knob, 2), r.w), 1u);
        // The groove is twice the knob, limited to the widget's width, and centred both ways. For
        // 100 by 30 at (10, 20) it is 36 by 18 at x 10 + 64 / 2 = 42 and y 20 + 12 / 2 = 26.
        const Rect q{px::at(r.x, px::sub(r.w, groove) / 2), px::at(r.y, px::sub(r.h, knob) / 2), groove,
                     knob};
        if (const SkinImage* pic = skin.switch_indicator.for_state(unpressed)) {
            push_skin_image(out, q, *pic);  // the picture stands for groove and knob
        } else {
            fill(q, switch_track_color(t, node, checked, disabled));
            // When checked, the knob ends flush with the groove: 42 + 36 - 18 = 60.
            const Rect kn{px::at(q.x, checked ? px::sub(groove, knob) : 0), q.y, knob, knob};
            push_box(out, kn, disabled ? t.muted : t.field.normal.fg, t.field.normal.border);
        }
        reg(k, interaction::Toggle{k});
    }

    void operator()(const w::Radio& rd) {
        const std::uint32_t k = key();
        hit_rect(k);
        const auto choice = state.radio_choice(rd.group);
        // A group with no stored choice leaves all its radios off, because the optional is tested
        // before the comparison.
        indicator(k, choice && *choice == rd.choice, skin.radio_indicator, rd.label);
        if (disabled) return;
        // Interned even while inert, so the keys stay put whether or not a dialog is open.
        const std::uint32_t group = state.intern(rd.group);
        const std::uint32_t chosen = state.intern(rd.choice);
        ctx.register_(k, interaction::ChooseRadio{group, chosen});
    }

    void operator()(const w::Slider& sl) {
        const std::uint32_t k = key();
        // A stored value above the maximum is limited here, so the positions and labels below can
        // rely on v being at most sl.max.
        const std::uint32_t v = std::min(node.id ? state.slider(*node.id) : 0u, sl.max);
        // m is the divisor throughout. Raising it to 1 lets a slider with a maximum of 0 draw as
        // standing at 0.
        const std::uint32_t m = std::max(sl.max, 1u);
        const WidgetState s = standard(k);
        hit_rect(k);
        const std::uint32_t thick = std::max(r.h / 3, 2u);
        const std::int32_t track_y = px::at(r.y, px::sub(r.h, thick) / 2);
        // One picture for the track, the knob or the field is enough to choose the skinned layout.
        // That layout writes the raw value, the other a percentage: 25 stored with a maximum of 10
        // reads "10" here and "100" there.
        const bool skinned =
            skin.slider_track.for_state(s) || skin.slider_knob.for_state(s) || skin.field.for_state(s);
        if (skinned) {
            const StateStyle c = field_colours(s);
            box_or_skin(out, skin.field, s, r, c.bg, c.border);
            const Rect track{r.x, track_y, r.w, thick};
            fill_or_skin(out, skin.slider_track, s, track, disabled ? t.field.disabled.bg : t.muted);
            // The recorded track is the thin groove across the full width here, and the area right
            // of the label at full height in the themed layout. Both are recorded even when the
            // slider is disabled.
            ctx.slider_tracks.push_back({k, track});
            const std::uint32_t kw = std::max(std::min(t.slider_knob_width, r.w), 1u);
            // Scaling over the width minus the knob keeps the knob inside: at the maximum its
            // right edge meets the widget's right edge.
            const std::uint32_t o = px::mul_div(px::sub(r.w, kw), v, m);
            const Rect knob{px::at(r.x, o), r.y, kw, r.h};
            Colour text_colour = t.muted;
            if (disabled) {
                fill_or_skin(out, skin.slider_knob, WidgetState::Disabled, knob, t.muted);
            } else {
                // The filled part runs to the knob's middle and is drawn first, so the knob covers
                // its end.
                fill({r.x, track_y, px::add(o, kw / 2), thick}, accent_or_danger);
                fill_or_skin(out, skin.slider_knob, s, knob, t.field.normal.fg);
                text_colour = t.field[s].fg;
            }
            push_left_label(out, ts, font, r, std::to_string(v), text_colour);
            reg(k, interaction::Slider{k});
            return;
        }

        StateStyle c = t.field[s];
        c.bg = themed_bg(t.accent, t.danger, node, c.bg, s);
        box_or_skin(out, skin.field, s, r, c.bg, c.border);
        const std::uint32_t percent = px::mul_div(v, 100, m);
        push_left_label(out, ts, font, r, std::to_string(percent), disabled ? t.muted : c.fg);
        // The track starts after room for the widest percentage.
        const std::uint32_t room = px::add(text_width("100", t, ts1), 14);
        const std::int32_t tx = px::at(r.x, room);
        const std::uint32_t tw = px::sub(r.w, room);
        ctx.slider_tracks.push_back({k, {tx, r.y, tw, r.h}});
        // The bar item is left out when disabled, while the groove drawn below still appears.
        if (!disabled) out.push_back(ov::Slider{1, k, tx, r.y, tw, r.h, v, sl.max});
        const Colour fill_colour = role.value_or(t.accent);
        const Colour groove = disabled ? t.field.disabled.bg : t.muted;
        switch (t.slider_style) {
            case SliderStyle::FlatBar: {
                fill({tx, track_y, tw, thick}, groove);
                // A value of 5 out of 10 on a track of 100 fills 50 pixels. Zero width adds no
                // item.
                const std::uint32_t f = px::mul_div(tw, v, m);
                if (f > 0 && !disabled) fill({tx, track_y, f, thick}, fill_colour);
                break;
            }
            case SliderStyle::FlatKnob: {
                fill({tx, track_y, tw, thick}, groove);
                // A theme width of 0 still gives a knob one pixel wide. This style has no filled
                // part; the knob's position alone shows the value.
                const std::uint32_t kw =
                    t.slider_knob_width == 0 ? 1 : std::min(t.slider_knob_width, std::max(tw, 1u));
                const std::uint32_t o = px::mul_div(px::sub(tw, kw), v, m);
                push_box(out, {px::at(tx, o), r.y, kw, r.h}, disabled ? t.muted : c.fg, c.border);
                break;
            }
            case SliderStyle::Wedge: {
                // There is one segment per pixel of track, at most 96. A widget with no room
                // beyond the label still draws one segment, so n is not 0 in the divisions below.
                const std::uint32_t n = r.w <= room ? 1 : std::min(tw, 96u);
                const std::uint32_t q = std::max(n / 4, 1u);
                for (std::uint32_t i = 0; i < n; ++i) {
                    // Each segment ends where the next one starts, because both edges come from
                    // the same formula. The segments therefore cover the track without gaps even
                    // when tw is not a multiple of n.
                    const std::uint32_t from = px::mul_div(i, tw, n);
                    const std::uint32_t span = px::mul_div(i + 1, tw, n) - from;
                    std::uint32_t height = thick;
                    std::int32_t top = track_y;
                    if (i < q) {  // rising from the groove's bottom edge
                        // With 8 segments q is 2. For a thickness of 10, segments 0 and 1 are 1
                        // and 5 high, the middle ones 10, and segments 6 and 7 are 10 and 5 high.
                        height = std::max(px::mul_div(i, thick, q), 1u);
                        top = px::at(track_y, std::int64_t(thick) - height);
                    } else if (i >= n - q) {  // falling, hung from the groove's top
                        height = std::max(px::mul_div(n - i, thick, q), 1u);
                    }
                    // A segment is filled when its centre lies at or before the value.
                    const bool filled =
                        std::uint64_t(m) * (2 * std::uint64_t(i) + 1) <= 2 * std::uint64_t(n) * v;
                    // The test compares (i + 1/2) / n with v / m, multiplied out so no fraction is
                    // lost. For n 8, v 5 and m 10, segment 3 gives 70 <= 80 and is filled, while
                    // segment 4 gives 90 and is not.
                    const Colour colour = disabled ? t.field.disabled.bg : filled ? fill_colour : t.muted;
                    fill({px::at(tx, from), top, span < 2 ? 1 : span, height}, colour);
                }
                break;
            }
        }
        reg(k, interaction::Slider{k});
    }

    void operator()(const w::TextInput& ti) {
        const std::uint32_t k = key();
        const std::string value = stored_text();
        const WidgetState s = standard(k);
        hit_rect(k);
        const StateStyle c = field_colours(s);
        box_or_skin(out, skin.field, s, r, c.bg, c.border);
        const std::int32_t x = px::at(r.x, t.field_padding);
        const std::int32_t y = px::at(r.y, px::sub(r.h, l1) / 2);
        const bool focused = slot_is(state.focus, k);
        // The placeholder gives way as soon as the input is focused; an empty text item is emitted
        // then, with the caret at its start.
        if (!value.empty() || focused) {
            text(x, y, ts1, c.fg, value);
        } else {
            Colour hint = t.field.normal.fg;
            // This moves each colour channel 45 percent of the way from text to background and
            // leaves the fourth alone. The difference is taken as int because it may be negative.
            for (int i = 0; i < 3; ++i)
                hint[i] =
                    static_cast<std::uint8_t>(hint[i] + (int(t.field.normal.bg[i]) - hint[i]) * 45 / 100);
            text(x, y, ts1, hint, ti.placeholder);
        }
        // The caret stands after the whole text and is the field's height less the padding at top
        // and bottom: 30 - 2 * 3 = 24.
        if (focused)
            fill({px::at(x, text_width(value, t, ts1)), px::at(r.y, t.field_padding), t.caret_width,
                  px::sub(r.h, px::mul(t.field_padding, 2))},
                 c.fg);
        reg(k, interaction::Focus{k});
    }

    void operator()(const w::Dropdown& d) {
        const std::uint32_t k = key();
        const std::uint32_t sel = stored_selection();
        // An index past the options, such as 5 of 2, shows "..." instead of reading outside the
        // vector.
        const std::string_view current = sel < d.options.size() ? std::string_view(d.options[sel]) : "...";
        const WidgetState s = standard(k);
        const StateStyle c = field_colours(s);
        hit_rect(k);
        box_or_skin(out, skin.dropdown, s, r, c.bg, c.border);
        push_left_label(out, ts, font, r, current, c.fg);
        reg(k, interaction::ToggleDropdown{k});
        if (!slot_is(state.open_dropdown, k) || d.options.empty()) return;
        // The open list lies below the box, above everything else.
        std::vector<Overlay>& top = ctx.top_layer;
        const std::uint32_t rh = px::add(l1, 4);
        for (std::size_t i = 0; i < d.options.size(); ++i) {
            // Row 0 starts at the box's bottom edge. A box at y 20 and 30 high, with rows of 16 +
            // 4, has them at 50 and 70.
            const Rect row{r.x, px::at(r.y, std::int64_t(r.h) + std::int64_t(i) * rh), r.w, rh};
            const std::uint32_t rk = part_key("dropdown", "__opt_", i);
            const WidgetState rs = disabled                     ? WidgetState::Disabled
                                   : slot_is(state.hovered, rk) ? WidgetState::Hover
                                                                : WidgetState::Normal;
            const StateStyle rc = t.field[rs];
            hit_rect(rk, row, top);
            box_or_skin(top, skin.dropdown_option, rs, row, rc.bg, rc.border);
            push_left_label(top, ts, font, row, d.options[i], rc.fg);
            // The row's own key receives the pointer, while the interaction names the dropdown and
            // the index to store for it.
            reg(rk, interaction::ChooseOption{k, static_cast<std::uint32_t>(i)});
        }
    }

    void operator()(const w::List& l) {
        const std::uint32_t k = key();
        const std::uint32_t sel = stored_selection();
        const std::uint32_t rh = px::add(l1, 4);
        for (std::size_t i = 0; i < l.items.size(); ++i) {
            const Rect row{r.x, px::at(r.y, std::int64_t(i) * rh), r.w, rh};
            const std::uint32_t rk = part_key("list", "__row_", i);
            const bool selected = i == sel;
            // Selection wins over hover, so the selected row keeps its look under the pointer. The
            // list itself has no hit area; only its rows do.
            const WidgetState rs = disabled                     ? WidgetState::Disabled
                                   : selected                   ? WidgetState::Focused
                                   : slot_is(state.hovered, rk) ? WidgetState::Hover
                                                                : WidgetState::Normal;
            const StateStyle rc = t.field[rs];
            hit_rect(rk, row, out);
            box_or_skin(out, selected ? skin.list_row_selected : skin.list_row, rs, row, rc.bg, rc.border);
            push_left_label(out, ts, font, row, l.items[i], rc.fg);
            reg(rk, interaction::SelectRow{k, static_cast<std::uint32_t>(i)});
        }
    }

    void operator()(const w::Tabs& tb) {
        // The key is taken before the empty test, so a tab bar without tabs still interns its id.
        // The test must precede the division by the number of tabs.
        const std::uint32_t k = key();
        if (tb.tabs.empty()) return;
        const std::uint32_t active = node.id ? state.active_tab(*node.id) : 0;
        const std::uint32_t tw = r.w / px::sat_u32(tb.tabs.size());  // the remainder stays empty
        for (std::size_t i = 0; i < tb.tabs.size(); ++i) {
            const Rect tab{px::at(r.x, std::int64_t(i) * tw), r.y, tw, r.h};
            const std::uint32_t tk = part_key("tabs", "__tab_", i);
            const bool is_active = i == active;
            // Unlike in lists, hover wins over the active tab; the underline below then still
            // tells which tab is active.
            const WidgetState s = disabled                     ? WidgetState::Disabled
                                  : slot_is(state.hovered, tk) ? WidgetState::Hover
                                  : is_active                  ? WidgetState::Focused
                                                               : WidgetState::Normal;
            const StateStyle c = t.button[s];
            const SkinSet& set = is_active ? skin.tab_active : skin.tab;
            hit_rect(tk, tab, out);
            box_or_skin(out, set, s, tab, c.bg, c.border);
            push_centered_label(out, ts, font, tab, tb.tabs[i], c.fg);
            // A picture for the active tab is expected to carry its own mark, so the line two
            // pixels high is drawn only without one.
            if (is_active && !set.for_state(s))
                fill({tab.x, px::at(r.y, std::int64_t(r.h) - 2), tw, 2}, t.accent);
            reg(tk, interaction::SelectTab{k, static_cast<std::uint32_t>(i)});
        }
    }

    void operator()(const w::Tooltip& tt) {
        box_or_skin(out, skin.tooltip, WidgetState::Normal, r, t.panel.normal.bg, t.panel.normal.border);
        text(px::at(r.x, 4), px::at(r.y, 4), ts, t.text, tt.text);
    }

    void operator()(const w::Modal&) {
        fill_or_skin(out, skin.modal, WidgetState::Normal, r, t.panel.normal.bg);
    }

    void operator()(const w::OptionPicker& p) {
        const std::uint32_t k = key();
        const std::size_t n = p.options.size();
        const std::uint32_t stored = stored_selection();
        // A stored selection overrides the widget's default, then is limited to the last option: 9
        // among three becomes 2. Without options the index is 0 and the label empty, and nothing
        // is read from the vector.
        const std::uint64_t index = stored != NO_SELECTION ? stored : p.selected;
        const std::uint64_t last = n == 0 ? 0 : n - 1;
        const std::uint64_t idx = std::min(index, last);
        const std::string_view current = n == 0 ? std::string_view() : std::string_view(p.options[idx]);
        const WidgetState s = standard(k);
        const StateStyle c = field_colours(s);
        if (t.picker_style == PickerStyle::Arrows) {
            // Padding 10 plus 6 * 2 gives arrows 22 wide, and never more than the whole widget.
            const std::uint32_t aw = std::min(px::add(t.padding, px::mul(6, ts1)), r.w);
            const Rect prev{r.x, r.y, aw, r.h};
            const Rect next{px::at(r.x, std::int64_t(r.w) - aw), r.y, aw, r.h};
            const std::uint32_t pk = part_key("picker", "__pick_prev", std::nullopt);
            const std::uint32_t nk = part_key("picker", "__pick_next", std::nullopt);
            hit_rect(pk, prev, out);
            hit_rect(nk, next, out);
            box_or_skin(out, skin.field, s, r, c.bg, c.border);
            const Colour arrow = disabled ? t.muted : t.accent;
            push_centered_label(out, ts, font, prev, "<", arrow);
            push_centered_label(out, ts, font, next, ">", arrow);
            push_centered_label(out, ts, font, r, current, c.fg);
            if (disabled) return;
            // The arrow at an end keeps its hit area but gets no interaction. With no options idx
            // equals last, so neither arrow has one.
            if (idx > 0) ctx.register_(pk, interaction::PickOption{k, static_cast<std::uint32_t>(idx - 1)});
            if (idx < last)
                ctx.register_(nk, interaction::PickOption{k, static_cast<std::uint32_t>(idx + 1)});
            return;
        }
        // The arrow box is a square taken from the right end, narrower only when the widget is
        // narrower than it is high, and at least one pixel.
        const std::uint32_t bw = std::max(std::min(r.w, r.h), 1u);
        const Rect arrow_box{px::at(r.x, std::int64_t(r.w) - bw), r.y, bw, r.h};
        hit_rect(k);
        box_or_skin(out, skin.field, s, r, c.bg, c.border);
        push_centered_label(out, ts, font, {r.x, r.y, px::sub(r.w, bw), r.h}, current, c.fg);
        fill(arrow_box, disabled ? t.muted : t.accent);
        // A chevron of three bars narrowing downwards.
        const Colour chevron = disabled ? t.field.disabled.bg : t.bg;
        // Three bars, each 2 high, make 6. The signed subtraction lets a lower widget shift the
        // chevron up instead of wrapping.
        const std::int32_t cy = px::at(r.y, (std::int64_t(r.h) - 6) / 2);
        const std::uint32_t widths[] = {bw / 2, bw / 3, bw / 6};
        for (int j = 0; j < 3; ++j) {
            // For a box 30 wide the bars are 15, 10 and 5. Widths below 3 become 2, but a bar is
            // not wider than the box.
            const std::uint32_t bar = std::min(widths[j] < 3 ? 2u : widths[j], bw);
            fill({px::at(arrow_box.x, (bw - bar) / 2), px::at(cy, 2 * j), bar, 2}, chevron);
        }
        // The whole widget is one target that steps forward and goes from the last option back to
        // 0, unlike the arrows, which stop at the ends.
        if (!disabled)
            ctx.register_(k,
                          interaction::PickOption{k, static_cast<std::uint32_t>(idx < last ? idx + 1 : 0)});
    }

    void operator()(const w::SaveSlot& ss) {
        const std::uint32_t k = key();
        hit_rect(k);
        push_box(out, r, role.value_or(t.panel.normal.bg), t.panel.normal.border);
        const std::int32_t x = px::at(r.x, t.padding);
        const std::int32_t y = px::at(r.y, t.padding);
        if (ss.filled) {
            text(x, y, ts1, t.text, ss.title);
            // Line i goes i + 1 lines below the title. The lines of an unfilled slot are not
            // drawn.
            for (std::size_t i = 0; i < ss.lines.size(); ++i)
                text(x, px::at(y, std::int64_t(i + 1) * l1), ts1, t.muted, ss.lines[i]);
        } else {
            text(x, y, ts1, t.muted, ss.title);
        }
        reg(k, interaction::Click{k});
    }

    void operator()(const w::Panel&) {
        push_box(out, r, role.value_or(t.panel.normal.bg), t.panel.normal.border);
    }

    void operator()(const w::Dialog& d) {
        fill(ctx.viewport, {0, 0, 0, 160});  // dims everything drawn before it
        push_box(out, r, role.value_or(t.panel.normal.bg), t.panel.normal.border);
        // The node's own padding adds to the theme's: 4 + 10 puts the title 14 pixels in, and the
        // rule below it is 100 - 28 = 72 wide.
        const std::uint32_t inset = px::add(node.layout.padding, t.padding);
        const std::int32_t x = px::at(r.x, inset);
        const std::int32_t y = px::at(r.y, inset);
        text(x, y, ts1, t.text, d.title);
        fill({x, px::at(y, l1), px::sub(r.w, px::mul(inset, 2)), 2}, t.accent);
    }
};

}  // namespace

void emit_node(Ctx& ctx, const Node& node, Rect r, UiState& state) {
    // Draw holds references into its arguments and lives for this one call, so its derived colours
    // and sizes are worked out anew for each node. std::visit needs an overload for every widget
    // alternative, or this does not compile.
    Draw draw{ctx, node, r, state};
    std::visit(draw, node.widget);
}

}  // namespace engine_ui
