/*
 * Tests the depth fog on two levels: the bytes of the uniform record, and pixels that the pass
 * writes on a headless GPU. For the pixel tests the fixture draws triangles into a colour target
 * and a separate depth texture, then resolves both through the pass into a new target and reads
 * that back as RGBA8. The matrix given to the scene draw and to the fog must be the same, because
 * the pass turns the stored depth back into world positions with its inverse. Expected values come
 * from the plain fog formulas, from the unfogged picture or from a golden image.
 */
#include "engine/render/3d/fog.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/render/2d/gpu_util.hpp"
#include "engine/render/3d/model.hpp"
#include "engine/test_support/golden.hpp"
#include "engine/test_support/gpu.hpp"

namespace engine_render {
namespace {

namespace gpu = platform_gpu;
using engine_core::Mat4;
using engine_core::Vec3;
using engine_gpu::RenderTarget;
using engine_test_support::pixel_at;

// Reads the 128 bytes as 32 floats. The first 16 are the inverse matrix and stay unchecked; the
// other 16 are compared exactly, padding included. The mode is stored as a float of its
// enumerator, so ExponentialSquared gives 2.
TEST(Fog, UniformRecordLayout) {
    FogSettings s;
    s.color = {0.1f, 0.2f, 0.3f};
    s.density = 0.5f;
    s.start = 2.0f;
    s.end = 9.0f;
    s.mode = FogMode::ExponentialSquared;
    const auto bytes = fog_uniform(OrbitCamera{}.view_projection(1.0f), {1, 2, 3}, s, true);
    std::array<float, 32> f{};
    std::memcpy(f.data(), bytes.data(), bytes.size());
    EXPECT_EQ(std::vector(f.begin() + 16, f.end()),
              (std::vector<float>{1, 2, 3, 0, 0.1f, 0.2f, 0.3f, 0, 2, 0.5f, 2, 9, 1, 0, 0, 0}));
    // The second record checks the mode and the switch alone: Exponential is 1 at float 24 (byte
    // 96), and a disabled pass puts 0 at float 28 (byte 112).
    s.mode = FogMode::Exponential;
    std::memcpy(f.data(), fog_uniform(OrbitCamera{}.view_projection(1.0f), {}, s, false).data(), 128);
    EXPECT_EQ(f[24], 1.0f);
    EXPECT_EQ(f[28], 0.0f);
}

// Appends an axis-aligned box as a plain triangle list, unrolling the cube's indices because the
// scene is drawn without an index buffer. Positions are scaled by the half extents and then moved
// to the centre. Normals are copied as they are, which holds as long as the half extents are
// positive and nothing is rotated.
void add_box(std::vector<Vertex3d>& out, Vec3 centre, Vec3 half) {
    const Model cube = Model::cube();
    for (std::uint32_t i : cube.indices) {
        Vertex3d v = cube.vertices[i];
        v.position = {centre.x + half.x * v.position.x, centre.y + half.y * v.position.y,
                      centre.z + half.z * v.position.z};
        out.push_back(v);
    }
}

// A scene of world-space triangles in one colour, lit from above and the front, with its depth in
// a texture the fog pass can read.
class FogTest : public engine_test_support::HeadlessTest {
protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        const gpu::Device& d = ctx().device();
        // Both stages see the one block: the vertex stage reads the matrix, the fragment stage the
        // colour.
        layout_ = d.create_bind_group_layout(
            {"scene", {gpu_util::uniform_entry(0, gpu::ShaderStage::VERTEX | gpu::ShaderStage::FRAGMENT)}});
        // One source serves both stages, with a macro choosing the half that is compiled. A face
        // turned away from the light keeps 0.35 of its colour. Alpha passes through unlit, so a
        // test can give the scene an alpha other than 1 and see whether the fog pass replaces it.
        gpu::ShaderModule module = d.create_shader_module(
            {"scene",
             "layout(std140, binding = 0) uniform Scene { mat4 view_projection; vec4 color; };\n"
             "#ifdef STAGE_VERTEX\nlayout(location = 0) in vec3 position;\nlayout(location = 1) in vec3 "
             "normal;\n"
             "layout(location = 0) out vec3 n;\n"
             "void vs() { n = normal; gl_Position = view_projection * vec4(position, 1.0); }\n#endif\n"
             "#ifdef STAGE_FRAGMENT\nlayout(location = 0) in vec3 n;\nlayout(location = 0) out vec4 c;\n"
             "void fs() { float l = 0.35 + 0.65 * max(dot(normalize(n), normalize(vec3(0.4, 1.0, 0.7))), "
             "0.0);\n"
             "  c = vec4(color.rgb * l, color.a); }\n#endif\n"});
        gpu::RenderPipelineDescriptor p;
        p.label = "scene";
        p.layout = d.create_pipeline_layout({"scene", {layout_}});
        p.vertex = {module, "vs", {vertex3d_layout(false)}};
        gpu::FragmentState f;
        f.module = module;
        f.entry_point = "fs";
        f.targets.push_back(gpu::ColorTargetState{});
        p.fragment = f;
        p.depth_stencil = gpu::DepthStencilState{};
        pipeline_ = d.create_render_pipeline(p);
        pass_ = FogPass(ctx());
    }

