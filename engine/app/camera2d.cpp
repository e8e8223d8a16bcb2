/*
 * Holds the position as a whole centre tile plus a signed fraction and turns it into two outputs:
 * view() carries the fraction as a pixel offset, while matrix() carries the follow lag and the
 * shake. pan() moves the centre and advance() eases after it, so panning first lets the same
 * frame's steps chase the new target. start() supplies the grid and map size they read, so it
 * comes first.
 */
#include "engine/app/camera2d.hpp"

#include <algorithm>
#include <cmath>

namespace engine_app {

namespace {

std::uint32_t to_tile(float v) {
    const float r = std::round(v);  // halves away from zero
    // Converting a negative float to unsigned is undefined, so anything that rounds to zero or
    // below becomes tile 0.
    return r <= 0.0f ? 0u : static_cast<std::uint32_t>(r);
}

}  // namespace

void Camera2d::start(const engine_render::IsoGrid& grid, Size view_size, Cell centre, Size map_size,
                     std::uint64_t seed) {
    *this = Camera2d{};
    grid_ = grid;
    view_size_ = view_size;
    centre_ = centre;
    map_size_ = map_size;
    shake_.seed = seed;
}

engine_render::IsoView Camera2d::view(std::uint32_t w, std::uint32_t h) const {
    const auto [px, py] = pan_offset(grid_, sub_.first, sub_.second, zoom_);
    return engine_render::IsoView::with_zoom_offset(grid_, w, h, static_cast<std::int32_t>(centre_.first),
                                                    static_cast<std::int32_t>(centre_.second), zoom_, px, py);
}

engine_core::Mat4 Camera2d::matrix(std::uint32_t w, std::uint32_t h, Cell centre, std::uint32_t zoom) const {
    const auto [kx, ky] = camera_pixel_point(grid_, centre.first, centre.second);
    float fx = 0.0f, fy = 0.0f;
    // The offset is the lag behind the given centre, scaled to screen pixels: an eased x of 150
    // against a centre at 160 gives -20 at zoom 2. The shake is added unscaled.
    if (following_) {
        fx = (eased_.first - static_cast<float>(kx)) * static_cast<float>(zoom);
        fy = (eased_.second - static_cast<float>(ky)) * static_cast<float>(zoom);
    }
    const auto [sx, sy] = shake_displacement(shake_);
    return moved_by_pixels(engine_render::pixel_space_matrix(w, h), fx + sx, fy + sy);
}

engine_core::Mat4 Camera2d::matrix(std::uint32_t w, std::uint32_t h) const {
    return matrix(w, h, centre_, zoom_);
}

void Camera2d::pan(const engine_input::InputState& input, std::pair<float, float> edge_scroll,
                   std::optional<Cell> focus) {
    const auto [map_w, map_h] = map_size_;
    // The fraction goes back in before moving, so moves too small to change the tile still add up
    // over frames.
    auto [cx, cy] =
        panned(static_cast<float>(centre_.first) + sub_.first,
               static_cast<float>(centre_.second) + sub_.second, input, map_w, map_h, edge_scroll);
    // An empty map would wrap 0 - 1 to a huge limit, hence the separate case.
    const std::uint32_t max_c = map_w == 0 ? 0 : map_w - 1;
    const std::uint32_t max_r = map_h == 0 ? 0 : map_h - 1;
    centre_ = {std::min(to_tile(cx), max_c), std::min(to_tile(cy), max_r)};
    // Measured from the clamped centre, so it can be negative: 5.75 becomes tile 6 and -0.25.
    sub_ = {cx - static_cast<float>(centre_.first), cy - static_cast<float>(centre_.second)};
    if (focus) {
        centre_ = {std::min(focus->first, max_c), std::min(focus->second, max_r)};
        sub_ = {0.0f, 0.0f};
    }
}

void Camera2d::zoom_by_wheel(std::span<const engine_input::InputEvent> events) {
    zoom_ = zoomed(zoom_, events);
}

void Camera2d::set_zoom(std::uint32_t zoom) {
    zoom_ = zoom == 0 ? 1 : std::min(zoom, 8u);
}

void Camera2d::advance(const CameraEffect& effect, std::uint32_t steps) {
    const auto target_px = camera_pixel_point(grid_, centre_.first, centre_.second);
    const std::pair target{static_cast<float>(target_px.first), static_cast<float>(target_px.second)};
    if (effect.shake) {
        shake_.length = shake_.remaining = effect.shake->steps;
        shake_.amplitude = effect.shake->strength;
    }
    // An effect without a follow does not end one already running; it keeps the last fraction
    // until start() resets the camera.
    if (effect.follow) {
        if (!following_) {
            following_ = true;
            eased_ = target;
        }
        follow_fraction_ = *effect.follow;
    }
    shake_.counter += steps;
    shake_.remaining = shake_.remaining > steps ? shake_.remaining - steps : 0;
    if (following_) {
        // Easing once per step makes the result depend on the step count, not on how frames group
        // the steps: at 0.5, a gap of 100 shrinks to 50, then 25.
        for (std::uint32_t i = 0; i < steps; ++i) {
            eased_.first += (target.first - eased_.first) * follow_fraction_;
            eased_.second += (target.second - eased_.second) * follow_fraction_;
        }
    } else {
        eased_ = target;
    }
}

}  // namespace engine_app
