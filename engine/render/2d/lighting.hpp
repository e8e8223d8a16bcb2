#pragma once
// 2D light: an ambient colour, point and directional lights and up to 8 rectangular occluders
// casting hard shadows. The light image is accumulated in floating point (one ambient pass, one
// additive pass per light) so values above 1 survive, and one apply pass multiplies the scene by
// it and adds the excess over 1.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/gpu/compositor.hpp"
#include "engine/gpu/context.hpp"
#include "platform/gpu/gpu.hpp"

namespace engine_render {

inline constexpr std::size_t MAX_OCCLUDERS = 8;
inline constexpr std::size_t LIGHT_UNIFORM_SIZE = 176;

enum class LightKind : std::uint8_t { Point = 0, Directional = 1 };

struct Light {
    std::array<float, 2> origin{0, 0};       // point: centre in pixels; directional: travel direction
    std::array<float, 4> color{1, 1, 1, 1};  // rgb, intensity
    float range = 0.0f;
    float falloff = 1.0f;
    LightKind kind = LightKind::Point;
};

// min x, min y, max x, max y in pixels of the light image.
using Occluder = std::array<float, 4>;

// Two floating-point pictures of the light image's size, drawn into in turn; `current` names the
// one holding the latest light.
class LightCompositor {
public:
    LightCompositor() = default;
    LightCompositor(const engine_gpu::GpuContext& ctx, std::uint32_t width, std::uint32_t height);
    const platform_gpu::TextureView& current_view() const { return views_[current]; }

    std::size_t current = 0;
    std::uint32_t width = 0, height = 0;

private:
    friend struct Lighting;
    std::array<platform_gpu::Texture, 2> textures_;
    std::array<platform_gpu::TextureView, 2> views_;
};

struct LightingMaterials {
    // "lighting ambient" and "lighting add" draw into the floating-point light compositor, so they
    // are pipelines of their own; "lighting apply" is a registry material with an auxiliary input.
    static LightingMaterials register_(const engine_gpu::GpuContext& ctx,
                                       engine_gpu::MaterialRegistry& registry);

    // Runs one "lighting apply" pass on the compositor: its current picture times the light image
    // of `light` (sizes are stretched when they differ); `current` moves to the result.
    void apply(const engine_gpu::GpuContext& ctx, const engine_gpu::MaterialRegistry& registry,
               engine_gpu::Compositor& compositor, const LightCompositor& light) const;

    engine_gpu::MaterialId apply_material = 0;
    platform_gpu::RenderPipeline ambient;
    platform_gpu::RenderPipeline add;
    platform_gpu::BindGroupLayout sample_layout;
    platform_gpu::BindGroupLayout uniform_layout;
    platform_gpu::Sampler sampler;
    std::vector<platform_gpu::Buffer> uniform_slots;  // one per pass of the last accumulation
};

struct Lighting {
    std::vector<Light> lights;
    std::vector<Occluder> occluders;  // only the first MAX_OCCLUDERS take part
    std::array<float, 3> ambient{1, 1, 1};

    std::array<std::uint8_t, LIGHT_UNIFORM_SIZE> light_uniform(const Light& light,
                                                               std::array<float, 2> resolution) const;
    // Renders the light image; afterwards `light.current` names it.
    void accumulate(const engine_gpu::GpuContext& ctx, LightingMaterials& materials,
                    LightCompositor& light) const;
};

}  // namespace engine_render
