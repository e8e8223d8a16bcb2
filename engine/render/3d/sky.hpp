#pragma once
// The procedural sky: a horizon-to-zenith ramp along the view ray with a tight glow around the
// sun, optionally through the ACES curve. Its owner writes the uniform before recording and
// draws it first in its colour pass (one triangle on the far plane, depth test always passing,
// no depth write), so the models drawn after it cover it.
//
//     sky.write(ctx, view_projection, eye, sun_direction, environment);
//     pass.set_pipeline(sky.pipeline()); pass.set_bind_group(0, sky.bind_group()); pass.draw(3);

#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/core/math.hpp"
#include "engine/gpu/context.hpp"
#include "engine/render/3d/orbit_camera.hpp"
#include "platform/gpu/gpu.hpp"

namespace engine_render {

struct SkyEnvironment;

inline constexpr std::size_t SKY_UNIFORM_BYTES = 144;

// inverse view-projection, camera position, sun direction, horizon, zenith, sun tint with the
// tonemap flag in w: the uniform's bytes.
std::array<std::byte, SKY_UNIFORM_BYTES> sky_uniform(const engine_core::Mat4& view_projection,
                                                     Float3 camera_position, Float3 sun_direction,
                                                     const SkyEnvironment& environment);

class SkyRenderer {
public:
    SkyRenderer() = default;
    SkyRenderer(const engine_gpu::GpuContext& ctx, bool msaa);

    void write(const engine_gpu::GpuContext& ctx, const engine_core::Mat4& view_projection,
               Float3 camera_position, Float3 sun_direction, const SkyEnvironment& environment) const;

    const platform_gpu::RenderPipeline& pipeline() const { return pipeline_; }
    const platform_gpu::BindGroup& bind_group() const { return group_; }
    std::uint32_t sample_count() const { return sample_count_; }

private:
    platform_gpu::RenderPipeline pipeline_;
    platform_gpu::Buffer uniform_;
    platform_gpu::BindGroup group_;
    std::uint32_t sample_count_ = 1;
};

}  // namespace engine_render
