#pragma once
// Bloom (threshold, separable Gaussian blur, combine) and colour grading as compositor passes,
// and the offscreen colour picture of a 3D scene with or without bloom.

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/core/error.hpp"
#include "engine/gpu/compositor.hpp"
#include "engine/gpu/context.hpp"
#include "engine/gpu/target.hpp"

namespace engine_render {

struct BloomSettings {
    float threshold = 0.65f;
    float knee = 0.2f;  // used as at least 0.0001
    float intensity = 0.5f;
    std::uint32_t blur_passes = 3;
};

struct RenderQuality {
    bool anti_aliasing = false;
    bool environment = false;
    bool ambient_occlusion = false;
    bool bloom = false;
    bool tonemap = false;
};

struct Bloom {
    engine_gpu::MaterialId threshold = 0;
    engine_gpu::MaterialId blur = 0;
    engine_gpu::MaterialId combine = 0;

    static Bloom register_(const engine_gpu::GpuContext& ctx, engine_gpu::MaterialRegistry& registry);
    // 2 + 2 * blur_passes passes; `scene` holds the picture before bloom and is not a target of
    // the compositor the chain runs on.
    void append_passes(engine_gpu::PassChain& chain, const BloomSettings& settings, std::uint32_t width,
                       std::uint32_t height, const engine_gpu::RenderTarget& scene) const;
};

struct GradeSettings {
    float brightness = 1.0f;
    float contrast = 1.0f;
    float saturation = 1.0f;
    std::array<float, 3> tint{1, 1, 1};
};

struct ColorGrade {
    engine_gpu::MaterialId material = 0;

    static ColorGrade register_(const engine_gpu::GpuContext& ctx, engine_gpu::MaterialRegistry& registry);
    void append_pass(engine_gpu::PassChain& chain, const GradeSettings& settings) const;
};

// Draws the scene's colour pass into the given target.
using SceneDraw = std::function<void(const engine_gpu::GpuContext&, const engine_gpu::RenderTarget&)>;

// width x height x 4 RGBA8 bytes, rows top to bottom. Only anti_aliasing and bloom are read.
engine_core::Result<std::vector<std::uint8_t>> render_scene3d_colour(const engine_gpu::GpuContext& ctx,
                                                                     std::uint32_t width,
                                                                     std::uint32_t height,
                                                                     const RenderQuality& quality,
                                                                     const SceneDraw& draw);

}  // namespace engine_render
