/*
 * Drives a `Ui` as a shell would: build a tree, draw it, hand `update` a frame and an input state,
 * then compare the events, the state and the lookup. Most tests draw first, because keys, focus
 * order, slider tracks and actions come from the last drawing. No window or renderer takes part,
 * so hover, click and wheel results are written into a `UiFrame` by hand, while keys, text and
 * pointer moves go through `InputState`. Keys are looked up by id after drawing and never written
 * as numbers for the screen's own widgets.
 */
#include "engine/ui/ui.hpp"

#include <gtest/gtest.h>

#include <initializer_list>

#include "engine/ui/bind.hpp"

namespace engine_ui {
namespace {

namespace ev = engine_input::event;
using engine_input::InputEvent;
using engine_input::Key;
using engine_input::MouseButton;
using K = UiEvent::Kind;

// Applies the events in list order, so a list such as Down, Down, Enter reaches `update` as the
// input of a single frame.
engine_input::InputState input_state(std::initializer_list<InputEvent> events) {
    engine_input::InputState in;
    for (const InputEvent& e : events) in.apply(e);
    return in;
}

// Makes nodes straight from a widget, including ones without an id. The layout keeps its defaults,
// so a test that needs a size or the disabled flag sets it on the returned node.
Node with(Widget w, std::optional<std::string> id = {}, std::vector<Node> kids = {}) {
    Node n;
    n.widget = std::move(w);
    n.id = std::move(id);
    n.children = std::move(kids);
    return n;
}

Node three_buttons() {
    return Node::container({Node::button("a", "A"), Node::button("b", "B"), Node::button("c", "C")});
}

// Starts from an empty vector, so the result holds one drawing and nothing older. Many callers
// drop the result and want only the side effect: `hits`, `lookup` and `expanded` are renewed.
std::vector<Overlay> emit(Ui& ui) {
    std::vector<Overlay> out;
    ui.emit(out);
    return out;
}

// The focus order holds numeric keys that index `state.ids`. Turning them back into ids keeps the
// expectations free of the order in which keys were given out.
std::vector<std::string> focus_ids(const Ui& ui) {
    std::vector<std::string> ids;
    for (std::uint32_t k : ui.lookup.focus_order) ids.push_back(ui.state.ids[k]);
    return ids;
}

TEST(Ui, FreshAndFromRon) {
    Ui ui(three_buttons(), Theme::dark());
    EXPECT_EQ(ui.viewport, (Rect{0, 0, 1280, 720}));
    EXPECT_EQ(ui.expanded, ui.root);
    EXPECT_TRUE(ui.hits.empty());

    auto bad = Ui::from_ron("Container(", Theme::dark());
    ASSERT_FALSE(bad);
    EXPECT_TRUE(bad.error().message.starts_with("UI-RON unlesbar: ")) << bad.error().message;
    // Round trip: the text written from a tree must read back to an equal tree, so a field lost by
    // the writer or the reader shows up here if these buttons set it.
    auto good = Ui::from_ron(*three_buttons().to_ron(), Theme::dark());
    ASSERT_TRUE(good) << good.error().message;
    EXPECT_EQ(good->root, three_buttons());
}

// The skin installed last draws every later emission; the empty skin gives the theme back.
TEST(Ui, SetSkinReplacesThePicturesOfLaterEmissions) {
    // Collects the pixels of image items only. A button drawn from the theme gives no such item,
    // so an empty result stands for "no skin in use".
    const auto pictures = [](const std::vector<Overlay>& out) {
        std::vector<std::vector<engine_render::Rgba>> seen;
        for (const Overlay& o : out)
            if (const auto* image = std::get_if<engine_render::overlay::Image>(&o))
                seen.push_back(image->pixels);
        return seen;
    };
    Ui ui(Node::container({Node::button("a", "A")}), Theme::dark());
    EXPECT_TRUE(pictures(emit(ui)).empty());

    const engine_render::Rgba first{1, 2, 3, 4}, second{5, 6, 7, 8};
    Skin skin;
    skin.button.normal = SkinImage{1, 1, {first}};
    // Passes a copy, because the local skin is changed and installed a second time below.
    ui.set_skin(skin);
    EXPECT_EQ(pictures(emit(ui)), (std::vector<std::vector<engine_render::Rgba>>{{first}}));
    skin.button.normal = SkinImage{1, 1, {second}};
    ui.set_skin(std::move(skin));
    EXPECT_EQ(pictures(emit(ui)), (std::vector<std::vector<engine_render::Rgba>>{{second}}));
    ui.set_skin(Skin{});
    EXPECT_TRUE(pictures(emit(ui)).empty());
}

// Three nodes must be left out, each for its own reason: `off` is disabled, the `anon` button has
// no id, and the label takes no focus. The button, slider and picker remain, in tree order.
TEST(Ui, FocusOrderKeepsOnlyEnabledWidgetsWithIds) {
    Node disabled = Node::button("off", "Off");
    disabled.layout.disabled = true;
    Node no_id = with(widget::Button{"anon"});
    Node label = with(widget::Label{"Hi"}, "label");
    Ui ui(Node::container({Node::button("a", "A"), disabled, no_id, label, with(widget::Slider{10, 2}, "s"),
                           with(widget::OptionPicker{{"x", "y"}, 1}, "p")}),
          Theme::dark());
    ui.focus_next();
    EXPECT_FALSE(ui.state.focus);  // nothing drawn yet
    emit(ui);
    EXPECT_EQ(focus_ids(ui), (std::vector<std::string>{"a", "s", "p"}));
    const std::uint32_t s = *ui.state.u32_for("s");
    EXPECT_EQ(ui.lookup.slider_max(s), 10u);
    EXPECT_EQ(ui.lookup.slider_step(s), 2u);
    // Two options, and the authored choice 1, since the state holds no choice for this picker yet.
    EXPECT_EQ(ui.lookup.picker(*ui.state.u32_for("p")), (PickerInfo{2, 1}));
    EXPECT_TRUE(ui.lookup.slider_track(s));
}

// Four steps over three buttons give a, b, c and then a again, which shows the wrap at the end.
// With nothing focused, the first step forward lands on the first entry and a step back on the
// last.
TEST(Ui, FocusNextAndPrevCycle) {
    Ui ui(three_buttons(), Theme::dark());
    emit(ui);
    std::vector<std::string> seen;
    for (int i = 0; i < 4; ++i) {
        ui.focus_next();
        seen.push_back(ui.state.ids[*ui.state.focus]);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "b", "c", "a"}));
    ui.state.focus.reset();
    ui.focus_prev();
    EXPECT_EQ(ui.state.ids[*ui.state.focus], "c");

