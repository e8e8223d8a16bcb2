/*
 * Turns debug shapes and text into overlay items appended to one list, in call order. Outlines
 * become four thin rectangles, and lines become a run of 1 by 1 rectangles, which crosses build on
 * in turn. Nothing is drawn here; the list only grows, and shapes with a zero width or height add
 * nothing to it.
 */
#include "engine/render/debug_draw.hpp"

#include <fmt/format.h>

#include <cstdlib>

namespace engine_render {

void DebugDraw::frame_time(std::int32_t x, std::int32_t y, std::uint32_t scale, double value, Rgba color) {
    items.emplace_back(overlay::Text{OverlayFont::Bitmap, x, y, scale, color, fmt::format("{:.2f} ms", value)});
}

void DebugDraw::filled_rect(std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height, Rgba color) {
    if (width == 0 || height == 0) return;
    items.emplace_back(overlay::Rect{x, y, width, height, color});
}

void DebugDraw::rect(std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height, Rgba color) {
    // A zero size must leave before the far edges are computed, since width - 1 would put the
    // right edge to the left of x.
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
    // 64-bit error terms: end points far apart must neither overflow nor walk forever.
    std::int64_t x = x0, y = y0;
    // Bresenham's walk for all octants: dx is kept positive and dy negative, so one error term
    // serves both axes. From (0,0) to (3,1) err starts at 2 and the points are (0,0), (1,0),
    // (2,1), (3,1).
    const std::int64_t dx = std::llabs(std::int64_t{x1} - x0), dy = -std::llabs(std::int64_t{y1} - y0);
    const std::int64_t sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    std::int64_t err = dx + dy;
    for (;;) {
        point(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), color);
        // The test comes after the point is added, so both ends are drawn and a line of zero
        // length still gives one point.
        if (x == x1 && y == y1) break;
        const std::int64_t e2 = 2 * err;
        // Both tests use the e2 taken before either update; a step may therefore move x and y
        // together, which makes the diagonals.
        if (e2 >= dy) err += dy, x += sx;
        if (e2 <= dx) err += dx, y += sy;
    }
}

void DebugDraw::cross(std::int32_t x, std::int32_t y, std::int32_t arm, Rgba color) {
    const auto at = [](std::int64_t v) { return static_cast<std::int32_t>(v); };
    // Both lines pass through the centre, so it is added twice: arm 2 gives 5 + 5 points, arm 0
    // gives two.
    line(at(std::int64_t{x} - arm), y, at(std::int64_t{x} + arm), y, color);
    line(x, at(std::int64_t{y} - arm), x, at(std::int64_t{y} + arm), color);
}

void DebugDraw::point(std::int32_t x, std::int32_t y, Rgba color) { items.emplace_back(overlay::Rect{x, y, 1, 1, color}); }

std::size_t DebugDraw::inspect(std::int32_t x, std::int32_t y, std::uint32_t scale,
                               std::span<const std::string> lines, Rgba color) {
    // Scale 0 counts as 1; otherwise the line step below would be 0 and all lines would share one
    // y.
    const std::uint32_t s = scale == 0 ? 1 : scale;
    std::int64_t line_y = y;
    for (const std::string& text : lines) {
        items.emplace_back(overlay::Text{OverlayFont::Bitmap, x, static_cast<std::int32_t>(line_y), s, color, text});
        line_y += 10 * std::int64_t{s};
    }
    return lines.size();
}

}  // namespace engine_render
