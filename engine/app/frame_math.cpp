/*
 * Turns held keys, wheel steps, window sizes and tile grids into the positions, viewports and
 * offsets a frame is drawn with. Nothing is remembered between calls: the caller passes in the old
 * camera position, zoom or shake state and keeps the result. The vector from frame_edge_scroll has
 * the form panned takes as its last argument, so keys and pointer can move the camera in one step.
 * Products of two sizes are taken in 64 bits.
 */
#include "engine/app/frame_math.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include "engine/app/camera3d.hpp"
#include "engine/core/tween.hpp"

namespace engine_app {

using engine_core::GridKind;
using engine_input::Key;

std::pair<float, float> panned(float x, float y, const engine_input::InputState& input, std::uint32_t width,
                               std::uint32_t height, std::pair<float, float> edge_scroll) {
    if (input.is_down(Key::Kind::Left)) x -= 2.0f;
    if (input.is_down(Key::Kind::Up)) y -= 2.0f;
    if (input.is_down(Key::Kind::Right)) x += 2.0f;
    if (input.is_down(Key::Kind::Down)) y += 2.0f;
    x += edge_scroll.first;
    y += edge_scroll.second;
    // An empty map gets the limit 0; 0 - 1 would wrap to 4294967295 in unsigned arithmetic.
    const float max_x = static_cast<float>(width == 0 ? 0 : width - 1);
    const float max_y = static_cast<float>(height == 0 ? 0 : height - 1);
    // Clamping comes once, after keys and edge scroll are summed: from x = 1, Left and a scroll of
    // +2 give 1, not the 2 that clamping in between would give.
    return {std::min(std::max(x, 0.0f), max_x), std::min(std::max(y, 0.0f), max_y)};
}

float edge_scroll_speed(float strength) {
    return std::isfinite(strength) && strength > 0.0f ? strength : 0.0f;
}

std::pair<float, float> frame_edge_scroll(const engine_input::InputState& input, std::uint32_t width,
                                          std::uint32_t height, bool pointer_moved, float strength) {
    return edge_scroll_vector(input.pointer.first, input.pointer.second, width, height, pointer_moved,
                              edge_scroll_speed(strength));
}

std::uint32_t zoomed(std::uint32_t zoom, std::span<const engine_input::InputEvent> events) {
    std::uint32_t sum = 0;  // wraps as a 32-bit sum would
    for (const auto& e : events)
        if (const auto* w = std::get_if<engine_input::event::Wheel>(&e))
            sum += static_cast<std::uint32_t>(w->steps);
    // The signed view has to come before the clamp: zoom 1 with three steps down is -2 and becomes
    // 1, where an unsigned value would be huge and become 8.
    const auto z = static_cast<std::int32_t>(zoom + sum);
    return static_cast<std::uint32_t>(std::clamp(z, 1, 8));
}

engine_render::Viewport letterbox_viewport(std::uint32_t w, std::uint32_t h, std::uint32_t aw,
                                           std::uint32_t ah) {
    if (w == 0 || h == 0 || aw == 0 || ah == 0) return {0, 0, std::max(w, 1u), std::max(h, 1u)};
    // Cross products compare aw/ah with w/h without rounding. For 16:9 in 1920 x 1200, wide is
    // 19200 and tall 17280, so the height becomes 17280 / 16 = 1080 with 60 rows left free above.
    const std::uint64_t wide = std::uint64_t{aw} * h;
    const std::uint64_t tall = std::uint64_t{ah} * w;
    if (wide < tall) {
        // At least one pixel stays: 1:1000 in a 100 x 100 window would otherwise divide down to
        // width 0.
        const auto width =
            static_cast<std::uint32_t>(std::min<std::uint64_t>(w, std::max<std::uint64_t>(1, wide / ah)));
        return {(w - width) / 2, 0, width, h};
    }
    if (wide > tall) {
        const auto height =
            static_cast<std::uint32_t>(std::min<std::uint64_t>(h, std::max<std::uint64_t>(1, tall / aw)));
        return {0, (h - height) / 2, w, height};
    }
    return {0, 0, w, h};
}

WindowSize fitted_window_size(WindowSize fallback, std::span<const WindowSize> offered, DisplayArea area) {
    if (offered.empty() || area.width == 0 || area.height == 0) return fallback;
    const auto by_area = [](const WindowSize& a, const WindowSize& b) {
        return std::uint64_t{a.first} * a.second < std::uint64_t{b.first} * b.second;
    };
    std::optional<WindowSize> best;
    // Both sides must fit, not just the area. The strict comparison keeps the earlier of two sizes
    // with equal area.
    for (const WindowSize& s : offered)
        if (s.first <= area.width && s.second <= area.height && (!best || by_area(*best, s))) best = s;
    return best ? *best : *std::min_element(offered.begin(), offered.end(), by_area);
}

std::pair<std::int32_t, std::int32_t> kept_on_display(std::int32_t x, std::int32_t y, std::uint32_t w,
                                                      std::uint32_t h, DisplayArea area) {
    const auto kept = [](std::int32_t at, std::uint32_t size, std::int32_t start, std::uint32_t room) {
        const std::int64_t last = std::int64_t{start} + room - size;  // the furthest start that fits
        // The start is applied last, so it wins when the window is too large: size 2000 in room
        // 1920 from 0 gives last = -80 and the result 0. Size 800 at 1500 moves to 1120.
        return static_cast<std::int32_t>(std::max<std::int64_t>(start, std::min<std::int64_t>(at, last)));
    };
    return {kept(x, w, area.x, area.width), kept(y, h, area.y, area.height)};
}

std::pair<std::int32_t, std::int32_t> camera_pixel_point(const engine_render::IsoGrid& grid,
                                                         std::uint32_t column, std::uint32_t row) {
    const auto tw = static_cast<std::int32_t>(grid.tile_width);
    const auto th = static_cast<std::int32_t>(grid.tile_height);
    const auto c = static_cast<std::int32_t>(column);
    const auto r = static_cast<std::int32_t>(row);
    switch (grid.kind) {
        case GridKind::Iso:
            return {(tw / 2) * (c - r), (th / 2) * (c + r)};
        case GridKind::Ortho:
            return {tw * c, th * r};
        case GridKind::Hex:
            // Odd rows sit half a tile to the right, and rows lie three quarters of a tile height
            // apart: with 64 x 32 tiles, column 2, row 3 gives (160, 72).
            return {tw * c + ((r & 1) != 0 ? tw / 2 : 0), r * ((3 * th) / 4)};
    }
    return {0, 0};
}

std::pair<float, float> pan_offset(const engine_render::IsoGrid& grid, float ox, float oy,
                                   std::uint32_t zoom) {
    const auto tw = static_cast<float>(grid.tile_width);
    const auto th = static_cast<float>(grid.tile_height);
    float px = 0.0f, py = 0.0f;
    switch (grid.kind) {
        case GridKind::Iso:
            // The tile size is halved as an integer before it becomes a float, so an odd size
            // rounds down as in camera_pixel_point.
            px = (ox - oy) * static_cast<float>(grid.tile_width / 2);
            py = (ox + oy) * static_cast<float>(grid.tile_height / 2);
            break;
        case GridKind::Ortho:
            px = ox * tw;
            py = oy * th;
            break;
        case GridKind::Hex: {
            const float f = std::floor(oy);
            std::int32_t rr = 0;
            if (!std::isnan(f))
                rr = f >= 2147483647.0f    ? INT32_MAX
                     : f <= -2147483648.0f ? INT32_MIN
                                           : static_cast<std::int32_t>(f);
            // The half-tile shift follows the parity of the floored row, negative rows included:
            // oy = -0.5 floors to -1, which counts as odd.
            px = ox * tw + static_cast<float>(grid.tile_width / 2) * static_cast<float>(rr & 1);
            py = ((th * 3.0f) * 0.25f) * oy;
            break;
        }
    }
    const auto z = static_cast<float>(zoom);
    return {px * z, py * z};
}

namespace {

std::uint32_t pcg_output(std::uint64_t s) {
    const auto x = static_cast<std::uint32_t>(((s >> 45) ^ (s >> 27)) & 0xffffffffu);
    const auto rot = static_cast<std::uint32_t>(s >> 59);
    // The top five bits choose a rotation of 0 to 31. For 0, the mask turns a left shift by 32,
    // which is undefined, into a shift by 0.
    return (x >> rot) | (x << ((32 - rot) & 31));
}

float unit_signed(std::uint32_t out) {
    // Keeps 24 bits, which a float holds exactly, so the result runs from -1 up to just below 1;
    // 0x80000000 gives 0.
    return 2.0f * (static_cast<float>(out >> 8) * (1.0f / 16777216.0f)) - 1.0f;
}

}  // namespace

std::pair<float, float> shake_displacement(const CameraShakeState& shake) {
    if (shake.remaining == 0 || shake.length == 0) return {0.0f, 0.0f};
    // The share of the shake still to run, capped at 1 if remaining exceeds length; 5 of 20 steps
    // gives 0.25.
    const float t =
        static_cast<float>(std::min(shake.remaining, shake.length)) / static_cast<float>(shake.length);
    const float a = shake.amplitude * engine_core::apply(engine_core::Easing::EaseOutQuadratic, t);
    // Written as a negation so that a NaN amplitude also gives no displacement.
    if (!(a > 0.0f)) return {0.0f, 0.0f};
    // Seed and counter alone fix both random values, so redrawing the same step repeats them. The
    // second value comes from advancing s once more, which gives the y axis its own number.
    const std::uint64_t v = (shake.counter * 0x9e3779b97f4a7c15ull) ^ shake.seed;
    const std::uint64_t s = v * 0x5851f42d4c957f2dull + 0x1a08ee1184ba6d32ull;
    const std::uint64_t s2 = s * 0x5851f42d4c957f2dull + 0x14057b7ef767814full;
    return {a * unit_signed(pcg_output(s)), a * unit_signed(pcg_output(s2))};
}

engine_core::Mat4 moved_by_pixels(const engine_core::Mat4& m, float dx, float dy) {
    const float tx = std::round(dx);
    const float ty = std::round(dy);
    if (tx == 0.0f && ty == 0.0f) return m;
    engine_core::Mat4 out = m;
    // Equals m times a translation by (tx, ty, 0) in column-major order: the move happens in the
    // coordinates m takes in, and only the last column changes.
    for (int i = 0; i < 4; ++i) out[12 + i] = m[12 + i] + tx * m[i] + ty * m[4 + i];
    return out;
}

}  // namespace engine_app
