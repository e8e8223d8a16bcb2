#pragma once
// Image-based lighting: the prefiltered environment a lit renderer samples with the split-sum
// approximation. From a `CubeSource` (six faces of float RGB texels) the CPU computes, in a fixed
// order, a specular cube whose five mips hold the environment for roughness 0 to 1, a diffuse
// irradiance cube and the environment-independent BRDF scale/bias table, and uploads all three as
// RGBA8. `studio` uses a procedural studio sky as source; `dummy` gives neutral one-texel maps.
//
//     EnvironmentMap env = EnvironmentMap::studio(ctx);
//     // bind env.specular, env.irradiance, env.brdf_lut, env.sampler; specular level = roughness * 4

#include <array>
#include <cstdint>
#include <vector>

#include "engine/gpu/context.hpp"
#include "engine/render/3d/orbit_camera.hpp"
#include "platform/gpu/gpu.hpp"

namespace engine_render {

inline constexpr std::uint32_t IBL_SPECULAR_SIZE = 64;
inline constexpr std::uint32_t IBL_SPECULAR_MIPS = 5;
inline constexpr std::uint32_t IBL_IRRADIANCE_SIZE = 16;
inline constexpr std::uint32_t IBL_BRDF_SIZE = 64;

// Faces +X, -X, +Y, -Y, +Z, -Z; each size x size texels, rows from the top. A face shorter than
// that reads as black where texels are missing, and a size of 0 samples black.
struct CubeSource {
    std::array<std::vector<Float3>, 6> faces;
    std::uint32_t size = 1;
};

// The (unnormalised) direction of texel (column, row) of a face of `size`.
Float3 cube_texel_direction(std::uint32_t face, std::uint32_t column, std::uint32_t row, std::uint32_t size);
// Bilinear RGB of the source along `direction`.
Float3 sample_cube(const CubeSource& source, Float3 direction);

// The CPU results before storing: six faces of `size` x `size` RGB texels each.
using CubeFaces = std::array<std::vector<Float3>, 6>;
CubeFaces prefilter_specular(const CubeSource& source, std::uint32_t mip);
CubeFaces prefilter_irradiance(const CubeSource& source);
// 64 x 64 (scale, bias) pairs, row y roughness (y + 0.5) / 64, column x n.v.
std::vector<std::array<float, 2>> brdf_table();
CubeSource studio_source();
// A channel as stored: clamped to [0, 1], times 255, plus 0.5, truncated.
std::uint8_t ibl_byte(float channel);

struct EnvironmentMap {
    platform_gpu::TextureView specular;    // cube, five mips
    platform_gpu::TextureView irradiance;  // cube
    platform_gpu::TextureView brdf_lut;    // 2D
    platform_gpu::Sampler sampler;

    EnvironmentMap() = default;
    EnvironmentMap(const engine_gpu::GpuContext& ctx, const CubeSource& source);
    static EnvironmentMap studio(const engine_gpu::GpuContext& ctx);
    // Black one-texel maps that keep a renderer's bind group complete without an environment.
    static EnvironmentMap dummy(const engine_gpu::GpuContext& ctx);
};

}  // namespace engine_render
