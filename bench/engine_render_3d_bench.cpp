// A 1280x720 3D frame of 1000 cubes drawn by the unlit debug renderer under the sky, with SSAO
// over a depth prepass of the same geometry, read back so that each frame has finished: the
// baseline later 3D renderers are measured against. The debug renderer clears the target on
// every call, so the thousand models go up as one merged model in world space.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "bench/gpu_frames.hpp"
#include "engine/gpu/context.hpp"
#include "engine/gpu/target.hpp"
#include "engine/render/3d/model.hpp"
#include "engine/render/3d/orbit_camera.hpp"
#include "engine/render/3d/scene3d.hpp"
#include "engine/render/3d/ssao.hpp"

namespace {

namespace gpu = platform_gpu;
using namespace engine_render;

// Builds the scene once on the CPU, then times a frame made of two submissions: the depth prepass
// with the occlusion passes, and after it the debug renderer's draw into the target that is read
// back. The same merged model and the same view-projection matrix feed both, so they cover
// identical geometry. Pipeline, buffers and bind group are set up before timing starts, while the
// occlusion targets are created inside each frame and count towards it.
constexpr std::uint32_t WIDTH = 1280, HEIGHT = 720;

// 40 x 25 cubes of edge 0.6 on a grid of 1.2, each turned and lifted a little differently.
Model thousand_cubes() {
    const Model cube = Model::cube();
    Model all;
    for (int i = 0; i < 1000; ++i) {
        // Columns run along x and rows along z, centred on the origin: x spans -23.4 to 23.4 and z
        // spans -14.4 to 14.4. Cube 41 has column 1 and row 1, so it lands at x -22.2, z -13.2,
        // lifted by 0.3 * 2 = 0.6 and turned by 4.1 radians.
        const ModelInstance instance{
            1,
            {1.2f * static_cast<float>(i % 40) - 23.4f, 0.3f * static_cast<float>(i % 3),
             1.2f * static_cast<float>(i / 40) - 14.4f},
            0.1f * static_cast<float>(i),
            0.3f};
        const engine_core::Mat4 m = instance.model_matrix();
        // Taken before this cube's vertices are appended, because the source indices count from 0
        // within one cube and have to be shifted to where its copy starts.
        const auto base = static_cast<std::uint32_t>(all.vertices.size());
        // Iterates by value: the source cube is reused for all thousand copies and must stay
        // untouched.
        for (Vertex3d v : cube.vertices) {
            const engine_core::Vec3 p = v.position, n = v.normal;
            // The matrix is column-major, with the translation in elements 12 to 14.
            v.position = {m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12],
                          m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
                          m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
            const float c = std::cos(instance.yaw), s = std::sin(instance.yaw);
            // Normals get the yaw rotation alone, without the translation or scale, so they keep
            // their length.
            v.normal = {c * n.x + s * n.z, n.y, -s * n.x + c * n.z};
            all.vertices.push_back(v);
        }
        for (std::uint32_t index : cube.indices) all.indices.push_back(base + index);
    }
    return all;
}

void BM_DebugModelsWithSsao(benchmark::State& state) {
    auto ctx = engine_gpu::GpuContext::new_headless();
    if (!ctx) {
        state.SkipWithError(ctx.error().message.c_str());
        return;
    }
    const gpu::Device& device = ctx->device();
    const Model model = thousand_cubes();
    OrbitCamera camera;
    camera.target = {0, 0, 0};
    camera.distance = 30;
    camera.pitch = 0.8f;
    // The cast makes this a floating-point division, about 1.78; dividing the two integers would
    // give 1.
    const engine_core::Mat4 vp = camera.view_projection(static_cast<float>(WIDTH) / HEIGHT);
    // The vertices are already in world space, so the renderer gets a model matrix that changes
    // nothing.
    const engine_core::Mat4 identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    SkyEnvironment environment;
    environment.horizon = {0.7f, 0.75f, 0.8f};
    environment.zenith = {0.2f, 0.35f, 0.7f};
    environment.sun_tint = {1.0f, 0.9f, 0.7f};
    environment.clear_color = {0.07f, 0.08f, 0.1f};
    environment.sky = true;
    environment.ssao = true;

    const ModelRenderer renderer = ModelRenderer(*ctx);
    const SsaoPass ssao = SsaoPass(*ctx);
    engine_gpu::RenderTarget target = engine_gpu::RenderTarget(*ctx, WIDTH, HEIGHT);

    // The depth prepass a lit renderer would record before the occlusion passes.
    gpu::BindGroupLayoutEntry camera_entry;
    camera_entry.visibility = gpu::ShaderStage::VERTEX;
    const gpu::BindGroupLayout layout = device.create_bind_group_layout({"prepass", {camera_entry}});
    // There is no fragment stage here or in the pipeline below: the prepass writes depth and no
    // colour. Positions go through the same matrix that the later draw uses.
    const gpu::ShaderModule module = device.create_shader_module(
        {"prepass",
         "layout(std140, binding = 0) uniform Camera { mat4 view_projection; };\n"
         "#ifdef STAGE_VERTEX\nlayout(location = 0) in vec3 position;\n"
         "void vs() { gl_Position = view_projection * vec4(position, 1.0); }\n#endif\n"});
    gpu::RenderPipelineDescriptor pd;
    pd.label = "prepass";
    pd.layout = device.create_pipeline_layout({"prepass", {layout}});
    pd.vertex = {module, "vs", {vertex3d_layout(false)}};
    pd.primitive.cull_mode = gpu::CullMode::Back;
    pd.depth_stencil = gpu::DepthStencilState{};
    const gpu::RenderPipeline prepass = device.create_render_pipeline(pd);
    // Filled once, since the camera stands still for the whole run; a moving camera would need
    // this buffer rewritten for each frame.
    const gpu::Buffer camera_buffer =
        device.create_buffer_init("prepass camera", std::as_bytes(std::span(vp)), gpu::BufferUsage::UNIFORM);
    const gpu::BindGroup camera_group =
        device.create_bind_group({"prepass", layout, {gpu::BindGroupEntry::of_buffer(0, camera_buffer)}});
    const gpu::Buffer vertices = device.create_buffer_init(
        "prepass vertices", std::as_bytes(std::span(model.vertices)), gpu::BufferUsage::VERTEX);
    const gpu::Buffer indices = device.create_buffer_init(
        "prepass indices", std::as_bytes(std::span(model.indices)), gpu::BufferUsage::INDEX);

    auto frame = [&] {
        const SsaoTargets targets = SsaoTargets(*ctx, WIDTH, HEIGHT);
        gpu::CommandEncoder encoder = device.create_command_encoder("occlusion");
        gpu::RenderPassDescriptor rp;
        rp.label = "depth prepass";
        gpu::RenderPassDepthStencilAttachment depth;
        depth.view = targets.depth;
        rp.depth_stencil_attachment = depth;
        gpu::RenderPassEncoder pass = encoder.begin_render_pass(rp);
        pass.set_pipeline(prepass);
        pass.set_bind_group(0, camera_group);
        pass.set_vertex_buffer(0, vertices);
        pass.set_index_buffer(indices, gpu::IndexFormat::Uint32);
        pass.draw_indexed(static_cast<std::uint32_t>(model.indices.size()));
        // The prepass ends before the occlusion work is recorded into the same encoder, which
        // takes the depth just drawn from the same targets.
        pass.end();
        ssao.record(*ctx, encoder, targets, vp, camera.eye());
        ctx->queue().submit(encoder.finish());
        renderer.draw(*ctx, target, vp, identity, model, environment);
        return target.read_rgba8(*ctx);
    };
    time_frames(state, frame);
    // The library multiplies this 1.0 by the iteration count and divides by the elapsed time: 50
    // iterations in half a second give 100 frames/s.
    state.counters["frames/s"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
}
// Wall-clock time is used because the CPU time of this thread would leave out the waiting for the
// GPU.
BENCHMARK(BM_DebugModelsWithSsao)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
