/*
 * Checks the camera controller by feeding it built input frames and comparing the resulting camera
 * with hand-worked numbers. Most tests start from start_camera, pass it through from_camera and
 * then call the viewport functions as a frame loop would, carrying the drag state between calls
 * where it matters. Keyboard and wheel cases call their own function directly, so the other half
 * of the input cannot affect them. Edge scrolling is tested first as plain functions of position
 * and window size, then through a controller.
 */
#include "engine/app/camera3d.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>

namespace engine_app {
namespace {

using engine_input::InputEvent;
using engine_input::InputState;
using engine_input::Key;
using engine_input::MouseButton;
namespace event = engine_input::event;

constexpr float DEG = 3.14159265f / 180.0f;

// Pitch and distance lie inside the limits, so from_camera leaves them unchanged and tests can
// compare against these values. The target's x, y and z all differ, which exposes a mixed-up axis.
engine_render::OrbitCamera start_camera() {
    engine_render::OrbitCamera c;
    c.target = {1, 0.5f, 2};
    c.yaw = 0.0f;
    c.pitch = 0.6f;
    c.distance = 10.0f;
    return c;
}

// One frame of input: the held state after `events`, with this frame's events kept.
InputState frame(InputState held, std::initializer_list<InputEvent> events) {
    // Events of the previous frame must go first, or old wheel steps and key presses would count
    // again; the held buttons and keys carry over.
    held.events.clear();
    for (const InputEvent& e : events) held.apply(e);
    return held;
}

TEST(Camera3d, FromCameraLimitsPitchAndDistanceAndKeepsThatAsHome) {
    engine_render::OrbitCamera wild = start_camera();
    // 1.6 is above the upper pitch limit of about 1.48, and 500 is above the distance limit of
    // 120.
    wild.pitch = 1.6f;
    wild.distance = 500.0f;
    const auto c = Camera3dController::from_camera(wild);
    EXPECT_EQ(c.camera.pitch, CAMERA3D_MAX_PITCH);
    EXPECT_EQ(c.camera.distance, 120.0f);
    EXPECT_EQ(c.home, c.camera);
    EXPECT_FALSE(c.bounds);
    wild.pitch = -1.0f;
    wild.distance = 0.5f;
    const auto low = Camera3dController::from_camera(wild);
    EXPECT_EQ(low.camera.pitch, CAMERA3D_MIN_PITCH);
    EXPECT_EQ(low.camera.distance, 2.0f);
}

TEST(Camera3d, ARightButtonDragTurnsFromItsSecondFrameWithinThePitchLimits) {
    auto c = Camera3dController::from_camera(start_camera());
    ViewportDrag drag;
    InputState input = frame({}, {event::PointerMoved{100, 100}, event::MouseDown{MouseButton::Right}});
    apply_viewport_input(c, input, drag);
    EXPECT_EQ(c.camera.yaw, 0.0f);  // the first frame only records where the drag starts
    EXPECT_TRUE(drag.dragging);
    // The right button stays held from the previous frame. The pointer goes 50 pixels right and 10
    // up, so yaw gains 0.3 and pitch loses 0.06.
    input = frame(input, {event::PointerMoved{150, 90}});
    apply_viewport_input(c, input, drag);
    EXPECT_FLOAT_EQ(c.camera.yaw, 50 * 0.006f);
    EXPECT_FLOAT_EQ(c.camera.pitch, 0.6f - 10 * 0.006f);
    // From 84 degrees, 100 pixels down stops at 85; yaw keeps growing unwrapped.
    c.camera.pitch = 84 * DEG;
    // Each pass moves the pointer 100 pixels right and 100 down from where it was. One pass alone
    // asks for 0.6 radians more pitch, far past the limit.
    for (int i = 0; i < 8; ++i) {
        input = frame(input, {event::PointerMoved{150 + 100 * (i + 1), 190 + 100 * i}});
        apply_viewport_input(c, input, drag);
    }
    EXPECT_EQ(c.camera.pitch, CAMERA3D_MAX_PITCH);
    // 50 pixels from the earlier frame and 800 from the loop make 5.1 radians, which is beyond pi,
    // so wrapping to a half turn either way would show here.
    EXPECT_FLOAT_EQ(c.camera.yaw, 850 * 0.006f);
    // Released: motion turns nothing, and the next press starts a fresh drag.
    input = frame(input, {event::MouseUp{MouseButton::Right}, event::PointerMoved{0, 0}});
    apply_viewport_input(c, input, drag);
    EXPECT_FALSE(drag.dragging);
    input = frame(input, {event::MouseDown{MouseButton::Right}});
    // The last dragged position was (950, 890) and the pointer is now at (0, 0). Measuring from
    // the old position would turn the camera by 950 pixels, so an unchanged yaw proves the new
    // start.
    const float yaw = c.camera.yaw;
    apply_viewport_input(c, input, drag);
    EXPECT_EQ(c.camera.yaw, yaw);
    // A left-button drag does nothing.
    auto d = Camera3dController::from_camera(start_camera());
    ViewportDrag left;
    input = frame({}, {event::MouseDown{MouseButton::Left}, event::PointerMoved{10, 10}});
    apply_viewport_input(d, input, left);
    apply_viewport_input(d, frame(input, {event::PointerMoved{90, 90}}), left);
    // Compares the whole camera, so a change to the target or distance would fail as well.
    EXPECT_EQ(d.camera, d.home);
}

TEST(Camera3d, TheWheelZoomsWithinTheDistanceLimits) {
    struct Case {
        float distance;
        std::vector<std::vector<std::int32_t>> frames;  // wheel steps per frame
        float expected;
    };
    // The limit cases overshoot on purpose: ten steps in from 2.5 would reach about 0.87, and five
    // steps out from 100 about 169. Steps of 2 and -2 sum to 0 and leave the distance alone.
    const Case cases[] = {
        {10, {{3}}, 10 * std::pow(0.9f, 3.0f)},
        {10, {{1, 1, 1}}, 10 * std::pow(0.9f, 3.0f)},
        {10, {{1}, {1}, {1}}, 10 * 0.9f * 0.9f * 0.9f},
        {2.5f, {{10}}, 2.0f},
        {100, {{-5}}, 120.0f},
        {10, {{2, -2}}, 10.0f},
    };
    for (const Case& k : cases) {
        auto cam = start_camera();
        cam.distance = k.distance;
        auto c = Camera3dController::from_camera(cam);
        ViewportDrag drag;
        InputState input;
        for (const auto& steps : k.frames) {
            // The same input serves all frames of a case, so earlier wheel events are removed
            // before the next steps are applied.
            input.events.clear();
            for (std::int32_t s : steps) input.apply(event::Wheel{s});
            apply_viewport_pointer(c, input, drag);
        }
        EXPECT_NEAR(c.camera.distance, k.expected, 1e-4f) << k.distance;
    }
    // Ties the computed expectation to a plain number, so the table does not rest on the formula
    // alone.
    EXPECT_NEAR(10 * std::pow(0.9f, 3.0f), 7.29f, 1e-4f);
}

TEST(Camera3d, KeysSlideTheTargetOverTheGroundAtARateOfTheDistance) {
    struct Case {
        const char* name;
        std::vector<Key> keys;
        float yaw;
        std::array<float, 2> moved;  // target x and z change
    };
    // Start distance times the slide rate, 0.2 per call.
    const float step = 10 * 0.02f;
    const Case cases[] = {
        {"W looks ahead (-z at yaw 0)", {Key::letter('w')}, 0, {0, -step}},
        {"Up equals W; both count once", {Key::letter('w'), Key::Kind::Up}, 0, {0, -step}},
        {"S backs off", {Key::Kind::Down}, 0, {0, step}},
        {"D is the camera's right", {Key::letter('d')}, 0, {step, 0}},
        {"A and D cancel", {Key::letter('a'), Key::letter('d')}, 0, {0, 0}},
        {"Left and W", {Key::Kind::Left, Key::letter('w')}, 0, {-step, -step}},
        {"W at a quarter turn goes -x", {Key::letter('w')}, 1.5707964f, {-step, 0}},
        {"capital W is not w", {Key::letter('W')}, 0, {0, 0}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        auto cam = start_camera();
        cam.yaw = k.yaw;
        auto c = Camera3dController::from_camera(cam);
        InputState input;
        // The keys go down and never up, so they count as held when the keyboard function runs.
        for (Key key : k.keys) input.apply(event::KeyDown{key});
        apply_viewport_keyboard(c, input);
        // A tolerance is needed because the cosine of a float quarter turn is not exactly 0.
        EXPECT_NEAR(c.camera.target[0] - cam.target[0], k.moved[0], 1e-5f);
        EXPECT_NEAR(c.camera.target[2] - cam.target[2], k.moved[1], 1e-5f);
        // The height must match exactly, since sliding never writes it.
        EXPECT_EQ(c.camera.target[1], cam.target[1]);
    }
}

TEST(Camera3d, BoundsHoldTheTargetAndRGoesHomeOverHeldKeys) {
    auto c = Camera3dController::from_camera(start_camera()).with_bounds(-1, -1, 1.5f, 1.5f);
    EXPECT_EQ(c.camera.target, (engine_render::Float3{1, 0.5f, 1.5f}));  // clamped on entry
    InputState input = frame({}, {event::KeyDown{Key::letter('d')}});
    // No new event is needed: the held key moves the target 0.2 per call, and it meets the 1.5
    // bound on the third.
    for (int i = 0; i < 10; ++i) apply_viewport_keyboard(c, input);
    EXPECT_EQ(c.camera.target[0], 1.5f);
    c.look_at_ground(-7, 0.25f);
    EXPECT_EQ(c.camera.target[0], -1.0f);
    EXPECT_EQ(c.camera.target[2], 0.25f);

    // R in the same frame as W: the home camera wins, unclamped, field of view untouched.
    c.camera.fov_y = 1.0f;
    // Moves pitch, yaw and distance away from home, so the checks after the reset cannot pass by
    // accident.
    c.rotate(2.0f, -1.0f);
    c.zoom(0.5f);
    input = frame({}, {event::KeyDown{Key::letter('w')}, event::KeyDown{Key::letter('r')}});
    ViewportDrag drag;
    apply_viewport_input(c, input, drag);
    // The home z is 2, outside the bound of 1.5, which shows that the reset skips the clamp.
    EXPECT_EQ(c.camera.target, c.home.target);
    EXPECT_EQ(c.camera.yaw, c.home.yaw);
    EXPECT_EQ(c.camera.pitch, c.home.pitch);
    EXPECT_EQ(c.camera.distance, c.home.distance);
    EXPECT_EQ(c.camera.fov_y, 1.0f);

    // Without bounds nothing is clamped.
    auto free = Camera3dController::from_camera(start_camera());
    free.pan(1000, 0);
    EXPECT_FLOAT_EQ(free.camera.target[0], 1001.0f);
}

TEST(Camera3dDeathTest, BoundsWithMinimumAboveMaximumAreAFault) {
    // Here the x range runs from 2 down to 1; the second case has a valid x range and a NaN
    // minimum for z.
    EXPECT_DEATH(Camera3dController::from_camera(start_camera()).with_bounds(2, 0, 1, 1),
                 "min > max, or either was NaN");
    EXPECT_DEATH(Camera3dController::from_camera(start_camera()).with_bounds(0, NAN, 1, 1),
                 "min > max, or either was NaN");
}

TEST(Camera3d, EdgeScrollingPointsFromTheCentreTowardsABorderPointer) {
    EXPECT_EQ(edge_margin(1000, 600), 48.0f);
    EXPECT_EQ(edge_margin(200, 200), 24.0f);
    struct Case {
        std::int32_t x, y;
        std::uint32_t w, h;
        bool known;
        bool at_edge;
    };
    // For width 1000 the margin is 48, so 952 is the first column of the right edge and 951 is
    // just inside it. Positions -1 and 1000 lie outside the window and do not count.
    for (const Case& k : {Case{0, 0, 1000, 600, false, false}, Case{0, 0, 1000, 600, true, true},
                          Case{500, 300, 1000, 600, true, false}, Case{-1, 300, 1000, 600, true, false},
                          Case{1000, 300, 1000, 600, true, false}, Case{952, 300, 1000, 600, true, true},
                          Case{951, 300, 1000, 600, true, false}, Case{20, 20, 40, 40, true, true}}) {
        EXPECT_EQ(pointer_at_edge(k.x, k.y, k.w, k.h, k.known), k.at_edge) << k.x << "," << k.y;
    }
    EXPECT_EQ(edge_scroll_vector(0, 0, 1000, 600, false, 5), (std::pair{0.0f, 0.0f}));
    EXPECT_EQ(edge_scroll_vector(20, 20, 40, 40, true, 5), (std::pair{0.0f, 0.0f}));       // dead centre
    EXPECT_EQ(edge_scroll_vector(952, 300, 1000, 600, true, 5), (std::pair{0.0f, 0.0f}));  // inner edge
    // The last column is 47 pixels past the inner edge, so the full speed of 5 is not quite
    // reached. The pointer is at mid-height, which makes the y part exactly 0.
    const auto [rx, ry] = edge_scroll_vector(999, 300, 1000, 600, true, 5);
    EXPECT_NEAR(rx, 5 * 47.0f / 48.0f, 1e-4f);
    EXPECT_EQ(ry, 0.0f);
    const auto [cx, cy] = edge_scroll_vector(0, 0, 1000, 600, true, 5);
    EXPECT_LT(cx, 0.0f);
    EXPECT_LT(cy, 0.0f);
    // Both axes are at full strength in the corner, yet the length stays at 5 because the
    // direction is normalised.
    EXPECT_NEAR(std::hypot(cx, cy), 5.0f, 1e-4f);

    // At the top border the target slides forward; at yaw 0 forward is -z.
    auto c = Camera3dController::from_camera(start_camera());
    // Straight above the centre the vector is (0, -2), which takes z from 2 to 0 and leaves x
    // alone.
    apply_edge_scroll(c, 500, 0, 1000, 600, true, 2);
    EXPECT_NEAR(c.camera.target[2], 2.0f - 2.0f, 1e-5f);
    EXPECT_NEAR(c.camera.target[0], 1.0f, 1e-5f);
}

}  // namespace
}  // namespace engine_app