    // A lone label leaves the focus order empty; stepping through it must leave the focus unset.
    Ui empty(with(widget::Label{"x"}, "x"), Theme::dark());
    emit(empty);
    empty.focus_next();
    EXPECT_FALSE(empty.state.focus);
}

// The three buttons behind the dialog drop out of the focus order, so the keys can reach only its
// answers. With no focus at first, Down goes to `yes`, the second Down to `no`, and Enter clicks
// that one.
TEST(Ui, DialogKeepsTheFocusInside) {
    Node screen = three_buttons();
    screen.children.push_back(
        Node::dialog("ask", "Sure?", {Node::button("yes", "Yes"), Node::button("no", "No")}));
    Ui ui(screen, Theme::dark());
    emit(ui);
    EXPECT_EQ(focus_ids(ui), (std::vector<std::string>{"yes", "no"}));
    EXPECT_EQ(ui.lookup.dialog, ui.state.u32_for("ask"));

    // Answered by keyboard, dismissed with Escape.
    EXPECT_EQ(ui.update({}, input_state({ev::KeyDown{Key::Kind::Down}, ev::KeyDown{Key::Kind::Down},
                                         ev::KeyDown{Key::Kind::Enter}})),
              (std::vector<UiEvent>{{K::Clicked, "no"}}));
    EXPECT_EQ(ui.update({}, input_state({ev::KeyDown{Key::Kind::Escape}})),
              (std::vector<UiEvent>{{K::Dismissed, "ask"}}));
}

// Walks one press through four stages: down on b, off it, back on it, up. `in` is kept across the
// calls so that the button stays held between frames.
TEST(Ui, PointerPressDragOffAndBackThenClick) {
    Ui ui(three_buttons(), Theme::dark());
    emit(ui);
    const std::uint32_t b = *ui.state.u32_for("b");
    engine_render::UiFrame over;
    over.hovered = b;
    engine_input::InputState in;
    EXPECT_TRUE(ui.update(over, in).empty());
    EXPECT_EQ(ui.state.hovered, b);
    in.apply(ev::MouseDown{MouseButton::Left});
    ui.update(over, in);
    EXPECT_EQ(ui.state.pressed, b);
    // Without this the old MouseDown would be read again as a new press in the next frame. From
    // here on only the held button counts.
    in.events.clear();
    ui.update({}, in);  // moved off while held
    EXPECT_FALSE(ui.state.pressed);
    EXPECT_FALSE(ui.state.hovered);
    // Coming back while the button is still held presses b again, with no new MouseDown.
    ui.update(over, in);
    EXPECT_EQ(ui.state.pressed, b);
    in.apply(ev::MouseUp{MouseButton::Left});
    over.clicked_button = b;  // the shell saw press and release on the same item
    EXPECT_EQ(ui.update(over, in), (std::vector<UiEvent>{{K::Clicked, "b"}}));
    EXPECT_FALSE(ui.state.pressed);
}

