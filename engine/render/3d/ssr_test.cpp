/*
 * Checks the reflection passes at two levels. The uniform record and the normal matrix are
 * compared number by number on the CPU, while whole frames of a plane and two boxes are rendered
 * headless and read back as RGBA bytes. Every rendered comparison goes through one helper that
 * differs only in plane reflectivity, settings and the on switch, so two frames differ only
 * through those.
 */
#include "engine/render/3d/ssr.hpp"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/test_support/golden.hpp"
#include "engine/test_support/gpu.hpp"

namespace engine_render {
namespace {

using engine_core::Mat4;
using engine_gpu::RenderTarget;

// Column-major: the half sizes scale the axes and the centre fills the last column.
Mat4 box_matrix(Float3 centre, Float3 half) {
    return {half[0], 0, 0, 0, 0, half[1], 0, 0, 0, 0, half[2], 0, centre[0], centre[1], centre[2], 1};
}

TEST(Ssr, UniformRecordLayout) {
    const SsrSettings s{12.0f, 32, 0.4f, 0.05f};
    const auto bytes = ssr_uniform(OrbitCamera{}.view_projection(1.0f), {1, 2, 3}, s, true);
    // 176 bytes are 44 floats. The check starts at float 32, past the first 128 bytes, and expects
    // eye and padding, then distance, steps, thickness and the on flag as 1, then base reflectance
    // and padding.
    std::array<float, 44> f{};
    std::memcpy(f.data(), bytes.data(), bytes.size());
    EXPECT_EQ(std::vector(f.begin() + 32, f.end()),
              (std::vector<float>{1, 2, 3, 0, 12, 32, 0.4f, 1, 0.05f, 0, 0, 0}));
    // Normals scale by the inverse, so half sizes 2, 4, 1 give 0.5, 0.25, 1, and the translation
    // leaves no trace.
    const auto n = normal_matrix_padded(box_matrix({5, 6, 7}, {2, 4, 1}));
    EXPECT_FLOAT_EQ(n[0][0], 0.5f);
    EXPECT_FLOAT_EQ(n[1][1], 0.25f);
    EXPECT_FLOAT_EQ(n[2][2], 1.0f);
    EXPECT_EQ(n[0][3], 0.0f);
}

class SsrTest : public engine_test_support::HeadlessTest {
protected:
    void SetUp() override {
        // The base set-up runs first because both passes are built from ctx().
        HeadlessTest::SetUp();
        scene_ = SsrScenePass(ctx());
        pass_ = SsrPass(ctx());
        camera_.target = {0, 0.6f, 0};
        camera_.yaw = 0.3f;
        camera_.pitch = 0.3f;
        camera_.distance = 6.0f;
    }

    std::vector<std::uint8_t> frame(float plane_reflectivity, const SsrSettings& settings, bool on) {
        // The instances hold plain pointers to these three objects, so the objects must outlive
        // the draw call.
        const SsrObject plane =
            SsrScenePass::build_object(ctx(), Model::cube(), {0.15f, 0.17f, 0.2f}, plane_reflectivity);
        const SsrObject red = SsrScenePass::build_object(ctx(), Model::cube(), {0.9f, 0.2f, 0.1f}, 0.0f);
        const SsrObject green = SsrScenePass::build_object(ctx(), Model::cube(), {0.2f, 0.8f, 0.3f}, 0.0f);
        const std::vector<SsrInstance> instances{
            {box_matrix({0, -0.05f, 0}, {6, 0.05f, 6}), &plane},
            {box_matrix({-0.8f, 0.6f, -0.5f}, {0.4f, 0.6f, 0.4f}), &red},
            {box_matrix({0.9f, 0.35f, 0.2f}, {0.35f, 0.35f, 0.35f}), &green}};
        const Mat4 vp = camera_.view_projection(160.0f / 120.0f);
        const SsrTargets targets = SsrTargets(ctx(), 160, 120);
        Sun sun;
        scene_.draw(ctx(), targets, vp, sun, {0.2f, 0.2f, 0.25f}, {0.45f, 0.55f, 0.7f}, instances);
        RenderTarget out = RenderTarget(ctx(), 160, 120);
        pass_.resolve(ctx(), out, targets, vp, camera_.eye(), settings, on);
        auto pixels = out.read_rgba8(ctx());
        EXPECT_TRUE(pixels);
        return pixels ? *pixels : std::vector<std::uint8_t>{};
    }

    OrbitCamera camera_;
    SsrScenePass scene_;
    SsrPass pass_;
};

TEST_F(SsrTest, AWetPlaneMirrorsTheBoxesAndMatchesItsGoldenImage) {
    const SsrSettings settings{8.0f, 64, 0.3f, 0.2f};
    auto wet = frame(0.9f, settings, true);
    const auto dry = frame(0.9f, settings, false);
    ASSERT_EQ(wet.size(), 160u * 120u * 4u);
    // Reflections change the plane in front of the boxes and nothing else: the sky stays.
    std::size_t changed = 0;
    // A pixel counts once however many of its channels differ; alpha must be opaque throughout.
    for (std::size_t i = 0; i < wet.size(); i += 4) {
        if (wet[i] != dry[i] || wet[i + 1] != dry[i + 1] || wet[i + 2] != dry[i + 2]) ++changed;
        EXPECT_EQ(wet[i + 3], 255);
    }
    EXPECT_GT(changed, 300u);
    EXPECT_EQ(std::vector(wet.begin(), wet.begin() + 160 * 4),
              std::vector(dry.begin(), dry.begin() + 160 * 4));
    // The pixels are moved into the image here, so every other check on them comes before.
    EXPECT_TRUE(engine_test_support::matches_golden("engine/render/3d/testdata/ssr_wet_plane.png",
                                                    engine_core::Rgba8Image(160, 120, std::move(wet)),
                                                    {0.01, 2}));
}

TEST_F(SsrTest, OffZeroStepsAndMatteSurfacesLeaveTheSceneAsItIs) {
    const SsrSettings settings{8.0f, 64, 0.3f, 0.2f};
    const auto plain = frame(0.9f, settings, false);
    // The plane's reflectivity of 0.9 sits in the scene colour's alpha and must not reach the
    // output.
    for (std::size_t i = 3; i < plain.size(); i += 4) ASSERT_EQ(plain[i], 255);
    SsrSettings no_steps = settings;
    no_steps.steps = 0;
    EXPECT_EQ(frame(0.9f, no_steps, true), plain);
    // A matte plane is compared with its own frame with reflections off.
    EXPECT_EQ(frame(0.0f, settings, true), frame(0.0f, settings, false));
}

TEST_F(SsrTest, TargetsOfNoSizeAreOnePixel) {
    const SsrTargets t = SsrTargets(ctx(), 0, 0);
    EXPECT_EQ(t.color.size(), (platform_gpu::Extent3d{1, 1, 1}));
    EXPECT_EQ(t.depth.size(), (platform_gpu::Extent3d{1, 1, 1}));
}

}  // namespace
}  // namespace engine_render
