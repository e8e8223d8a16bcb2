/*
 * Checks the float layout of a light's uniform block on the CPU, then renders small scenes
 * headlessly and compares pixels read back from the compositor. The GPU tests share one path: a
 * flat scene is cleared into a compositor target, the light image is accumulated from the lights
 * and occluders, and the apply pass combines the two. Expected values are worked out as fractions
 * of 255, with a tolerance of 1 for rounding.
 */
#include "engine/render/2d/lighting.hpp"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/test_support/golden.hpp"
#include "engine/test_support/gpu.hpp"

namespace engine_render {
namespace {

using engine_test_support::pixel_at;

using engine_gpu::Compositor;
using engine_gpu::MaterialRegistry;

class LightingTest : public engine_test_support::HeadlessTest {
protected:
    // The scene: one flat colour in the compositor's current target.
    static void fill(const engine_gpu::GpuContext& ctx, Compositor& c, std::array<double, 4> rgba) {
        auto encoder = ctx.device().create_command_encoder("scene");
        c.targets[0].begin_clear_pass(encoder, rgba);
        ctx.queue().submit(encoder.finish());
        // The clear wrote targets[0], and apply reads whichever target `current` names, so the two
        // have to agree.
        c.current = 0;
    }

    // Builds every GPU object anew, so no case sees the light or scene of another. Accumulate has
    // to run before apply, because it sets the `light.current` that apply samples.
    std::vector<std::uint8_t> lit(const Lighting& lighting, std::array<double, 4> scene, std::uint32_t w,
                                  std::uint32_t h) {
        MaterialRegistry registry = MaterialRegistry(ctx());
        LightingMaterials materials = LightingMaterials::register_(ctx(), registry);
        Compositor c = Compositor(ctx(), w, h);
        fill(ctx(), c, scene);
        LightCompositor light = LightCompositor(ctx(), w, h);
        lighting.accumulate(ctx(), materials, light);
        materials.apply(ctx(), registry, c, light);
        auto bytes = c.read_final(ctx());
        // ASSERT_TRUE cannot be used in a function that returns a value, so a failed read is
        // recorded here and handed on as an empty vector, which the callers check before indexing
        // pixels.
        EXPECT_TRUE(bytes);
        return bytes ? *bytes : std::vector<std::uint8_t>{};
    }
};

TEST(LightUniform, HoldsTheLightAndAtMostEightOccluders) {
    Lighting lighting;
    // One more than MAX_OCCLUDERS, each with its index as min x so that a row can be recognised in
    // the block.
    for (int i = 0; i < 9; ++i) lighting.occluders.push_back({float(i), 1, 2, 3});
    Light l;
    l.origin = {5, 6};
    l.range = 7;
    l.falloff = 2;
    l.kind = LightKind::Directional;
    l.color = {0.1f, 0.2f, 0.3f, 4};
    auto u = lighting.light_uniform(l, {64, 32});
    // 44 floats of 4 bytes are the 176 bytes of LIGHT_UNIFORM_SIZE: 12 for the head, then 8
    // occluder rows of 4.
    float f[44];
    std::memcpy(f, u.data(), sizeof f);
    // In order: resolution, kind (1 is directional), occluder count, origin, range, falloff, then
    // rgb and intensity. The count is 8 although nine occluders were pushed.
    const float head[12] = {64, 32, 1, 8, 5, 6, 7, 2, 0.1f, 0.2f, 0.3f, 4};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(f[i], head[i]) << i;
    EXPECT_EQ(f[12 + 4 * 7], 7.0f);  // the eighth occluder's min x
    lighting.occluders.resize(2);
    u = lighting.light_uniform(l, {64, 32});
    std::memcpy(f, u.data(), sizeof f);
    EXPECT_EQ(f[3], 2.0f);
    // Two occluders fill floats 12 to 19, so the unused rows start at 20.
    for (int i = 12 + 8; i < 44; ++i) EXPECT_EQ(f[i], 0.0f) << "unused occluder rows are zero";
}

TEST_F(LightingTest, AmbientScalesTheSceneAndLightAboveOneAddsItsExcess) {
    struct Case {
        const char* what;
        std::array<float, 3> ambient;
        std::vector<Light> lights;
        std::array<double, 4> scene;
        std::array<std::uint8_t, 4> expected;
    };
    Light grey;
    grey.origin = {4, 4};
    grey.range = 1000;
    grey.falloff = 0;  // full strength everywhere in range
    grey.color = {0.5f, 0.5f, 0.5f, 1};
    // Alpha is not lit: the first row's 0.5 comes back as 128 whatever the ambient.
    const std::vector<Case> cases{
        {"ambient 1 is the identity", {1, 1, 1}, {}, {0.2, 0.6, 0.8, 0.5}, {51, 153, 204, 128}},
        {"ambient 0 is black", {0, 0, 0}, {}, {0.2, 0.6, 0.8, 1}, {0, 0, 0, 255}},
        {"ambient per channel", {1, 0.5, 0}, {}, {1, 1, 1, 1}, {255, 128, 0, 255}},
        // 0.7 + 0.5 = 1.2: the scene stays, plus 0.2; an 8-bit light image would give 128.
        {"light above 1 brightens", {0.7f, 0.7f, 0.7f}, {grey}, {0.5, 0.5, 0.5, 1}, {179, 179, 179, 255}},
    };
    for (const Case& c : cases) {
        Lighting lighting;
        lighting.ambient = c.ambient;
        lighting.lights = c.lights;
        auto out = lit(lighting, c.scene, 8, 8);
        ASSERT_EQ(out.size(), 8u * 8 * 4);
        auto p = pixel_at(out, 8, 3, 5);
        for (int ch = 0; ch < 4; ++ch) EXPECT_NEAR(p[ch], c.expected[ch], 1) << c.what << " channel " << ch;
    }
}

TEST_F(LightingTest, OccludersShadowPointAndDirectionalLight) {
    Light point;
    point.origin = {4, 4};
    point.range = 20;
    point.falloff = 1;
    Light sun;
    sun.kind = LightKind::Directional;
    sun.origin = {1, 0};  // travels to +x: the source lies to the left of each pixel
    sun.range = 16;
    for (const Light& light : {point, sun}) {
        Lighting lighting;
        lighting.ambient = {0.2f, 0.2f, 0.2f};
        lighting.lights = {light};
        // The wall covers x 12 to 14 over the full height of 8, so light cannot pass above or
        // below it. Pixel 18 lies within the point light's reach, which ends at x = 4 + 20 = 24.
        lighting.occluders = {{12, 0, 14, 8}};
        auto out = lit(lighting, {1, 1, 1, 1}, 32, 8);
        ASSERT_FALSE(out.empty());
        bool is_point = light.kind == LightKind::Point;
        // Left of the wall: lit. Right of it, within reach of the light: shadowed, so at ambient.
        EXPECT_GT(pixel_at(out, 32, 9, 4)[0], 60) << is_point;
        // Ambient alone gives 0.2 * 255 = 51 on a white scene.
        EXPECT_NEAR(pixel_at(out, 32, 18, 4)[0], 51, 1) << is_point;
        if (is_point) {
            // Past the range the point light adds nothing.
            Lighting open = lighting;
            // The same pixel without the wall must be brighter than ambient, which shows that the
            // wall darkened it and not the distance. Pixel 30 lies beyond x = 24 and stays at 51.
            open.occluders.clear();
            auto free = lit(open, {1, 1, 1, 1}, 32, 8);
            EXPECT_GT(free[(4 * 32 + 18) * 4], 60);
            EXPECT_NEAR(pixel_at(free, 32, 30, 4)[0], 51, 1);
        }
    }
}

}  // namespace
}  // namespace engine_render
