/*
 * Gives GPU tests a headless context and short ways to build a pipeline and draw with it. The
 * fixture gathers device errors during a test and reports them at its end, so a test can fail even
 * if its own checks pass. A pipeline and the draw that uses it must agree on depth and sample
 * count.
 */
#include "engine/test_support/gpu.hpp"

#include <utility>

namespace engine_test_support {

namespace gpu = platform_gpu;

// A failed assertion returns from here and GoogleTest skips the test body, though TearDown still
// runs. The handler captures the fixture, which therefore has to outlive the context.
void HeadlessTest::SetUp() {
    auto ctx = engine_gpu::GpuContext::new_headless();
    ASSERT_TRUE(ctx) << ctx.error().to_text();
    ctx_.emplace(std::move(*ctx));
    ctx_->device().set_error_handler([this](const gpu::GpuError& e) { errors_.push_back(e.message); });
}

// ADD_FAILURE doesn't stop the loop, so every collected error is reported before the context goes.
void HeadlessTest::TearDown() {
    for (const auto& e : errors_) ADD_FAILURE() << "GPU error: " << e;
    ctx_.reset();
}

gpu::RenderPipeline render_pipeline(const engine_gpu::GpuContext& ctx, const PipelineSetup& setup) {
    const gpu::Device& device = ctx.device();
    // One module serves both stages, so the source must define both vs() and fs().
    gpu::ShaderModule module = device.create_shader_module({setup.label, setup.source});
    gpu::RenderPipelineDescriptor pd;
    pd.label = setup.label;
    pd.layout = device.create_pipeline_layout({setup.label, setup.layouts});
    pd.vertex.module = module;
    pd.vertex.entry_point = "vs";
    pd.primitive.cull_mode = setup.cull;
    if (setup.depth_test) {
        gpu::DepthStencilState ds;
        ds.format = engine_gpu::DEPTH_FORMAT;
        ds.depth_compare = gpu::CompareFunction::Less;
        pd.depth_stencil = ds;
    }
    pd.multisample.count = setup.sample_count;
    gpu::FragmentState fs;
    fs.module = module;
    fs.entry_point = "fs";
    fs.targets.push_back(gpu::ColorTargetState{});
    pd.fragment = fs;
    return device.create_render_pipeline(pd);
}

// Takes the setup by value because it rewrites the source. The caller supplies only the fragment
// part: fs() and its outputs, with `uv` already declared. The three vertices form one triangle
// larger than the screen; its visible part has uv from 0 to 1, with (0, 0) at clip position (-1,
// 1). It needs a draw of three vertices.
gpu::RenderPipeline fullscreen_pipeline(const engine_gpu::GpuContext& ctx, PipelineSetup setup) {
    setup.source = R"(
#ifdef STAGE_VERTEX
layout(location = 0) out vec2 uv;
void vs() {
    const vec2 p[3] = vec2[3](vec2(-1, -1), vec2(3, -1), vec2(-1, 3));
    gl_Position = vec4(p[gl_VertexID], 0.0, 1.0);
    uv = vec2(p[gl_VertexID].x + 1.0, 1.0 - p[gl_VertexID].y) * 0.5;
}
#endif
#ifdef STAGE_FRAGMENT
layout(location = 0) in vec2 uv;
)" + setup.source + "\n#endif\n";
    return render_pipeline(ctx, setup);
}

void draw(const engine_gpu::GpuContext& ctx, const engine_gpu::RenderTarget& target,
          const gpu::RenderPipeline& pipeline, const DrawSetup& setup) {
    gpu::RenderPassColorAttachment color;
    color.view = setup.multisampled ? target.msaa_color_view() : target.color_view();
    // The multisampled picture is resolved into the plain colour view, so the result is found
    // there in both cases.
    if (setup.multisampled) color.resolve_target = target.color_view();
    color.clear_value = setup.clear;
    color.store = setup.store;
    gpu::RenderPassDescriptor rp;
    rp.label = "draw";
    rp.color_attachments.push_back(color);
    if (setup.depth) {
        gpu::RenderPassDepthStencilAttachment depth;
        depth.view = setup.multisampled ? target.msaa_depth_view() : target.depth_view();
        rp.depth_stencil_attachment = depth;
    }
    gpu::CommandEncoder e = ctx.device().create_command_encoder();
    gpu::RenderPassEncoder pass = e.begin_render_pass(rp);
    pass.set_pipeline(pipeline);
    // A group's place in the list is its binding index, so the order must follow the pipeline's
    // layouts.
    for (std::uint32_t i = 0; i < setup.bind_groups.size(); ++i) pass.set_bind_group(i, setup.bind_groups[i]);
    pass.draw(setup.vertices);
    pass.end();
    ctx.queue().submit(e.finish());
}

}  // namespace engine_test_support
