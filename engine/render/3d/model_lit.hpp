#pragma once
// Positional lights that 3D renderers add to the sun (point and spot lights, in world space), and
// the lit model renderer: one imported model per call, metallic-roughness shading under the sun
// with a hemispheric ambient or, once an environment is set, image-based lighting, an optional
// sky behind it and optional ACES tone mapping. No shadows, no positional lights.
//
//     LitModelRenderer r = LitModelRenderer(ctx);
//     LitDrawModel helmet = ENGINE_TRY(r.build_model(ctx, model_data, 0));
//     EnvironmentMap studio = EnvironmentMap::studio(ctx);
//     r.set_environment(ctx, &studio);
//     r.draw(ctx, target, view_projection, eye, model_matrix, helmet, sun, environment);
//
// Each draw clears the target, so a picture shows exactly one model.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "engine/assets/model_data.hpp"
#include "engine/core/error.hpp"
#include "engine/core/image.hpp"
#include "engine/gpu/context.hpp"
#include "engine/gpu/target.hpp"
#include "engine/render/3d/ibl.hpp"
#include "engine/render/3d/model.hpp"
#include "engine/render/3d/orbit_camera.hpp"
#include "engine/render/3d/scene3d.hpp"
#include "engine/render/3d/sky.hpp"
#include "platform/gpu/gpu.hpp"

namespace engine_render {

// The cone of a spot light; half-angles in radians.
struct SpotCone {
    Float3 direction{0.0f, -1.0f, 0.0f};  // the way the light travels
    float inner_angle = 0.0f;
    float outer_angle = 0.0f;
    bool operator==(const SpotCone&) const = default;
};

struct PointLight {
    std::optional<SpotCone> spot;  // absent: a point light shining every way
    Float3 position{0.0f, 0.0f, 0.0f};
    Float3 color{1.0f, 1.0f, 1.0f};
    float intensity = 1.0f;
    float range = 0.0f;  // 0: no cut-off
    bool operator==(const PointLight&) const = default;
};

inline constexpr std::size_t LIT_LIGHTING_BYTES = 96;
// The highest mip of an environment's specular cube, where roughness 1 reads.
inline constexpr float LIT_MAX_SPECULAR_MIP = static_cast<float>(IBL_SPECULAR_MIPS - 1);

// The lit renderer's lighting record: sun direction, colour with intensity, sky ambient with the
// tonemap flag, eye, ground ambient, then (IBL flag, highest specular mip, 0, 0).
std::array<std::byte, LIT_LIGHTING_BYTES> pack_lit_lighting(const Sun& sun, Float3 eye,
                                                            const SkyEnvironment& environment, bool ibl,
                                                            float max_specular_mip);

struct LitDrawModel {
    Model model;  // the CPU lists it was built from
    platform_gpu::BindGroup material;
    platform_gpu::Buffer vertices;
    platform_gpu::Buffer indices;  // u32
    std::uint32_t index_count = 0;
};

class LitModelRenderer {
public:
    LitModelRenderer() = default;
    // Draws only into targets of the matching sample count (4 with `msaa`, else 1).
    explicit LitModelRenderer(const engine_gpu::GpuContext& ctx, bool msaa = false);

    engine_core::Result<LitDrawModel> build_model(const engine_gpu::GpuContext& ctx,
                                                  const engine_assets::ModelData& data,
                                                  std::size_t primitive) const;
    // A material naming an image beyond `images` is MODEL_INVALID.
    engine_core::Result<LitDrawModel> build_drawable(const engine_gpu::GpuContext& ctx, Model model,
                                                     const engine_assets::MaterialData& material,
                                                     std::span<const engine_core::Rgba8Image> images) const;

    // Null goes back to the hemispheric ambient. The views are held by the renderer from here on,
    // so the environment itself may go.
    void set_environment(const engine_gpu::GpuContext& ctx, const EnvironmentMap* environment);

    void draw(const engine_gpu::GpuContext& ctx, const engine_gpu::RenderTarget& target,
              const Mat4& view_projection, Float3 eye, const Mat4& model_matrix, const LitDrawModel& model,
              const Sun& sun, const SkyEnvironment& environment) const;

    std::uint32_t sample_count() const { return sample_count_; }
    bool image_based_lighting() const { return ibl_; }

private:
    platform_gpu::Buffer camera_buffer_;
    platform_gpu::Buffer per_object_buffer_;
    platform_gpu::Buffer light_buffer_;
    std::optional<SkyRenderer> sky_;
    platform_gpu::RenderPipeline pipeline_;
    platform_gpu::BindGroup camera_group_;
    platform_gpu::BindGroup per_object_group_;
    platform_gpu::BindGroup light_group_;
    platform_gpu::BindGroupLayout material_layout_;
    platform_gpu::Sampler material_sampler_;
    platform_gpu::BindGroupLayout light_layout_;
    std::optional<EnvironmentMap> dummy_;
    float max_specular_mip_ = 0.0f;
    std::uint32_t sample_count_ = 1;
    bool ibl_ = false;
};

}  // namespace engine_render
