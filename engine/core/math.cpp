/*
 * Builds the model matrix from translation, rotation and scale, and the matrix that carries
 * normals along with it. Both are plain arithmetic without checks, so bad input shows up as
 * infinities or NaNs in the result.
 */
#include "engine/core/math.hpp"

namespace engine_core {
namespace {

// The padding is a constant, so it stays 0 even when `d` is 0.
std::array<float, 4> padded_div(Vec3 v, float d) {
    return {v.x / d, v.y / d, v.z / d, 0.0f};
}

}  // namespace

Mat4 trs_matrix(Vec3 t, Quat q, Vec3 s) {
    const float x2 = q.x + q.x;
    const float y2 = q.y + q.y;
    const float z2 = q.z + q.z;
    const float xx = q.x * x2, xy = q.x * y2, xz = q.x * z2;
    const float yy = q.y * y2, yz = q.y * z2, zz = q.z * z2;
    const float wx = q.w * x2, wy = q.w * y2, wz = q.w * z2;
    // The zero under each scaled column is scaled too: a negative scale gives -0, a NaN one NaN.
    return {
        s.x * (1.0f - (yy + zz)),
        s.x * (xy + wz),
        s.x * (xz - wy),
        s.x * 0.0f,
        s.y * (xy - wz),
        s.y * (1.0f - (xx + zz)),
        s.y * (yz + wx),
        s.y * 0.0f,
        s.z * (xz + wy),
        s.z * (yz - wx),
        s.z * (1.0f - (xx + yy)),
        s.z * 0.0f,
        t.x,
        t.y,
        t.z,
        1.0f,
    };
}

NormalColumns normal_matrix_columns(const Mat4& m) {
    const Vec3 a{m[0], m[1], m[2]};
    const Vec3 b{m[4], m[5], m[6]};
    const Vec3 c{m[8], m[9], m[10]};
    // The cross products of the column pairs, divided by the determinant a·(b×c), are the inverse
    // transpose. For a diagonal of 2, 3, 4, `bc` is (12, 0, 0) and `d` is 24, which gives 0.5.
    const Vec3 bc = cross(b, c);
    const float d = dot(a, bc);
    return {padded_div(bc, d), padded_div(cross(c, a), d), padded_div(cross(a, b), d)};
}

}  // namespace engine_core
