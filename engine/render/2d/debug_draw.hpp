#pragma once
// An immediate-mode scratch pad for diagnostic pictures: every call appends overlay items, and
// lines are rasterised on the CPU into one-pixel rectangles, so the picture is the same on every
// back end.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/render/2d/overlay.hpp"

namespace engine_render {

class DebugDraw {
public:
    // Lines keep only their pixels inside a target of this size (origin at its top-left corner).
    DebugDraw(std::uint32_t target_width, std::uint32_t target_height)
        : target_width_(target_width), target_height_(target_height) {}

    std::vector<Overlay> items;

    // The value with two decimals and " ms" ("16.67 ms"), in the bitmap font.
    void frame_time(std::int32_t x, std::int32_t y, std::uint32_t scale, double value, Rgba color);
    void filled_rect(std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height, Rgba color);
    // A one-pixel outline: top, bottom, left, right.
    void rect(std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height, Rgba color);
    // Bresenham from the first point to the second, both ends included, in walk order; pixels
    // outside the target are left out, so a line costs at most the target's longer side.
    void line(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, Rgba color);
    void cross(std::int32_t x, std::int32_t y, std::int32_t arm, Rgba color);
    void point(std::int32_t x, std::int32_t y, Rgba color);
    // One text item per line, 10 x scale pixels apart; returns the number of lines.
    std::size_t inspect(std::int32_t x, std::int32_t y, std::uint32_t scale,
                        std::span<const std::string> lines, Rgba color);

private:
    std::uint32_t target_width_;
    std::uint32_t target_height_;
};

}  // namespace engine_render
