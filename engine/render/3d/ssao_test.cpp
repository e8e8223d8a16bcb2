/*
 * Tests screen-space occlusion from its raw numbers up to rendered pixels. The table test needs no
 * GPU; the fixture tests draw box meshes into a depth-only prepass, run SsaoPass on the result and
 * read the blurred factor back as bytes, where 255 means unoccluded. The scene helpers produce
 * flat world-space triangle lists, which the fixture draws without indices or a model matrix.
 * Tests that look at single pixels find them by projecting world points through the same camera
 * that rendered the scene, so camera and target size must agree between the two.
 */
#include "engine/render/3d/ssao.hpp"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/render/3d/model.hpp"
#include "engine/render/3d/orbit_camera.hpp"
#include "engine/test_support/golden.hpp"
#include "engine/test_support/gpu.hpp"

namespace engine_render {
namespace {

namespace gpu = platform_gpu;
using engine_core::Mat4;
using Point3 = engine_core::Vec3;
using engine_gpu::RenderTarget;
using engine_test_support::pixel_at;

TEST(Ssao, KernelAndNoiseTables) {
    // Entry 0 lies in the surface plane (z is 0) at length 0.1, and entry 1 has length of about
    // 0.104, so the early samples sit close to the shaded point.
    const SsaoTable kernel = ssao_kernel();
    EXPECT_EQ(kernel[0], (std::array<float, 4>{0.1f, 0, 0, 0}));
    EXPECT_NEAR(kernel[1][0], 0.0026f, 1e-4f);
    EXPECT_NEAR(kernel[1][1], -0.0850f, 1e-4f);
    EXPECT_NEAR(kernel[1][2], 0.0590f, 1e-4f);
    for (const auto& k : kernel) {
        // A negative z would probe below the surface, and a length above 1 would reach past the
        // sampling radius; the small slack on the length allows for float rounding.
        EXPECT_GE(k[2], 0.0f);  // a hemisphere above the surface
        EXPECT_LE(k[0] * k[0] + k[1] * k[1] + k[2] * k[2], 1.0f + 1e-5f);
    }
    const SsaoTable noise = ssao_noise();
    EXPECT_EQ(noise[0], (std::array<float, 4>{1, 0, 0, 0}));
    EXPECT_NEAR(noise[1][0], -0.8582163f, 1e-5f);
    EXPECT_NEAR(noise[1][1], 0.5132882f, 1e-5f);

    // The uniform is checked as raw floats because the shader reads it by offset. 672 bytes make
    // 168 floats: 32 for two matrices' worth of data, 8 for camera and settings, then 64 for the
    // kernel and 64 for the noise.
    const auto bytes = ssao_uniform(OrbitCamera{}.view_projection(1.0f), {1, 2, 3});
    std::array<float, 168> f{};
    std::memcpy(f.data(), bytes.data(), bytes.size());
    // Floats 32 to 39 are two vec4s: the camera position padded with 0, then radius, power, bias
    // and another 0.
    EXPECT_EQ(std::vector(f.begin() + 32, f.begin() + 40),
              (std::vector<float>{1, 2, 3, 0, 0.5f, 2.0f, 0.025f, 0}));
    // The kernel starts at 32 + 8 = 40 and takes 16 x 4 = 64 floats, which puts the noise at 104.
    EXPECT_EQ(f[40], 0.1f);   // kernel[0].x
    EXPECT_EQ(f[104], 1.0f);  // noise[0].x
}

// Depth-only drawing of world-space triangles, as a model renderer's prepass would.
class SsaoTest : public engine_test_support::HeadlessTest {
protected:
    // The base SetUp has to come first, since the lines after it already use ctx(). Pipelines are
    // built once per test and reused by each factor() call in it.
    void SetUp() override {
        HeadlessTest::SetUp();
        const gpu::Device& d = ctx().device();
        gpu::BindGroupLayoutEntry camera;
        camera.visibility = gpu::ShaderStage::VERTEX;
        layout_ = d.create_bind_group_layout({"prepass", {camera}});
        gpu::ShaderModule module = d.create_shader_module(
            {"prepass",
             "layout(std140, binding = 0) uniform Camera { mat4 view_projection; };\n"
             "#ifdef STAGE_VERTEX\nlayout(location = 0) in vec3 position;\n"
             "void vs() { gl_Position = view_projection * vec4(position, 1.0); }\n#endif\n"});
        // No fragment state is set, so this pipeline writes depth and nothing else. Its vertices
        // are already in world space, which is why the shader applies just the camera matrix.
        gpu::RenderPipelineDescriptor p;
        p.label = "prepass";
        p.layout = d.create_pipeline_layout({"prepass", {layout_}});
        p.vertex = {module, "vs", {vertex3d_layout(false)}};
        p.depth_stencil = gpu::DepthStencilState{};
        prepass_ = d.create_render_pipeline(p);
        pass_ = SsaoPass(ctx());
    }

