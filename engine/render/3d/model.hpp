#pragma once
// The mesh every 3D renderer draws: an indexed triangle list of 48-byte `Vertex3d`s, the built-in
// cube, per-vertex tangents from texture-coordinate gradients, and the unlit debug renderer,
// which colours a model by its world normals to show at a glance that the model matrix, the
// index list and the normal matrix are right.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/core/math.hpp"
#include "engine/gpu/context.hpp"
#include "engine/gpu/target.hpp"
#include "engine/render/3d/scene3d.hpp"
#include "engine/render/3d/sky.hpp"
#include "platform/gpu/gpu.hpp"

namespace engine_render {

// Uploaded byte for byte into vertex buffers.
struct Vertex3d {
    engine_core::Vec3 position;
    engine_core::Vec3 normal;  // unit length
    std::array<float, 2> uv{0, 0};
    // xyz a unit tangent along increasing u, w the handedness +1 or -1.
    std::array<float, 4> tangent{1, 0, 0, 1};
    bool operator==(const Vertex3d&) const = default;
};
static_assert(sizeof(Vertex3d) == 48);
static_assert(offsetof(Vertex3d, normal) == 12 && offsetof(Vertex3d, uv) == 24 &&
              offsetof(Vertex3d, tangent) == 32);

// Slot 0, stride 48, per vertex: locations 0 position, 1 normal, 2 uv and, with tangents, 3.
platform_gpu::VertexBufferLayout vertex3d_layout(bool with_tangent);

struct Model {
    std::vector<Vertex3d> vertices;
    // A triangle list, counter-clockwise seen from the front.
    std::vector<std::uint32_t> indices;

    // -1 to +1 on every axis: 24 vertices (four per face, faces +z, -z, +x, -x, +y, -y), 36 indices.
    static Model cube();
    bool operator==(const Model&) const = default;
};

// The tangent for a normal with no usable texture gradient: the unit cross product of the normal
// with the axis it is least aligned to, w = +1; (1, 0, 0, 1) when that product vanishes.
std::array<float, 4> fallback_tangent(engine_core::Vec3 normal);

// One tangent per position. Triangles with an index out of range or degenerate coordinates add
// nothing; a missing coordinate counts as (0, 0); normals must be at least as many as positions.
std::vector<std::array<float, 4>> tangents_from_uv_gradients(std::span<const std::array<float, 3>> positions,
                                                             std::span<const std::array<float, 3>> normals,
                                                             std::span<const std::array<float, 2>> uvs,
                                                             std::span<const std::uint32_t> indices);

// Draws one model unlit, clearing the target first; the fragment colour is the world normal
// mapped into the unit cube. Built for one sample count and used only with targets of it; every
// draw uploads the geometry anew and submits its own command buffer.
class ModelRenderer {
public:
    ModelRenderer() = default;
    explicit ModelRenderer(const engine_gpu::GpuContext& ctx, bool msaa = false);

    // A model without vertices or indices draws nothing over the cleared target (an empty buffer
    // cannot be bound). The sky, when the environment asks for it, lights from the default sun.
    void draw(const engine_gpu::GpuContext& ctx, const engine_gpu::RenderTarget& target,
              const engine_core::Mat4& view_projection, const engine_core::Mat4& model_matrix,
              const Model& model, const SkyEnvironment& environment) const;

    std::uint32_t sample_count() const { return sample_count_; }

private:
    platform_gpu::RenderPipeline pipeline_;
    platform_gpu::Buffer camera_buffer_;
    platform_gpu::BindGroup camera_group_;
    platform_gpu::Buffer object_buffer_;
    platform_gpu::BindGroup object_group_;
    SkyRenderer sky_;
    std::uint32_t sample_count_ = 1;
};

}  // namespace engine_render
