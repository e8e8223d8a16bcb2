#pragma once
// The routines every 3D renderer shares: an imported primitive into a `Model` and its material,
// geometry buffers, material textures with their 1 x 1 fallbacks, and the per-object uniform.
// Nothing here keeps state; errors are MODEL_INVALID.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/assets/model_data.hpp"
#include "engine/core/error.hpp"
#include "engine/core/image.hpp"
#include "engine/core/math.hpp"
#include "engine/gpu/context.hpp"
#include "engine/render/3d/model.hpp"
#include "platform/gpu/gpu.hpp"

namespace engine_render {

// The material of a primitive that names none.
engine_assets::MaterialData default_material();

// Smooth vertices shared between triangles when the primitive has normals; otherwise one flat
// vertex per triangle corner with the face normal.
engine_core::Result<Model> model_from_primitive(const engine_assets::Primitive& primitive);
engine_core::Result<std::pair<Model, engine_assets::MaterialData>> primitive_model_and_material(
    const engine_assets::ModelData& data, std::size_t index);

struct GpuGeometry {
    platform_gpu::Buffer vertices;
    platform_gpu::Buffer indices;  // u32
    std::uint32_t index_count = 0;
};

// "<label> vertices" and "<label> indices"; empty lists give empty buffers.
GpuGeometry upload_geometry_bytes(const engine_gpu::GpuContext& ctx, std::span<const std::byte> vertices,
                                  std::span<const std::uint32_t> indices, const std::string& label);
template <class Vertex>
GpuGeometry upload_geometry(const engine_gpu::GpuContext& ctx, std::span<const Vertex> vertices,
                            std::span<const std::uint32_t> indices, const std::string& label) {
    return upload_geometry_bytes(ctx, std::as_bytes(vertices), indices, label);
}

// A sampled, copy-destination RGBA8 (linear) texture "model material texture"; pixels must hold
// width * height * 4 bytes.
platform_gpu::TextureView upload_texture(const engine_gpu::GpuContext& ctx, std::uint32_t width,
                                         std::uint32_t height, std::span<const std::uint8_t> pixels);
// The named image, or the 1 x 1 white (colour) or flat-normal (normal map) fallback when none
// is named; an index beyond the images is an error.
engine_core::Result<platform_gpu::TextureView> texture_view_for(
    const engine_gpu::GpuContext& ctx, std::optional<std::size_t> image,
    std::span<const engine_core::Rgba8Image> images);
engine_core::Result<platform_gpu::TextureView> normal_view_for(
    const engine_gpu::GpuContext& ctx, std::optional<std::size_t> image,
    std::span<const engine_core::Rgba8Image> images);

// The 112-byte uniform `PerObject`: the model matrix, then its normal matrix as three padded columns.
inline constexpr std::size_t PER_OBJECT_BYTES = 112;
std::array<std::byte, PER_OBJECT_BYTES> pack_object(const engine_core::Mat4& model_matrix);

}  // namespace engine_render
