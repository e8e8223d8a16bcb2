#pragma once
// Depth fog: a fullscreen pass that rebuilds each pixel's world position from the scene depth and
// blends the scene colour toward a fog colour by the distance from the eye. Background pixels
// (depth 1) count as lying on the far plane and are fogged too. Switched off, the scene colour
// passes through with alpha 1.
//
//     FogPass fog = FogPass(ctx);
//     fog.resolve(ctx, output, scene_color, scene_depth, view_projection, eye, settings, true);

#include <array>
#include <cstddef>

#include "engine/core/math.hpp"
#include "engine/gpu/context.hpp"
#include "engine/gpu/target.hpp"
#include "engine/render/3d/orbit_camera.hpp"
#include "platform/gpu/gpu.hpp"

namespace engine_render {

enum class FogMode { Linear, Exponential, ExponentialSquared };

struct FogSettings {
    Float3 color{0.7f, 0.75f, 0.8f};
    float density = 0.05f;  // the exponential modes
    float start = 5.0f;     // the linear mode: no fog before `start`, full fog from `end`
    float end = 50.0f;
    FogMode mode = FogMode::Linear;
};

inline constexpr std::size_t FOG_UNIFORM_BYTES = 128;

// The uniform record: inverse view-projection, eye, colour, (mode, density, start, end), (on, 0, 0, 0).
std::array<std::byte, FOG_UNIFORM_BYTES> fog_uniform(const engine_core::Mat4& view_projection, Float3 eye,
                                                     const FogSettings& settings, bool enabled);

class FogPass {
public:
    FogPass() = default;
    explicit FogPass(const engine_gpu::GpuContext& ctx);

    // `scene_depth` must have the output's size (it is read at the output pixel); the output must
    // be single-sampled.
    void resolve(const engine_gpu::GpuContext& ctx, const engine_gpu::RenderTarget& output,
                 const platform_gpu::TextureView& scene_color, const platform_gpu::TextureView& scene_depth,
                 const engine_core::Mat4& view_projection, Float3 eye, const FogSettings& settings,
                 bool enabled) const;

private:
    platform_gpu::RenderPipeline pipeline_;
    platform_gpu::BindGroupLayout color_layout_;
    platform_gpu::BindGroupLayout depth_layout_;
    platform_gpu::BindGroupLayout uniform_layout_;
    platform_gpu::Buffer uniform_;
    platform_gpu::Sampler sampler_;
};

}  // namespace engine_render