    // One drawn picture. Both parts have the same size, which the fog pass relies on when it reads
    // the depth at the output pixel.
    struct Scene {
        RenderTarget color;
        gpu::TextureView depth;
    };

    // Draws the triangles in one colour over `clear` and submits at once, so the result can go
    // straight to `fogged`.
    Scene draw_scene(std::uint32_t w, std::uint32_t h, const Mat4& vp, const std::vector<Vertex3d>& triangles,
                     std::array<float, 4> color, gpu::Color clear) {
        const gpu::Device& d = ctx().device();
        Scene s{RenderTarget(ctx(), w, h), {}};
        gpu::TextureDescriptor td;
        td.label = "scene depth";
        td.size = {w, h, 1};
        td.format = gpu::TextureFormat::Depth32Float;
        // The texture is written as an attachment here and bound for reading by the fog pass, so
        // it needs both usages.
        td.usage = gpu::TextureUsage::RENDER_ATTACHMENT | gpu::TextureUsage::TEXTURE_BINDING;
        s.depth = d.create_texture(td).create_view();
        // 16 floats of matrix and 4 of colour make 80 bytes, the std140 size of the shader's
        // block.
        std::array<float, 20> uniform{};
        std::memcpy(uniform.data(), vp.data(), 64);
        std::memcpy(uniform.data() + 16, color.data(), 16);
        gpu::Buffer buffer =
            d.create_buffer_init("scene", std::as_bytes(std::span(uniform)), gpu::BufferUsage::UNIFORM);
        gpu::BindGroup group =
            d.create_bind_group({"scene", layout_, {gpu::BindGroupEntry::of_buffer(0, buffer)}});
        gpu::CommandEncoder encoder = d.create_command_encoder("scene");
        gpu::RenderPassDescriptor rp;
        rp.label = "scene";
        gpu::RenderPassColorAttachment c;
        c.view = s.color.color_view();
        c.clear_value = clear;
        rp.color_attachments.push_back(c);
        gpu::RenderPassDepthStencilAttachment depth;
        depth.view = s.depth;
        rp.depth_stencil_attachment = depth;
        gpu::RenderPassEncoder pass = encoder.begin_render_pass(rp);
        // Declared outside the branch so that the handle lives until the submit.
        gpu::Buffer vertices;
        // An empty list skips the buffer and the draw. The pass still runs, and its clears alone
        // make a picture of pure background.
        if (!triangles.empty()) {
            vertices = d.create_buffer_init("scene vertices", std::as_bytes(std::span(triangles)),
                                            gpu::BufferUsage::VERTEX);
            pass.set_pipeline(pipeline_);
            pass.set_bind_group(0, group);
            pass.set_vertex_buffer(0, vertices);
            pass.draw(static_cast<std::uint32_t>(triangles.size()));
        }
        pass.end();
        ctx().queue().submit(encoder.finish());
        return s;
    }

