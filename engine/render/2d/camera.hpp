#pragma once
// Camera matrices (perspective, orthographic and pixel cameras) and the procedural test texture.
// Matrices are column-major; clip space has y up and depth 0..1; views look along -z.

#include <cstdint>
#include <variant>
#include <vector>

#include "engine/core/math.hpp"

namespace engine_render {

using engine_core::Mat4;
using engine_core::Vec3;

struct Perspective {
    float fov_y = 0.785398f;
    float aspect = 1.0f;
    float near = 0.1f;
    float far = 100.0f;
};
struct Orthographic {
    float half_height = 1.0f;
    float aspect = 1.0f;
    float near = 0.1f;
    float far = 100.0f;
};
struct Pixels {
    std::uint32_t width = 1;
    std::uint32_t height = 1;
};

struct Camera {
    std::variant<Perspective, Orthographic, Pixels> projection = Pixels{};
    Vec3 eye{0, 0, 1};
    Vec3 target{0, 0, 0};
    Vec3 up{0, 1, 0};

    Mat4 view_projection() const;
};

// Target pixels (origin top left, y down) to clip space; sizes of 0 count as 1.
Mat4 pixel_space_matrix(std::uint32_t width, std::uint32_t height);

// size x size RGBA8 squares, light in the top-left corner.
std::vector<std::uint8_t> checkerboard_rgba8(std::uint32_t size, std::uint32_t squares);

// Column-major product a x b.
Mat4 multiply(const Mat4& a, const Mat4& b);

}  // namespace engine_render