    // The blurred factor of a scene seen through the camera, as RGBA8 rows.
    std::vector<std::uint8_t> factor(std::uint32_t w, std::uint32_t h, const OrbitCamera& camera,
                                     const std::vector<Vertex3d>& world_triangles) {
        const gpu::Device& d = ctx().device();
        // The same matrix must serve the prepass and record() below, because the pass rebuilds
        // world positions from this depth; a different aspect ratio or camera would put them in
        // the wrong place.
        const Mat4 vp = camera.view_projection(static_cast<float>(w) / static_cast<float>(h));
        gpu::Buffer uniform =
            d.create_buffer_init("prepass camera", std::as_bytes(std::span(vp)), gpu::BufferUsage::UNIFORM);
        gpu::BindGroup group =
            d.create_bind_group({"prepass", layout_, {gpu::BindGroupEntry::of_buffer(0, uniform)}});
        const SsaoTargets targets = SsaoTargets(ctx(), w, h);
        gpu::CommandEncoder encoder = d.create_command_encoder("ssao test");
        gpu::RenderPassDescriptor rp;
        rp.label = "prepass";
        // The depth attachment keeps its default load and clear settings. The pass is opened and
        // ended even for an empty scene, so record() still gets a depth texture that has been
        // through the prepass.
        gpu::RenderPassDepthStencilAttachment depth;
        depth.view = targets.depth;
        rp.depth_stencil_attachment = depth;
        gpu::RenderPassEncoder pass = encoder.begin_render_pass(rp);
        // Declared outside the branch so that the handle lives until after the submit; the branch
        // itself avoids creating a buffer of zero bytes.
        gpu::Buffer vertices;
        if (!world_triangles.empty()) {
            vertices = d.create_buffer_init("prepass vertices", std::as_bytes(std::span(world_triangles)),
                                            gpu::BufferUsage::VERTEX);
            pass.set_pipeline(prepass_);
            pass.set_bind_group(0, group);
            pass.set_vertex_buffer(0, vertices);
            pass.draw(static_cast<std::uint32_t>(world_triangles.size()));
        }
        pass.end();
        // Recorded into the same encoder after the prepass has ended, as its depth is now read as
        // a texture. record() submits nothing, so a single submit runs prepass, generate and blur
        // in that order.
        pass_.record(ctx(), encoder, targets, vp, camera.eye());
        ctx().queue().submit(encoder.finish());

        gpu::BindGroupLayoutEntry texture;
        texture.visibility = gpu::ShaderStage::FRAGMENT;
        texture.type = gpu::BindingType::Texture;
        gpu::BindGroupLayoutEntry sampler = texture;
        sampler.binding = 1;
        sampler.type = gpu::BindingType::Sampler;
        gpu::BindGroupLayout show = d.create_bind_group_layout({"show", {texture, sampler}});
        // The factor is copied texel for texel: texelFetch at the fragment position does no
        // filtering, so the bytes read back are the stored ones as long as the target has the same
        // size as the factor.
        auto pipeline = engine_test_support::fullscreen_pipeline(
            ctx(), {"show",
                    "layout(binding = 0) uniform sampler2D f; layout(location = 0) out vec4 c; "
                    "void fs() { c = texelFetch(f, ivec2(gl_FragCoord.xy), 0); }",
                    {show}});
        gpu::BindGroup show_group =
            d.create_bind_group({"show",
                                 show,
                                 {gpu::BindGroupEntry::of_view(0, targets.blurred),
                                  gpu::BindGroupEntry::of_sampler(1, ao_sampler(ctx()))}});
        RenderTarget target = RenderTarget(ctx(), w, h);
        engine_test_support::draw(ctx(), target, pipeline, {{show_group}});
        auto pixels = target.read_rgba8(ctx());
        EXPECT_TRUE(pixels);
        // A failed readback has already been reported by the line above; the empty vector lets
        // callers that check the size stop before they index into it.
        return pixels ? *pixels : std::vector<std::uint8_t>{};
    }

