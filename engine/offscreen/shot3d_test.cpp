/*
 * Checks the generated arm model, the ground plane and clock arithmetic, the order in which bad
 * arguments are refused, and real 3D renders. arm() decodes the GLB bytes into ModelData, and
 * later tests copy and alter that model to reach the rigid path or a primitive with a bad material
 * index. Pictures are compared with each other rather than with stored ones, so no expected
 * shading is written down here. The drawing tests need a working GPU context, and one test holds a
 * context itself to show which checks run before the GPU is taken.
 */
#include "engine/offscreen/shot3d.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/assets/gltf_load.hpp"
#include "engine/offscreen/arm_model.hpp"
#include "engine/test_support/error_matchers.hpp"
#include "engine/test_support/scoped_env.hpp"

namespace engine_offscreen {
namespace {

using engine_core::ErrorCode;
using engine_test_support::FailsWith;
using engine_test_support::HasHint;
using engine_test_support::HasNoHint;
using ::testing::AllOf;

// EXPECT is used because the fatal ASSERT macros need a function that returns void. On a load
// failure the test is marked failed and an empty model comes back, so the missing value is not
// dereferenced.
engine_assets::ModelData arm() {
    auto model = engine_assets::load_glb(arm_model_glb());
    EXPECT_TRUE(model) << model.error().to_text();
    return model ? *model : engine_assets::ModelData{};
}

TEST(ArmModel, HasTheFixedSizesSkinAndBend) {
    // The byte count pins the generator's output, so a change to mesh, skin or animation that
    // alters the length shows here first.
    EXPECT_EQ(arm_model_glb().size(), 28608u);
    const engine_assets::ModelData m = arm();
    ASSERT_EQ(m.primitives.size(), 1u);
    const engine_assets::Primitive& p = m.primitives[0];
    EXPECT_EQ(p.positions.size(), 384u);
    EXPECT_EQ(p.indices.size(), 1764u);
    // With 384 positions the highest usable index is 383. ASSERT stops at the first bad one
    // instead of reporting up to 1764 failures.
    for (std::uint32_t i : p.indices) ASSERT_LT(i, 384u);
    ASSERT_TRUE(p.joints && p.weights);
    // Below the elbow the lower joint alone, above it the upper one alone, blended in between.
    for (std::size_t v = 0; v < p.positions.size(); ++v) {
        const float y = p.positions[v][1];
        const auto& j = (*p.joints)[v];
        const auto& w = (*p.weights)[v];
        EXPECT_NEAR(w[0] + w[1], 1.0f, 1e-6f);
        if (y < 0.9f) {
            EXPECT_TRUE(j[0] == 0 && w[0] == 1.0f) << y;
        } else if (y > 1.1f) {
            EXPECT_TRUE(j[0] == 1 && w[0] == 1.0f) << y;
        } else {
            // The band from 0.9 to 1.1 holds one fixed mix rather than a ramp: 0.88 in the first
            // slot and, by the sum check above, about 0.12 in the second.
            EXPECT_FLOAT_EQ(w[0], 0.88f) << y;
        }
    }
    ASSERT_TRUE(m.skin);
    EXPECT_EQ(m.skin->joints.size(), 2u);
    ASSERT_EQ(m.animations.size(), 1u);
    EXPECT_EQ(m.animations[0].name, "bend");
    ASSERT_EQ(m.animations[0].channels.size(), 1u);
    const auto& times = m.animations[0].channels[0].times;
    ASSERT_EQ(times.size(), 20u);
    // The keys run from 1/24 s to 20/24 s, about 0.042 to 0.833, so the pose time 0 used further
    // down lies before the first key and 0.4 lies inside the clip.
    EXPECT_FLOAT_EQ(times.front(), 1.0f / 24);
    EXPECT_FLOAT_EQ(times.back(), 20.0f / 24);
    ASSERT_EQ(m.materials.size(), 1u);
    EXPECT_FLOAT_EQ(m.materials[0].metallic_factor, 0.25f);
    EXPECT_FLOAT_EQ(m.materials[0].roughness_factor, 0.65f);
}

TEST(GroundPlane, LiesAtTheLowestPointAndReachesThreeRadiiAndOneUnit) {
    // A box of diagonal 2 (radius 1): the half side is 4.
    const GroundPlane g = ground_plane({-1, 2, 0}, {1, 2, 0});
    // The centre is (0, 2, 0), so x and z both span -4 to 4. Corners 0 and 2 are opposite each
    // other, and both index triples use that diagonal, which is how two triangles cover the
    // square.
    EXPECT_EQ(g.positions[0], (std::array<float, 3>{-4, 2, -4}));
    EXPECT_EQ(g.positions[2], (std::array<float, 3>{4, 2, 4}));
    EXPECT_EQ(g.indices, (std::array<std::uint32_t, 6>{0, 1, 2, 0, 2, 3}));
    // A tiny box counts as a radius of 0.25.
    EXPECT_FLOAT_EQ(ground_plane({0, 0, 0}, {0.1f, 0.1f, 0.1f}).positions[3][0], 0.05f + 1.75f);
}

TEST(SceneSeconds, DividesByTheRateAndNeverByZero) {
    // The expected values are exact in a float (45 / 30 = 1.5), so EXPECT_EQ needs no tolerance.
    // With rate 0 the divisor becomes 1, and 7 steps give 7 seconds instead of infinity.
    EXPECT_EQ(scene_seconds(0, 30), 0.0f);
    EXPECT_EQ(scene_seconds(45, 30), 1.5f);
    EXPECT_EQ(scene_seconds(7, 0), 7.0f);
}

TEST(ModelShot, RefusalsComeInTheirOrder) {
    const std::string zero = "width and height must both be at least 1 pixel, got 0x8";
    // Several arguments are wrong at once and the following calls correct them one by one, so the
    // error that comes back shows which check ran first: size, then demo name, then camera.
    EXPECT_THAT(render_demo("kugel", "oben", 0, 8),
                AllOf(FailsWith(ErrorCode::INVALID_DIMENSIONS, zero),
                      HasHint("choose a width and a height of 1 or greater")));
    EXPECT_THAT(render_demo("kugel", "oben", 8, 8),
                AllOf(FailsWith(ErrorCode::ASSET_MISSING, "unknown demo scene: kugel"),
                      HasHint("known demos: cube, textured")));
    // Names are matched with their case, so "Cube" is as unknown as any other word.
    EXPECT_THAT(render_demo("Cube", "perspective", 8, 8),
                FailsWith(ErrorCode::ASSET_MISSING, "unknown demo scene: Cube"));
    EXPECT_THAT(render_demo("cube", "oben", 8, 8),
                AllOf(FailsWith(ErrorCode::ASSET_MISSING, "unknown camera: oben"),
                      HasHint("known cameras: perspective, isometric")));
    // For a model the order is size, then primitives, then camera: the unknown camera goes
    // unreported until the model has something to draw.
    EXPECT_THAT(render_model({}, "oben", 0, 8, 0, false), FailsWith(ErrorCode::INVALID_DIMENSIONS, zero));
    EXPECT_THAT(render_model({}, "oben", 8, 8, 0, false),
                AllOf(FailsWith(ErrorCode::MODEL_INVALID, "the model has no drawable primitives"),
                      HasHint("the glTF/GLB must contain at least one mesh primitive")));
    EXPECT_THAT(render_model(arm(), "oben", 8, 8, 0, false),
                FailsWith(ErrorCode::ASSET_MISSING, "unknown camera: oben"));
    // Everything but the height is valid here. The limit is matched as digits because its value
    // belongs to the engine's device request, not to this test.
    const auto huge = render_model(arm(), "perspective", 8, 100000, 0, false);
    ASSERT_FALSE(huge);
    EXPECT_EQ(huge.error().code, ErrorCode::INVALID_DIMENSIONS);
    EXPECT_THAT(huge.error().message,
                ::testing::MatchesRegex("width and height must not exceed [0-9]+ pixels, the "
                                        "limit this engine currently requests from the "
                                        "graphics device; got 8x100000"));

    // A rigid primitive beside the skinned one that names a material past the list.
    engine_assets::ModelData broken = arm();
    // This is a copy, not a reference, because push_back may move the vector's storage. Without
    // joints and weights it counts as rigid, and index 4 is past the arm's single material.
    engine_assets::Primitive rigid = broken.primitives[0];
    rigid.joints.reset();
    rigid.weights.reset();
    rigid.material = 4;
    broken.primitives.push_back(rigid);
    EXPECT_THAT(
        render_model(broken, "perspective", 8, 8, 0, false),
        AllOf(FailsWith(ErrorCode::MODEL_INVALID, "a primitive names material 4, which does not exist"),
              HasNoHint()));
}

// A frame the caller already has, drawn with the built-in models alone: a zero side is refused
// before any GPU work (the lock held elsewhere does not matter then), a side past the limit after,
// and the built-in cube shows where the empty stage shows the background.
TEST(Scene3dFrom, RefusesSizesAndDrawsTheBuiltInModels) {
    {
        // With a timeout of 0 a second request for the GPU lock fails instead of waiting. Locals
        // go in reverse order at the closing brace, so the held context is dropped before the
        // renders below need the lock.
        engine_test_support::ScopedEnv no_wait("ENGINE_GPU_LOCK_TIMEOUT_SECS", "0");
        auto held = engine_gpu::GpuContext::new_headless();
        ASSERT_TRUE(held) << held.error().to_text();
        EXPECT_THAT(render_scene3d_from({}, 0, 8),
                    AllOf(FailsWith(ErrorCode::INVALID_DIMENSIONS,
                                    "width and height must both be at least 1 pixel, got 0x8"),
                          HasHint("choose a width and a height of 1 or greater")));
        // A valid size gets as far as the lock and fails there, which shows that the zero size
        // above was turned away earlier.
        EXPECT_THAT(render_scene3d_from({}, 8, 8), FailsWith(ErrorCode::GPU_CONTEXT_BUSY));
    }
    const auto huge = render_scene3d_from({}, 100000, 8);
    ASSERT_FALSE(huge);
    EXPECT_THAT(huge, HasHint("choose a width and a height within the requested limit"));
    EXPECT_THAT(huge.error().message,
                ::testing::MatchesRegex("width and height must not exceed [0-9]+ pixels, "
                                        "the limit this engine currently requests from "
                                        "the graphics device; got 100000x8"));

    constexpr std::uint32_t W = 48, H = 32;
    const auto centre = [&](const engine_core::Rgba8Image& image) {
        // Rows of RGBA, four bytes a pixel: for 48x32 the centre starts at (16 * 48 + 24) * 4 =
        // 3168.
        const std::size_t i = (std::size_t{H / 2} * W + W / 2) * 4;
        return std::array<std::uint8_t, 4>{image.pixels[i], image.pixels[i + 1], image.pixels[i + 2],
                                           image.pixels[i + 3]};
    };
    auto empty = render_scene3d_from({}, W, H);
    ASSERT_TRUE(empty) << empty.error().to_text();
    EXPECT_EQ(empty->width, W);
    EXPECT_EQ(empty->height, H);
    engine_render::Scene3dFrame with_cube;
    with_cube.instances.push_back({1, {0.0f, 0.0f, 0.0f}, 0.0f, 1.0f});
    auto cube = render_scene3d_from(with_cube, W, H);
    ASSERT_TRUE(cube) << cube.error().to_text();
    // Both centres are opaque, so the difference checked last is one of colour, not of alpha.
    EXPECT_EQ(centre(*empty)[3], 255);
    EXPECT_EQ(centre(*cube)[3], 255);
    EXPECT_NE(centre(*cube), centre(*empty));
}

TEST(ModelShot, PoseTimeMovesOnlyAnAnimatedSkin) {
    const engine_assets::ModelData skinned = arm();
    auto rest = render_model(skinned, "perspective", 48, 32, 0.0f, true);
    auto bent = render_model(skinned, "perspective", 48, 32, 0.4f, true);
    // The same pose is drawn twice, so the change from the rest pose can be put down to time and
    // not to variation between renders.
    auto again = render_model(skinned, "perspective", 48, 32, 0.4f, true);
    ASSERT_TRUE(rest && bent && again);
    EXPECT_NE(rest->pixels, bent->pixels);
    EXPECT_EQ(bent->pixels, again->pixels);

    // Without its animation the arm takes the rigid path, where time means nothing.
    engine_assets::ModelData still = skinned;
    // Joints, weights and skin stay in place; it is the lack of a clip alone that makes both times
    // give the same pixels.
    still.animations.clear();
    auto early = render_model(still, "perspective", 48, 32, 0.0f, true);
    auto late = render_model(still, "perspective", 48, 32, 0.4f, true);
    ASSERT_TRUE(early && late);
    EXPECT_EQ(early->pixels, late->pixels);
}

}  // namespace
}  // namespace engine_offscreen
