// The gamepad provider as the host calls it once per frame, with a virtual pad in place of
// hardware: SDL updates its devices between frames as the program's loop does.
#include "plugins/gamepad/backend.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "engine/test_support/scoped_env.hpp"
#include "plugins/gamepad/pad_test.hpp"

namespace gamepad {
namespace {

using engine_test_support::ScopedEnv;

// One record as the host copied it.
struct Record {
    int kind = 0;
    int code = 0;
    bool pressed = false;
    float value = 0.0f;
    bool operator==(const Record&) const = default;
    friend void PrintTo(const Record& r, std::ostream* os) {
        *os << "{" << r.kind << ", " << r.code << ", " << r.pressed << ", " << r.value << "}";
    }
};
using Frame = std::vector<Record>;

Frame frame(engine_plugin_host::PluginHost& host) {
    Frame out;
    for (const auto& e : host.poll_gamepad_input()) out.push_back({e.kind, e.index, e.pressed, e.value});
    return out;
}

// What the program's loop does between two frames.
void pump() {
    SDL_JoystickUpdate();
}

class GamepadProvider : public testing::Test {
protected:
    ScopedEnv driver_{"SDL_VIDEODRIVER", "dummy"};
    PadPackage package_;
};

TEST_F(GamepadProvider, HandsOverTheButtonsAndAxesOfAPadFrameByFrame) {
    auto host = package_.host();
    EXPECT_EQ(frame(host), Frame{});

    VirtualPad pad;
    pump();
    // Connecting gives no record.
    EXPECT_EQ(frame(host), Frame{});
    EXPECT_EQ(frame(host), Frame{});

    // A press and a release between two frames arrive both, in order.
    pad.button(SDL_CONTROLLER_BUTTON_A, true);
    pump();
    pad.button(SDL_CONTROLLER_BUTTON_A, false);
    pump();
    EXPECT_EQ(frame(host), (Frame{{0, 0, true, 0.0f}, {0, 0, false, 0.0f}}));

    struct Case {
        SDL_GameControllerButton button;
        std::uint8_t code;
    };
    const Case mapped[] = {{SDL_CONTROLLER_BUTTON_B, 1},
                           {SDL_CONTROLLER_BUTTON_Y, 2},
                           {SDL_CONTROLLER_BUTTON_X, 3},
                           {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 4},
                           {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 5},
                           {SDL_CONTROLLER_BUTTON_BACK, 6},
                           {SDL_CONTROLLER_BUTTON_START, 7},
                           {SDL_CONTROLLER_BUTTON_DPAD_UP, 8},
                           {SDL_CONTROLLER_BUTTON_DPAD_DOWN, 9},
                           {SDL_CONTROLLER_BUTTON_DPAD_LEFT, 10},
                           {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 11}};
    for (const Case& c : mapped) {
        pad.button(c.button, true);
        pump();
        EXPECT_EQ(frame(host), (Frame{{0, c.code, true, 0.0f}})) << c.button;
        pad.button(c.button, false);
        pump();
        EXPECT_EQ(frame(host), (Frame{{0, c.code, false, 0.0f}})) << c.button;
    }

    // The mode button, stick presses, extra buttons and the d-pad as a hat give nothing.
    for (const SDL_GameControllerButton b :
         {SDL_CONTROLLER_BUTTON_GUIDE, SDL_CONTROLLER_BUTTON_LEFTSTICK, SDL_CONTROLLER_BUTTON_RIGHTSTICK,
          SDL_CONTROLLER_BUTTON_MISC1, SDL_CONTROLLER_BUTTON_PADDLE1, SDL_CONTROLLER_BUTTON_TOUCHPAD})
        pad.button(b, true);
    pad.hat(SDL_HAT_UP);
    pump();
    EXPECT_EQ(frame(host), Frame{});

    // Axes keep the layer's value: -1 to 1 for the sticks, 0 to 1 for the triggers.
    pad.axis(SDL_CONTROLLER_AXIS_LEFTX, 16384);
    pad.axis(SDL_CONTROLLER_AXIS_LEFTY, -32768);
    pump();
    EXPECT_EQ(frame(host), (Frame{{1, 0, false, 16384.0f / 32767.0f}, {1, 1, false, -1.0f}}));
    pad.axis(SDL_CONTROLLER_AXIS_RIGHTX, -16384);
    pad.axis(SDL_CONTROLLER_AXIS_RIGHTY, 32767);
    pad.axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767);
    pad.axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 8192);
    pump();
    EXPECT_EQ(frame(host), (Frame{{1, 2, false, -16384.0f / 32767.0f},
                                  {1, 3, false, 1.0f},
                                  {1, 4, false, 1.0f},
                                  {1, 5, false, pad.reported(SDL_CONTROLLER_AXIS_TRIGGERRIGHT)}}));
    EXPECT_GT(pad.reported(SDL_CONTROLLER_AXIS_TRIGGERRIGHT), 0.0f);

