/*
 * Copies an offscreen colour picture to a destination by drawing one textured triangle. The
 * constructor builds the pipeline, bind group layout and sampler once; blit reuses them and
 * records and submits its own command buffer on each call.
 */
#include "engine/render/2d/ui_present.hpp"

#include "engine/render/2d/gpu_util.hpp"

namespace engine_render {

namespace gpu = platform_gpu;

namespace {

// One triangle reaching to 3 on both axes covers the whole clip square without a diagonal seam.
// The v coordinate is flipped, so the top of the clip square, y = 1, reads v = 0.
constexpr const char* UI_PRESENT_SHADER = R"(
#ifdef STAGE_VERTEX
layout(location = 0) out vec2 tex_uv;
void vs_main() {
    const vec2 corners[3] = vec2[3](vec2(-1.0, -1.0), vec2(3.0, -1.0), vec2(-1.0, 3.0));
    vec2 p = corners[gl_VertexID];
    gl_Position = vec4(p, 0.0, 1.0);
    tex_uv = vec2((p.x + 1.0) * 0.5, (1.0 - p.y) * 0.5);
}
#endif
#ifdef STAGE_FRAGMENT
layout(binding = 0) uniform sampler2D in_tex;
layout(location = 0) in vec2 tex_uv;
layout(location = 0) out vec4 out_color;
void fs_main() { out_color = texture(in_tex, tex_uv); }
#endif
)";

}  // namespace

UiPresentPass::UiPresentPass(const engine_gpu::GpuContext& ctx, const engine_gpu::TargetFormat& target) {
    const gpu::Device& device = ctx.device();
    // Kept as a member because blit must build its bind groups with the layout the pipeline was
    // made with.
    layout_ = device.create_bind_group_layout(
        {"ui present input layout", {gpu_util::texture_entry(0), gpu_util::sampler_entry(1)}});
    gpu_util::PipelineSpec spec;
    spec.module = device.create_shader_module({"ui present", UI_PRESENT_SHADER});
    spec.layout = device.create_pipeline_layout({"ui present", {layout_}});
    spec.label = "ui present";
    spec.vertex_entry = "vs_main";
    spec.fragment_entry = "fs_main";
    spec.format = target.format();
    pipeline_ = gpu_util::pipeline(ctx, spec);
    sampler_ = gpu_util::clamp_sampler(ctx, "ui present sampler", true);
}

void UiPresentPass::blit(const engine_gpu::GpuContext& ctx, const engine_gpu::ColorTarget& destination,
                         const engine_gpu::RenderTarget& source) const {
    const gpu::Device& device = ctx.device();
    // Built per call, since each call may bring another source.
    gpu::BindGroup input = device.create_bind_group({"ui present input",
                                                     layout_,
                                                     {gpu::BindGroupEntry::of_view(0, source.color_view()),
                                                      gpu::BindGroupEntry::of_sampler(1, sampler_)}});
    gpu::CommandEncoder encoder = device.create_command_encoder("ui present");
    gpu::RenderPassDescriptor rp;
    rp.label = "ui present";
    rp.color_attachments.push_back(
        gpu_util::color_attachment(destination.color_view(), gpu::Color{0, 0, 0, 1}));
    gpu::RenderPassEncoder pass = encoder.begin_render_pass(rp);
    pass.set_pipeline(pipeline_);
    pass.set_bind_group(0, input);
    // The shader derives its corners from gl_VertexID, so no vertex buffer is bound.
    pass.draw(3, 1);
    // The pass must end before the encoder is finished and submitted.
    pass.end();
    ctx.queue().submit(encoder.finish());
}

}  // namespace engine_render
