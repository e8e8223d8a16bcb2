#pragma once
// Screen-space reflections in two passes. `SsrScenePass` draws simple lit objects into
// `SsrTargets`, whose colour alpha holds each pixel's reflectivity; `SsrPass` then marches every
// reflective pixel's mirrored view ray through the stored depth and mixes in the colour it hits,
// weighted by a Fresnel term. Matte and background pixels, and the whole frame with reflections
// off, keep the scene colour (alpha 1).
//
//     SsrTargets targets = SsrTargets(ctx, w, h);   // the output's size
//     scene.draw(ctx, targets, vp, sun, ambient, clear, instances);
//     ssr.resolve(ctx, output, targets, vp, eye, settings, true);

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/math.hpp"
#include "engine/gpu/context.hpp"
#include "engine/gpu/target.hpp"
#include "engine/render/3d/model.hpp"
#include "engine/render/3d/model_common.hpp"
#include "engine/render/3d/orbit_camera.hpp"
#include "engine/render/3d/scene3d.hpp"
#include "platform/gpu/gpu.hpp"

namespace engine_render {

// Colour "ssr scene color" (Rgba8Unorm, alpha = reflectivity) and depth "ssr scene depth"; sides
// of 0 count as 1.
struct SsrTargets {
    platform_gpu::TextureView color;
    platform_gpu::TextureView depth;

    SsrTargets() = default;
    SsrTargets(const engine_gpu::GpuContext& ctx, std::uint32_t width, std::uint32_t height);
};

struct SsrObject {
    GpuGeometry geometry;
    Float3 color{1, 1, 1};
    float reflectivity = 0.0f;  // 0 is matte
};

struct SsrInstance {
    engine_core::Mat4 model;
    const SsrObject* object = nullptr;
};

struct SsrSettings {
    float max_distance = 10.0f;  // world units marched
    std::uint32_t steps = 48;
    float thickness = 0.3f;          // how far behind a surface a ray still hits it
    float base_reflectance = 0.04f;  // Fresnel reflectance at normal incidence
};

inline constexpr std::size_t SSR_UNIFORM_BYTES = 176;

// The normal matrix as three padded columns.
engine_core::NormalColumns normal_matrix_padded(const engine_core::Mat4& model);
std::array<std::byte, SSR_UNIFORM_BYTES> ssr_uniform(const engine_core::Mat4& view_projection, Float3 eye,
                                                     const SsrSettings& settings, bool enabled);

class SsrScenePass {
public:
    SsrScenePass() = default;
    explicit SsrScenePass(const engine_gpu::GpuContext& ctx);
    static SsrObject build_object(const engine_gpu::GpuContext& ctx, const Model& model, Float3 color,
                                  float reflectivity);

    // Draws every instance once, in order, over targets cleared to (clear, 0) and depth 1.
    void draw(const engine_gpu::GpuContext& ctx, const SsrTargets& targets,
              const engine_core::Mat4& view_projection, const Sun& sun, Float3 ambient, Float3 clear,
              const std::vector<SsrInstance>& instances) const;

private:
    platform_gpu::RenderPipeline pipeline_;
    platform_gpu::BindGroupLayout object_layout_;
    platform_gpu::Buffer frame_;
    platform_gpu::BindGroup frame_group_;
};

class SsrPass {
public:
    SsrPass() = default;
    explicit SsrPass(const engine_gpu::GpuContext& ctx);

    // The output must be single-sampled and of the targets' size.
    void resolve(const engine_gpu::GpuContext& ctx, const engine_gpu::RenderTarget& output,
                 const SsrTargets& targets, const engine_core::Mat4& view_projection, Float3 eye,
                 const SsrSettings& settings, bool enabled) const;

private:
    platform_gpu::RenderPipeline pipeline_;
    platform_gpu::BindGroupLayout color_layout_;
    platform_gpu::BindGroupLayout depth_layout_;
    platform_gpu::BindGroupLayout uniform_layout_;
    platform_gpu::Buffer uniform_;
    platform_gpu::Sampler sampler_;
};

}  // namespace engine_render