// What a shell's hit test finds at a point: the last hit region drawn there.
std::optional<std::uint32_t> hit_at(const std::vector<Overlay>& items, std::int32_t x, std::int32_t y) {
    // Later items lie over earlier ones, so the search runs to the end and keeps the last match.
    // Left and top edges count as inside, right and bottom do not: x 10 with width 5 covers 10 to
    // 14. The sums are made in 64 bits, because a negative x plus an unsigned 32-bit width would
    // wrap.
    std::optional<std::uint32_t> found;
    for (const Overlay& item : items)
        if (const auto* h = std::get_if<engine_render::overlay::HitRect>(&item))
            if (x >= h->x && y >= h->y && x < h->x + std::int64_t{h->width} &&
                y < h->y + std::int64_t{h->height})
                found = h->id;
    return found;
}

std::optional<engine_render::overlay::HitRect> hit_region(const std::vector<Overlay>& items,
                                                          std::uint32_t id) {
    // Gives the first region with that key, or nothing when none was registered, which the caller
    // asserts before using it.
    for (const Overlay& item : items)
        if (const auto* h = std::get_if<engine_render::overlay::HitRect>(&item); h && h->id == id) return *h;
    return std::nullopt;
}

TEST(Ui, AClickOnAListRowSelectsThatRowAndNotTheWidgetBelow) {
    Node root = Node::container(
        {with(widget::List{{"Eins", "Zwei", "Drei"}}, "list"), Node::button("below", "Unten")});
    root.layout.align = Align::Stretch;
    Ui ui(root, Theme::dark());
    const std::vector<Overlay> items = emit(ui);
    // Each row registers under an id of its own, made from the list's id and a row number counted
    // from 0, so `list__row_2` is "Drei".
    const std::uint32_t third = *ui.state.u32_for("list__row_2");
    const auto row = hit_region(items, third);
    const auto button = hit_region(items, *ui.state.u32_for("below"));
    ASSERT_TRUE(row && button);
    // The row is drawn (and registered) at `row`; the button starts below it.
    EXPECT_GE(button->y, row->y + static_cast<std::int32_t>(row->height));
    EXPECT_EQ(hit_at(items, row->x + static_cast<std::int32_t>(row->width / 2),
                     row->y + static_cast<std::int32_t>(row->height / 2)),
              third);
    engine_render::UiFrame click;
    // The click names the row's key, yet the event carries the list's id; the row number is read
    // back through `selected_index`.
    click.clicked_button = third;
    EXPECT_EQ(
        ui.update(click, input_state({ev::MouseDown{MouseButton::Left}, ev::MouseUp{MouseButton::Left}})),
        (std::vector<UiEvent>{{K::Selected, "list"}}));
    EXPECT_EQ(ui.selected_index("list"), 2u);
}

TEST(Ui, ValuesAndActionsByIdAsDrawnLast) {
    Node first = Node::button("go", "Go").with_action({"start", "1"});
    Ui ui(Node::container({first}), Theme::dark());
    emit(ui);
    // Replacing the root leaves the drawn tree alone, so `go` still answers with `start` until the
    // next drawing, matching what the user sees.
    ui.set_root(Node::container({Node::button("go", "Go").with_action({"quit", ""})}));
    EXPECT_EQ(ui.action_for("go"), (Action{"start", "1"}));
    emit(ui);
    EXPECT_EQ(ui.action_for("go"), (Action{"quit", ""}));
    EXPECT_EQ(ui.action_for("nothing"), std::nullopt);

    // The largest 32-bit value reads back as "nothing selected", so it cannot serve as a real
    // index.
    ui.set_selected("list", 4294967295u);
    EXPECT_EQ(ui.selected_index("list"), std::nullopt);
    ui.set_selected("list", 2);
    EXPECT_EQ(ui.selected_index("list"), 2u);
}

