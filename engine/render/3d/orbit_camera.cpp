/*
 * Derives an eye position, a view-projection matrix and billboard axes from the orbit angles, and
 * uses the same matrix for picking in both directions. Projection applies the matrix to a world
 * point, while ground picking inverts it to get a ray, and the tile functions add the map's
 * centring offset on top. Everything is recomputed from the public fields on each call, so nothing
 * goes stale when a field changes.
 */
#include "engine/render/3d/orbit_camera.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/render/2d/camera.hpp"
#include "engine/render/3d/matrix3d.hpp"

namespace engine_render {
namespace {

using engine_core::Mat4;
using engine_core::Vec3;

// Zero when the length has no finite positive reciprocal.
Vec3 normalize_or_zero(Vec3 v) {
    // A zero vector gives infinity here and an overflowing one gives 0; the next line turns both,
    // and NaN, into the zero vector.
    const float inv = 1.0f / std::sqrt(dot(v, v));
    if (!std::isfinite(inv) || inv <= 0.0f) return {};
    return {v.x * inv, v.y * inv, v.z * inv};
}
Vec3 normalize(Vec3 v) {
    // Needs a non-zero length: a zero vector would divide 0 by 0 and yield NaN.
    const float len = std::sqrt(dot(v, v));
    return {v.x / len, v.y / len, v.z / len};
}

// Rounds halves away from zero and saturates into the i32 range; NaN becomes 0.
std::int32_t to_pixel(float v) {
    if (std::isnan(v)) return 0;
    // Double holds both i32 limits exactly, which float does not, and the limits are tested first
    // because an out-of-range cast is undefined.
    const double r = std::round(static_cast<double>(v));
    if (r <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    if (r >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(r);
}

Vec3 v3(const Float3& a) {
    return {a[0], a[1], a[2]};
}
Float3 f3(Vec3 v) {
    return {v.x, v.y, v.z};
}

float half_span(std::uint32_t count) {
    // Four tiles give 1.5, five give 2. Zero is handled apart because count - 1 would wrap around.
    return count == 0 ? 0.0f : static_cast<float>(count - 1) / 2.0f;
}

}  // namespace

Float3 OrbitCamera::eye() const {
    // The clamp keeps the view direction off the vertical, where its cross product with the up
    // axis would vanish.
    const float p = std::clamp(pitch, -MAX_ORBIT_PITCH, MAX_ORBIT_PITCH);
    const float cp = std::cos(p);
    return {target[0] + distance * cp * std::sin(yaw), target[1] + distance * std::sin(p),
            target[2] + distance * cp * std::cos(yaw)};
}

Mat4 OrbitCamera::view_projection(float aspect) const {
    const Vec3 e = v3(eye());
    const Vec3 f = normalize(sub(v3(target), e));
    const Vec3 s = normalize(cross(f, {0.0f, 1.0f, 0.0f}));
    const Vec3 u = cross(s, f);
    const Mat4 view{s.x, u.x, -f.x, 0.0f, s.y,        u.y,        -f.y,      0.0f,
                    s.z, u.z, -f.z, 0.0f, -dot(s, e), -dot(u, e), dot(f, e), 1.0f};
    const float h = std::cos(fov_y / 2.0f) / std::sin(fov_y / 2.0f);
    const float w = h / aspect;
    // Depth after dividing by w is 0 at the near plane and 1 at the far plane.
    const float r = far / (near - far);
    const Mat4 projection{w, 0, 0, 0, 0, h, 0, 0, 0, 0, r, -1.0f, 0, 0, r * near, 0};
    return multiply(projection, view);
}

std::pair<Float3, Float3> OrbitCamera::billboard_basis() const {
    const Vec3 f = normalize_or_zero(sub(v3(target), v3(eye())));
    if (f == Vec3{}) return {{1, 0, 0}, {0, 1, 0}};
    const Vec3 right = normalize_or_zero(cross(f, {0.0f, 1.0f, 0.0f}));
    // Looking straight up or down leaves no sideways direction, so fixed axes in the ground plane
    // are used.
    if (right == Vec3{}) return {{1, 0, 0}, {0, 0, 1}};
    return {f3(right), f3(cross(right, f))};
}

std::optional<Float3> ScenePick::ground_point(std::int32_t x, std::int32_t y) const {
    const float width = static_cast<float>(std::max<std::uint32_t>(viewport_width, 1));
    const float height = static_cast<float>(std::max<std::uint32_t>(viewport_height, 1));
    const Mat4 m = inverse(camera.view_projection(static_cast<float>(viewport_width) / height));
    // In a view 32 wide, x = 0 maps to -1 and x = 16 to 0; y is flipped because pixels run
    // downward.
    const float nx = 2.0f * static_cast<float>(x) / width - 1.0f;
    const float ny = 1.0f - 2.0f * static_cast<float>(y) / height;
    const Vec4 near_point = transform(m, {nx, ny, 0.0f, 1.0f});
    const Vec4 far_point = transform(m, {nx, ny, 1.0f, 1.0f});
    if (std::fabs(near_point[3]) < 1e-12f || std::fabs(far_point[3]) < 1e-12f) return std::nullopt;
    const Vec3 n{near_point[0] / near_point[3], near_point[1] / near_point[3], near_point[2] / near_point[3]};
    const Vec3 d =
        sub({far_point[0] / far_point[3], far_point[1] / far_point[3], far_point[2] / far_point[3]}, n);
    if (std::fabs(d.y) < 1e-6f) return std::nullopt;
    const float t = (ground_height - n.y) / d.y;
    // t starts at the near plane, so a negative value lies before it, and one above 1 is past the
    // far plane but still accepted.
    if (t < 0.0f) return std::nullopt;
    return Float3{n.x + d.x * t, n.y + d.y * t, n.z + d.z * t};
}

std::optional<Tile> ScenePick::tile_at(std::int32_t x, std::int32_t y) const {
    const std::optional<Float3> hit = ground_point(x, y);
    if (!hit) return std::nullopt;
    const float column = std::round((*hit)[0] + half_span(map_width));
    const float row = std::round((*hit)[2] + half_span(map_height));
    // The negated tests also refuse NaN, and the range is settled before the casts to unsigned.
    // With four columns, x = 0.4 gives 1.9 and so column 2.
    if (!(column >= 0.0f) || !(row >= 0.0f) || column >= static_cast<float>(map_width) ||
        row >= static_cast<float>(map_height))
        return std::nullopt;
    return Tile{static_cast<std::uint32_t>(column), static_cast<std::uint32_t>(row)};
}

std::optional<Pixel> ScenePick::project(Float3 world) const {
    const float height = static_cast<float>(std::max<std::uint32_t>(viewport_height, 1));
    const Mat4 vp = camera.view_projection(static_cast<float>(viewport_width) / height);
    const Vec4 clip = transform(vp, {world[0], world[1], world[2], 1.0f});
    // Clip w is the distance in front of the eye; dividing by a negative one would mirror the
    // point into view.
    if (clip[3] <= 0.0f) return std::nullopt;
    const float px = (clip[0] / clip[3] + 1.0f) * 0.5f * static_cast<float>(viewport_width);
    const float py = static_cast<float>(viewport_height) * (1.0f - clip[1] / clip[3]) * 0.5f;
    return Pixel{to_pixel(px), to_pixel(py)};
}

std::optional<Pixel> ScenePick::project_tile(float column, float row) const {
    return project({column - half_span(map_width), ground_height, row - half_span(map_height)});
}

}  // namespace engine_render
