#include "engine/render/2d/debug_draw.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace engine_render {

void DebugDraw::frame_time(std::int32_t x, std::int32_t y, std::uint32_t scale, double value, Rgba color) {
    items.emplace_back(
        overlay::Text{OverlayFont::Bitmap, x, y, scale, color, fmt::format("{:.2f} ms", value)});
}

void DebugDraw::filled_rect(std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height,
                            Rgba color) {
    if (width == 0 || height == 0) return;
    items.emplace_back(overlay::Rect{x, y, width, height, color});
}

void DebugDraw::rect(std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height, Rgba color) {
    if (width == 0 || height == 0) return;
    // Wrapping sums: an outline at the far edge of the coordinate range must not be undefined.
    const auto far_x = static_cast<std::int32_t>(static_cast<std::uint32_t>(x) + width - 1);
    const auto far_y = static_cast<std::int32_t>(static_cast<std::uint32_t>(y) + height - 1);
    items.emplace_back(overlay::Rect{x, y, width, 1, color});
    items.emplace_back(overlay::Rect{x, far_y, width, 1, color});
    items.emplace_back(overlay::Rect{x, y, 1, height, color});
    items.emplace_back(overlay::Rect{far_x, y, 1, height, color});
}

void DebugDraw::line(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, Rgba color) {
    if (target_width_ == 0 || target_height_ == 0) return;
    // The walk advances the longer axis by one each step; after step i the shorter axis has
    // advanced floor((2 i m + n) / 2n), where n and m are the longer and shorter spans. That closed
    // form finds the stretch of the walk inside the target without walking up to it.
    const std::int64_t dx = std::llabs(std::int64_t{x1} - x0), dy = std::llabs(std::int64_t{y1} - y0);
    const bool x_major = dx >= dy;
    const std::int64_t n = x_major ? dx : dy, m = x_major ? dy : dx;
    const std::int64_t major0 = x_major ? x0 : y0, minor0 = x_major ? y0 : x0;
    const std::int64_t major_step = (x_major ? x0 < x1 : y0 < y1) ? 1 : -1;
    const std::int64_t minor_step = (x_major ? y0 < y1 : x0 < x1) ? 1 : -1;
    const std::int64_t major_size = x_major ? target_width_ : target_height_;
    const std::int64_t minor_size = x_major ? target_height_ : target_width_;
    // i * m stays below 2^64 for 32-bit end points, and so does 2r.
    const auto minor_at = [&](std::int64_t i) -> std::int64_t {
        if (n == 0) return 0;
        const std::uint64_t p = static_cast<std::uint64_t>(i) * static_cast<std::uint64_t>(m);
        const auto un = static_cast<std::uint64_t>(n);
        return static_cast<std::int64_t>(p / un + (2 * (p % un) >= un ? 1 : 0));
    };
    // The advances along one axis that keep it inside [0, size), for its start and direction.
    const auto offsets = [](std::int64_t start, std::int64_t step, std::int64_t size) {
        return step > 0 ? std::pair{-start, size - 1 - start} : std::pair{start - (size - 1), start};
    };
    auto [first, last] = offsets(major0, major_step, major_size);
    first = std::max<std::int64_t>(first, 0);
    last = std::min(last, n);
    const auto [minor_lo, minor_hi] = offsets(minor0, minor_step, minor_size);
    if (first > last || minor_at(first) > minor_hi || minor_at(last) < minor_lo) return;
    // The shorter axis moves by at most one a step and never backwards, so its range is one
    // stretch of steps: its first and last step found by bisection.
    std::int64_t lo = first, hi = last;
    while (lo < hi) {
        const std::int64_t mid = lo + (hi - lo) / 2;
        if (minor_at(mid) >= minor_lo) {
            hi = mid;
        } else {
            lo = mid + 1;
        }
    }
    first = lo;
    hi = last;
    while (lo < hi) {
        const std::int64_t mid = hi - (hi - lo) / 2;
        if (minor_at(mid) <= minor_hi) {
            lo = mid;
        } else {
            hi = mid - 1;
        }
    }
    last = lo;
    for (std::int64_t i = first; i <= last; ++i) {
        const std::int64_t major = major0 + major_step * i, minor = minor0 + minor_step * minor_at(i);
        point(static_cast<std::int32_t>(x_major ? major : minor),
              static_cast<std::int32_t>(x_major ? minor : major), color);
    }
}

void DebugDraw::cross(std::int32_t x, std::int32_t y, std::int32_t arm, Rgba color) {
    const auto at = [](std::int64_t v) { return static_cast<std::int32_t>(v); };
    line(at(std::int64_t{x} - arm), y, at(std::int64_t{x} + arm), y, color);
    line(x, at(std::int64_t{y} - arm), x, at(std::int64_t{y} + arm), color);
}

void DebugDraw::point(std::int32_t x, std::int32_t y, Rgba color) {
    items.emplace_back(overlay::Rect{x, y, 1, 1, color});
}

std::size_t DebugDraw::inspect(std::int32_t x, std::int32_t y, std::uint32_t scale,
                               std::span<const std::string> lines, Rgba color) {
    const std::uint32_t s = scale == 0 ? 1 : scale;
    std::int64_t line_y = y;
    for (const std::string& text : lines) {
        items.emplace_back(
            overlay::Text{OverlayFont::Bitmap, x, static_cast<std::int32_t>(line_y), s, color, text});
        line_y += 10 * std::int64_t{s};
    }
    return lines.size();
}

}  // namespace engine_render
