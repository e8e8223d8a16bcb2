/*
 * Plays hand-made input frames through apply_frame, and calls apply_interaction, scroll_by and
 * focus_neighbor directly, checking the UiState they leave and the events they report. All tests
 * but the last build a Fixture, whose hits say what a key does and whose lookup supplies ranges,
 * tracks and focus order. The UiState lives through all frames of a test, so drags, focus and
 * stick position carry over, while input is usually built anew per frame. Widgets are set up by
 * key but mostly read back by id, so both must come from the same state.
 */
#include "engine/ui/events.hpp"

#include <gtest/gtest.h>

#include <initializer_list>

namespace engine_ui {
namespace {

namespace ia = interaction;
namespace ev = engine_input::event;
using engine_input::InputEvent;
using engine_input::Key;
using engine_input::MouseButton;
using K = UiEvent::Kind;

// Applies the events in order to a fresh InputState, which then holds both the list of this
// frame's events and the resulting held buttons, keys and pointer. Tests that need a button held
// from an earlier frame keep the state and clear only its events.
engine_input::InputState input(std::initializer_list<InputEvent> events) {
    engine_input::InputState in;
    for (const InputEvent& e : events) in.apply(e);
    return in;
}

// A screen drawn by hand: the keys of a few widgets, their hits and the lookup.
struct Fixture {
    UiState state;
    std::vector<Hit> hits;
    NodeLookup lookup;
    // Interning in the fixture's own state is what lets an event's key be turned back into its id,
    // and lets state.slider("volume") find what was stored under the key.
    std::uint32_t key(std::string_view id) { return state.intern(id); }
    std::vector<UiEvent> frame(const engine_render::UiFrame& f, const engine_input::InputState& in) {
        return apply_frame(state, hits, lookup, f, in);
    }
    // The empty UiFrame means no hover, click or wheel, so only keys, text and gamepad act.
    // Nothing stays held between two calls: a Shift sent in one is up again in the next.
    std::vector<UiEvent> keys(std::initializer_list<InputEvent> events) { return frame({}, input(events)); }
};

// A click counts only through the hits list: "elsewhere" is a known key but has no Hit, so it
// yields no event, while the same frame with "ok" finds its Click.
TEST(ApplyFrame, ClickWithoutHitRegionChangesNothing) {
    Fixture f;
    const std::uint32_t ok = f.key("ok");
    f.hits.push_back({ok, ia::Click{ok}});
    engine_render::UiFrame frame;
    frame.clicked_button = f.key("elsewhere");
    const UiState before = f.state;
    EXPECT_TRUE(f.frame(frame, {}).empty());
    EXPECT_EQ(f.state.checks, before.checks);

    frame.clicked_button = ok;
    EXPECT_EQ(f.frame(frame, {}), (std::vector<UiEvent>{{K::Clicked, "ok"}}));
}

TEST(ApplyFrame, HoverAndPressFollowTheFrameAndTheLeftButton) {
    Fixture f;
    engine_render::UiFrame frame;
    frame.hovered = f.key("a");
    f.frame(frame, {});
    EXPECT_EQ(f.state.hovered, frame.hovered);
    EXPECT_FALSE(f.state.pressed);
    // The press lands on whatever is hovered in the same frame, so pressed equals hovered here
    // without any click having been resolved.
    f.frame(frame, input({ev::MouseDown{MouseButton::Left}}));
    EXPECT_EQ(f.state.pressed, frame.hovered);
    frame.hovered.reset();  // dragged off the item with the button held
    f.frame(frame, input({}));
    EXPECT_FALSE(f.state.pressed);
}

// One drag on a track that starts at x 100 and has a range of 0 to 100; expected is the slider
// value afterwards.
struct SliderCase {
    std::uint32_t track_w;
    std::int32_t pointer_x;
    std::uint32_t expected;
};

TEST(ApplyFrame, SliderDragMapsThePointerOntoTheTrack) {
    // Pointer 150 is 50 pixels into a 200 pixel track, so 50 / 200 * 100 = 25. Positions beyond
    // either end clamp to 0 or 100. The two extreme positions would overflow 32-bit arithmetic
    // when the track's x is subtracted or the offset is scaled, and the zero width must not end in
    // a division by zero.
    for (const SliderCase c : {SliderCase{200, 150, 25},
                               {200, 400, 100},
                               {200, 10, 0},
                               {200, -2147483647, 0},
                               {200, 2147483647, 100},
                               {0, 150, 0}}) {
        Fixture f;
        const std::uint32_t s = f.key("volume");
        f.hits.push_back({s, ia::Slider{s}});
        f.lookup.set_slider_max(s, 100);
        f.lookup.set_slider_track(s, Rect{100, 0, c.track_w, 10});
        // None of the cases ends on 7, so each drag is a real change and has to report Changed.
        f.state.set_slider("volume", 7);
        engine_render::UiFrame frame;
        frame.hovered = s;
        engine_input::InputState in =
            input({ev::MouseDown{MouseButton::Left}, ev::PointerMoved{c.pointer_x, 5}});
        const auto events = f.frame(frame, in);
        EXPECT_EQ(f.state.slider("volume"), c.expected) << c.track_w << " " << c.pointer_x;
        EXPECT_EQ(events, (std::vector<UiEvent>{{K::Changed, "volume"}}));
        EXPECT_EQ(f.state.slider_drag, s);
    }
}

TEST(ApplyFrame, SliderDragStartsOnlyWithThePressAndEndsOnRelease) {
    Fixture f;
    const std::uint32_t s = f.key("volume");
    f.hits.push_back({s, ia::Slider{s}});
    f.lookup.set_slider_max(s, 100);
    f.lookup.set_slider_track(s, Rect{0, 0, 100, 10});
    engine_render::UiFrame frame;
    frame.hovered = s;
    engine_input::InputState held = input({ev::MouseDown{MouseButton::Left}, ev::PointerMoved{50, 5}});
    // Clearing the events leaves the left button held but removes the press itself. Hovering a
    // slider in that condition must not grab it.
    held.events.clear();  // the button went down in an earlier frame, elsewhere
    EXPECT_TRUE(f.frame(frame, held).empty());
    EXPECT_FALSE(f.state.slider_drag);

    // Pressed on the track, then dragged off it and past its end while held.
    f.frame(frame, input({ev::MouseDown{MouseButton::Left}, ev::PointerMoved{50, 5}}));
    EXPECT_EQ(f.state.slider("volume"), 50u);
    // The pointer is now outside the track on both axes and nothing is hovered, yet the slider
    // follows because slider_drag still names it. 500 on a 100 pixel track clamps to the maximum.
    held.apply(ev::PointerMoved{500, 90});
    held.events.clear();
    frame.hovered.reset();
    EXPECT_EQ(f.frame(frame, held), (std::vector<UiEvent>{{K::Changed, "volume"}}));
    EXPECT_EQ(f.state.slider("volume"), 100u);
    // This input is built from scratch, so the button is up. The drag ends before the pointer at 0
    // can pull the value down from 100.
    f.frame(frame, input({ev::PointerMoved{0, 0}}));
    EXPECT_FALSE(f.state.slider_drag);
    EXPECT_EQ(f.state.slider("volume"), 100u);
}

TEST(ApplyFrame, ScrollKnobDragAndThumbAsLongAsTheTrack) {
    // The thumb's top can travel only the track height less the thumb: 100 - 20 = 80 pixels.
    // Pointer 50 is 40 below the track's top, giving 40 / 80 * 300 = 150. A thumb as long as the
    // track or longer leaves no travel, and the offset must become 0 rather than divide by zero or
    // wrap below it.
    for (const auto& [thumb, pointer_y, expected] :
         {std::tuple{20u, 50, 150}, {20u, 0, 0}, {20u, 1000, 300}, {100u, 50, 0}, {150u, 50, 0}}) {
        Fixture f;
        const std::uint32_t area = f.key("log");
        const std::uint32_t knob = f.key("log__scroll_knob");
        f.hits.push_back({knob, ia::ScrollKnob{area}});
        f.lookup.set_scroll_max(area, 300);
        f.lookup.set_scroll_track(area, Rect{0, 10, 8, 100}, thumb);
        // A starting offset of 33 matches no expected result, so the cases that end at 0 prove
        // that the drag wrote the offset.
        f.state.set_scroll("log", 33);
        engine_render::UiFrame frame;
        frame.hovered = knob;
        f.frame(frame, input({ev::MouseDown{MouseButton::Left}, ev::PointerMoved{4, pointer_y}}));
        EXPECT_EQ(f.state.scroll("log"), expected) << thumb << " " << pointer_y;
    }
}

TEST(ApplyFrame, WheelNeedsAWheelTargetAndStopsAtTheMaximum) {
    Fixture f;
    const std::uint32_t area = f.key("log");
    const std::uint32_t other = f.key("other");
    f.hits.push_back({area, ia::Scroll{area}});
    f.lookup.set_scroll_max(area, 120);
    engine_render::UiFrame frame;
    frame.scroll = std::pair{area, 80u};
    f.frame(frame, {});
    EXPECT_EQ(f.state.scroll("log"), 80);
    // The wheel amount is unsigned and larger than a signed 32-bit offset can hold, so it has to
    // be limited to the maximum of 120 and not turn negative.
    frame.scroll = std::pair{area, 4000000000u};
    f.frame(frame, {});
    EXPECT_EQ(f.state.scroll("log"), 120);
    // This area has neither a Scroll hit nor a recorded maximum, so the wheel leaves it at 0.
    frame.scroll = std::pair{other, 50u};
    f.frame(frame, {});
    EXPECT_EQ(f.state.scroll("other"), 0);
}

TEST(ApplyFrame, TextEntryOnTheFocusedField) {
    Fixture f;
    const std::uint32_t name = f.key("name");
    f.hits.push_back({name, ia::Focus{name}});
    f.state.focus = name;
    // Backspace on an empty field still reports Changed, although the text stays empty.
    EXPECT_EQ(f.keys({ev::Edit{engine_input::TextEdit::Backspace}}),
              (std::vector<UiEvent>{{K::Changed, "name"}}));
    EXPECT_EQ(f.state.text("name"), "");

    // Two characters typed in one frame give a single Changed, and it comes before Submitted, so a
    // handler of the submit sees the final text.
    EXPECT_EQ(f.keys({ev::Text{U'a'}, ev::Text{U'\u00fc'}, ev::Edit{engine_input::TextEdit::Submit}}),
              (std::vector<UiEvent>{{K::Changed, "name"}, {K::Submitted, "name"}}));
    EXPECT_EQ(f.state.text("name"), "a\xc3\xbc");
    f.keys({ev::Edit{engine_input::TextEdit::Backspace}});
    EXPECT_EQ(f.state.text("name"), "a");  // the whole two-byte character went

    f.state.focus.reset();
    EXPECT_TRUE(f.keys({ev::Text{U'x'}}).empty());
    EXPECT_EQ(f.state.text("name"), "a");
}

// One Escape undoes one layer only: first the dialog, then the open dropdown, then the focus.
// While the dialog is up the other two stay untouched.
TEST(ApplyFrame, EscapeDismissesTheDialogBeforeAnythingElse) {
    Fixture f;
    const std::uint32_t dd = f.key("dd");
    f.lookup.dialog = f.key("confirm");
    f.state.open_dropdown = dd;
    f.state.focus = dd;
    EXPECT_EQ(f.keys({ev::KeyDown{Key::Kind::Escape}}), (std::vector<UiEvent>{{K::Dismissed, "confirm"}}));
    EXPECT_EQ(f.state.open_dropdown, dd);
    EXPECT_EQ(f.state.focus, dd);

    f.lookup.dialog.reset();
    f.keys({ev::KeyDown{Key::Kind::Escape}});
    EXPECT_FALSE(f.state.open_dropdown);
    EXPECT_EQ(f.state.focus, dd);
    f.keys({ev::KeyDown{Key::Kind::Escape}});
    EXPECT_FALSE(f.state.focus);
}

TEST(ApplyFrame, KeyboardAndGamepadWalkTheFocusOrder) {
    Fixture f;
    const std::uint32_t a = f.key("a"), b = f.key("b"), c = f.key("c");
    f.lookup.focus_order = {a, b, c};
    f.keys({ev::KeyDown{Key::Kind::Down}});
    EXPECT_EQ(f.state.focus, a);
    f.keys({ev::KeyDown{Key::Kind::Shift}, ev::KeyDown{Key::Kind::Tab}});
    EXPECT_EQ(f.state.focus, c);  // Shift+Tab from the first wraps to the last
    f.keys({ev::KeyDown{Key::Kind::Down}});
    EXPECT_EQ(f.state.focus, a);  // Down from the last wraps to the first
    // Both keys of the frame are handled in turn, a to b to c. Right moves forward like Tab
    // because the focused widget is neither slider nor picker.
    f.keys({ev::KeyDown{Key::Kind::Tab}, ev::KeyDown{Key::Kind::Right}});
    EXPECT_EQ(f.state.focus, c);
    f.keys({ev::GamepadButton{engine_input::GamepadButton::DPadUp, true},
            ev::GamepadButton{engine_input::GamepadButton::DPadUp, false}});
    EXPECT_EQ(f.state.focus, b);  // the release does not move again
    // A focus that is no longer in the order, as after a screen change, restarts at an end: Up
    // goes backwards and so takes the last key.
    f.state.focus = f.key("gone");
    f.keys({ev::KeyDown{Key::Kind::Up}});
    EXPECT_EQ(f.state.focus, c);
    // With nothing focusable, a move clears the stale focus instead of keeping it.
    f.lookup.focus_order.clear();
    f.keys({ev::KeyDown{Key::Kind::Tab}});
    EXPECT_FALSE(f.state.focus);
}

TEST(ApplyFrame, HeldStickMovesOnce) {
    Fixture f;
    const std::uint32_t a = f.key("a"), b = f.key("b"), c = f.key("c");
    f.lookup.focus_order = {a, b, c};
    f.state.focus = a;
    engine_input::InputState in = input({ev::GamepadAxis{engine_input::GamepadAxis::LeftX, 0.9f}});
    // The same input is passed five times, so only what the UiState remembers of the stick can
    // prevent four more moves.
    for (int i = 0; i < 5; ++i) f.frame({}, in);
    EXPECT_EQ(f.state.focus, b);
    in.apply(ev::GamepadAxis{engine_input::GamepadAxis::LeftX, 0.0f});
    // The centred stick needs a frame of its own, since that is when the next push to the right
    // becomes a new move.
    f.frame({}, in);
    in.apply(ev::GamepadAxis{engine_input::GamepadAxis::LeftX, 1.0f});
    f.frame({}, in);
    EXPECT_EQ(f.state.focus, c);
    in.apply(ev::GamepadAxis{engine_input::GamepadAxis::LeftX, -1.0f});  // straight across the dead zone
    // A flip from full right to full left is a new direction and moves at once, without a centred
    // frame in between.
    f.frame({}, in);
    EXPECT_EQ(f.state.focus, b);
}

TEST(Navigate, FocusedSliderStepsWithinItsRange) {
    Fixture f;
    const std::uint32_t s = f.key("s");
    f.hits.push_back({s, ia::Slider{s}});
    f.lookup.focus_order = {s};
    f.lookup.set_slider_max(s, 10);
    f.state.focus = s;
    f.state.set_slider("s", 10);
    // Already at the maximum of 10: the key is used up by the slider but changes nothing, so there
    // is no event.
    EXPECT_TRUE(f.keys({ev::KeyDown{Key::Kind::Right}}).empty());
    EXPECT_EQ(f.keys({ev::KeyDown{Key::Kind::Left}}), (std::vector<UiEvent>{{K::Changed, "s"}}));
    EXPECT_EQ(f.state.slider("s"), 9u);  // step 0 moves by 1
    f.lookup.set_slider_step(s, 4);
    // With step 4 the value goes 9, 5, 1 and then stops at 0, where a plain unsigned subtraction
    // would wrap to a huge number.
    f.keys({ev::KeyDown{Key::Kind::Down}, ev::KeyDown{Key::Kind::Down}, ev::KeyDown{Key::Kind::Down}});
    EXPECT_EQ(f.state.slider("s"), 0u);
    EXPECT_TRUE(f.keys({ev::KeyDown{Key::Kind::Left}}).empty());
    f.lookup.set_slider_max(s, 4294967295u);
    f.state.set_slider("s", 4294967294u);
    // 4294967294 + 4 would wrap to 2 in 32 bits; the result must be the maximum.
    f.keys({ev::KeyDown{Key::Kind::Up}});
    EXPECT_EQ(f.state.slider("s"), 4294967295u);  // the sum saturates
}

TEST(Navigate, FocusedPickerStepsAndEnterWraps) {
    Fixture f;
    const std::uint32_t p = f.key("p");
    f.hits.push_back({p, ia::PickOption{p, 1}});
    f.lookup.mark_picker(p, 3, 0);
    f.state.focus = p;
    // Without a stored selection the picker stands at its default, 0. Left cannot go lower, and
    // the default is not written into the state either.
    EXPECT_TRUE(f.keys({ev::KeyDown{Key::Kind::Left}}).empty());
    EXPECT_EQ(f.state.selected("p"), NO_SELECTION);
    // Up raises the index just like Right: 0, 1, 2, and the third step stops at the last option.
    // Only Enter wraps, from 2 back to 0.
    f.keys({ev::KeyDown{Key::Kind::Right}, ev::KeyDown{Key::Kind::Up}, ev::KeyDown{Key::Kind::Right}});
    EXPECT_EQ(f.state.selected("p"), 2u);
    EXPECT_EQ(f.keys({ev::KeyDown{Key::Kind::Enter}}), (std::vector<UiEvent>{{K::Selected, "p"}}));
    EXPECT_EQ(f.state.selected("p"), 0u);

    // With a single option both stepping and wrapping end on the same index, so neither reports
    // Selected.
    const std::uint32_t one = f.key("one");
    f.lookup.mark_picker(one, 1, 0);
    f.state.focus = one;
    EXPECT_TRUE(f.keys({ev::KeyDown{Key::Kind::Right}, ev::KeyDown{Key::Kind::Enter},
                        ev::GamepadButton{engine_input::GamepadButton::South, true}})
                    .empty());
}

// Tab 0 already counts as selected when nothing is stored, so the first call is silent, as are
// opening the dropdown and repeating a chosen option or radio. Both toggles do report, since each
// flips the value. Radio events carry the group's id, not the chosen member's.
TEST(ApplyInteraction, EventsOnlyWhenSomethingChanged) {
    Fixture f;
    const std::uint32_t tabs = f.key("tabs"), dd = f.key("dd"), g = f.key("g"), x = f.key("x"),
                        y = f.key("y"), chk = f.key("chk");
    std::vector<UiEvent> ev;
    apply_interaction(f.state, ia::SelectTab{tabs, 0}, f.lookup, ev);
    apply_interaction(f.state, ia::SelectTab{tabs, 2}, f.lookup, ev);
    apply_interaction(f.state, ia::ToggleDropdown{dd}, f.lookup, ev);
    EXPECT_EQ(f.state.open_dropdown, dd);
    apply_interaction(f.state, ia::ChooseOption{dd, 1}, f.lookup, ev);
    EXPECT_FALSE(f.state.open_dropdown);
    apply_interaction(f.state, ia::ChooseOption{dd, 1}, f.lookup, ev);
    apply_interaction(f.state, ia::ChooseRadio{g, x}, f.lookup, ev);
    apply_interaction(f.state, ia::ChooseRadio{g, x}, f.lookup, ev);
    apply_interaction(f.state, ia::ChooseRadio{g, y}, f.lookup, ev);
    apply_interaction(f.state, ia::Toggle{chk}, f.lookup, ev);
    apply_interaction(f.state, ia::Toggle{chk}, f.lookup, ev);
    EXPECT_EQ(ev, (std::vector<UiEvent>{{K::TabChanged, "tabs"},
                                        {K::Selected, "dd"},
                                        {K::Selected, "g"},
                                        {K::Selected, "g"},
                                        {K::Changed, "chk"},
                                        {K::Changed, "chk"}}));
    EXPECT_FALSE(f.state.checked("chk"));
    EXPECT_EQ(f.state.radio_choice("g"), "y");
}

// Scrolling reports no events, even when the offset moves.
TEST(ScrollBy, ArrowsStayWithinTheRangeAndNeedAMaximum) {
    Fixture f;
    const std::uint32_t area = f.key("log");
    f.lookup.set_scroll_max(area, 30);
    std::vector<UiEvent> ev;
    apply_interaction(f.state, ia::ScrollUp{area}, f.lookup, ev);
    EXPECT_EQ(f.state.scroll("log"), 0);
    apply_interaction(f.state, ia::ScrollDown{area}, f.lookup, ev);
    apply_interaction(f.state, ia::ScrollDown{area}, f.lookup, ev);
    EXPECT_EQ(f.state.scroll("log"), 30);
    EXPECT_TRUE(ev.empty());

    f.state.set_scroll("log", 2147483647);
    f.lookup.set_scroll_max(area, 4294967295u);  // no overflow near the ends of the offset's range
    // The offset is a signed 32-bit value already at its top, so adding 24 must stop there
    // although the recorded maximum is larger.
    scroll_by(f.state, area, f.lookup, 24);
    EXPECT_EQ(f.state.scroll("log"), 2147483647);

    // No maximum was recorded for this area, so the offset keeps its 5 and is not clamped to 0.
    const std::uint32_t bare = f.key("bare");
    f.state.set_scroll("bare", 5);
    scroll_by(f.state, bare, f.lookup, 24);
    EXPECT_EQ(f.state.scroll("bare"), 5);
}

TEST(FocusNeighbor, WrapsAndFallsBackToTheEnds) {
    const std::vector<std::uint32_t> order{4, 7, 9};
    EXPECT_EQ(focus_neighbor(order, 9, true), 4u);
    EXPECT_EQ(focus_neighbor(order, 4, false), 9u);
    EXPECT_EQ(focus_neighbor(order, std::nullopt, false), 9u);
    // 5 is not in the order, and its place between 4 and 7 does not matter: moving forward gives
    // the first entry, not the next larger key.
    EXPECT_EQ(focus_neighbor(order, 5, true), 4u);
    EXPECT_EQ(focus_neighbor({}, 4, true), std::nullopt);
}

}  // namespace
}  // namespace engine_ui
