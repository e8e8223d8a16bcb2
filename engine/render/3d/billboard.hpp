#pragma once
// The two translucent layers drawn over a finished 3D frame: camera-facing effect quads (kinds 0
// and 1 glow additively, 2 and above blend over the scene back to front) and the ground overlay,
// coloured world-space triangles. Both load the colour and depth already in the target and test
// against that depth without writing it; the alpha channel is never changed.
//
//     BillboardRenderer b = BillboardRenderer(ctx, false);
//     b.draw_ground_overlay(ctx, target, vp, frame.ground_overlay);
//     const auto [right, up] = frame.camera.billboard_basis();
//     b.draw(ctx, target, vp, right, up, frame.billboards);
//
// A target of another sample count than the renderer's is a caller's bug and faults.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/gpu/context.hpp"
#include "engine/gpu/target.hpp"
#include "engine/render/3d/scene3d.hpp"
#include "platform/gpu/gpu.hpp"

namespace engine_render {

// One billboard on the GPU: xyz centre and w edge length, then straight RGBA.
struct BillboardInstanceRaw {
    std::array<float, 4> centre_size{0, 0, 0, 0};
    std::array<float, 4> color{0, 0, 0, 0};
    bool operator==(const BillboardInstanceRaw&) const = default;
};
static_assert(sizeof(BillboardInstanceRaw) == 32);

struct OverlayRaw {
    std::array<float, 3> position{0, 0, 0};
    std::array<float, 4> color{0, 0, 0, 0};
    bool operator==(const OverlayRaw&) const = default;
};
static_assert(sizeof(OverlayRaw) == 28);

// The quad's corners in the order the vertex buffer holds them: (-0.5, -0.5), (0.5, -0.5),
// (0.5, 0.5), (-0.5, 0.5) along right and up, times the size.
std::array<Float3, 4> billboard_corners(const Billboard& billboard, Float3 right, Float3 up);

// Clip w of the centre times 4096, truncated and saturated; NaN gives 0. Larger is farther.
std::int64_t billboard_sort_key(const Mat4& view_projection, Float3 centre);

// The alpha-blended billboards farthest first (equal keys in submission order), then the
// additive ones in submission order.
struct BillboardInstances {
    std::vector<BillboardInstanceRaw> instances;
    std::uint32_t alpha_count = 0;
};
BillboardInstances billboard_instances(const Mat4& view_projection, std::span<const Billboard> billboards);

// Whole triangles only: one or two trailing vertices are dropped.
std::vector<OverlayRaw> overlay_vertices(std::span<const OverlayVertex> vertices);

class BillboardRenderer {
public:
    BillboardRenderer() = default;
    BillboardRenderer(const engine_gpu::GpuContext& ctx, bool msaa);

    // Nothing is written for an empty list.
    void draw(const engine_gpu::GpuContext& ctx, const engine_gpu::RenderTarget& target,
              const Mat4& view_projection, Float3 right, Float3 up,
              std::span<const Billboard> billboards) const;
    // Nothing is written for fewer than three vertices.
    void draw_ground_overlay(const engine_gpu::GpuContext& ctx, const engine_gpu::RenderTarget& target,
                             const Mat4& view_projection, std::span<const OverlayVertex> vertices) const;

    std::uint32_t sample_count() const { return sample_count_; }

private:
    platform_gpu::RenderPipeline additive_;
    platform_gpu::RenderPipeline alpha_;
    platform_gpu::RenderPipeline overlay_;
    platform_gpu::Buffer quad_vertices_;
    platform_gpu::Buffer quad_indices_;
    platform_gpu::Buffer camera_buffer_;
    platform_gpu::BindGroup camera_group_;
    std::uint32_t sample_count_ = 1;
};

}  // namespace engine_render
