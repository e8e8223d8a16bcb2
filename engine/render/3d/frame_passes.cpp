/*
 * Records a frame's passes on one command encoder and submits them together. The GPU sees them in
 * the order of the calls, so passes that produce depth or occlusion must be recorded before the
 * main pass that samples them. Submitting finishes the encoder, so one object serves one frame.
 */
#include "engine/render/3d/frame_passes.hpp"

#include "engine/render/3d/sky.hpp"
#include "engine/render/3d/ssao.hpp"

namespace engine_render {

namespace gpu = platform_gpu;

gpu::RenderPassDescriptor colour_pass(const char* label, const engine_gpu::RenderTarget& target,
                                      std::optional<Float3> clear) {
    // Colour and depth must have the same sample count, so both views follow this flag.
    const bool msaa = target.sample_count() > 1;
    gpu::RenderPassDescriptor d;
    d.label = label;
    gpu::RenderPassColorAttachment colour;
    colour.view = msaa ? target.msaa_color_view() : target.color_view();
    if (msaa) colour.resolve_target = target.color_view();
    // One option governs both attachments; without it, an earlier pass must have filled them.
    if (clear) {
        colour.load = gpu::LoadOp::Clear;
        colour.clear_value = {(*clear)[0], (*clear)[1], (*clear)[2], 1.0};
    } else {
        colour.load = gpu::LoadOp::Load;
    }
    d.color_attachments.push_back(colour);
    gpu::RenderPassDepthStencilAttachment depth;
    depth.view = msaa ? target.msaa_depth_view() : target.depth_view();
    depth.depth_load = clear ? gpu::LoadOp::Clear : gpu::LoadOp::Load;
    d.depth_stencil_attachment = depth;
    return d;
}

gpu::RenderPassDescriptor depth_pass(const char* label, const gpu::TextureView& view) {
    gpu::RenderPassDescriptor d;
    d.label = label;
    gpu::RenderPassDepthStencilAttachment depth;
    depth.view = view;
    d.depth_stencil_attachment = depth;
    return d;
}

// The context is held by reference and must outlive this object.
FramePasses::FramePasses(const engine_gpu::GpuContext& ctx, const char* label)
    : ctx_(ctx), encoder_(ctx.device().create_command_encoder(label)) {}

void FramePasses::occlusion_prepass(const char* label, const SsaoPass& ssao, const SsaoTargets& targets,
                                    const engine_core::Mat4& view_projection, Float3 eye, const Draw& draw) {
    // The depth pass has ended before the occlusion passes read its texture.
    depth(label, targets.depth, draw);
    ssao.record(ctx_, encoder_, targets, view_projection, eye);
}

void FramePasses::depth(const char* label, const gpu::TextureView& view, const Draw& draw) {
    gpu::RenderPassEncoder pass = encoder_.begin_render_pass(depth_pass(label, view));
    draw(pass);
    pass.end();
}

void FramePasses::main(const char* label, const engine_gpu::RenderTarget& target, std::optional<Float3> clear,
                       const SkyRenderer* sky, const Draw& draw) {
    gpu::RenderPassEncoder pass = encoder_.begin_render_pass(colour_pass(label, target, clear));
    // The sky comes first so that later draws cover it. It leaves its pipeline and group 0 bound,
    // so `draw` must set its own.
    if (sky != nullptr) {
        pass.set_pipeline(sky->pipeline());
        pass.set_bind_group(0, sky->bind_group());
        pass.draw(3);
    }
    draw(pass);
    pass.end();
}

void FramePasses::submit() {
    ctx_.queue().submit(encoder_.finish());
}

}  // namespace engine_render
