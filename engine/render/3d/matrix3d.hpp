#pragma once
// The few 4x4 operations the 3D passes need beyond the product in camera.hpp: column-major
// matrices applied to column vectors.

#include <array>

#include "engine/core/math.hpp"

namespace engine_render {

using Vec4 = std::array<float, 4>;

// The inverse by cofactors; a singular matrix gives non-finite values.
engine_core::Mat4 inverse(const engine_core::Mat4& m);
Vec4 transform(const engine_core::Mat4& m, Vec4 v);

}  // namespace engine_render
