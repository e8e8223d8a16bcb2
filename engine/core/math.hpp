#pragma once
// Matrix builders for the renderer. Matrices are 16 floats stored column by column, the layout
// the shaders read; every product is written out so the results are the same on every build.

#include <array>

namespace engine_core {

struct Vec2 {
    float x = 0.0f;
    float y = 0.0f;
    bool operator==(const Vec2&) const = default;
};

struct Vec3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    bool operator==(const Vec3&) const = default;
};

// Kept at unit length by the caller; used as given.
struct Quat {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;
    bool operator==(const Quat&) const = default;
};

using Mat4 = std::array<float, 16>;
inline constexpr Mat4 IDENTITY_MATRIX{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
using NormalColumns = std::array<std::array<float, 4>, 3>;

// The vector helpers the renderer's files share, written once: copies in several files of one
// library meet in a unity batch. Three floats in an array are not found by argument lookup, so a
// file that uses those forms names them with a using-declaration.
inline Vec3 add(Vec3 a, Vec3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline Vec3 sub(Vec3 a, Vec3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline Vec3 scaled(Vec3 a, float s) {
    return {a.x * s, a.y * s, a.z * s};
}
inline float dot(Vec3 a, Vec3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline Vec3 cross(Vec3 a, Vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

using Float3 = std::array<float, 3>;
inline Float3 add(Float3 a, Float3 b) {
    return {a[0] + b[0], a[1] + b[1], a[2] + b[2]};
}
inline Float3 sub(Float3 a, Float3 b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
inline Float3 scaled(Float3 a, float s) {
    return {a[0] * s, a[1] * s, a[2] * s};
}
inline float dot(Float3 a, Float3 b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
inline Float3 cross(Float3 a, Float3 b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// translation * rotation * scale: a point is scaled, then rotated, then moved.
Mat4 trs_matrix(Vec3 translation, Quat rotation, Vec3 scale);

// Inverse transpose of the upper-left 3x3 part as three columns padded to four floats (for a
// uniform block). A singular matrix gives infinities or NaNs.
NormalColumns normal_matrix_columns(const Mat4& matrix);

}  // namespace engine_core
