/*
 * Turns held keys, pointer positions and wheel events into changes of an orbit camera whose pitch
 * and distance stay limited and whose target can be held inside a rectangle on the ground. The
 * controller's methods and the free functions write to the same camera. Ground moves end in
 * clamp_target, while the R reset copies the home target without it. Edge scrolling is a separate
 * call that apply_viewport_input does not make, and it needs the window size passed in.
 */
#include "engine/app/camera3d.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/fault.hpp"

namespace engine_app {
namespace {

using engine_input::Key;

float limited(float v, float low, float high) {
    return std::min(std::max(v, low), high);
}

float checked_clamp(float v, float low, float high) {
    // The negated comparison also catches a NaN bound; std::clamp is undefined when low exceeds
    // high.
    if (!(low <= high)) engine_core::fault("min > max, or either was NaN");
    return std::clamp(v, low, high);
}

// The margin truncated towards zero, saturating; NaN counts as 0.
std::int64_t whole_margin(float m) {
    if (std::isnan(m)) return 0;
    // A float of 2^63 or more cannot be cast to int64, so values from just below that already
    // saturate.
    if (m >= 9.2e18f) return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(m);
}

bool held(const engine_input::InputState& input, Key a, Key b) {
    return input.is_down(a) || input.is_down(b);
}

}  // namespace

Camera3dController Camera3dController::from_camera(const engine_render::OrbitCamera& camera) {
    Camera3dController c;
    c.camera = camera;
    c.camera.pitch = limited(camera.pitch, CAMERA3D_MIN_PITCH, CAMERA3D_MAX_PITCH);
    c.camera.distance = limited(camera.distance, CAMERA3D_MIN_DISTANCE, CAMERA3D_MAX_DISTANCE);
    // Home is taken before with_bounds can run on the result, so it keeps a target that lies
    // outside the later bounds.
    c.home = c.camera;
    return c;
}

Camera3dController Camera3dController::with_bounds(float min_x, float min_z, float max_x, float max_z) && {
    bounds = std::array{min_x, min_z, max_x, max_z};
    clamp_target();
    // Returned by value, so a chain that starts from a temporary controller leaves no dangling
    // reference.
    return std::move(*this);
}

void Camera3dController::clamp_target() {
    if (!bounds) return;
    const auto [min_x, min_z, max_x, max_z] = *bounds;
    // Only x and z are bounded; the height in target[1] stays. The check runs at each clamp, so
    // bounds written straight into the field are tested too.
    camera.target[0] = checked_clamp(camera.target[0], min_x, max_x);
    camera.target[2] = checked_clamp(camera.target[2], min_z, max_z);
}

void Camera3dController::look_at_ground(float x, float z) {
    camera.target[0] = x;
    camera.target[2] = z;
    clamp_target();
}

void Camera3dController::pan(float right, float forward) {
    // At yaw 0 right is +x and forward is -z; at a quarter turn forward becomes -x.
    const float s = std::sin(camera.yaw), c = std::cos(camera.yaw);
    camera.target[0] = camera.target[0] + right * c - forward * s;
    camera.target[2] = camera.target[2] - right * s - forward * c;
    clamp_target();
}

void Camera3dController::zoom(float factor) {
    camera.distance = limited(camera.distance * factor, CAMERA3D_MIN_DISTANCE, CAMERA3D_MAX_DISTANCE);
}

void Camera3dController::rotate(float yaw_delta, float pitch_delta) {
    camera.yaw += yaw_delta;
    camera.pitch = limited(camera.pitch + pitch_delta, CAMERA3D_MIN_PITCH, CAMERA3D_MAX_PITCH);
}

float edge_margin(std::uint32_t width, std::uint32_t height) {
    // A 1000 by 600 window gives 600 * 0.08 = 48; a 200 by 200 one gives 16, raised to 24.
    return std::max(static_cast<float>(std::min(width, height)) * 0.08f, 24.0f);
}

bool pointer_at_edge(std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height,
                     bool pointer_known) {
    if (x == 0 && y == 0 && !pointer_known) return false;
    // The sign tests come first because the cast would turn -1 into a huge unsigned number.
    if (x < 0 || y < 0 || static_cast<std::uint32_t>(x) >= width || static_cast<std::uint32_t>(y) >= height) {
        return false;
    }
    const std::int64_t m = whole_margin(edge_margin(width, height));
    // Signed 64-bit sizes let w - m drop below zero where unsigned subtraction would wrap: a width
    // of 10 gives 10 - 24 = -14.
    const std::int64_t w = width, h = height;
    return y < m || x < m || x >= w - m || y >= h - m;
}

std::pair<float, float> edge_scroll_vector(std::int32_t x, std::int32_t y, std::uint32_t width,
                                           std::uint32_t height, bool pointer_known, float speed) {
    if (!pointer_at_edge(x, y, width, height, pointer_known)) return {0.0f, 0.0f};
    const float m = edge_margin(width, height);
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
    // Offsets are scaled by half the window size. The edge test has already turned away a window
    // of zero width or height, so neither division is by zero.
    const float nx = (fx - w / 2.0f) / (w / 2.0f);
    const float ny = (fy - h / 2.0f) / (h / 2.0f);
    const float len = std::sqrt(nx * nx + ny * ny);
    // At the centre there is no direction to normalise. This is reached when the margins cover the
    // whole window, as at (20, 20) in 40 by 40.
    if (len <= 0.000001f) return {0.0f, 0.0f};
    const auto strength_on = [m](float p, float side) {
        if (p < m) return (m - p) / m;
        if (p >= side - m) return (p - (side - m)) / m;
        return 0.0f;
    };
    // With width 1000 and margin 48, x = 12 gives 36/48 = 0.75 and x = 976 gives 24/48 = 0.5. The
    // stronger axis sets the speed, so a corner is no faster than a border.
    const float sx = strength_on(fx, w), sy = strength_on(fy, h);
    const float strength = std::isnan(sx) ? sy : std::isnan(sy) ? sx : std::max(sx, sy);
    return {nx / len * speed * strength, ny / len * speed * strength};
}

void apply_edge_scroll(Camera3dController& controller, std::int32_t x, std::int32_t y, std::uint32_t width,
                       std::uint32_t height, bool pointer_known, float speed) {
    const auto [dx, dy] = edge_scroll_vector(x, y, width, height, pointer_known, speed);
    if (dx == 0.0f && dy == 0.0f) return;
    engine_render::OrbitCamera& cam = controller.camera;
    const float s = std::sin(cam.yaw), c = std::cos(cam.yaw);
    // The same turn as pan(dx, -dy), because screen y grows downwards while forward points up the
    // screen.
    cam.target[0] = cam.target[0] + dx * c + dy * s;
    cam.target[2] = cam.target[2] - dx * s + dy * c;
    controller.clamp_target();
}

void apply_viewport_input(Camera3dController& controller, const engine_input::InputState& input,
                          ViewportDrag& drag) {
    apply_viewport_pointer(controller, input, drag);
    apply_viewport_keyboard(controller, input);
}

void apply_viewport_pointer(Camera3dController& controller, const engine_input::InputState& input,
                            ViewportDrag& drag) {
    const auto [px, py] = input.pointer;
    engine_render::OrbitCamera& cam = controller.camera;
    if (input.is_button_down(engine_input::MouseButton::Right)) {
        if (drag.dragging) {
            cam.yaw += static_cast<float>(px - drag.last_x) * CAMERA3D_TURN_RATE;
            cam.pitch = limited(cam.pitch + static_cast<float>(py - drag.last_y) * CAMERA3D_TURN_RATE,
                                CAMERA3D_MIN_PITCH, CAMERA3D_MAX_PITCH);
        }
        // Stored on each held frame, including the first, which has no earlier position to measure
        // from.
        drag = {true, px, py};
    } else {
        drag.dragging = false;
    }
    std::int32_t steps = 0;
    for (const engine_input::InputEvent& e : input.events) {
        if (const auto* wheel = std::get_if<engine_input::event::Wheel>(&e)) steps += wheel->steps;
    }
    if (steps != 0) {
        // The summed steps are applied once, so opposite steps within a frame cancel even at a
        // limit. Three steps take 10 to 7.29.
        cam.distance = limited(cam.distance * std::pow(CAMERA3D_WHEEL_FACTOR, static_cast<float>(steps)),
                               CAMERA3D_MIN_DISTANCE, CAMERA3D_MAX_DISTANCE);
    }
}

void apply_viewport_keyboard(Camera3dController& controller, const engine_input::InputState& input) {
    float right = held(input, Key::letter('a'), Key::Kind::Left) ? -1.0f : 0.0f;
    if (held(input, Key::letter('d'), Key::Kind::Right)) right += 1.0f;
    float forward = held(input, Key::letter('w'), Key::Kind::Up) ? 1.0f : 0.0f;
    // Opposite keys cancel to 0, and two keys for one direction still count as 1.
    if (held(input, Key::letter('s'), Key::Kind::Down)) forward -= 1.0f;
    if (right != 0.0f || forward != 0.0f) {
        // The slide grows with the distance: 0.2 per call at distance 10.
        const float step = controller.camera.distance * CAMERA3D_KEY_SLIDE;
        controller.pan(right * step, forward * step);
    }
    const bool reset =
        std::any_of(input.events.begin(), input.events.end(), [](const engine_input::InputEvent& e) {
            const auto* down = std::get_if<engine_input::event::KeyDown>(&e);
            return down != nullptr && down->key == Key::letter('r');
        });
    // Runs after the pan, so home wins over movement keys held in the same frame.
    if (reset) {
        engine_render::OrbitCamera& cam = controller.camera;
        cam.target = controller.home.target;
        cam.yaw = controller.home.yaw;
        cam.pitch = controller.home.pitch;
        cam.distance = controller.home.distance;
    }
}

}  // namespace engine_app
