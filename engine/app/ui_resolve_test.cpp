/*
 * Tests the UI resolution with hand-built events and small overlay lists, without a window or
 * renderer. Table-driven cases cover press hits, slider values and wheel scrolling; the focus test
 * instead carries one WidgetState through several frames. Positions sit on or next to rectangle
 * edges, where a wrong comparison would show.
 */
#include "engine/app/ui_resolve.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace engine_app {
namespace {

namespace ov = engine_render::overlay;
namespace ev = engine_input::event;
using engine_input::InputEvent;
using engine_input::MouseButton;
using engine_render::Overlay;

// Button events carry no position: a press lands at the last pointer move before it, or at the
// starting pointer passed to the call.
const InputEvent LEFT_DOWN = ev::MouseDown{MouseButton::Left};
const InputEvent LEFT_UP = ev::MouseUp{MouseButton::Left};

InputEvent moved(std::int32_t x, std::int32_t y) {
    return ev::PointerMoved{x, y};
}

// Buttons 1 (x 10..49) and 2 (x 30..69) overlap at x 30..49; button 1 carries an action.
const std::vector<HitRegion> TWO_BUTTONS = {{1, 10, 10, 40, 20}, {2, 30, 10, 40, 20}};
// Button 2 has no action, which lets the cases tell a click without an action from no click at
// all.
const std::vector<HudAction> ACTION_ON_ONE = {{1, "plugin.open", "arg"}};

TEST(ResolveUi, ClicksHitTheTopmostRegionAtThePointerOfThePress) {
    struct Case {
        const char* what;
        std::vector<InputEvent> events;
        std::int32_t x, y;
        std::optional<std::uint32_t> clicked;
        bool with_action;
    };
    // x = 40 lies in both buttons and goes to button 2, the later one. x = 70 is 30 + 40, the
    // first column past button 2. The cases starting at 200, 200 or 0, 0 can hit only through
    // their move events.
    const Case cases[] = {
        {"overlap goes to the later region", {LEFT_DOWN}, 40, 15, 2u, false},
        {"left edge hits", {LEFT_DOWN}, 10, 15, 1u, true},
        {"x + width misses", {LEFT_DOWN}, 70, 15, std::nullopt, false},
        {"press at the moved pointer", {moved(12, 12), LEFT_DOWN}, 200, 200, 1u, true},
        {"a move after the press changes nothing", {LEFT_DOWN, moved(200, 200)}, 12, 12, 1u, true},
        {"right press is ignored",
         {InputEvent{ev::MouseDown{MouseButton::Right}}},
         12,
         12,
         std::nullopt,
         false},
        {"an earlier action stays when a later click has none",
         {moved(12, 12), LEFT_DOWN, moved(60, 12), LEFT_DOWN},
         0,
         0,
         2u,
         true},
        {"a miss after a hit keeps the hit",
         {moved(12, 12), LEFT_DOWN, moved(500, 5), LEFT_DOWN},
         0,
         0,
         1u,
         true},
    };
    for (const Case& c : cases) {
        UiFrame f = resolve_ui(c.events, c.x, c.y, TWO_BUTTONS, ACTION_ON_ONE);
        EXPECT_EQ(f.clicked_button, c.clicked) << c.what;
        // Here `captured` must go with a hit exactly: a press that misses both buttons, or a right
        // press, leaves the click to the game.
        EXPECT_EQ(f.captured, c.clicked.has_value()) << c.what;
        if (c.with_action)
            EXPECT_EQ(f.action, (std::pair<std::string, std::string>{"plugin.open", "arg"})) << c.what;
        else
            EXPECT_EQ(f.action, std::nullopt) << c.what;
        // Hovering belongs to resolve_widgets, so resolve_ui must leave it unset even after a hit.
        EXPECT_EQ(f.hovered, std::nullopt) << c.what;
    }
}

TEST(ResolveWidgets, SliderPressAndDragFollowThePointerAcrossEvents) {
    // Slider 7 covers x 100 to 299 and has a maximum of 10, so a step is 20 pixels wide. Its
    // current value of 3 plays no part in the results.
    const std::vector<Overlay> items = {ov::Slider{0, 7, 100, 0, 200, 10, 3, 10}};
    struct Case {
        std::vector<InputEvent> events;
        std::uint32_t value;
    };
    // Worked values: x = 299 gives 199 * 10 / 200 = 9 after rounding down, and x = 150 gives 50 *
    // 10 / 200 = 2. x = 350 and x = 50 lie off the slider and are held to 10 and 0. After the
    // release the 2 from the press stays in the frame.
    const Case cases[] = {
        {{moved(100, 5), LEFT_DOWN}, 0},
        {{moved(200, 5), LEFT_DOWN}, 5},
        {{moved(299, 5), LEFT_DOWN}, 9},
        {{moved(150, 5), LEFT_DOWN, moved(350, 5)}, 10},
        {{moved(150, 5), LEFT_DOWN, moved(350, 5), moved(50, 5)}, 0},
        // Released: moving on no longer drags.
        {{moved(150, 5), LEFT_DOWN, LEFT_UP, moved(350, 5)}, 2},
    };
    for (const Case& c : cases) {
        // A fresh state for each case, because most of them end with the button still held and
        // would pass their drag on to the next.
        WidgetState state;
        UiFrame frame;
        resolve_widgets(c.events, 0, 0, items, state, frame);
        // An assertion rather than an expectation, since the next line reads the optional.
        ASSERT_TRUE(frame.slider);
        EXPECT_EQ(*frame.slider, (std::pair<std::uint32_t, std::uint32_t>{7, c.value}));
        EXPECT_TRUE(frame.captured);
    }
    // A slider of width 0 contains no point.
    const std::vector<Overlay> flat = {ov::Slider{0, 8, 100, 0, 0, 10, 0, 10}};
    WidgetState state;
    UiFrame frame;
    // Presses exactly on the left edge, the one x that a test including the right edge would
    // accept.
    const std::vector<InputEvent> press = {moved(100, 5), LEFT_DOWN};
    resolve_widgets(press, 0, 0, flat, state, frame);
    EXPECT_EQ(frame.slider, std::nullopt);
    EXPECT_FALSE(frame.captured);
    EXPECT_EQ(state.dragged, std::nullopt);
}

TEST(ResolveWidgets, WheelScrollsThePanelWithinItsContent) {
    // The panel is 100 high with 400 of content, so offsets run from 0 to 300; it starts at 20.
    const std::vector<Overlay> items = {ov::ScrollArea{4, 0, 0, 100, 100, 20, 400}};
    // One step gives 20 - 16 = 4. Two give -12, held at 0. Minus twenty give 20 + 320 = 340, held
    // at 300.
    for (auto [steps, offset] : {std::pair{1, 4u}, {2, 0u}, {-20, 300u}}) {
        WidgetState state;
        UiFrame frame;
        const std::vector<InputEvent> events = {moved(50, 50), ev::Wheel{steps}};
        resolve_widgets(events, 0, 0, items, state, frame);
        EXPECT_EQ(frame.scroll, (std::pair<std::uint32_t, std::uint32_t>{4, offset})) << steps;
        // A scroll panel is also a hover target, even though it gives no hit region.
        EXPECT_EQ(frame.hovered, 4u);
    }
    // The panel spans 0 to 99 both ways, so 99 is the last point inside and 100 the first outside.
    EXPECT_TRUE(over_scroll_panel(items, 99, 99));
    EXPECT_FALSE(over_scroll_panel(items, 100, 50));
}

TEST(ResolveWidgets, FocusStaysUntilALeftPressLandsElsewhere) {
    // The text field covers y 0 to 9 and the button y 20 to 29, so no point lies in both.
    const std::vector<Overlay> items = {ov::TextField{false, 3, 0, 0, 50, 10, 0, ""},
                                        ov::Button{9, 0, 20, 50, 10, "", {}}};
    // Shared by the three frames below, in this order: the second depends on the focus the first
    // leaves behind, and the third removes it.
    WidgetState state;
    UiFrame first = resolve_ui_frame(std::vector<InputEvent>{moved(5, 5), LEFT_DOWN}, 0, 0, items, state);
    EXPECT_EQ(first.focused, 3u);
    EXPECT_TRUE(first.captured);
    // A frame without events keeps the focus and hovers at the starting pointer.
    UiFrame idle = resolve_ui_frame({}, 5, 25, items, state);
    EXPECT_EQ(idle.focused, 3u);
    EXPECT_EQ(idle.hovered, 9u);
    EXPECT_EQ(idle.clicked_button, std::nullopt);
    EXPECT_FALSE(idle.captured);
    // The press on the button does both at once: it clears the focus, as it misses the text field,
    // and clicks button 9.
    UiFrame away = resolve_ui_frame(std::vector<InputEvent>{moved(5, 25), LEFT_DOWN}, 0, 0, items, state);
    EXPECT_EQ(away.focused, std::nullopt);
    EXPECT_EQ(away.clicked_button, 9u);
}

TEST(UiFrameFromClick, HitsOnlyHitRegionsAndButtons) {
    // The point 5, 5 lies inside the scroll panel, so the empty result comes from the kind of
    // item, not from a miss.
    const std::vector<Overlay> none = {ov::Text{}, ov::ScrollArea{1, 0, 0, 100, 100, 0, 0}};
    EXPECT_EQ(ui_frame_from_click(none, 5, 5), UiFrame{});
    const std::vector<Overlay> some = {ov::HitRect{5, 0, 0, 10, 10}, ov::Button{6, 5, 5, 10, 10, "", {}}};
    // 6, 6 lies in both the hit rectangle and the button; the button comes later in the list and
    // wins.
    UiFrame f = ui_frame_from_click(some, 6, 6);
    EXPECT_EQ(f.clicked_button, 6u);
    EXPECT_TRUE(f.captured);
    // A click alone resolves no hover, although the pointer is over a button.
    EXPECT_EQ(f.hovered, std::nullopt);
}

}  // namespace
}  // namespace engine_app