    // Disconnecting lets go of what the pad still held: every axis it moved comes back to the
    // centre (the buttons it holds have no name here); a quiet frame then gives none.
    pad.detach();
    pump();
    EXPECT_EQ(frame(host), (Frame{{1, 0, false, 0.0f},
                                  {1, 1, false, 0.0f},
                                  {1, 2, false, 0.0f},
                                  {1, 3, false, 0.0f},
                                  {1, 4, false, 0.0f},
                                  {1, 5, false, 0.0f}}));
    EXPECT_EQ(frame(host), Frame{});
}

// A pad pulled out with a button down or a stick pushed would leave it held in the engine for
// good: its removal releases and centres what it held, and nothing else.
TEST_F(GamepadProvider, UnpluggingAPadLetsGoOfWhatItHeld) {
    auto host = package_.host();
    {
        VirtualPad idle;
        pump();
        EXPECT_EQ(frame(host), Frame{});
        idle.button(SDL_CONTROLLER_BUTTON_B, true);
        pump();
        idle.button(SDL_CONTROLLER_BUTTON_B, false);
        pump();
        EXPECT_EQ(frame(host), (Frame{{0, 1, true, 0.0f}, {0, 1, false, 0.0f}}));
        // Unplugged holding nothing: no record.
    }
    pump();
    EXPECT_EQ(frame(host), Frame{});

    VirtualPad pad;
    pump();
    EXPECT_EQ(frame(host), Frame{});
    pad.button(SDL_CONTROLLER_BUTTON_A, true);
    pad.button(SDL_CONTROLLER_BUTTON_START, true);
    pad.button(SDL_CONTROLLER_BUTTON_GUIDE, true);  // no name in the engine
    pump();
    pad.axis(SDL_CONTROLLER_AXIS_LEFTX, 32767);
    pad.axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
    pump();
    EXPECT_EQ(frame(host),
              (Frame{{0, 0, true, 0.0f}, {0, 7, true, 0.0f}, {1, 0, false, 1.0f}, {1, 5, false, 1.0f}}));
    // A stick moved back to the centre before the pad goes holds nothing any more.
    pad.axis(SDL_CONTROLLER_AXIS_LEFTX, 0);
    pump();
    EXPECT_EQ(frame(host), (Frame{{1, 0, false, 0.0f}}));

    pad.detach();
    pump();
    EXPECT_EQ(frame(host), (Frame{{0, 0, false, 0.0f}, {0, 7, false, 0.0f}, {1, 5, false, 0.0f}}));
    EXPECT_EQ(frame(host), Frame{});
}

TEST_F(GamepadProvider, APadPresentBeforeTheFirstFrameIsHeardWithoutAnUpdateOfTheLoop) {
    VirtualPad pad;
    auto host = package_.host();
    EXPECT_EQ(frame(host), Frame{});
    // The provider lets SDL update its pads itself when the loop has not.
    pad.button(SDL_CONTROLLER_BUTTON_START, true);
    EXPECT_EQ(frame(host), (Frame{{0, 7, true, 0.0f}}));
}

TEST(GamepadMapping, LeavesOutWhatTheEngineHasNoNameFor) {
    using Kind = backend::LayerEvent::Kind;
    EXPECT_FALSE(backend::map_event({Kind::Other, SDL_CONTROLLER_BUTTON_A, 0.0f}));
    EXPECT_FALSE(backend::map_event({Kind::ButtonPressed, SDL_CONTROLLER_BUTTON_INVALID, 0.0f}));
    EXPECT_FALSE(backend::map_event({Kind::AxisChanged, SDL_CONTROLLER_AXIS_MAX, 0.5f}));
    const auto axis = backend::map_event({Kind::AxisChanged, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 0.25f});
    ASSERT_TRUE(axis);
    EXPECT_EQ(axis->kind, 1);
    EXPECT_EQ(axis->index, 5);
    EXPECT_EQ(axis->pressed, 0);
    EXPECT_EQ(axis->value, 0.25f);
}

}  // namespace
}  // namespace gamepad
