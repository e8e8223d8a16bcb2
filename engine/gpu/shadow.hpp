#pragma once
// The depth texture of the one directional light, with a less-or-equal comparison sampler and a
// ready-made bind group for sampling it. Shaders take the texture as `sampler2DShadow` at the
// texture's binding (platform/gpu/binding.hpp).

#include <cstdint>

#include "engine/gpu/context.hpp"
#include "platform/gpu/gpu.hpp"

namespace engine_gpu {

inline constexpr std::uint32_t SHADOW_MAP_SIZE = 1024;

struct ShadowMap {
    platform_gpu::Sampler sampler;
    platform_gpu::BindGroupLayout layout;
    platform_gpu::BindGroup bind_group;
    platform_gpu::TextureView view;
    std::uint32_t size = 0;

    ShadowMap() = default;
    ShadowMap(const GpuContext& ctx, std::uint32_t size);
};

}  // namespace engine_gpu