    // Runs the pass into a new target of the scene's size. A failed read-back is reported here but
    // does not stop the test, since a function that returns a value cannot use ASSERT. The caller
    // gets an empty vector and must check its size before indexing.
    std::vector<std::uint8_t> fogged(const Scene& scene, const Mat4& vp, Float3 eye,
                                     const FogSettings& settings, bool on) {
        RenderTarget out = RenderTarget(ctx(), scene.color.width(), scene.color.height());
        pass_.resolve(ctx(), out, scene.color.color_view(), scene.depth, vp, eye, settings, on);
        auto pixels = out.read_rgba8(ctx());
        EXPECT_TRUE(pixels);
        return pixels ? *pixels : std::vector<std::uint8_t>{};
    }

    gpu::BindGroupLayout layout_;
    gpu::RenderPipeline pipeline_;
    FogPass pass_;
};

TEST_F(FogTest, ARowOfBoxesFadesWithDistanceAndMatchesItsGoldenImage) {
    OrbitCamera camera;
    camera.target = {0, 0.5f, -5};
    camera.yaw = 0.35f;
    camera.pitch = 0.3f;
    camera.distance = 8.0f;
    camera.far = 40.0f;
    const Mat4 vp = camera.view_projection(160.0f / 120.0f);
    std::vector<Vertex3d> scene;
    // The floor's top lies at y = 0, where the boxes stand.
    add_box(scene, {0, -0.5f, -10}, {20, 0.5f, 20});
    // Centres run from z = -1 to z = -13.5, so the front faces lie at -0.5, -3, and so on to -13,
    // the two ends probed below.
    for (int i = 0; i < 6; ++i)
        add_box(scene, {0, 0.5f, -1.0f - 2.5f * static_cast<float>(i)}, {0.5f, 0.5f, 0.5f});
    // Box alpha 0.4 and background alpha 0 make the later check for 255 meaningful: a copied alpha
    // would fail it.
    const Scene s = draw_scene(160, 120, vp, scene, {0.8f, 0.35f, 0.2f, 0.4f}, {0.1f, 0.1f, 0.15f, 0.0f});
    FogSettings fog;
    fog.color = {0.75f, 0.8f, 0.85f};
    fog.start = 4.0f;
    fog.end = 22.0f;
    auto pixels = fogged(s, vp, camera.eye(), fog, true);
    ASSERT_EQ(pixels.size(), 160u * 120u * 4u);
    // The nearest box keeps its own colour far better than the furthest one.
    const ScenePick pick{camera, 160, 120, 0, 0, 0.0f};
    // Reads the pixel that shows a world point. A point outside the image fails the test, and the
    // clamp still keeps the index within the buffer while the test runs on.
    const auto at = [&](Float3 world) {
        const auto p = pick.project(world);
        EXPECT_TRUE(p && p->x >= 0 && p->x < 160 && p->y >= 0 && p->y < 120);
        return p ? pixel_at(pixels, 160, static_cast<std::uint32_t>(std::clamp(p->x, 0, 159)),
                            static_cast<std::uint32_t>(std::clamp(p->y, 0, 119)))
                 : std::array<std::uint8_t, 4>{};
    };
    const auto n = at({0, 0.5f, -0.5f});   // the nearest box's front face
    const auto f = at({0, 0.5f, -13.0f});  // the furthest one's
    // Red minus blue measures how much box colour is left. The box has far more red than blue,
    // while pure fog gives (0.75 - 0.85) * 255, about -26, so the difference falls as fog grows.
    EXPECT_GT(int{n[0]} - int{n[2]}, int{f[0]} - int{f[2]} + 40);
    EXPECT_EQ(n[3], 255);
    // This check comes last because it moves the pixels away; `n` and `f` are copies taken before.
    EXPECT_TRUE(engine_test_support::matches_golden("engine/render/3d/testdata/fog_row_of_boxes.png",
                                                    engine_core::Rgba8Image(160, 120, std::move(pixels)),
                                                    {0.01, 2}));
}

TEST_F(FogTest, SwitchedOffThePassCopiesTheSceneWithOpaqueAlpha) {
    OrbitCamera camera;
    const Mat4 vp = camera.view_projection(1.0f);
    std::vector<Vertex3d> scene;
    add_box(scene, {0, 0.5f, 0}, {1, 1, 1});
    const Scene s = draw_scene(32, 32, vp, scene, {0.3f, 0.6f, 0.9f, 0.25f}, {0.2f, 0.1f, 0.0f, 0.5f});
    auto source = s.color.read_rgba8(ctx());
    ASSERT_TRUE(source);
    FogSettings fog;
    fog.start = 0;
    fog.end = 0.5f;  // everything would be fog if it were on
    auto pixels = fogged(s, vp, camera.eye(), fog, false);
    ASSERT_EQ(pixels.size(), source->size());
    // The colour bytes must match exactly, so only alpha is replaced in the expected picture. The
    // size check above also keeps this loop within `source`.
    for (std::size_t i = 0; i < pixels.size(); i += 4) (*source)[i + 3] = 255;
    EXPECT_EQ(pixels, *source);
}

// A black wall across the view at a known distance, under white fog, read at the centre; and the
// background, which lies on the far plane.
TEST_F(FogTest, EachModeFogsByDistanceFromTheEye) {
    // With yaw and pitch 0 the eye stands at (0, 0, 4) and looks along -z, so distances can be
    // worked out by hand.
    OrbitCamera camera;
    camera.target = {0, 0, 0};
    camera.yaw = 0;
    camera.pitch = 0;
    camera.distance = 4.0f;
    camera.far = 50.0f;
    const Mat4 vp = camera.view_projection(1.0f);
    std::vector<Vertex3d> wall;
    add_box(wall, {0, 0, -6.5f}, {2, 2, 0.5f});  // front face at z = -6: 10 units from the eye
    const Scene s = draw_scene(16, 16, vp, wall, {0, 0, 0, 1}, {0, 0, 0, 1});
    // Fields that a mode does not use are 0 in the table. White fog over a black wall makes each
    // colour channel equal the fog factor times 255.
    struct Case {
        const char* name;
        FogMode mode;
        float density, start, end;
        double wall;  // expected fog factor at the wall's centre
    };
    const double d = 10.0;
    // At distance 10, linear fog from 5 to 15 gives (10 - 5) / (15 - 5) = 0.5, and a start of 12
    // clamps to 0. With density 0.07 the exponent is 0.7, so the exponential mode gives about
    // 0.503 and the squared one, with 0.49, about 0.387.
    const Case cases[] = {
        {"linear, halfway", FogMode::Linear, 0, 5, 15, 0.5},
        {"linear, before the start", FogMode::Linear, 0, 12, 30, 0.0},
        {"linear, end below start is a step", FogMode::Linear, 0, 9, 3, 1.0},
        {"exponential", FogMode::Exponential, 0.07f, 0, 0, 1.0 - std::exp(-0.07 * d)},
        {"exponential squared", FogMode::ExponentialSquared, 0.07f, 0, 0,
         1.0 - std::exp(-(0.07 * d) * (0.07 * d))},
        {"exponential, no density", FogMode::Exponential, 0, 0, 0, 0.0},
        {"squared, no density", FogMode::ExponentialSquared, 0, 0, 0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FogSettings fog;
        fog.color = {1, 1, 1};
        fog.mode = c.mode;
        fog.density = c.density;
        fog.start = c.start;
        fog.end = c.end;
        const auto pixels = fogged(s, vp, camera.eye(), fog, true);
        ASSERT_EQ(pixels.size(), 16u * 16u * 4u);
        // Pixel (8, 8) has its centre half a pixel off the view axis, so its ray is slightly
        // longer than 10. The tolerance of 3 levels takes in that and the rounding to bytes.
        EXPECT_NEAR(pixel_at(pixels, 16, 8, 8)[0], c.wall * 255.0, 3.0);
    }
    // A linear fog ending before the far plane turns the background into the fog colour.
    const Scene empty = draw_scene(16, 16, vp, {}, {0, 0, 0, 1}, {0, 0, 0, 1});
    FogSettings fog;
    fog.color = {1, 1, 1};
    fog.start = 10;
    fog.end = 40;
    const auto pixels = fogged(empty, vp, camera.eye(), fog, true);
    EXPECT_EQ(pixel_at(pixels, 16, 8, 8), (std::array<std::uint8_t, 4>{255, 255, 255, 255}));
}

}  // namespace
}  // namespace engine_render
