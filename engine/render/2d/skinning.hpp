#pragma once
// Bone-skinned 2D meshes: every vertex follows up to two of at most 64 bone matrices, and a
// checkerboard-textured strip built over a chain of bones bends when the bones turn.

#include <cstdint>
#include <span>
#include <vector>

#include "engine/core/error.hpp"
#include "engine/gpu/context.hpp"
#include "engine/gpu/target.hpp"
#include "engine/render/2d/camera.hpp"
#include "platform/gpu/gpu.hpp"

namespace engine_render {

inline constexpr std::uint32_t MAX_BONES = 64;

struct SkinnedVertex {
    float position[2];
    float uv[2];
    std::uint32_t bone_index[2];
    float weight[2];
    bool operator==(const SkinnedVertex&) const = default;
};
static_assert(sizeof(SkinnedVertex) == 32);

struct SkinnedMesh {
    std::vector<SkinnedVertex> vertices;

    // A strip over x0..x1 across and y0..y1 along, cut into segments whose rows are spread over
    // a chain of bones; 0 segments count as 1.
    static SkinnedMesh bending_strip(float x0, float x1, float y0, float y1, std::uint32_t segments,
                                     std::uint32_t bones);
};

class SkinnedRenderer {
public:
    SkinnedRenderer() = default;
    explicit SkinnedRenderer(const engine_gpu::GpuContext& ctx);
    // A bone index above 63 is MODEL_INVALID before any GPU work; bones past the given ones are
    // the identity and bones past 64 are ignored. A mesh without vertices only clears.
    engine_core::Result<void> draw(const engine_gpu::GpuContext& ctx, const engine_gpu::RenderTarget& target,
                                   const Mat4& view_projection, std::span<const Mat4> bones,
                                   const SkinnedMesh& mesh, std::array<float, 3> clear) const;

private:
    platform_gpu::RenderPipeline pipeline_;
    platform_gpu::Buffer camera_buffer_;
    platform_gpu::BindGroup camera_bind_group_;
    platform_gpu::Buffer bone_buffer_;
    platform_gpu::BindGroup bone_bind_group_;
    platform_gpu::BindGroup texture_bind_group_;
};

}  // namespace engine_render
