#pragma once
// Puts a finished offscreen picture on a window frame, stretched over the whole frame with
// bilinear filtering and without blending.

#include "engine/gpu/context.hpp"
#include "engine/gpu/target.hpp"
#include "engine/gpu/window.hpp"
#include "platform/gpu/gpu.hpp"

namespace engine_render {

class UiPresentPass {
public:
    UiPresentPass() = default;
    UiPresentPass(const engine_gpu::GpuContext& ctx, const engine_gpu::TargetFormat& target);
    // The destination must have the format the pass was made for.
    void blit(const engine_gpu::GpuContext& ctx, const engine_gpu::ColorTarget& destination,
              const engine_gpu::RenderTarget& source) const;

private:
    platform_gpu::RenderPipeline pipeline_;
    platform_gpu::BindGroupLayout layout_;
    platform_gpu::Sampler sampler_;
};

}  // namespace engine_render
