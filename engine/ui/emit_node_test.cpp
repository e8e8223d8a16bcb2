/*
 * Draws single nodes through emit_node and compares the items, top layer, hits and slider tracks
 * with values worked out by hand. An Emitter holds theme, skin and state; a test sets these up,
 * calls draw, and inspects the Drawn it returns. The state outlives a draw, so keys interned while
 * drawing can be looked up afterwards, which is why expected values are built after the draw. A
 * key needed earlier, for instance to mark a widget as hovered, must be interned by the test
 * itself.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "engine/ui/emit.hpp"
#include "engine/ui/print_fixture_test.hpp"

namespace engine_ui {
namespace {

namespace ov = engine_render::overlay;
namespace w = widget;
using engine_render::OverlayFont;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Bitmap font at text scale 2 (lines 16 high), padding 10, field padding 3, caret 2.
const Theme DARK = Theme::dark();
// Most expected coordinates derive from this rectangle: its right edge is at 110 and its bottom at
// 50.
const Rect R{10, 20, 100, 30};

Overlay fill(std::int32_t x, std::int32_t y, std::uint32_t w, std::uint32_t h, Colour c) {
    return ov::Rect{x, y, w, h, c};
}
Overlay hit(std::uint32_t id, Rect r) {
    return ov::HitRect{id, r.x, r.y, r.w, r.h};
}
// The default scale matches the theme's, so only a test that changes the theme's scale would need
// to pass one.
Overlay text(std::int32_t x, std::int32_t y, Colour c, std::string s, std::uint32_t scale = 2) {
    return ov::Text{OverlayFont::Bitmap, x, y, scale, c, std::move(s)};
}
// A one-pixel border box.
std::vector<Overlay> box(Rect r, Colour fill_colour, Colour border) {
    // The border is a full rectangle underneath, and the fill, one pixel smaller on each side,
    // covers all but its rim. A box therefore counts as two items, which the index sums below rely
    // on.
    return {fill(r.x, r.y, r.w, r.h, border), fill(r.x + 1, r.y + 1, r.w - 2, r.h - 2, fill_colour)};
}
std::vector<Overlay> cat(std::initializer_list<std::vector<Overlay>> parts) {
    std::vector<Overlay> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The layout keeps its defaults; tests that need padding or a disabled node set it on the result.
Node node(Widget wd, std::optional<std::string> id = {}, std::optional<std::string> style = {}) {
    Node n;
    n.widget = std::move(wd);
    n.id = std::move(id);
    n.style = std::move(style);
    return n;
}

struct Drawn {
    std::vector<Overlay> out;
    std::vector<Overlay> top;
    std::vector<Hit> hits;
    std::vector<SliderTrack> sliders;
};

struct Emitter {
    Theme theme = DARK;
    Skin skin;
    UiState state;
    Rect viewport{0, 0, 640, 480};
    // Inert switches registration off for the whole context, while a node's own disabled flag also
    // changes how it looks.
    bool inert = false;

    Drawn draw(const Node& n, Rect r = R) {
        Drawn d;
        // A new context is built for each draw, so hits and top layer start empty. Items go
        // straight into d.out by reference; the other lists belong to the context and are moved
        // out after the call.
        Ctx ctx{{}, {}, {}, {}, theme, skin, d.out, viewport, 0, false, inert};
        emit_node(ctx, n, r, state);
        d.top = std::move(ctx.top_layer);
        d.hits = std::move(ctx.hits);
        d.sliders = std::move(ctx.slider_tracks);
        return d;
    }
    // value() fails for a text that was not interned, so a wrong key name shows up as an error and
    // not as a mismatched number.
    std::uint32_t key(std::string_view id) const { return state.u32_for(id).value(); }
};

TEST(EmitNode, EachKindDrawsItsRecipe) {
    const Theme& t = DARK;
    struct Case {
        const char* name;
        Node node;
        // An empty function means the default state; the loop tests it before calling, because
        // calling an empty std::function throws.
        std::function<void(UiState&)> set;
        // Items and hits are functions because the numeric keys exist only once the node has been
        // drawn.
        std::function<std::vector<Overlay>(const Emitter&)> items;
        std::function<std::vector<Hit>(const Emitter&)> hits;
    };
    const auto none = [](const Emitter&) { return std::vector<Hit>{}; };
    const SkinImage pic{1, 1, {{9, 9, 9, 9}}};
    Node wrapped = node(w::Label{"long words", Align::Center, true});
    Node dialog = node(w::Dialog{"Quit"});
    dialog.layout.padding = 4;
    const std::vector<Case> cases = {
        {"label",
         node(w::Label{"Hi", Align::End, false}, {}, "accent"),
         {},
         [&](auto&) { return std::vector<Overlay>{text(10, 20, t.accent, "Hi")}; },
         none},
        {"wrapped label",
         wrapped,
         {},
         [&](auto&) {
             // A wrapped label becomes a single block that carries the width of 100; the lines are
             // not split here.
             return std::vector<Overlay>{
                 ov::TextBlock{OverlayFont::Bitmap, 10, 20, 100, 2, t.text, "long words"}};
         },
         none},
        {"image",
         node(w::Image{1, 1, {{1, 2, 3, 4}}}),
         {},
         [&](auto&) {
             return std::vector<Overlay>{ov::Image{10, 20, 100, 30, 1, 1, {{1, 2, 3, 4}}}};
         },
         none},
        {"icon",
         node(w::Icon{7, 24}),
         {},
         [&](auto&) {
             // The icon keeps its size of 24 although the rectangle is 100 by 30.
             return std::vector<Overlay>{ov::Icon{10, 20, 24, 7}};
         },
         none},
        {"progress",
         node(w::Progress{3, 4}, {}, "danger"),
         {},
         [&](auto&) {
             // 3 of 4 over 100 pixels is 75.
             return std::vector<Overlay>{fill(10, 20, 100, 30, t.field.normal.bg),
                                         fill(10, 20, 75, 30, t.danger)};
         },
         none},
        {"progress without max",
         node(w::Progress{3, 0}),
         {},
         [&](auto&) {
             // The bar of zero width is still part of the output, so a progress widget gives two
             // items in both cases.
             return std::vector<Overlay>{fill(10, 20, 100, 30, t.field.normal.bg),
                                         fill(10, 20, 0, 30, t.accent)};
         },
         none},
        {"divider",
         node(w::Divider{}),
         {},
         [&](auto&) { return std::vector<Overlay>{fill(10, 20, 100, 1, t.muted)}; },
         none},
        {"button",
         node(w::Button{"Ok"}, "b"),
         {},
         [&](const Emitter& e) {
             // Two characters, each 12 wide, make 24: x is 10 + (100 - 24) / 2 = 48 and y is 20 +
             // (30 - 16) / 2 = 27. The label is upper-cased, and no background is drawn at rest.
             return std::vector<Overlay>{hit(e.key("b"), R), text(48, 27, t.text, "OK")};
         },
         [](const Emitter& e) {
             return std::vector<Hit>{{e.key("b"), interaction::Click{e.key("b")}}};
         }},
        {"checkbox", node(w::Checkbox{"Sound"}, "c"), [](UiState& s) { s.set_checked("c", true); },
         [&](const Emitter& e) {
             // Neither hovered nor focused, the box is a single fill without a border. Its label
             // starts at 10 + 30 + 6 = 46.
             return std::vector<Overlay>{hit(e.key("c"), R), fill(10, 20, 30, 30, t.accent),
                                         text(46, 20, t.text, "Sound")};
         },
         [](const Emitter& e) {
             return std::vector<Hit>{{e.key("c"), interaction::Toggle{e.key("c")}}};
         }},
        {"hovered radio", node(w::Radio{"g", "a", "Alpha"}, "r"),
         [](UiState& s) {
             s.set_radio("g", "a");
             s.hovered = s.intern("r");
         },
         [&](const Emitter& e) {
             // Hovering adds the border that the checkbox above lacks.
             return cat({{hit(e.key("r"), R)},
                         box({10, 20, 30, 30}, t.accent, {152, 255, 183, 255}),
                         {text(46, 20, t.text, "Alpha")}});
         },
         [](const Emitter& e) {
             // The interaction carries keys for the group and the choice, so both texts must have
             // been interned during the draw.
             return std::vector<Hit>{{e.key("r"), interaction::ChooseRadio{e.key("g"), e.key("a")}}};
         }},
        {"pill switch", node(w::Switch{"unused"}, "s"), [](UiState& s) { s.set_checked("s", true); },
         [&](const Emitter& e) {
             // The knob is 30 * 3 / 5 = 18 and the groove 36, centred at (42, 26). The checked
             // knob sits at 42 + 36 - 18 = 60, and the label does not appear.
             return cat({{hit(e.key("s"), R)},
                         box(R, t.field.normal.bg, t.field.normal.border),
                         {fill(42, 26, 36, 18, t.accent)},
                         box({60, 26, 18, 18}, t.field.normal.fg, t.field.normal.border)});
         },
         [](const Emitter& e) {
             return std::vector<Hit>{{e.key("s"), interaction::Toggle{e.key("s")}}};
         }},
        {"focused empty text input", node(w::TextInput{"Name", false}, "n"),
         [](UiState& s) { s.focus = s.intern("n"); },
         [&](const Emitter& e) {
             const StateStyle& f = t.field.focused;
             // Focus hides the placeholder: an empty text item comes first, then the caret at the
             // text's start, padding 3 inside the field.
             return cat({{hit(e.key("n"), R)},
                         box(R, f.bg, f.border),
                         {text(13, 27, f.fg, ""), fill(13, 23, 2, 24, f.fg)}});
         },
         [](const Emitter& e) {
             return std::vector<Hit>{{e.key("n"), interaction::Focus{e.key("n")}}};
         }},
        {"text input with placeholder",
         node(w::TextInput{"Name", true}, "n"),
         {},
         [&](const Emitter& e) {
             // 24 + (224 - 24) * 45 / 100 = 114, and likewise for green and blue.
             return cat({{hit(e.key("n"), R)},
                         box(R, t.field.normal.bg, t.field.normal.border),
                         {text(13, 27, {114, 116, 121, 255}, "Name")}});
         },
         [](const Emitter& e) {
             return std::vector<Hit>{{e.key("n"), interaction::Focus{e.key("n")}}};
         }},
        {"text input with text and caret", node(w::TextInput{"Name", false}, "n"),
         [](UiState& s) {
             // These are five bytes but three characters. The caret moves by 3 * 12 = 36, so this
             // case would catch a width counted in bytes.
             s.set_text("n", "\xc3\xa9t\xc3\xa9");
             s.focus = s.intern("n");
         },
         [&](const Emitter& e) {
             const StateStyle& f = t.field.focused;
             return cat({{hit(e.key("n"), R)},
                         box(R, f.bg, f.border),
                         {text(13, 27, f.fg, "\xc3\xa9t\xc3\xa9"), fill(13 + 36, 23, 2, 24, f.fg)}});
         },
         [](const Emitter& e) {
             return std::vector<Hit>{{e.key("n"), interaction::Focus{e.key("n")}}};
         }},
        {"closed dropdown", node(w::Dropdown{{"A", "B"}}, "d"), [](UiState& s) { s.set_selected("d", 5); },
         [&](const Emitter& e) {
             // Index 5 lies past the two options, so the dots stand in for a label. Left-aligned
             // labels start 6 pixels in, at 16.
             return cat({{hit(e.key("d"), R)},
                         box(R, t.field.normal.bg, t.field.normal.border),
                         {text(16, 27, t.field.normal.fg, "...")}});
         },
         [](const Emitter& e) {
             return std::vector<Hit>{{e.key("d"), interaction::ToggleDropdown{e.key("d")}}};
         }},
        {"list", node(w::List{{"x", "y"}}, "l"), [](UiState& s) { s.set_selected("l", 1); },
         [&](const Emitter& e) {
             // Rows are 16 + 4 = 20 high. The selected second row takes the focused colours
             // although nothing has focus.
             return cat({{hit(e.key("l__row_0"), {10, 20, 100, 20})},
                         box({10, 20, 100, 20}, t.field.normal.bg, t.field.normal.border),
                         {text(16, 22, t.field.normal.fg, "x"), hit(e.key("l__row_1"), {10, 40, 100, 20})},
                         box({10, 40, 100, 20}, t.field.focused.bg, t.field.focused.border),
                         {text(16, 42, t.field.focused.fg, "y")}});
         },
         [](const Emitter& e) {
             return std::vector<Hit>{{e.key("l__row_0"), interaction::SelectRow{e.key("l"), 0}},
                                     {e.key("l__row_1"), interaction::SelectRow{e.key("l"), 1}}};
         }},
        {"picker in the dropdown style",
         node(w::OptionPicker{{"Low", "High"}, 1}),
         {},
         [&](const Emitter& e) {
             // The label is centred in the 70 pixels left of the arrow box: 10 + (70 - 48) / 2 =
             // 21. The bars of 15, 10 and 5 are centred in the box at 80, giving 87, 90 and 92.
             return cat({{hit(e.key("__anon_0"), R)},
                         box(R, t.field.normal.bg, t.field.normal.border),
                         {text(21, 27, t.field.normal.fg, "High"), fill(80, 20, 30, 30, t.accent),
                          fill(87, 32, 15, 2, t.bg), fill(90, 34, 10, 2, t.bg), fill(92, 36, 5, 2, t.bg)}});
         },
         [](const Emitter& e) {
             // Option 1 is the last of two, so the next step goes round to 0. The node has no id,
             // so its anonymous key serves as both target and owner.
             return std::vector<Hit>{{e.key("__anon_0"), interaction::PickOption{e.key("__anon_0"), 0}}};
         }},
        {"tooltip",
         node(w::Tooltip{"Tip"}),
         {},
         [&](auto&) {
             return cat({box(R, t.panel.normal.bg, t.panel.normal.border), {text(14, 24, t.text, "Tip")}});
         },
         none},
        {"modal",
         node(w::Modal{}),
         {},
         [&](auto&) { return std::vector<Overlay>{fill(10, 20, 100, 30, t.panel.normal.bg)}; },
         none},
        {"danger panel",
         node(w::Panel{}, {}, "danger"),
         {},
         [&](auto&) { return box(R, t.danger, t.panel.normal.border); },
         none},
        {"filled save slot",
         node(w::SaveSlot{"Slot 1", {"a", "b"}, true}, "slot"),
         {},
         [&](const Emitter& e) {
             return cat(
                 {{hit(e.key("slot"), R)},
                  box(R, t.panel.normal.bg, t.panel.normal.border),
                  {text(20, 30, t.text, "Slot 1"), text(20, 46, t.muted, "a"), text(20, 62, t.muted, "b")}});
         },
         [](const Emitter& e) {
             return std::vector<Hit>{{e.key("slot"), interaction::Click{e.key("slot")}}};
         }},
        {"empty save slot",
         node(w::SaveSlot{"Empty", {"a"}, false}, "slot"),
         {},
         [&](const Emitter& e) {
             // The slot is given a line "a", which must not appear while it is unfilled; it stays
             // clickable all the same.
             return cat({{hit(e.key("slot"), R)},
                         box(R, t.panel.normal.bg, t.panel.normal.border),
                         {text(20, 30, t.muted, "Empty")}});
         },
         [](const Emitter& e) {
             return std::vector<Hit>{{e.key("slot"), interaction::Click{e.key("slot")}}};
         }},
        {"dialog",
         dialog,
         {},
         [&](auto&) {
             // The dimming covers the viewport, not the dialog's rectangle, and comes first so
             // that the box is not dimmed. Insets of 4 + 10 place the title at (24, 34) and leave
             // a rule 72 wide.
             return cat({{fill(0, 0, 640, 480, {0, 0, 0, 160})},
                         box(R, t.panel.normal.bg, t.panel.normal.border),
                         {text(24, 34, t.text, "Quit"), fill(24, 50, 72, 2, t.accent)}});
         },
         none},
        {"plain container",
         node(w::Container{}, "row", "selection"),
         {},
         [](auto&) { return std::vector<Overlay>{}; },
         none},
    };
    // Each case gets its own Emitter, so neither state nor interned keys carry over from one to
    // the next.
    for (const Case& c : cases) {
        Emitter e;
        if (c.set) c.set(e.state);
        const Drawn d = e.draw(c.node);
        EXPECT_EQ(d.out, c.items(e)) << c.name;
        EXPECT_EQ(d.hits, c.hits(e)) << c.name;
        EXPECT_THAT(d.top, IsEmpty()) << c.name;
    }
}

TEST(EmitNode, ButtonsTakeTheirRoleAndStateColours) {
    const Theme& t = DARK;
    for (auto [style, colour] : {std::pair{std::optional<std::string>{}, t.text}, {"danger", t.danger}}) {
        Emitter e;
        const Drawn d = e.draw(node(w::Button{"Go"}, "b", style));
        // Item 0 is the hit area and item 1 the label, since a button at rest draws nothing
        // between them.
        EXPECT_EQ(std::get<ov::Text>(d.out.at(1)).color, colour);
    }
    Emitter off;
    Node disabled = node(w::Button{"Go"}, "b");
    disabled.layout.disabled = true;
    const Drawn d = off.draw(disabled);
    // The disabled button keeps its hit area, and only the interaction is gone.
    EXPECT_THAT(d.out, ElementsAre(hit(off.key("b"), R), text(48, 27, t.muted, "GO")));
    EXPECT_THAT(d.hits, IsEmpty());

    // Hovered, the highlight fades from the role colour; without a role from the accent.
    for (auto [style, colour] : {std::pair{"accent", t.accent}, {"danger", t.danger}, {"other", t.accent}}) {
        Emitter e;
        // The hovered slot holds a key, so the id is interned before the draw; the draw then finds
        // the same key.
        e.state.hovered = e.state.intern("b");
        const Drawn h = e.draw(node(w::Button{"Go"}, "b", std::string(style)));
        // One hit area, 100 highlight rectangles matching the width of R, and the label. Counting
        // first keeps the index below within bounds.
        ASSERT_EQ(h.out.size(), 1 + 100 + 1u) << style;
        EXPECT_EQ(std::get<ov::Rect>(h.out[1]).color, colour) << style;
        EXPECT_EQ(std::get<ov::Text>(h.out.back()).color, t.text) << style;
    }
    // A skin picture replaces the highlight, and the label takes the button style's colour.
    Emitter skinned;
    // The hover picture is a decoy: the button is pressed and has no pressed picture, so the
    // normal one must be chosen.
    skinned.skin.button.hover = SkinImage{1, 1, {{1, 1, 1, 1}}};
    skinned.state.pressed = skinned.state.intern("b");
    skinned.skin.button.normal = SkinImage{1, 1, {{2, 2, 2, 2}}};
    const Drawn s = skinned.draw(node(w::Button{"Go"}, "b"));
    EXPECT_EQ(std::get<ov::Image>(s.out.at(1)).pixels, (std::vector<engine_render::Rgba>{{2, 2, 2, 2}}));
    // The picture falls back to normal, but the label colour still follows the pressed state.
    EXPECT_EQ(std::get<ov::Text>(s.out.at(2)).color, t.button.pressed.fg);
}

TEST(EmitNode, ButtonLabelsUseTheFullUpperCaseMappingOnlyWhenTheThemeSaysSo) {
    Emitter e;
    const Drawn d = e.draw(node(w::Button{"straße \xc3\xa9"}, "b"));
    // One letter may become two, as the sharp s turns into SS, so a mapping that works letter by
    // letter would fail here. The plain label in the next check stays as written.
    EXPECT_EQ(std::get<ov::Text>(d.out.at(1)).text, "STRASSE \xc3\x89");
    EXPECT_EQ(std::get<ov::Text>(e.draw(node(w::Label{"straße", Align::Start, false})).out.at(0)).text,
              "straße");
    e.theme.uppercase_labels = false;
    EXPECT_EQ(std::get<ov::Text>(e.draw(node(w::Button{"straße"}, "b")).out.at(1)).text, "straße");
}

TEST(EmitNode, NodesWithoutIdShowDefaultsButKeepTheirAnonymousHits) {
    Emitter e;
    // Storing a value under the anonymous key must have no effect, because stored values are read
    // only through a node's own id.
    e.state.set_checked("__anon_0", true);
    const Drawn d = e.draw(node(w::Checkbox{"x"}));
    EXPECT_EQ(std::get<ov::Rect>(d.out.at(1)).color, DARK.field.normal.bg);
    EXPECT_THAT(d.hits, ElementsAre(Hit{e.key("__anon_0"), interaction::Toggle{e.key("__anon_0")}}));

    // Lists without id share their row keys.
    const Drawn first = e.draw(node(w::List{{"a", "b"}}));
    const Drawn second = e.draw(node(w::List{{"c"}}));
    EXPECT_EQ(std::get<ov::HitRect>(first.out[0]).id, e.key("list__row_0"));
    // The second list reuses the key of the first list's row 0, since both build it from the same
    // fallback name.
    EXPECT_EQ(std::get<ov::HitRect>(second.out[0]).id, e.key("list__row_0"));
    // Each row adds four items, a hit area, two for its box and a label, so row 1 starts at index
    // 4.
    EXPECT_EQ(std::get<ov::HitRect>(first.out[4]).id, e.key("list__row_1"));
}

TEST(EmitNode, SlidersLimitTheValueAndDrawFromSkinsOrTheTheme) {
    struct Case {
        std::uint32_t max, stored;
        bool skinned;
        std::string label;
    };
    // 25 is limited to 10, which reads "10" with a skin and "100" as a percentage. A maximum of 0
    // must not divide by zero, and 50 of 200 is 25 percent.
    for (const Case& c : {Case{10, 25, true, "10"}, Case{10, 25, false, "100"}, Case{0, 25, true, "0"},
                          Case{0, 25, false, "0"}, Case{200, 50, false, "25"}}) {
        Emitter e;
        e.state.set_slider("s", c.stored);
        // One picture, for the knob alone, is enough to switch to the skinned layout.
        if (c.skinned) e.skin.slider_knob.normal = SkinImage{1, 1, {{1, 1, 1, 1}}};
        const Drawn d = e.draw(node(w::Slider{c.max, 1}, "s"));
        std::string label;
        for (const Overlay& o : d.out)
            if (auto* tx = std::get_if<ov::Text>(&o)) label = tx->text;
        EXPECT_EQ(label, c.label) << c.max << " " << c.skinned;
        EXPECT_THAT(d.hits, ElementsAre(Hit{e.key("s"), interaction::Slider{e.key("s")}}));
    }

    // From the theme: the track starts after room for "100" (36 pixels at scale 2) and 14 more.
    Emitter e;
    e.state.set_slider("s", 5);
    e.theme.slider_style = SliderStyle::FlatBar;
    const Drawn d = e.draw(node(w::Slider{10, 1}, "s"), {0, 0, 150, 30});
    // A width of 150 less the 50 for the label leaves 100, and the recorded track has the full
    // height of 30.
    const Rect track{50, 0, 100, 30};
    EXPECT_THAT(d.sliders, ElementsAre(SliderTrack{e.key("s"), track}));
    // The first four items are the hit area, the box and the label. The groove is 30 / 3 = 10 high
    // at y 10, and 5 of 10 fills half of its 100 pixels.
    EXPECT_THAT(std::vector<Overlay>(d.out.begin() + 4, d.out.end()),
                ElementsAre(Overlay{ov::Slider{1, e.key("s"), 50, 0, 100, 30, 5, 10}},
                            fill(50, 10, 100, 10, DARK.muted), fill(50, 10, 50, 10, DARK.accent)));
}

TEST(EmitNode, WedgeSegmentsFillUpToTheValue) {
    const auto segments = [](std::uint32_t width, std::uint32_t value) {
        Emitter e;
        e.state.set_slider("s", value);
        // No slider style is set, so this relies on the dark theme using the wedge. The track is
        // the given width less 50.
        const Drawn d = e.draw(node(w::Slider{10, 1}, "s"), {0, 0, width, 30});
        std::vector<Colour> colours;  // after the hit, the box, the label and the slider bar
        for (std::size_t i = 5; i < d.out.size(); ++i) colours.push_back(std::get<ov::Rect>(d.out[i]).color);
        return colours;
    };
    const Colour a = DARK.accent, m = DARK.muted;
    // Segment centres lie at (i + 1/2) / 8 of the track: segment 3 at 0.4375 is within the value's
    // 0.5, segment 4 at 0.5625 is beyond it.
    EXPECT_THAT(segments(58, 5), ElementsAre(a, a, a, a, m, m, m, m));  // a track 8 wide: 8 segments
    EXPECT_THAT(segments(50, 10), ElementsAre(a));                      // no room beyond the label
    // A track 950 wide would need 950 segments, one per pixel, but the count stops at 96.
    EXPECT_EQ(segments(1000, 3).size(), 96u);
}

TEST(EmitNode, OptionPickerArrowsStepWithinTheOptions) {
    struct Case {
        std::uint32_t stored;
        // A plain function pointer suffices because the lambdas below capture nothing.
        std::vector<Hit> (*hits)(const Emitter&);
    };
    const Case cases[] = {
        {0,
         [](const Emitter& e) {
             return std::vector<Hit>{{e.key("p__pick_next"), interaction::PickOption{e.key("p"), 1}}};
         }},
        {1,
         [](const Emitter& e) {
             return std::vector<Hit>{{e.key("p__pick_prev"), interaction::PickOption{e.key("p"), 0}},
                                     {e.key("p__pick_next"), interaction::PickOption{e.key("p"), 2}}};
         }},
        {9,
         [](const Emitter& e) {
             // The stored 9 is first limited to 2, so stepping back leads to 1 and not to 8, and
             // there is no step forward.
             return std::vector<Hit>{{e.key("p__pick_prev"), interaction::PickOption{e.key("p"), 1}}};
         }},
    };
    for (const Case& c : cases) {
        Emitter e;
        e.theme.picker_style = PickerStyle::Arrows;
        e.state.set_selected("p", c.stored);
        const Drawn d = e.draw(node(w::OptionPicker{{"a", "b", "c"}, 0}, "p"));
        EXPECT_EQ(d.hits, c.hits(e)) << c.stored;
        // Arrows 10 + 12 wide at both ends; the current option centred over the whole box.
        EXPECT_EQ(d.out[0], hit(e.key("p__pick_prev"), {10, 20, 22, 30}));
        // The right arrow starts at 10 + 100 - 22 = 88. Both hit areas are present in all three
        // cases, even where an arrow has no interaction.
        EXPECT_EQ(d.out[1], hit(e.key("p__pick_next"), {88, 20, 22, 30}));
        // The current option is drawn after both arrows, so it is the last item; a stored 9 shows
        // "c".
        EXPECT_EQ(std::get<ov::Text>(d.out.back()).text, std::string(1, "abc"[std::min(c.stored, 2u)]));
    }
}

TEST(EmitNode, OpenDropdownDrawsItsRowsIntoTheTopLayer) {
    Emitter e;
    e.state.open_dropdown = e.state.intern("d");
    // The option's key is interned by its full name before the draw, so this also pins down how
    // the names are built.
    e.state.hovered = e.state.intern("d__opt_1");
    const Drawn d = e.draw(node(w::Dropdown{{"A", "B"}}, "d"));
    // The hit area, the box and the label are all that stays in the normal layer; the rows must
    // not appear there.
    EXPECT_EQ(d.out.size(), 4u);
    const Theme& t = DARK;
    // The rows start at the box's bottom, 20 + 30 = 50, and follow every 20 pixels; the hovered
    // one takes the hover colours.
    EXPECT_EQ(d.top, cat({{hit(e.key("d__opt_0"), {10, 50, 100, 20})},
                          box({10, 50, 100, 20}, t.field.normal.bg, t.field.normal.border),
                          {text(16, 52, t.field.normal.fg, "A"), hit(e.key("d__opt_1"), {10, 70, 100, 20})},
                          box({10, 70, 100, 20}, t.field.hover.bg, t.field.hover.border),
                          {text(16, 72, t.field.hover.fg, "B")}}));
    // Hits of both layers share one list, the box's own first and then the rows in order.
    EXPECT_THAT(d.hits, ElementsAre(Hit{e.key("d"), interaction::ToggleDropdown{e.key("d")}},
                                    Hit{e.key("d__opt_0"), interaction::ChooseOption{e.key("d"), 0}},
                                    Hit{e.key("d__opt_1"), interaction::ChooseOption{e.key("d"), 1}}));
}

TEST(EmitNode, TabsShareTheWidthAndMarkTheActiveOne) {
    Emitter e;
    e.state.set_active_tab("t", 2);
    const Drawn d = e.draw(node(w::Tabs{{"A", "B", "C"}}, "t"), {0, 0, 100, 30});
    std::vector<Rect> tabs;
    for (const Overlay& o : d.out)
        if (auto* h = std::get_if<ov::HitRect>(&o)) tabs.push_back({h->x, h->y, h->width, h->height});
    // 100 / 3 gives 33 per tab, and the pixel left over at the right belongs to none of them.
    EXPECT_THAT(tabs, ElementsAre(Rect{0, 0, 33, 30}, Rect{33, 0, 33, 30}, Rect{66, 0, 33, 30}));
    EXPECT_EQ(d.out.back(), fill(66, 28, 33, 2, DARK.accent));
    // The active tab adds five items: hit area, border, fill, label and underline. Fourth from the
    // end is therefore its border.
    EXPECT_EQ(std::get<ov::Rect>(d.out.at(d.out.size() - 4)).color, DARK.button.focused.border);
    EXPECT_EQ(d.hits.back(), (Hit{e.key("t__tab_2"), interaction::SelectTab{e.key("t"), 2}}));
}

TEST(EmitNode, PillSwitchShowsItsPictureInEveryStateWithoutAKnob) {
    using Set = std::function<void(Emitter&)>;
    // The three cases are at rest, pressed and focused. Only a normal picture exists, so each
    // state has to fall back to it.
    for (const Set& set :
         {Set{[](Emitter&) {}}, Set{[](Emitter& e) { e.state.pressed = e.state.intern("s"); }},
          Set{[](Emitter& e) { e.state.focus = e.state.intern("s"); }}}) {
        Emitter e;
        e.skin.switch_indicator.normal = SkinImage{1, 1, {{7, 7, 7, 7}}};
        set(e);
        const Drawn d = e.draw(node(w::Switch{"x"}, "s"));
        // A hit area, two items for the field and the picture make four; a knob drawn as well
        // would add two more.
        ASSERT_EQ(d.out.size(), 4u);
        EXPECT_EQ(d.out.back(), (Overlay{ov::Image{42, 26, 36, 18, 1, 1, {{7, 7, 7, 7}}}}));
    }
}

TEST(EmitNode, AnInertRadioInternsItsTextsButRegistersNothing) {
    Emitter e;
    e.inert = true;
    const Drawn d = e.draw(node(w::Radio{"grp", "one", "One"}, "r"));
    EXPECT_THAT(d.hits, IsEmpty());
    // The order shows the sequence of interning: the radio's own id, then its group, then its
    // choice.
    EXPECT_THAT(e.state.ids, ElementsAre("r", "grp", "one"));
    // Inert does not change what is drawn: the hit area, the box and the label are still there.
    EXPECT_EQ(d.out.size(), 3u);
}

TEST(EmitNode, SelectionRowsHighlightWhilePointedAt) {
    Emitter e;
    // The solid style makes the highlight a single rectangle, so it can be compared as one item.
    e.theme.selection = SelectionStyle::Solid;
    Node row = node(w::Container{}, "row", "selection-row");
    // This draw shows nothing but interns "row", which the key lookup after it needs.
    EXPECT_THAT(e.draw(row).out, IsEmpty());
    e.state.hovered = e.key("row");
    EXPECT_THAT(e.draw(row).out, ElementsAre(fill(10, 20, 100, 30, DARK.accent)));
    row.layout.disabled = true;
    // The hovered slot is still set, so only the disabled flag can have removed the highlight.
    EXPECT_THAT(e.draw(row).out, IsEmpty());
}

}  // namespace
}  // namespace engine_ui
