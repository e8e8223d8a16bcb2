/*
 * Checks the sky from its uniform bytes up to finished pictures. The first test reads the packed
 * floats on the CPU; the others render offscreen and read pixels back, comparing them with the
 * shader's formula worked out again here, with golden images, or with what a depth test should
 * leave visible. `sky_environment` supplies the same ramp colours throughout, so expected values
 * such as {0.8, 0.7, 0.6} are its horizon and {0.1, 0.3, 0.7} its zenith.
 */
#include "engine/render/3d/sky.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/render/3d/matrix3d.hpp"
#include "engine/render/3d/model.hpp"
#include "engine/render/3d/scene3d.hpp"
#include "engine/test_support/golden.hpp"
#include "engine/test_support/gpu.hpp"

namespace engine_render {
namespace {

namespace gpu = platform_gpu;
using engine_gpu::RenderTarget;
using engine_test_support::pixel_at;

SkyEnvironment sky_environment(Float3 sun_tint, bool tonemap) {
    SkyEnvironment e;
    e.horizon = {0.8f, 0.7f, 0.6f};
    e.zenith = {0.1f, 0.3f, 0.7f};
    e.sun_tint = sun_tint;
    // Magenta lies outside the ramp between horizon and zenith, so a pixel the sky failed to cover
    // would stand out.
    e.clear_color = {1, 0, 1};
    e.sky = true;
    e.tonemap = tonemap;
    return e;
}

TEST(Sky, UniformHoldsTheInverseViewProjectionAndTheTonemapFlag) {
    const Mat4 vp = OrbitCamera{}.view_projection(2.0f);
    const auto bytes = sky_uniform(vp, {1, 2, 3}, {0, -1, 0}, sky_environment({0.5f, 0.4f, 0.3f}, true));
    // 36 floats are the 144 bytes of the block: 16 for the inverse matrix, then five vectors of
    // four.
    std::array<float, 36> f{};
    std::memcpy(f.data(), bytes.data(), bytes.size());
    const Mat4 inv = inverse(vp);
    EXPECT_EQ(std::vector(f.begin(), f.begin() + 16), std::vector(inv.begin(), inv.end()));
    // Each group of four is one vector with its w, so the zeros at every fourth place are padding,
    // and the final 1 is the tonemap flag.
    EXPECT_EQ(std::vector(f.begin() + 16, f.end()),
              (std::vector<float>{1,    2, 3,    0,    0,    -1, 0,    0,    0.8f, 0.7f,
                                  0.6f, 0, 0.1f, 0.3f, 0.7f, 0,  0.5f, 0.4f, 0.3f, 1}));
    // Byte 140 is 128 + 12, the w of the sun tint, which must be 0 with the tonemap off.
    const auto off = sky_uniform(vp, {}, {0, -1, 0}, sky_environment({}, false));
    EXPECT_EQ(std::memcmp(off.data() + 140, std::array<float, 1>{0.0f}.data(), 4), 0);
}

class SkyTest : public engine_test_support::HeadlessTest {
protected:
    // Only the sky, as its owner draws it first in a colour pass with a depth attachment.
    std::vector<std::uint8_t> draw_sky(std::uint32_t width, std::uint32_t height, const OrbitCamera& camera,
                                       Float3 sun_direction, const SkyEnvironment& environment) {
        // Built without MSAA, so the pipeline's sample count is 1 for this target.
        const SkyRenderer sky = SkyRenderer(ctx(), false);
        RenderTarget target = RenderTarget(ctx(), width, height);
        const Mat4 vp = camera.view_projection(static_cast<float>(width) / static_cast<float>(height));
        // The uniform is written before the commands that read it are submitted.
        sky.write(ctx(), vp, camera.eye(), sun_direction, environment);
        gpu::CommandEncoder encoder = ctx().device().create_command_encoder("sky test");
        gpu::RenderPassDescriptor d;
        d.label = "sky test";
        gpu::RenderPassColorAttachment color;
        color.view = target.color_view();
        d.color_attachments.push_back(color);
        // The sky pipeline declares a depth state, so the pass needs a depth attachment even
        // though the sky neither tests nor writes depth.
        gpu::RenderPassDepthStencilAttachment depth;
        depth.view = target.depth_view();
        d.depth_stencil_attachment = depth;
        gpu::RenderPassEncoder pass = encoder.begin_render_pass(d);
        pass.set_pipeline(sky.pipeline());
        pass.set_bind_group(0, sky.bind_group());
        pass.draw(3);
        pass.end();
        ctx().queue().submit(encoder.finish());
        auto pixels = target.read_rgba8(ctx());
        // ASSERT_TRUE cannot be used in a function that returns a value, so a failed read is
        // recorded here and an empty vector is returned.
        EXPECT_TRUE(pixels);
        return pixels ? *pixels : std::vector<std::uint8_t>{};
    }
};

// Mirrors how an 8-bit normalised target stores a colour: clamp to 0..1, scale by 255, round to
// nearest.
std::uint8_t unorm(float v) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

// Colours may be one step off, because a value such as 0.1 * 255 = 25.5 falls between two bytes
// and can round either way. Alpha is written as exactly 1 and has to match.
void expect_colour(const std::array<std::uint8_t, 4>& pixel, Float3 rgb) {
    EXPECT_NEAR(pixel[0], unorm(rgb[0]), 1);
    EXPECT_NEAR(pixel[1], unorm(rgb[1]), 1);
    EXPECT_NEAR(pixel[2], unorm(rgb[2]), 1);
    EXPECT_EQ(pixel[3], 255);
}

TEST_F(SkyTest, ZenithAboveHorizonBelowAndTheFullTintTowardsTheSun) {
    OrbitCamera camera;
    camera.target = {0, 0, 0};
    camera.distance = 1;
    camera.yaw = 0;
    camera.pitch = -1.5697963f;  // from below, looking up
    // The light travels straight down, so the sun stands at the zenith.
    const Float3 sun_down{0, -1, 0};
    // The pitch is 0.001 short of a quarter turn, so y of the view ray is almost 1 and the ramp
    // reaches the zenith colour. The tint is zero, which keeps the glow out.
    expect_colour(pixel_at(draw_sky(8, 8, camera, sun_down, sky_environment({}, false)), 8, 4, 4),
                  {0.1f, 0.3f, 0.7f});
    camera.pitch = 0.8f;  // looking down: every ray below the horizon
    // The tint is full white on purpose: rays pointing down have a negative dot product with the
    // sun overhead, which clamps to 0, so none of it may show.
    const auto below = draw_sky(8, 8, camera, sun_down, sky_environment({1, 1, 1}, false));
    for (std::uint32_t y : {0u, 4u, 7u}) expect_colour(pixel_at(below, 8, 4, y), {0.8f, 0.7f, 0.6f});

    // The eye below and behind the target looks 30 degrees up along -z, straight at a sun there.
    camera.pitch = -0.5235988f;
    // Sine and cosine of 30 degrees, a unit vector along the middle view ray.
    const Float3 toward_sun{0, 0.5f, -0.8660254f};
    // The uniform wants the direction the light travels, the opposite of the direction to the sun.
    const Float3 sun{-toward_sun[0], -toward_sun[1], -toward_sun[2]};
    const Float3 tint{0.3f, 0.2f, 0.0f};
    // The middle ray has y = 0.5, and the shader mixes by its square root, about 0.707. Red, for
    // example, becomes 0.8 - 0.7 * 0.707 = 0.305, and the tint lifts it to 0.605.
    const float m = std::sqrt(0.5f);
    const Float3 gradient{0.8f + (0.1f - 0.8f) * m, 0.7f + (0.3f - 0.7f) * m, 0.6f + (0.7f - 0.6f) * m};
    const Float3 lit{gradient[0] + tint[0], gradient[1] + tint[1], gradient[2] + tint[2]};
    // An odd size puts the centre of pixel (4, 4) exactly on the view axis: 4.5 / 9 = 0.5. There
    // the ray meets the sun, the glow factor is 1 and the whole tint is added.
    expect_colour(pixel_at(draw_sky(9, 9, camera, sun, sky_environment(tint, false)), 9, 4, 4), lit);
    // Repeats the shader's curve, so the two must be changed together. It is applied to the sum of
    // ramp and tint, as in the shader.
    auto aces = [](float x) {
        return std::clamp((x * (2.51f * x + 0.03f)) / (x * (2.43f * x + 0.59f) + 0.14f), 0.f, 1.f);
    };
    expect_colour(pixel_at(draw_sky(9, 9, camera, sun, sky_environment(tint, true)), 9, 4, 4),
                  {aces(lit[0]), aces(lit[1]), aces(lit[2])});
}

TEST_F(SkyTest, SkyAtALowAndAHighSunMatchesItsGoldenImages) {
    OrbitCamera camera;
    camera.target = {0, 1, 0};
    camera.distance = 1;
    camera.yaw = 0;
    camera.pitch = -0.25f;  // looking a little up along -z, the horizon low in the picture
    camera.fov_y = 1.2f;
    // These directions are not unit length; the shader normalises them.
    const std::pair<const char*, Float3> cases[] = {
        {"sky_low_sun.png", {0.3f, -0.12f, 1.0f}},     // just above the horizon, ahead and to the left
        {"sky_high_sun.png", {-0.25f, -0.75f, 0.9f}},  // high, ahead and to the right
    };
    for (const auto& [golden, sun] : cases) {
        // Red and green of the tint exceed 1, so the picture also exercises the tonemap where
        // plain colours would clip.
        SkyEnvironment e = sky_environment({1.6f, 1.1f, 0.6f}, true);
        auto pixels = draw_sky(96, 64, camera, sun, e);
        EXPECT_TRUE(engine_test_support::matches_golden(std::string("engine/render/3d/testdata/") + golden,
                                                        engine_core::Rgba8Image(96, 64, std::move(pixels)),
                                                        {0.01, 2}));
    }
}

TEST_F(SkyTest, TheSkyPassesEveryDepthTestAndLeavesTheDepthAsItWas) {
    // Depth cleared to 0.5: the sky on the far plane still draws, and a red triangle at depth
    // 0.7 drawn after it stays hidden, because the sky wrote no depth of its own.
    const SkyRenderer sky = SkyRenderer(ctx(), false);
    RenderTarget target = RenderTarget(ctx(), 4, 4);
    const OrbitCamera camera;
    const Mat4 vp = camera.view_projection(1.0f);
    sky.write(ctx(), vp, camera.eye(), {0, -1, 0}, sky_environment({}, false));
    // Draws a screen-covering red triangle at depth 0.7. It reads no uniforms, hence the empty
    // pipeline layout.
    const gpu::ShaderModule module = ctx().device().create_shader_module(
        {"behind",
         "#ifdef STAGE_VERTEX\nvoid vs() { vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, "
         "gl_VertexID == 2 ? 3.0 : -1.0); gl_Position = vec4(p, 0.7, 1.0); }\n#endif\n"
         "#ifdef STAGE_FRAGMENT\nlayout(location = 0) out vec4 c; void fs() { c = vec4(1, 0, 0, 1); "
         "}\n#endif\n"});
    gpu::RenderPipelineDescriptor pd;
    pd.label = "behind";
    pd.layout = ctx().device().create_pipeline_layout({"behind", {}});
    pd.vertex = {module, "vs", {}};
    // The test depends on this default state rejecting 0.7 against a stored 0.5 and accepting it
    // against 1, the depth the sky would have left had it written any.
    pd.depth_stencil = gpu::DepthStencilState{};
    pd.fragment = gpu::FragmentState{module, "fs", {gpu::ColorTargetState{}}};
    const gpu::RenderPipeline behind = ctx().device().create_render_pipeline(pd);
    gpu::CommandEncoder encoder = ctx().device().create_command_encoder("depth");
    gpu::RenderPassDescriptor d;
    d.label = "depth";
    gpu::RenderPassColorAttachment color;
    color.view = target.color_view();
    d.color_attachments.push_back(color);
    gpu::RenderPassDepthStencilAttachment depth;
    depth.view = target.depth_view();
    depth.depth_clear_value = 0.5f;
    d.depth_stencil_attachment = depth;
    gpu::RenderPassEncoder pass = encoder.begin_render_pass(d);
    // The order matters: the sky goes first, so the red triangle meets whatever depth the sky left
    // behind.
    pass.set_pipeline(sky.pipeline());
    pass.set_bind_group(0, sky.bind_group());
    pass.draw(3);
    pass.set_pipeline(behind);
    pass.draw(3);
    pass.end();
    ctx().queue().submit(encoder.finish());
    auto pixels = target.read_rgba8(ctx());
    ASSERT_TRUE(pixels);
    const auto p = pixel_at(*pixels, 4, 2, 2);
    EXPECT_EQ(p[3], 255);
    // Between horizon and zenith, red stays at or below 0.8 * 255 = 204 and blue at or above 0.6 *
    // 255 = 153. The red triangle would give 255 and 0, so both limits tell them apart.
    EXPECT_LT(p[0], 230);  // sky, not the red triangle
    EXPECT_GT(p[2], 100);
}

TEST_F(SkyTest, TheDebugRendererDrawsTheSkyBehindTheModelOnlyWhenAskedTo) {
    const ModelRenderer r = ModelRenderer(ctx());
    RenderTarget target = RenderTarget(ctx(), 32, 32);
    OrbitCamera camera;
    camera.target = {0, 0, 0};
    camera.yaw = 0;
    camera.pitch = 0;
    const Mat4 identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (bool sky : {true, false}) {
        SkyEnvironment e = sky_environment({}, false);
        e.sky = sky;
        r.draw(ctx(), target, camera.view_projection(1.0f), identity, Model::cube(), e);
        auto pixels = target.read_rgba8(ctx());
        ASSERT_TRUE(pixels);
        // The cube covers the sky where it stands.
        EXPECT_EQ(pixel_at(*pixels, 32, 16, 16), (std::array<std::uint8_t, 4>{128, 128, 255, 255}));
        // The middle column at the first and last rows, above and below the cube.
        const auto top = pixel_at(*pixels, 32, 16, 0), bottom = pixel_at(*pixels, 32, 16, 31);
        if (sky) {
            EXPECT_NE(top, bottom);  // the gradient runs up the picture
            // The camera looks level, so the bottom row sees rays below the horizon and gets the
            // plain horizon colour.
            expect_colour(bottom, {0.8f, 0.7f, 0.6f});
        } else {
            // With the sky off, the clear colour {1, 0, 1} must show at both ends.
            EXPECT_EQ(top, (std::array<std::uint8_t, 4>{255, 0, 255, 255}));
            EXPECT_EQ(bottom, top);
        }
    }
}

}  // namespace
}  // namespace engine_render