    gpu::BindGroupLayout layout_;
    gpu::RenderPipeline prepass_;
    SsaoPass pass_;
};

// A cube's triangles scaled and moved into world space.
void add_ssao_box(std::vector<Vertex3d>& out, Point3 centre, Point3 half) {
    const Model cube = Model::cube();
    // Indices are expanded into one vertex per corner, because factor() draws without an index
    // buffer. Normals are copied unscaled, which does no harm here as the prepass shader reads
    // positions alone.
    for (std::uint32_t i : cube.indices) {
        Vertex3d v = cube.vertices[i];
        v.position = {centre.x + half.x * v.position.x, centre.y + half.y * v.position.y,
                      centre.z + half.z * v.position.z};
        out.push_back(v);
    }
}

std::vector<Vertex3d> ground_plane() {
    std::vector<Vertex3d> out;
    add_ssao_box(out, {0, -0.5f, 0}, {30, 0.5f, 30});  // its top face is the ground at y = 0
    return out;
}

// Used both for rendering and for projecting points to pixels, so a change here moves the two
// together but also invalidates the golden image.
OrbitCamera view_of_the_box() {
    OrbitCamera c;
    c.target = {0, 0.3f, 0};
    c.yaw = 0.6f;
    c.pitch = 0.75f;
    c.distance = 3.5f;
    return c;
}

TEST_F(SsaoTest, ABoxOnAPlaneDarkensTheCreasesAndMatchesItsGoldenImage) {
    std::vector<Vertex3d> scene = ground_plane();
    // Centre 0.5 and half size 0.5 put the box's bottom at y = 0, resting on the ground, with its
    // front face at z = 0.5.
    add_ssao_box(scene, {0, 0.5f, 0}, {0.5f, 0.5f, 0.5f});
    auto pixels = factor(128, 96, view_of_the_box(), scene);
    ASSERT_EQ(pixels.size(), 128u * 96u * 4u);
    // Where the box meets the ground the factor drops well below the open ground's.
    const ScenePick pick{view_of_the_box(), 128, 96, 0, 0, 0.0f};
    const auto crease = pick.project({0.0f, 0.02f, 0.53f});  // in front of the +z face, at its foot
    // This point is 1.6 - 0.5 = 1.1 in front of the box, more than twice the sampling radius of
    // 0.5, so the box cannot darken it.
    const auto open = pick.project({-0.2f, 0.0f, 1.6f});
    ASSERT_TRUE(crease && open);
    const auto dark =
        pixel_at(pixels, 128, static_cast<std::uint32_t>(crease->x), static_cast<std::uint32_t>(crease->y));
    const auto lit =
        pixel_at(pixels, 128, static_cast<std::uint32_t>(open->x), static_cast<std::uint32_t>(open->y));
    // As fractions, the crease must fall below 200 / 255, about 0.78, while the open ground must
    // stay above 245 / 255, about 0.96.
    EXPECT_LT(dark[0], 200);
    EXPECT_GT(lit[0], 245);
    // This check has to stay last, since it moves the pixels away.
    EXPECT_TRUE(engine_test_support::matches_golden("engine/render/3d/testdata/ssao_box_on_plane.png",
                                                    engine_core::Rgba8Image(128, 96, std::move(pixels)),
                                                    {0.01, 2}));
}

TEST_F(SsaoTest, OpenGroundBackgroundAndFarOccludersStayLit) {
    // Red holds the factor, so the scan steps 4 bytes at a time. An empty vector yields 255, which
    // leaves a failed readback to be caught by the expectation inside factor().
    const auto min_factor = [](const std::vector<std::uint8_t>& pixels) {
        std::uint8_t low = 255;
        for (std::size_t i = 0; i < pixels.size(); i += 4) low = std::min(low, pixels[i]);
        return low;
    };
    EXPECT_EQ(min_factor(factor(32, 24, view_of_the_box(), {})), 255);  // nothing drawn
    EXPECT_GE(min_factor(factor(128, 96, view_of_the_box(), ground_plane())), 250);
    // A box hovering close to the eye, far in front of the ground it hides: probes of the ground
    // around it land on it, but the range weight makes them count for little (unweighted, half
    // the probes would be occluded and the factor would drop to about a quarter).
    const OrbitCamera camera = view_of_the_box();
    const auto [right, up] = camera.billboard_basis();
    const Float3 e = camera.eye();
    // A point 30 % of the way from the eye to the target: with a camera distance of 3.5 it is
    // about 1.05 from the eye, leaving a large depth gap to the ground behind.
    const Point3 centre{e[0] + (camera.target[0] - e[0]) * 0.3f, e[1] + (camera.target[1] - e[1]) * 0.3f,
                        e[2] + (camera.target[2] - e[2]) * 0.3f};
    std::vector<Vertex3d> scene = ground_plane();
    add_ssao_box(scene, centre, {0.1f, 0.1f, 0.1f});
    const auto pixels = factor(128, 96, camera, scene);
    const ScenePick pick{camera, 128, 96, 0, 0, 0.0f};
    for (float side : {-0.14f, 0.14f}) {
        // The offsets run along the camera's own right and up vectors, so they move the point
        // across the screen and not towards or away from the eye. The loop covers both signs,
        // giving four points around the centre.
        const auto beside = pick.project(
            {centre.x + side * right[0], centre.y + side * right[1], centre.z + side * right[2]});
        const auto above =
            pick.project({centre.x + side * up[0], centre.y + side * up[1], centre.z + side * up[2]});
        ASSERT_TRUE(beside && above);
        for (Pixel p : {*beside, *above}) {
            // The quarter mentioned above would read as about 64, so a floor of 200 clearly
            // separates a working range weight from a missing one.
            EXPECT_GE(
                pixel_at(pixels, 128, static_cast<std::uint32_t>(p.x), static_cast<std::uint32_t>(p.y))[0],
                200)
                << p.x << " " << p.y;
        }
    }
}

TEST_F(SsaoTest, TargetsOfSizeZeroAreOneTexelAndTheWhiteViewIsOne) {
    const SsaoTargets t = SsaoTargets(ctx(), 0, 0);
    for (const gpu::TextureView* v : {&t.depth, &t.raw, &t.blurred})
        EXPECT_EQ(v->size(), (gpu::Extent3d{1, 1, 1}));
    EXPECT_EQ(t.depth.format(), gpu::TextureFormat::Depth32Float);
    EXPECT_EQ(t.blurred.format(), gpu::TextureFormat::Rgba8Unorm);
    const gpu::TextureView white = white_ao_view(ctx());
    EXPECT_EQ(white.size(), (gpu::Extent3d{1, 1, 1}));
    // Read as the lit shaders read the factor, at fragment position / factor size: far outside
    // the one texel, which the clamping read sampler still answers with 1.
    gpu::BindGroupLayoutEntry texture;
    texture.visibility = gpu::ShaderStage::FRAGMENT;
    texture.type = gpu::BindingType::Texture;
    gpu::BindGroupLayoutEntry sampler = texture;
    sampler.binding = 1;
    sampler.type = gpu::BindingType::Sampler;
    gpu::BindGroupLayout layout = ctx().device().create_bind_group_layout({"ao", {texture, sampler}});
    auto pipeline = engine_test_support::fullscreen_pipeline(
        ctx(), {"ao",
                "layout(binding = 0) uniform sampler2D ao; layout(location = 0) out vec4 c; "
                "void fs() { c = vec4(texture(ao, gl_FragCoord.xy / vec2(textureSize(ao, 0))).r, 0, 0, 1); }",
                {layout}});
    gpu::BindGroup group = ctx().device().create_bind_group(
        {"ao",
         layout,
         {gpu::BindGroupEntry::of_view(0, white), gpu::BindGroupEntry::of_sampler(1, ao_sampler(ctx()))}});
    // With a 1 x 1 texture and a 4 x 4 target the coordinates run from 0.5 to 3.5, so just the
    // first pixel in each direction samples inside the texture.
    RenderTarget target = RenderTarget(ctx(), 4, 4);
    engine_test_support::draw(ctx(), target, pipeline, {{group}});
    auto pixels = target.read_rgba8(ctx());
    ASSERT_TRUE(pixels);
    for (std::size_t i = 0; i < pixels->size(); i += 4) EXPECT_EQ((*pixels)[i], 255) << i / 4;
}

}  // namespace
}  // namespace engine_render
