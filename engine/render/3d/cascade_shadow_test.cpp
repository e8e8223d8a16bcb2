/*
 * Checks the cascade split fractions, the light matrices fitted to slices of a camera frustum and
 * the byte layout of the uniform that carries them. The fit tests share one camera and two cubes;
 * they rebuild each slice's corners from the inverse view projection and send them through the
 * fitted matrices, so a fit that misses part of its slice fails. The drawables hold only CPU
 * geometry and bounds, so no GPU context is created.
 */
#include "engine/render/3d/cascade_shadow.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/render/3d/matrix3d.hpp"

namespace engine_render {
namespace {

using engine_core::IDENTITY_MATRIX;

// The box and the index count are read before the model is moved away. Nothing is uploaded, so the
// result serves bounds computations but cannot be drawn.
ShadowDrawModel cpu_drawable(Model model) {
    ShadowDrawModel d;
    d.local_aabb = local_aabb_of(model.vertices);
    d.index_count = static_cast<std::uint32_t>(model.indices.size());
    d.model = std::move(model);
    return d;
}

// Divides by w, so the result is in normalised device coordinates for a projection and in world
// space for its inverse.
Vec4 apply(const Mat4& m, Float3 p) {
    const Vec4 v = transform(m, {p[0], p[1], p[2], 1.0f});
    return {v[0] / v[3], v[1] / v[3], v[2] / v[3], 1.0f};
}

// The corners of the slice from a to b of the camera frustum, as the fit takes them.
std::vector<Float3> slice_corners(const Mat4& vp, float a, float b) {
    const Mat4 inv = inverse(vp);
    std::vector<Float3> out;
    for (int k = 0; k < 4; ++k) {
        const float x = (k & 1) ? 1.0f : -1.0f, y = (k & 2) ? 1.0f : -1.0f;
        // Depth 0 is the near plane and 1 the far plane, so n and f are the two world-space ends
        // of one frustum edge.
        const Vec4 n = apply(inv, {x, y, 0}), f = apply(inv, {x, y, 1});
        for (float t : {a, b})
            out.push_back({n[0] + (f[0] - n[0]) * t, n[1] + (f[1] - n[1]) * t, n[2] + (f[2] - n[2]) * t});
    }
    return out;
}

TEST(CascadeSplits, QuadraticFractionsOfTheViewRange) {
    // Split i of n is (i / n) squared, so the first inner one of four is 0.0625. A count of 0
    // gives the same single slice as 1.
    EXPECT_EQ(default_cascade_splits(0), (std::vector<float>{0, 1}));
    EXPECT_EQ(default_cascade_splits(1), (std::vector<float>{0, 1}));
    EXPECT_EQ(default_cascade_splits(2), (std::vector<float>{0, 0.25f, 1}));
    EXPECT_EQ(default_cascade_splits(4), (std::vector<float>{0, 0.0625f, 0.25f, 0.5625f, 1}));
}

class CascadeFit : public ::testing::Test {
protected:
    OrbitCamera camera_{{0, 0, 0}, 0.4f, 0.5f, 8.0f, 0.7853982f, 0.1f, 30.0f};
    Mat4 vp_ = camera_.view_projection(1.5f);
    // Must be declared before objects_, which stores its address, just as camera_ must come before
    // vp_.
    ShadowDrawModel cube_ = cpu_drawable(Model::cube());
    // A tall caster above the scene: between the sun and every slice.
    std::vector<SceneObject> objects_{{ModelInstance{0, {0, 12, 0}, 0, 1}.model_matrix(), &cube_},
                                      {ModelInstance{0, {2, 0, 1}, 0, 0.5f}.model_matrix(), &cube_}};
};

TEST_F(CascadeFit, NoneFromFewerThanTwoSplitsAndAtMostFour) {
    // n splits bound n - 1 slices: one split or none bounds nothing, and six bound five, of which
    // four are kept.
    const float one[] = {0};
    EXPECT_TRUE(fit_cascade_light_view_projections(vp_, objects_, {}, {0, -1, 0}, one).empty());
    EXPECT_TRUE(fit_cascade_light_view_projections(vp_, objects_, {}, {0, -1, 0}, {}).empty());
    const float six[] = {0, 0.1f, 0.2f, 0.4f, 0.7f, 1};
    EXPECT_EQ(fit_cascade_light_view_projections(vp_, objects_, {}, {0, -1, 0}, six).size(), 4u);
}

TEST_F(CascadeFit, EachSliceLiesInsideItsCascadeAndTheSceneBoxIsNotCutByTheNearPlane) {
    const auto splits = default_cascade_splits(4);
    // The last two directions are the degenerate ones: straight down is parallel to the y axis,
    // and the zero vector cannot be normalised. Both must still give finite matrices.
    for (const Float3 sun : {Float3{-0.35f, -1, -0.25f}, Float3{0, -1, 0}, Float3{0, 0, 0}}) {
        const auto cascades = fit_cascade_light_view_projections(vp_, objects_, {}, sun, splits);
        ASSERT_EQ(cascades.size(), 4u);
        const Aabb scene = scene_aabb(objects_);
        for (std::size_t i = 0; i < 4; ++i) {
            for (float v : cascades[i]) ASSERT_TRUE(std::isfinite(v));
            for (const Float3& p : slice_corners(vp_, splits[i], splits[i + 1])) {
                const Vec4 q = apply(cascades[i], p);
                EXPECT_LT(std::fabs(q[0]), 1.0f);
                EXPECT_LT(std::fabs(q[1]), 1.0f);
                EXPECT_GT(q[2], 0.0f);
                EXPECT_LT(q[2], 1.0f);
            }
            // The three bits of k pick min or max per axis, which visits the eight corners of the
            // scene box.
            for (int k = 0; k < 8; ++k) {
                const Float3 c{(k & 1) ? scene.max[0] : scene.min[0], (k & 2) ? scene.max[1] : scene.min[1],
                               (k & 4) ? scene.max[2] : scene.min[2]};
                EXPECT_GT(apply(cascades[i], c)[2], 0.0f) << "cascade " << i;
            }
        }
        // Nearer slices are smaller, so they get more texels per unit.
        EXPECT_GT(std::fabs(cascades[0][0]), std::fabs(cascades[3][0]));
    }
}

TEST(CascadeUniform, CountAndIdentitiesAfterTheGivenMatrices) {
    // Each matrix differs from the identity in one element, so swapped or overwritten slots show
    // up.
    Mat4 a = IDENTITY_MATRIX, b = IDENTITY_MATRIX;
    a[12] = 3;
    b[0] = 2;
    const Mat4 two[] = {a, b};
    const auto bytes = pack_cascades(two);
    std::array<Mat4, 4> m;
    std::memcpy(m.data(), bytes.data(), 256);
    EXPECT_EQ(m[0], a);
    EXPECT_EQ(m[1], b);
    EXPECT_EQ(m[2], IDENTITY_MATRIX);
    EXPECT_EQ(m[3], IDENTITY_MATRIX);
    std::array<std::uint32_t, 4> count;
    // The count follows four matrices of 64 bytes, hence offset 256.
    std::memcpy(count.data(), bytes.data() + 256, 16);
    EXPECT_EQ(count, (std::array<std::uint32_t, 4>{2, 0, 0, 0}));
    const Mat4 five[] = {a, a, a, a, a};
    // The packed bytes are a temporary, so they are copied within the same statement. Five
    // matrices are cut to four.
    std::memcpy(count.data(), pack_cascades(five).data() + 256, 4);
    EXPECT_EQ(count[0], 4u);
}

}  // namespace
}  // namespace engine_render