// One template button becomes one button per data row, with `__0` and `__1` added to its id. The
// placeholder is filled in the action as well as in the label. Up with no focus starts at the last
// copy, and Space clicks it.
TEST(Ui, EmitExpandsRepeatBlocksFromTheStateLists) {
    Node row = Node::button("row", "{name}").with_action({"open", "{name}"});
    Node list = Node::container({row}).with_repeat({"saves", {}, std::nullopt});
    Ui ui(list, Theme::dark());
    ui.set_list("saves", {engine_ui::row({{"name", "Alpha"}}), engine_ui::row({{"name", "Beta"}})});
    emit(ui);
    EXPECT_EQ(focus_ids(ui), (std::vector<std::string>{"row__0", "row__1"}));
    EXPECT_EQ(ui.action_for("row__1"), (Action{"open", "Beta"}));
    EXPECT_EQ(ui.update({}, input_state({ev::KeyDown{Key::Kind::Up}, ev::KeyDown{Key::Kind::Space}})),
              (std::vector<UiEvent>{{K::Clicked, "row__1"}}));
}

TEST(Ui, ScrollMaximaCountForeignRegionsWithoutLettingThemOverrideOwnOnes) {
    std::vector<Node> lines;
    for (int i = 0; i < 20; ++i) lines.push_back(with(widget::Label{"line " + std::to_string(i)}));
    Node area = with(widget::ScrollArea{}, "log", std::move(lines));
    // Twenty lines in a height of 60 overflow, which gives the area a maximum above 0 to compare
    // with.
    area.layout.sizing.height = Size::fixed(60);
    Ui ui(Node::container({area}), Theme::dark());
    emit(ui);
    const std::uint32_t log = *ui.state.u32_for("log");
    const std::uint32_t own = ui.lookup.scroll_max(log);
    ASSERT_GT(own, 0u);
    ASSERT_NE(own, NO_SCROLL_MAX);

    // A game's own regions in front of the screen: one with a key of its own, one whose key
    // happens to equal the screen's area.
    std::vector<Overlay> out;
    out.push_back(engine_render::overlay::ScrollArea{log, 0, 0, 10, 10, 0, 5000});
    // Content 130 in a height of 100 leaves 30 to scroll. The next region's content of 40 fits
    // within its 100, so its maximum is 0 and not negative.
    out.push_back(engine_render::overlay::ScrollArea{777, 0, 0, 10, 100, 0, 130});
    out.push_back(engine_render::overlay::ScrollArea{778, 0, 0, 10, 100, 0, 40});
    ui.emit(out);
    EXPECT_EQ(ui.lookup.scroll_max(log), own);
    EXPECT_EQ(ui.lookup.scroll_max(777), 30u);
    EXPECT_EQ(ui.lookup.scroll_max(778), 0u);

    // The wheel over our area is limited by our own maximum.
    engine_render::UiFrame wheel;
    wheel.scroll = std::pair{log, 100000u};
    ui.update(wheel, {});
    EXPECT_EQ(ui.state.scroll("log"), static_cast<std::int32_t>(own));
}

TEST(Ui, SliderDraggedPastBothEndsOfItsEmittedTrack) {
    Node slider = with(widget::Slider{100, 5}, "vol");
    slider.layout.sizing.width = Size::fixed(200);
    Ui ui(Node::container({slider}), Theme::dark());
    emit(ui);
    const std::uint32_t vol = *ui.state.u32_for("vol");
    const Rect track = *ui.lookup.slider_track(vol);
    engine_render::UiFrame over;
    over.hovered = vol;
    engine_input::InputState in;
    // The move comes before the press, so the press already happens 50 past the right end and must
    // be held to the maximum of 100.
    in.apply(ev::PointerMoved{track.x + static_cast<std::int32_t>(track.w) + 50, track.y});
    in.apply(ev::MouseDown{MouseButton::Left});
    EXPECT_EQ(ui.update(over, in), (std::vector<UiEvent>{{K::Changed, "vol"}}));
    EXPECT_EQ(ui.slider("vol"), 100u);
    in.events.clear();
    in.apply(ev::PointerMoved{track.x - 300, track.y + 400});
    // The frame names no hovered item, yet the drag goes on because the button is still held. Only
    // the horizontal position decides: 300 left of the track gives 0, whatever the 400 downwards.
    ui.update({}, in);
    EXPECT_EQ(ui.slider("vol"), 0u);
}

TEST(Ui, TextTypedIntoAFieldFocusedByClick) {
    Ui ui(Node::container({with(widget::TextInput{"Name", false}, "name")}), Theme::dark());
    emit(ui);
    engine_render::UiFrame click;
    click.clicked_button = *ui.state.u32_for("name");
    engine_input::InputState in = input_state({ev::Text{U'O'}, ev::Text{U'k'}});
    // Click and typing arrive in the same frame, so the click must move the focus before the text
    // is handed out. Two characters still give a single Changed event.
    EXPECT_EQ(ui.update(click, in), (std::vector<UiEvent>{{K::Changed, "name"}}));
    EXPECT_EQ(ui.text("name"), "Ok");
}

}  // namespace
}  // namespace engine_ui
