#pragma once
// The orbit camera the player steers in a 3D view, and the functions that turn one frame of input
// into camera motion: a right-button drag turns, the wheel zooms, W/A/S/D and the arrows slide the
// target over the ground, R goes back home, and a pointer resting near the window border slides
// the target towards it. Plain arithmetic: nothing allocates or fails.
//
//     auto controller = Camera3dController::from_camera(frame.camera).with_bounds(-20, -20, 20, 20);
//     apply_viewport_input(controller, input, drag);   // once per frame
//     renderer.draw(..., controller.camera, ...);

#include <array>
#include <cstdint>
#include <optional>
#include <utility>

#include "engine/input/state.hpp"
#include "engine/render/3d/orbit_camera.hpp"

namespace engine_app {

inline constexpr float CAMERA3D_MIN_PITCH = 0.2617994f;  // 15 degrees
inline constexpr float CAMERA3D_MAX_PITCH = 1.4835298f;  // 85 degrees
inline constexpr float CAMERA3D_MIN_DISTANCE = 2.0f;
inline constexpr float CAMERA3D_MAX_DISTANCE = 120.0f;
inline constexpr float CAMERA3D_TURN_RATE = 0.006f;   // radians per dragged pixel
inline constexpr float CAMERA3D_WHEEL_FACTOR = 0.9f;  // distance factor per wheel step
inline constexpr float CAMERA3D_KEY_SLIDE = 0.02f;    // of the distance, per frame

struct Camera3dController {
    std::optional<std::array<float, 4>> bounds;  // min x, min z, max x, max z of the target
    engine_render::OrbitCamera camera;
    engine_render::OrbitCamera home;  // restored by R

    // Pitch and distance limited; the limited camera is also home.
    static Camera3dController from_camera(const engine_render::OrbitCamera& camera);
    // Bounds need min <= max on both axes; anything else is a fault.
    Camera3dController with_bounds(float min_x, float min_z, float max_x, float max_z) &&;
    void clamp_target();
    void look_at_ground(float x, float z);
    // Positive forward moves the target the way the camera looks.
    void pan(float right, float forward);
    void zoom(float factor);
    void rotate(float yaw_delta, float pitch_delta);
};

// The right-button drag between frames, kept by the shell beside the controller.
struct ViewportDrag {
    bool dragging = false;
    std::int32_t last_x = 0;
    std::int32_t last_y = 0;
};

float edge_margin(std::uint32_t width, std::uint32_t height);
// `pointer_known` is false until the window has reported a pointer; a pointer at (0, 0) before
// then is no pointer at all.
bool pointer_at_edge(std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height,
                     bool pointer_known);
// In screen directions (x right, y down): from the centre towards the pointer, growing from 0 at
// the margin's inner edge to `speed` at the border.
std::pair<float, float> edge_scroll_vector(std::int32_t x, std::int32_t y, std::uint32_t width,
                                           std::uint32_t height, bool pointer_known, float speed);
void apply_edge_scroll(Camera3dController& controller, std::int32_t x, std::int32_t y, std::uint32_t width,
                       std::uint32_t height, bool pointer_known, float speed);

// Pointer turning and wheel zoom, then the keyboard.
void apply_viewport_input(Camera3dController& controller, const engine_input::InputState& input,
                          ViewportDrag& drag);
void apply_viewport_pointer(Camera3dController& controller, const engine_input::InputState& input,
                            ViewportDrag& drag);
void apply_viewport_keyboard(Camera3dController& controller, const engine_input::InputState& input);

}  // namespace engine_app
