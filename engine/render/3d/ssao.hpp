#pragma once
// Screen-space ambient occlusion: from a depth-only prepass of the camera view, each pixel's
// world position is rebuilt, 16 points of a hemisphere around its normal are probed against the
// visible depth, and the occlusion factor is blurred over a 5 x 5 neighbourhood. The lit pass
// multiplies its ambient term by the blurred factor. Both passes run single-sampled whatever the
// model pipelines use.
//
//     SsaoTargets t = SsaoTargets(ctx, width, height);     // per frame
//     ... a depth-only pass into t.depth, cleared to 1.0 ...
//     ssao.record(ctx, encoder, t, view_projection, eye);       // submits nothing
//     ... the lit pass binds t.blurred with ao_sampler(ctx), or white_ao_view(ctx) with SSAO off ...

#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/core/math.hpp"
#include "engine/gpu/context.hpp"
#include "engine/render/3d/orbit_camera.hpp"
#include "platform/gpu/gpu.hpp"

namespace engine_render {

inline constexpr std::size_t SSAO_SAMPLES = 16;
inline constexpr std::size_t SSAO_UNIFORM_BYTES = 672;
inline constexpr float SSAO_RADIUS = 0.5f;
inline constexpr float SSAO_POWER = 2.0f;
inline constexpr float SSAO_BIAS = 0.025f;

using SsaoTable = std::array<std::array<float, 4>, SSAO_SAMPLES>;
// Hemisphere offsets (z up), crowding towards the surface.
SsaoTable ssao_kernel();
// Per-pixel rotations of the kernel over a 4 x 4 tile.
SsaoTable ssao_noise();
std::array<std::byte, SSAO_UNIFORM_BYTES> ssao_uniform(const engine_core::Mat4& view_projection,
                                                       Float3 camera_position);

// Per-frame textures for one target size (sides of 0 count as 1): 2D, one mip, one sample,
// usable for sampling and as attachments.
struct SsaoTargets {
    platform_gpu::TextureView depth;    // "ssao depth prepass", Depth32Float
    platform_gpu::TextureView raw;      // "ssao factor", written by the generate pass
    platform_gpu::TextureView blurred;  // "ssao factor", written by the blur pass

    SsaoTargets() = default;
    SsaoTargets(const engine_gpu::GpuContext& ctx, std::uint32_t width, std::uint32_t height);
};

class SsaoPass {
public:
    SsaoPass() = default;
    explicit SsaoPass(const engine_gpu::GpuContext& ctx);

    // Writes the uniform and records the generate and blur passes; `targets.depth` must already
    // hold this frame's prepass.
    void record(const engine_gpu::GpuContext& ctx, platform_gpu::CommandEncoder& encoder,
                const SsaoTargets& targets, const engine_core::Mat4& view_projection,
                Float3 camera_position) const;

private:
    platform_gpu::RenderPipeline generate_;
    platform_gpu::RenderPipeline blur_;
    platform_gpu::BindGroupLayout depth_layout_;
    platform_gpu::BindGroupLayout uniform_layout_;
    platform_gpu::BindGroupLayout blur_input_layout_;
    platform_gpu::Buffer uniform_;
    platform_gpu::Sampler blur_sampler_;
};

// "ssao read sampler": how the lit pass reads the factor.
platform_gpu::Sampler ao_sampler(const engine_gpu::GpuContext& ctx);
// A 1 x 1 white texture "ssao white", bound in place of the factor when occlusion is off.
platform_gpu::TextureView white_ao_view(const engine_gpu::GpuContext& ctx);

}  // namespace engine_render
