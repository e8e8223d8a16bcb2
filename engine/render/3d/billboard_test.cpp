/*
 * Tests the billboard code in two layers. The plain tests check corners, sort keys, instance order
 * and triangle trimming on the CPU, with matrices chosen so the expected numbers can be worked out
 * by hand. The GPU tests then draw into real targets to check that empty input changes nothing,
 * that a wrong sample count ends the process, and that a full scene matches a stored image. Where
 * target contents matter, a scene is drawn first, because the billboard passes load what is
 * already there.
 */
#include "engine/render/3d/billboard.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/render/3d/drawable_registry.hpp"
#include "engine/render/3d/matrix3d.hpp"
#include "engine/test_support/golden.hpp"
#include "engine/test_support/gpu.hpp"

namespace engine_render {
namespace {

using engine_gpu::RenderTarget;
using engine_test_support::pixel_at;

using engine_core::IDENTITY_MATRIX;

// Takes colour before size so that most callers can leave the size at 1; the Billboard fields
// themselves run centre, size, colour, kind.
Billboard at(Float3 c, std::uint8_t kind, std::array<float, 4> color = {1, 1, 1, 1}, float size = 1.0f) {
    return Billboard{c, size, color, kind};
}

// Size 2 turns corner (-0.5, -0.5) into an offset of (-1, -1), so centre (1, 2, 3) gives (0, 1, 3)
// first, and the others follow counter-clockwise.
TEST(Billboards, CornersSpanTheQuadAlongRightAndUp) {
    const auto c = billboard_corners(at({1, 2, 3}, 0, {1, 1, 1, 1}, 2.0f), {1, 0, 0}, {0, 1, 0});
    EXPECT_EQ(c, (std::array<Float3, 4>{{{0, 1, 3}, {2, 1, 3}, {2, 3, 3}, {0, 3, 3}}}));
}

TEST(Billboards, WithTheCamerasBasisTheyFaceTheCamera) {
    // Seen through the camera, the four corners form an upright square on screen at one depth.
    OrbitCamera camera;
    // Both angles are non-zero, so a quad merely aligned with the world axes would fail the checks
    // below.
    camera.yaw = 1.1f;
    camera.pitch = 0.6f;
    const Mat4 vp = camera.view_projection(1.0f);
    const auto [right, up] = camera.billboard_basis();
    const auto corners = billboard_corners(at({0.5f, 0.3f, -0.4f}, 2), right, up);
    std::array<Vec4, 4> clip{};
    for (std::size_t i = 0; i < 4; ++i)
        clip[i] = transform(vp, {corners[i][0], corners[i][1], corners[i][2], 1.0f});
    // Equal clip w at all four corners means the quad is parallel to the image plane.
    for (std::size_t i = 1; i < 4; ++i) EXPECT_NEAR(clip[i][3], clip[0][3], 1e-4f);
    // The perspective divide, which takes clip coordinates to screen proportions.
    const auto ndc = [&](std::size_t i, int axis) { return clip[i][axis] / clip[i][3]; };
    EXPECT_NEAR(ndc(0, 1), ndc(1, 1), 1e-5f);  // bottom edge level
    EXPECT_NEAR(ndc(0, 0), ndc(3, 0), 1e-5f);  // left edge upright
    EXPECT_GT(ndc(1, 0), ndc(0, 0));
    EXPECT_GT(ndc(3, 1), ndc(0, 1));
    EXPECT_NEAR(ndc(1, 0) - ndc(0, 0), ndc(3, 1) - ndc(0, 1), 1e-5f);  // square at aspect 1
}

TEST(Billboards, SortKeysAreTheClipDepthSaturated) {
    struct Case {
        Float3 centre;
        std::int64_t key;
    };
    // With the identity, clip w is 1 everywhere; a matrix whose row 3 reads z gives w = z.
    Mat4 depth = IDENTITY_MATRIX;
    depth[15] = 0;
    depth[11] = 1;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // 2.5 * 4096 = 10240. The values of 1e30 exceed the int64 range and stick at its ends, and
    // 0.0001 * 4096 = 0.4096 truncates to 0.
    for (const Case c : {Case{{0, 0, 2.5f}, 10240}, Case{{0, 0, -1}, -4096}, Case{{0, 0, 1e30f}, INT64_MAX},
                         Case{{0, 0, -1e30f}, INT64_MIN}, Case{{0, 0, nan}, 0}, Case{{0, 0, 0.0001f}, 0}})
        EXPECT_EQ(billboard_sort_key(depth, c.centre), c.key) << c.centre[2];
    EXPECT_EQ(billboard_sort_key(IDENTITY_MATRIX, {5, 5, 5}), 4096);
}

// Blended centres have w of 1, 5, 1 and -2, so they come out as 5, 1, 1, -2, with red before
// yellow because it was submitted first. The additive quads at 9 and 2 follow in list order,
// although 9 is the farthest of all. Kind 7 shows that any kind from 2 up is blended.
TEST(Billboards, AlphaQuadsGoFarthestFirstThenTheAdditiveOnesInOrder) {
    Mat4 depth = IDENTITY_MATRIX;
    depth[15] = 0;
    depth[11] = 1;
    const std::vector<Billboard> list{at({0, 0, 1}, 2, {1, 0, 0, 1}),  at({0, 0, 9}, 0, {0, 1, 0, 1}),
                                      at({0, 0, 5}, 3, {0, 0, 1, 1}),  at({0, 0, 1}, 2, {1, 1, 0, 1}),
                                      at({0, 0, -2}, 7, {0, 1, 1, 1}), at({0, 0, 2}, 1, {1, 0, 1, 1})};
    const BillboardInstances out = billboard_instances(depth, list);
    EXPECT_EQ(out.alpha_count, 4u);
    ASSERT_EQ(out.instances.size(), 6u);
    const std::array<std::array<float, 4>, 6> order{
        {{0, 0, 1, 1}, {1, 0, 0, 1}, {1, 1, 0, 1}, {0, 1, 1, 1}, {0, 1, 0, 1}, {1, 0, 1, 1}}};
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(out.instances[i].color, order[i]) << i;
    // The farthest blended quad, at z = 5; the final 1 is the default size.
    EXPECT_EQ(out.instances[0].centre_size, (std::array<float, 4>{0, 0, 5, 1}));
}

TEST(GroundOverlay, OnlyWholeTrianglesAreKept) {
    std::vector<OverlayVertex> seven(7);
    // Numbering the vertices along x shows which are kept: 0 to 5 stay and 6 is dropped.
    for (std::size_t i = 0; i < 7; ++i) seven[i].position = {static_cast<float>(i), 0, 0};
    const auto raw = overlay_vertices(seven);
    ASSERT_EQ(raw.size(), 6u);
    EXPECT_EQ(raw[5].position, (std::array<float, 3>{5, 0, 0}));
    // Fewer than three vertices leave no triangle at all.
    EXPECT_TRUE(overlay_vertices(std::span(seven).first(2)).empty());
}

class BillboardGpuTest : public engine_test_support::HeadlessTest {};

TEST_F(BillboardGpuTest, EmptyListsLeaveTheTargetAsItIs) {
    const BillboardRenderer b = BillboardRenderer(ctx(), false);
    const RenderTarget target = RenderTarget(ctx(), 8, 8);
    SkyEnvironment env;
    env.clear_color = {0.2f, 0.4f, 0.6f};
    const engine_gpu::ShadowMap shadow_map = engine_gpu::ShadowMap(ctx(), 16);
    // Drawn without objects, this puts the clear colour and a depth into the target, so the
    // comparison has defined contents to start from.
    ShadowedModelRenderer(ctx()).draw_scene(ctx(), target, shadow_map, IDENTITY_MATRIX, {0, 0, 0}, {}, {}, {},
                                            Sun{}, env);
    const auto before = target.read_rgba8(ctx());
    b.draw(ctx(), target, IDENTITY_MATRIX, {1, 0, 0}, {0, 1, 0}, {});
    // Two vertices are not an empty span, yet they trim to nothing, which covers the second early
    // return.
    const std::vector<OverlayVertex> two(2);
    b.draw_ground_overlay(ctx(), target, IDENTITY_MATRIX, two);
    EXPECT_EQ(target.read_rgba8(ctx()), before);
}

// EXPECT_DEATH runs each call in a child process and matches the text it prints, so the fault has
// to end the process with this exact wording.
TEST_F(BillboardGpuTest, AMultisampledRendererRefusesASingleSampleTarget) {
    const BillboardRenderer b = BillboardRenderer(ctx(), true);
    const RenderTarget target = RenderTarget(ctx(), 8, 8);
    const std::vector<Billboard> one{at({0, 0, 0}, 0)};
    EXPECT_DEATH(b.draw(ctx(), target, IDENTITY_MATRIX, {1, 0, 0}, {0, 1, 0}, one),
                 "the billboard pipelines were built for 4 samples but the target has 1");
    const std::vector<OverlayVertex> tri(3);
    EXPECT_DEATH(b.draw_ground_overlay(ctx(), target, IDENTITY_MATRIX, tri),
                 "the overlay pipeline was built for 4 samples but the target has 1");
}

TEST_F(BillboardGpuTest, GlowAndSmokeFaceTheCameraOverTheScene) {
    constexpr std::uint32_t W = 160, H = 120;
    const ShadowedModelRenderer models = ShadowedModelRenderer(ctx());
    const engine_gpu::ShadowMap shadow_map = engine_gpu::ShadowMap(ctx(), engine_gpu::SHADOW_MAP_SIZE);
    auto registry = DrawableRegistry::builtin(ctx(), models);
    ASSERT_TRUE(registry);
    Scene3dFrame frame;
    frame.camera.target = {0, 0.6f, 0};
    frame.camera.yaw = 0.7f;
    frame.camera.pitch = 0.5f;
    frame.camera.distance = 7.0f;
    frame.instances = {{0, {0, 0, 0}, 0, 1}, {1, {0.8f, 0.5f, -0.6f}, 0.3f, 0.5f}};
    // Smoke in front of and behind the cube (drawn back to front), a flash and sparks glowing,
    // a spark partly behind the cube, cut off by the depth already there.
    frame.billboards = {at({-0.6f, 1.3f, 0.8f}, 2, {0.16f, 0.16f, 0.17f, 0.95f}, 1.4f),
                        at({0.8f, 1.6f, -1.6f}, 3, {0.36f, 0.28f, 0.2f, 0.9f}, 1.8f),
                        at({-1.5f, 0.6f, -0.6f}, 0, {1.0f, 0.6f, 0.2f, 1.0f}, 1.2f),
                        at({1.6f, 0.4f, 1.0f}, 1, {0.4f, 0.7f, 1.0f, 1.0f}, 0.7f),
                        at({0.8f, 0.5f, -2.2f}, 0, {1.0f, 1.0f, 0.3f, 1.0f}, 0.5f)};
    const RenderTarget target = RenderTarget(ctx(), W, H);
    const Mat4 vp = frame.camera.view_projection(static_cast<float>(W) / H);
    SkyEnvironment env;
    env.ambient = {0.3f, 0.32f, 0.36f};
    env.ground_ambient = {0.12f, 0.1f, 0.08f};
    env.clear_color = {0.07f, 0.08f, 0.1f};
    env.tonemap = true;
    // Resolves the frame's instances through the registry; the result serves below as both object
    // lists of draw_scene.
    const auto objects = resolve_instances(frame, *registry);
    models.draw_scene(ctx(), target, shadow_map, vp, frame.camera.eye(), objects, objects, {}, frame.sun,
                      env);
    const BillboardRenderer b = BillboardRenderer(ctx(), false);
    const auto [right, up] = frame.camera.billboard_basis();
    // Has to follow draw_scene, whose depth cuts off the spark behind the cube. The list is passed
    // unsorted, since draw orders it.
    b.draw(ctx(), target, vp, right, up, frame.billboards);
    const auto pixels = target.read_rgba8(ctx());
    ASSERT_TRUE(pixels);
    // Alpha is every fourth byte, starting at offset 3. It must still be 255 under smoke and glow
    // alike.
    for (std::size_t i = 3; i < pixels->size(); i += 4) ASSERT_EQ((*pixels)[i], 255) << "alpha changed";
    EXPECT_TRUE(engine_test_support::matches_golden("engine/render/3d/testdata/billboards_facing_camera.png",
                                                    engine_core::Rgba8Image(W, H, *pixels), {0.002, 2}));
}

}  // namespace
}  // namespace engine_render
