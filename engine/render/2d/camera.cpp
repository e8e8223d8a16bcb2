/*
 * Turns a camera into one clip-space matrix and fills a checkerboard image. Perspective and
 * orthographic cameras multiply their projection by a view matrix from look_at; a pixel camera
 * returns its matrix directly, so eye, target and up have no effect on it. In the matrix literals
 * each group of four values is a column, not a row.
 */
#include "engine/render/2d/camera.hpp"

#include <algorithm>
#include <cmath>

namespace engine_render {
namespace {

// Needs a vector of non-zero length. For look_at this means that eye and target must differ and
// that up must not be parallel to the view direction.
Vec3 normalize(Vec3 v) {
    const float len = std::sqrt(dot(v, v));
    return {v.x / len, v.y / len, v.z / len};
}

Mat4 look_at(Vec3 eye, Vec3 target, Vec3 up) {
    const Vec3 f = normalize(sub(target, eye));
    const Vec3 s = normalize(cross(f, up));
    // Already of unit length, because s and f are perpendicular unit vectors.
    const Vec3 u = cross(s, f);
    return {s.x, u.x, -f.x, 0, s.y,          u.y,          -f.y,        0,
            s.z, u.z, -f.z, 0, -dot(s, eye), -dot(u, eye), dot(f, eye), 1};
}

}  // namespace

Mat4 multiply(const Mat4& a, const Mat4& b) {
    Mat4 out{};
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) sum += a[k * 4 + r] * b[c * 4 + k];
            out[c * 4 + r] = sum;
        }
    return out;
}

Mat4 Camera::view_projection() const {
    if (const auto* p = std::get_if<Pixels>(&projection)) return pixel_space_matrix(p->width, p->height);
    Mat4 proj{};
    if (const auto* p = std::get_if<Perspective>(&projection)) {
        const float c = std::cos(p->fov_y / 2.0f) / std::sin(p->fov_y / 2.0f);
        // The -1 puts the distance in front of the eye into w. At z = -near the depth is 0; at z =
        // -far both depth and w equal far, so the division gives 1.
        proj = {c / p->aspect,
                0,
                0,
                0,
                0,
                c,
                0,
                0,
                0,
                0,
                p->far / (p->near - p->far),
                -1,
                0,
                0,
                p->near * p->far / (p->near - p->far),
                0};
    } else {
        const auto& o = std::get<Orthographic>(projection);
        // Half the visible width.
        const float a = o.aspect * o.half_height;
        proj = {1.0f / a,
                0,
                0,
                0,
                0,
                1.0f / o.half_height,
                0,
                0,
                0,
                0,
                1.0f / (o.near - o.far),
                0,
                0,
                0,
                o.near / (o.near - o.far),
                1};
    }
    return multiply(proj, look_at(eye, target, up));
}

Mat4 pixel_space_matrix(std::uint32_t width, std::uint32_t height) {
    const float w = static_cast<float>(std::max(width, 1u)), h = static_cast<float>(std::max(height, 1u));
    // For a width of 800, x = 800 gives 800 * 2/800 - 1 = 1. The negative y scale turns y-down
    // pixels into y-up clip space.
    return {2.0f / w, 0, 0, 0, 0, -2.0f / h, 0, 0, 0, 0, 0.5f, 0, -1, 1, 0.5f, 1};
}

std::vector<std::uint8_t> checkerboard_rgba8(std::uint32_t size, std::uint32_t squares) {
    const std::uint32_t n = std::max(squares, 1u);
    // Rounded down, so 10 pixels in 3 squares give side 3 and a cut fourth column.
    const std::uint32_t side = std::max(size / n, 1u);
    std::vector<std::uint8_t> out(std::size_t{size} * size * 4);
    for (std::uint32_t y = 0; y < size; ++y)
        for (std::uint32_t x = 0; x < size; ++x) {
            const std::uint8_t v = ((x / side + y / side) % 2 == 1) ? 35 : 235;
            const std::size_t at = (std::size_t{y} * size + x) * 4;
            out[at] = out[at + 1] = out[at + 2] = v;
            out[at + 3] = 255;
        }
    return out;
}

}  // namespace engine_render
