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

// translation * rotation * scale: a point is scaled, then rotated, then moved.
Mat4 trs_matrix(Vec3 translation, Quat rotation, Vec3 scale);

// Inverse transpose of the upper-left 3x3 part as three columns padded to four floats (for a
// uniform block). A singular matrix gives infinities or NaNs.
NormalColumns normal_matrix_columns(const Mat4& matrix);

}  // namespace engine_core
