#pragma once
// The smallest complete 3D path: vertex-coloured or checkerboard-textured triangle lists seen
// through a camera, drawn with a depth buffer into an offscreen target.

#include <cstdint>
#include <span>
#include <vector>

#include "engine/gpu/context.hpp"
#include "engine/gpu/target.hpp"
#include "engine/render/2d/camera.hpp"
#include "platform/gpu/gpu.hpp"

namespace engine_render {

struct MeshVertex {
    float position[3];
    float color[3];
    float uv[2];
    bool operator==(const MeshVertex&) const = default;
};
static_assert(sizeof(MeshVertex) == 32);

struct Mesh {
    std::vector<MeshVertex> vertices;  // a triangle list, counter-clockwise fronts
    bool textured = false;

    static Mesh cube();
    // n x n cells over -2.5..2.5 in x and y at z = 0, facing +z; 0 cells count as 1.
    static Mesh textured_quad_grid(std::uint32_t cells);
};

class Renderer {
public:
    Renderer() = default;
    explicit Renderer(const engine_gpu::GpuContext& ctx);
    // Clears to (0.07, 0.08, 0.1) and draws the meshes in order; meshes without vertices are
    // skipped (an empty vertex buffer cannot be bound).
    void draw(const engine_gpu::GpuContext& ctx, const engine_gpu::RenderTarget& target, const Camera& camera,
              std::span<const Mesh> meshes) const;

private:
    platform_gpu::RenderPipeline basic_pipeline_;
    platform_gpu::RenderPipeline textured_pipeline_;
    platform_gpu::Buffer camera_buffer_;
    platform_gpu::BindGroup camera_bind_group_;
    platform_gpu::BindGroup texture_bind_group_;
};

}  // namespace engine_render
