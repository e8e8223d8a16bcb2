#pragma once
// The pass sequence of one 3D frame, shared by the shadowed, skinned and lit renderers: on one
// command encoder, the ambient-occlusion depth prepass with its occlusion passes, the shadow depth
// pass or passes, and the main colour pass that draws the sky first; then one submission. Each
// step begins its pass, lets the caller record its draws and ends it, so a renderer states only
// what it draws.
//
//     FramePasses frame(ctx, "skinned model");
//     if (occlusion)
//         frame.occlusion_prepass("ssao depth prepass", ssao, *occlusion, vp, eye, [&](auto& pass) { ... });
//     frame.depth("shadow", shadow_map.view, [&](gpu::RenderPassEncoder& pass) { ... });
//     frame.main("main3d", target, environment.clear_color, environment.sky ? &sky : nullptr, ...);
//     frame.submit();

#include <functional>
#include <optional>

#include "engine/core/math.hpp"
#include "engine/gpu/context.hpp"
#include "engine/gpu/target.hpp"
#include "engine/render/3d/orbit_camera.hpp"
#include "platform/gpu/gpu.hpp"

namespace engine_render {

class SkyRenderer;
class SsaoPass;
struct SsaoTargets;

// A pass onto the target's colour and depth (a multisampled target resolves into its colour):
// both cleared, the colour to `clear` and opaque, or without `clear` both loaded as they are.
platform_gpu::RenderPassDescriptor colour_pass(const char* label, const engine_gpu::RenderTarget& target,
                                               std::optional<Float3> clear);
// A depth-only pass onto `view`, cleared to the far plane.
platform_gpu::RenderPassDescriptor depth_pass(const char* label, const platform_gpu::TextureView& view);

class FramePasses {
public:
    using Draw = std::function<void(platform_gpu::RenderPassEncoder&)>;

    FramePasses(const engine_gpu::GpuContext& ctx, const char* label);

    // For work recorded between the passes (the GPU instance cull before them).
    platform_gpu::CommandEncoder& encoder() { return encoder_; }

    // The visible depth into `targets.depth`, then the occlusion passes that read it.
    void occlusion_prepass(const char* label, const SsaoPass& ssao, const SsaoTargets& targets,
                           const engine_core::Mat4& view_projection, Float3 eye, const Draw& draw);
    void depth(const char* label, const platform_gpu::TextureView& view, const Draw& draw);
    // The colour pass of `colour_pass`, with the sky's fullscreen triangle first when `sky` is given.
    void main(const char* label, const engine_gpu::RenderTarget& target, std::optional<Float3> clear,
              const SkyRenderer* sky, const Draw& draw);
    void submit();

private:
    const engine_gpu::GpuContext& ctx_;
    platform_gpu::CommandEncoder encoder_;
};

}  // namespace engine_render
