/*
 * Checks emit_tree by comparing the exact overlays, hits and scroll tracks it yields for small
 * hand-built trees. Screen holds the UI state, skin, theme and output list that one emission needs
 * and the next one reuses. Trees are laid out either by layout_tree in a 400 x 300 rectangle or by
 * a hand-written Laid, where exact coordinates matter. Names are interned while emitting, so a
 * test looks up its keys after the emission, and a name that is still unknown proves that its node
 * was not reached.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/ui/emit.hpp"
#include "engine/ui/print_fixture_test.hpp"

namespace engine_ui {
namespace {

namespace ov = engine_render::overlay;
namespace w = widget;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Scroll bars 14 wide, knobs at least 6 long.
const Theme DARK_THEME = Theme::dark();

Node tree_node(Widget wd, std::optional<std::string> id = {}, std::vector<Node> kids = {}) {
    Node n;
    n.widget = std::move(wd);
    n.id = std::move(id);
    n.children = std::move(kids);
    return n;
}
Overlay tree_fill(std::int32_t x, std::int32_t y, std::uint32_t w, std::uint32_t h, Colour c) {
    return ov::Rect{x, y, w, h, c};
}
Overlay tree_hit(std::uint32_t id, Rect r) {
    return ov::HitRect{id, r.x, r.y, r.w, r.h};
}

// Keeps everything that outlives one emission. The output list is not cleared between calls, so a
// second emit appends to the first one's items.
struct Screen {
    UiState state;
    Skin skin;
    Theme theme = DARK_THEME;
    std::vector<Overlay> out;
    Emitted emit(const Node& root, const Laid& laid) {
        return emit_tree(root, laid, state, theme, skin, out);
    }
    Emitted emit(const Node& root) { return emit(root, layout_tree(root, {0, 0, 400, 300}, theme)); }
    // Throws when the id was not interned, so call it only after an emission that reached the
    // node.
    std::uint32_t key(std::string_view id) const { return state.u32_for(id).value(); }
};

std::vector<std::uint32_t> hit_keys(const Emitted& e) {
    std::vector<std::uint32_t> keys;
    for (const Hit& h : e.hits) keys.push_back(h.key);
    return keys;
}

TEST(EmitTree, AnOpenDialogAloneRegistersHits) {
    const Node before = tree_node(w::Button{"A"}, "a");
    const Node inside = tree_node(w::Button{"B"}, "b");
    const Node after = tree_node(w::Button{"C"}, "c");
    {
        // The control case: with a plain container in the dialog's place, all three buttons
        // register.
        Screen plain;
        const Emitted e = plain.emit(
            tree_node(w::Container{}, {}, {before, tree_node(w::Container{}, {}, {inside}), after}));
        EXPECT_THAT(hit_keys(e), ElementsAre(plain.key("a"), plain.key("b"), plain.key("c")));
    }
    Screen r;
    const Node tree = tree_node(w::Container{}, {}, {before, tree_node(w::Dialog{"D"}, {}, {inside}), after});
    const Emitted e = r.emit(tree);
    // Both a, which stands before the dialog, and c, which follows it, are left out, so the rule
    // does not depend on order in the tree.
    EXPECT_THAT(hit_keys(e), ElementsAre(r.key("b")));
    // The button after the dialog is drawn above it all the same.
    const auto& last_hit = std::get<ov::HitRect>(r.out.at(r.out.size() - 2));
    EXPECT_EQ(last_hit.id, r.key("c"));

    // With the dialog as the root, everything lies inside it and both buttons register.
    Screen root;
    const Emitted all = root.emit(tree_node(w::Dialog{"D"}, {}, {before, after}));
    EXPECT_THAT(hit_keys(all), ElementsAre(root.key("a"), root.key("c")));
}

TEST(EmitTree, ChildrenBeyondTheShorterListAreNotVisited) {
    Screen r;
    const Node tree = tree_node(w::Container{}, {},
                                {tree_node(w::Button{"1"}, "one"), tree_node(w::Button{"2"}, "two"),
                                 tree_node(w::Button{"3"}, "three")});
    // Two laid children for three nodes; the third button has no partner.
    const Laid laid{{0, 0, 300, 100}, {Laid{{0, 0, 10, 10}, {}}, Laid{{0, 10, 10, 10}, {}}}};
    const Emitted e = r.emit(tree, laid);
    EXPECT_THAT(hit_keys(e), ElementsAre(r.key("one"), r.key("two")));
    // The missing name shows that the node was skipped entirely, not just left without a hit.
    EXPECT_FALSE(r.state.u32_for("three").has_value());
}

TEST(EmitTree, AnonymousKeysRestartWithEveryEmission) {
    Screen r;
    const Node tree =
        tree_node(w::Container{}, {}, {tree_node(w::Checkbox{"x"}), tree_node(w::Checkbox{"y"})});
    // Nodes without an id are named by their order within one emission. Because the count
    // restarts, an unchanged tree gets the same keys each time and its stored state keeps
    // matching.
    const Emitted first = r.emit(tree);
    const Emitted second = r.emit(tree);
    EXPECT_THAT(hit_keys(first), ElementsAre(r.key("__anon_0"), r.key("__anon_1")));
    EXPECT_EQ(hit_keys(second), hit_keys(first));
}

// A scroll area at (0, 10) 200 x 100 whose children run down to y 310: content 300.
Node area(std::optional<std::string> id) {
    return tree_node(w::ScrollArea{}, std::move(id),
                     {tree_node(w::Button{"top"}, "top"), tree_node(w::Button{"mid"}, "mid"),
                      tree_node(w::Button{"end"}, "end")});
}
// The largest offset here is 300 - 100 = 200. The gaps between the children let a test choose an
// offset at which a single child is visible.
const Laid AREA{{0, 10, 200, 100},
                {Laid{{0, 10, 180, 40}, {}}, Laid{{0, 150, 180, 40}, {}}, Laid{{0, 270, 180, 40}, {}}}};

TEST(EmitTree, ScrollAreasClampTheOffsetDrawTheBarAndCullHiddenChildren) {
    Screen r;
    // Beyond the maximum of 200, so the drawing has to clamp it.
    r.state.set_scroll("area", 500);
    const Emitted e = r.emit(area("area"), AREA);
    EXPECT_EQ(r.state.scroll("area"), 500);  // only the drawing is clamped
    const std::uint32_t k = r.key("area");
    // Offset 200: only the last child (270..310 -> 70..110) reaches into the viewport 10..110.
    EXPECT_FALSE(r.state.u32_for("top").has_value());
    EXPECT_FALSE(r.state.u32_for("mid").has_value());
    ASSERT_GE(r.out.size(), 2u);
    EXPECT_EQ(r.out[0], (Overlay{ov::ScrollArea{k, 0, 10, 200, 100, 200, 300}}));
    // The last child ends exactly at the viewport's bottom, 110, so it is not cut and keeps its
    // full height of 40.
    EXPECT_EQ(r.out[1], tree_hit(r.key("end"), {0, 70, 180, 40}));

    // Buttons 14 x 14 (a third of 100 is capped by the bar width), track 72, knob 100*100/300 = 33,
    // at the track's top plus (72 - 33) * 200 / 200; the arrows, taller than their buttons, start
    // at the buttons' tops.
    const std::uint32_t up = r.key("area__scroll_up"), down = r.key("area__scroll_down"),
                        knob = r.key("area__scroll_knob");
    // Consecutive keys pin the order in which the parts are interned: up, down, knob.
    EXPECT_EQ(up + 1, down);
    EXPECT_EQ(down + 1, knob);
    const StateStyle& b = DARK_THEME.button.normal;
    // The expected drawing order: up button, track, knob, down button, with each hit region just
    // before the box it belongs to.
    const std::vector<Overlay> bar{
        tree_hit(up, {186, 10, 14, 14}),
        tree_fill(186, 10, 14, 14, b.border),
        tree_fill(187, 11, 12, 12, b.bg),
        ov::Text{engine_render::OverlayFont::Bitmap, 187, 10, 2, b.fg, "^"},
        tree_fill(186, 24, 14, 72, DARK_THEME.field.normal.bg),
        tree_hit(knob, {186, 63, 14, 33}),
        tree_fill(186, 63, 14, 33, DARK_THEME.accent),
        tree_hit(down, {186, 96, 14, 14}),
        tree_fill(186, 96, 14, 14, b.border),
        tree_fill(187, 97, 12, 12, b.bg),
        ov::Text{engine_render::OverlayFont::Bitmap, 187, 96, 2, b.fg, "v"},
    };
    // The bar is emitted after the children, so its 11 items are the last ones in the list.
    EXPECT_EQ(std::vector<Overlay>(r.out.end() - 11, r.out.end()), bar);
    EXPECT_THAT(e.scroll_tracks, ElementsAre(ScrollTrack{k, {186, 24, 14, 72}, 33}));
    // Registration order differs from drawing order: the knob is drawn between the buttons but
    // registered after both.
    EXPECT_THAT(e.hits, ElementsAre(Hit{k, interaction::Scroll{k}},
                                    Hit{r.key("end"), interaction::Click{r.key("end")}},
                                    Hit{up, interaction::ScrollUp{k}}, Hit{down, interaction::ScrollDown{k}},
                                    Hit{knob, interaction::ScrollKnob{k}}));
}

TEST(EmitTree, ChildrenTouchingTheViewportEdgeAreSkippedAndOnePixelInIsDrawn) {
    struct Case {
        std::int32_t offset;
        bool top_drawn;
    };
    // The first child spans 10..50 in laid coordinates; the viewport starts at 10.
    for (const Case& c : {Case{40, false}, Case{39, true}}) {
        // A fresh Screen for each case, since a name interned by one case would still be known in
        // the next.
        Screen r;
        r.state.set_scroll("area", c.offset);
        r.emit(area("area"), AREA);
        // At offset 40 the child ends at 50 - 40 = 10, the viewport's top edge, and is skipped. At
        // 39 it ends at 11, so one pixel shows.
        EXPECT_EQ(r.state.u32_for("top").has_value(), c.top_drawn) << c.offset;
    }
}

// A row cut by the viewport's bottom edge: its boxes and hit region end at the edge, so it neither
// covers nor takes the clicks of what lies below; its label stays only while it fits.
TEST(EmitTree, ARowCutByTheViewportEdgeIsClippedToIt) {
    struct Case {
        std::int32_t offset;
        bool label_shown;
    };
    // "mid" spans 150..190 in laid coordinates; the viewport is 10..110; its label is 16 high,
    // 12 below the row's top.
    for (const Case& c : {Case{70, true}, Case{60, false}}) {
        Screen r;
        r.state.set_scroll("area", c.offset);
        r.emit(area("area"), AREA);
        // Offset 70 puts the row at 80..120, cut to 30 high, with the label at 92..108, which
        // fits. Offset 60 puts it at 90..130, cut to 20, with the label at 102..118, which passes
        // 110 and is dropped.
        const std::int32_t top = 150 - c.offset;
        ASSERT_GE(r.out.size(), 2u);
        EXPECT_EQ(r.out[1], tree_hit(r.key("mid"), {0, top, 180, static_cast<std::uint32_t>(110 - top)}))
            << c.offset;
        bool label = false;
        for (std::size_t i = 2; i < r.out.size(); ++i) {
            // The limit of 180 leaves out the scroll bar, whose parts start at x 186.
            if (const auto* f = std::get_if<ov::Rect>(&r.out[i]); f != nullptr && f->x < 180) {
                EXPECT_GE(f->y, 10) << c.offset;
                EXPECT_LE(f->y + std::int64_t(f->height), 110) << c.offset;
            }
            if (const auto* t = std::get_if<ov::Text>(&r.out[i]); t != nullptr && t->x < 180) label = true;
        }
        EXPECT_EQ(label, c.label_shown) << c.offset;
    }
}

TEST(EmitTree, AFittingAreaShowsNoBar) {
    Screen r;
    // The height equals the content height of 300, the boundary at which the bar is still left
    // out.
    const Laid fits{{0, 10, 200, 300}, AREA.children};
    const Emitted e = r.emit(area("area"), fits);
    EXPECT_EQ(r.out[0], (Overlay{ov::ScrollArea{r.key("area"), 0, 10, 200, 300, 0, 300}}));
    // Names of the bar's parts are interned only when a bar is drawn.
    EXPECT_FALSE(r.state.u32_for("area__scroll_up").has_value());
    EXPECT_TRUE(e.scroll_tracks.empty());
    EXPECT_EQ(e.hits.size(), 4u);  // the area's Scroll and the three buttons
}

TEST(EmitTree, AnAreaWithoutIdIgnoresStoredOffsetsAndSharesItsBarNames) {
    Screen r;
    // This is the very name the first area gets, yet its offset must not be used, because the node
    // itself has no id.
    r.state.set_scroll("__anon_0", 50);
    const Node tree = tree_node(w::Container{}, {}, {area({}), area({})});
    // Both areas get the same layout, so only their keys tell them apart.
    const Laid laid{{0, 0, 400, 300}, {AREA, AREA}};
    const Emitted e = r.emit(tree, laid);
    EXPECT_EQ(std::get<ov::ScrollArea>(r.out[0]).offset, 0u);
    std::vector<Hit> ups;
    for (const Hit& h : e.hits)
        if (std::holds_alternative<interaction::ScrollUp>(h.interaction)) ups.push_back(h);
    const std::uint32_t shared = r.key("scroll__scroll_up");
    // One shared button key, but two different areas as the targets.
    EXPECT_THAT(ups, ElementsAre(Hit{shared, interaction::ScrollUp{r.key("__anon_0")}},
                                 Hit{shared, interaction::ScrollUp{r.key("__anon_1")}}));
}

TEST(EmitTree, ADisabledAreaDrawsItsBarDisabledAndKeepsOnlyTheScrollHit) {
    Screen r;
    Node a = area("area");
    a.layout.disabled = true;
    a.children.clear();
    const Laid laid{{0, 10, 200, 100}, {}};
    Laid tall = laid;
    // A single child 300 high overflows the viewport of 100 and so forces a bar.
    tall.children.push_back(Laid{{0, 10, 10, 300}, {}});
    a.children.push_back(tree_node(w::Spacer{}));
    const Emitted e = r.emit(a, tall);
    const std::uint32_t k = r.key("area");
    EXPECT_THAT(e.hits, ElementsAre(Hit{k, interaction::Scroll{k}}));
    const StateStyle& off = DARK_THEME.button.disabled;
    // Nothing is drawn for the spacer, so the bar's items follow the area at fixed places: 1 is
    // the up hit, 2 to 4 the button's border, fill and arrow, 5 the track, 6 the knob hit and 7
    // the knob.
    EXPECT_EQ(r.out.at(2), tree_fill(186, 10, 14, 14, off.border));
    EXPECT_EQ(std::get<ov::Text>(r.out.at(4)).color, off.fg);
    EXPECT_EQ(std::get<ov::Rect>(r.out.at(7)).color, DARK_THEME.muted);
}

TEST(EmitTree, ALongMinimumKnobReachesOverTheDownButtonAndBarPartsFollowThePointer) {
    Screen r;
    // Longer than the track of 72, so the knob keeps 90 and has no room to move.
    r.theme.scroll_knob_min = 90;
    r.state.set_scroll("area", 200);
    // Interning before the emission works because the same name later yields the same key.
    r.state.hovered = r.state.intern("area__scroll_up");
    r.state.pressed = r.state.intern("area__scroll_knob");
    // Only the pressed state has an image; finding it in the output proves that the knob was drawn
    // as pressed.
    r.skin.scroll_knob.pressed = SkinImage{1, 1, {{5, 5, 5, 5}}};
    const Emitted e = r.emit(area("area"), AREA);
    EXPECT_THAT(e.scroll_tracks, ElementsAre(ScrollTrack{r.key("area"), {186, 24, 14, 72}, 90}));
    EXPECT_EQ(r.out.at(r.out.size() - 10), tree_fill(186, 10, 14, 14, DARK_THEME.button.hover.border));
    // The knob stays at the track's top, 24, whatever the offset, and reaches 114, past the down
    // button's top at 96.
    EXPECT_EQ(r.out.at(r.out.size() - 5), (Overlay{ov::Image{186, 24, 14, 90, 1, 1, {{5, 5, 5, 5}}}}));
}

TEST(EmitTree, EarlierItemsStayInFrontAndTheOpenDropdownListComesLast) {
    Screen r;
    // An item that was in the list before the emission must stay first, because emit_tree only
    // appends.
    r.out.push_back(tree_fill(0, 0, 1, 1, {1, 2, 3, 4}));
    r.state.open_dropdown = r.state.intern("d");
    const Node tree =
        tree_node(w::Container{}, {}, {tree_node(w::Dropdown{{"A"}}, "d"), tree_node(w::Button{"B"}, "b")});
    r.emit(tree);
    EXPECT_EQ(r.out.front(), tree_fill(0, 0, 1, 1, {1, 2, 3, 4}));
    EXPECT_EQ(std::get<ov::Text>(r.out.back()).text, "A");
    const auto& row_hit = std::get<ov::HitRect>(r.out.at(r.out.size() - 4));
    // The open list makes up the last four items, from its row's hit region to its text. The
    // button B, though later in the tree than the dropdown, comes just before them.
    EXPECT_EQ(row_hit.id, r.key("d__opt_0"));
    EXPECT_EQ(std::get<ov::Text>(r.out.at(r.out.size() - 5)).text, "B");
}

}  // namespace
}  // namespace engine_ui

namespace engine_ui {
namespace {

TEST(EmitTree, AbsurdThemeMetricsLayOutAndDrawWithinRange) {
    Theme t = DARK_THEME;
    // Each metric is set to the largest 32-bit value, so any sum or product that wrapped in layout
    // or drawing would be provoked here.
    for (std::uint32_t* m : {&t.gap, &t.padding, &t.text_scale, &t.slider_knob_width, &t.scrollbar_width,
                             &t.scroll_knob_min, &t.field_padding, &t.caret_width})
        *m = 4294967295u;
    std::vector<Node> kids;
    for (Widget wd : {Widget{w::Button{"Ok"}}, Widget{w::Slider{100, 1}}, Widget{w::TextInput{"x", false}},
                      Widget{w::OptionPicker{{"a", "b"}, 0}}, Widget{w::SaveSlot{"s", {"l"}, true}},
                      Widget{w::Tabs{{"a", "b"}}}, Widget{w::List{{"a"}}}, Widget{w::Switch{"s"}},
                      Widget{w::Dialog{"d"}}, Widget{w::Panel{}}})
        kids.push_back(tree_node(wd, "n" + std::to_string(kids.size())));
    kids.push_back(
        tree_node(w::ScrollArea{}, "area", {tree_node(w::Button{"a"}, "a"), tree_node(w::Button{"b"}, "b")}));
    const Node root = tree_node(w::Container{}, {}, std::move(kids));
    for (SelectionStyle s : {SelectionStyle::LeftFade, SelectionStyle::CenterGlow}) {
        t.selection = s;
        // The theme is copied into a new Screen for each selection style, so no state carries
        // over.
        Screen r;
        r.theme = t;
        r.state.hovered = r.state.intern("n0");
        const Emitted e = r.emit(root);
        EXPECT_TRUE(e.hits.empty());  // the dialog in the tree takes all input, and it has no hits
        // The number of items must stay bounded and not grow with the metrics.
        EXPECT_LE(r.out.size(), MAX_SELECTION_COLUMNS + 1000);
    }
}

}  // namespace
}  // namespace engine_ui
