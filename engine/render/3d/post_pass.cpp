/*
 * Draws one screen-covering triangle with a fragment shader supplied by the caller. The pipeline
 * is built first from the shared vertex text and the fragment text; each run then binds the
 * caller's groups, draws and submits. The position of a bind group in the list passed to run has
 * to match the position of its layout in the list the pipeline was built from. Nothing is kept
 * between calls.
 */
#include "engine/render/3d/post_pass.hpp"

#include "engine/render/2d/gpu_util.hpp"

namespace engine_render::post_pass {

namespace gpu = platform_gpu;

// Vertex 0 gets uv (0, 1), vertex 1 (2, 1) and vertex 2 (0, -1), so uv runs over exactly 0 to 1 on
// the visible part. The v axis is flipped against clip space: y = 1 gives v = 0.
const char* const FULLSCREEN_VERTEX = R"(
#ifdef STAGE_VERTEX
layout(location = 0) out vec2 uv;
void vs_main() {
    vec2 corner = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
    uv = vec2((corner.x + 1.0) * 0.5, (1.0 - corner.y) * 0.5);
    gl_Position = vec4(corner, 0.0, 1.0);
}
#endif
)";

// The address modes are left at the descriptor's defaults, so the clamping at the edges rests on
// those.
gpu::Sampler linear_sampler(const engine_gpu::GpuContext& ctx, const std::string& label) {
    gpu::SamplerDescriptor d;
    d.label = label;
    d.mag_filter = gpu::FilterMode::Linear;
    d.min_filter = gpu::FilterMode::Linear;
    d.mipmap_filter = gpu::FilterMode::Nearest;
    return ctx.device().create_sampler(d);
}

gpu::RenderPipeline pipeline(const engine_gpu::GpuContext& ctx, const std::string& label,
                             const std::string& fragment, std::vector<gpu::BindGroupLayout> layouts) {
    const gpu::Device& device = ctx.device();
    gpu::ShaderModule module =
        device.create_shader_module({label, std::string(FULLSCREEN_VERTEX) + fragment});
    gpu::RenderPipelineDescriptor d;
    d.label = label;
    d.layout = device.create_pipeline_layout({label, std::move(layouts)});
    d.vertex.module = module;
    d.vertex.entry_point = "vs_main";
    d.primitive.front_face = gpu::FrontFace::Ccw;
    // Without culling the triangle is drawn whatever its winding.
    d.primitive.cull_mode = gpu::CullMode::None;
    gpu::FragmentState f;
    f.module = module;
    f.entry_point = "fs_main";
    // The default target state supplies the format and the lack of blending, so the output given
    // to run has to fit it.
    f.targets.push_back(gpu::ColorTargetState{});
    d.fragment = f;
    return device.create_render_pipeline(d);
}

void run(const engine_gpu::GpuContext& ctx, const engine_gpu::RenderTarget& output, const std::string& label,
         const gpu::RenderPipeline& pipeline, const std::vector<gpu::BindGroup>& groups) {
    gpu::CommandEncoder encoder = ctx.device().create_command_encoder(label);
    gpu::RenderPassDescriptor d;
    d.label = label;
    // The clear drops the earlier picture, so a pass that needs it has to read it from a texture
    // in its groups, not from this output.
    d.color_attachments.push_back(gpu_util::color_attachment(output.color_view(), gpu::Color{0, 0, 0, 1}));
    gpu::RenderPassEncoder pass = encoder.begin_render_pass(d);
    pass.set_pipeline(pipeline);
    for (std::uint32_t i = 0; i < groups.size(); ++i) pass.set_bind_group(i, groups[i]);
    pass.draw(3);
    // The pass has to be closed before the encoder can be finished.
    pass.end();
    ctx.queue().submit(encoder.finish());
}

}  // namespace engine_render::post_pass
