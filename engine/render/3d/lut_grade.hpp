#pragma once
// Colour grading through a 3D look-up table. `ColorLut` is an n x n x n cube of RGBA8 texels on
// the GPU (texel (x, y, z) holds red from x, green from y, blue from z); `LutGradePass` looks
// every pixel of a source image up in it with trilinear filtering. Switched off, the pass copies
// the source, alpha included.
//
//     ColorLut lut = ColorLut::identity(ctx, 16);
//     LutGradePass grade = LutGradePass(ctx);
//     grade.apply(ctx, output, source, lut, true);

#include <cstdint>
#include <vector>

#include "engine/gpu/context.hpp"
#include "engine/gpu/target.hpp"
#include "platform/gpu/gpu.hpp"

namespace engine_render {

// The edge length of a table asked for with `requested`: at least 2, and 2 for anything below 3.
std::uint32_t lut_size(std::uint32_t requested);
// The identity table's texels, blue slowest and red fastest, four bytes each.
std::vector<std::uint8_t> identity_lut_texels(std::uint32_t n);

struct ColorLut {
    platform_gpu::Sampler sampler;   // "color lut sampler"
    platform_gpu::TextureView view;  // of the 3D texture "color lut"
    std::uint32_t size = 0;

    // The table that maps every colour to itself.
    static ColorLut identity(const engine_gpu::GpuContext& ctx, std::uint32_t requested_size);
};

class LutGradePass {
public:
    LutGradePass() = default;
    explicit LutGradePass(const engine_gpu::GpuContext& ctx);

    // Grades the source's single-sampled colour into the single-sampled output and submits.
    void apply(const engine_gpu::GpuContext& ctx, const engine_gpu::RenderTarget& output,
               const engine_gpu::RenderTarget& source, const ColorLut& lut, bool enabled) const;

private:
    platform_gpu::RenderPipeline pipeline_;
    platform_gpu::BindGroupLayout input_layout_;
    platform_gpu::BindGroupLayout lut_layout_;
    platform_gpu::BindGroupLayout uniform_layout_;
    platform_gpu::Buffer uniform_;
    platform_gpu::Sampler input_sampler_;
};

}  // namespace engine_render
