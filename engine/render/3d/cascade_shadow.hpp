#pragma once
// Cascaded shadows: up to four depth maps in one array texture, each an orthographic sun view
// fitted to a nearer-to-farther slice of the camera frustum, so shadows near the eye get more
// texels. The shadowed renderer draws with them through `draw_scene_cascaded`.
//
//     CascadeShadowMaps maps = CascadeShadowMaps(ctx, CASCADE_MAP_SIZE, 4);
//     const auto splits = default_cascade_splits(maps.count);
//     renderer.draw_scene_cascaded(ctx, target, maps, vp, eye, objects, objects, sun, splits, env);

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/core/math.hpp"
#include "engine/gpu/context.hpp"
#include "engine/render/3d/model_shadow.hpp"
#include "platform/gpu/gpu.hpp"

namespace engine_render {

inline constexpr std::uint32_t MAX_CASCADES = 4;
// The cascaded shader steps its filter kernel by one texel of a map this size.
inline constexpr std::uint32_t CASCADE_MAP_SIZE = 1024;
inline constexpr std::size_t CASCADES_BYTES = 272;

struct CascadeShadowMaps {
    std::vector<platform_gpu::TextureView> layers;  // one 2D view per cascade
    platform_gpu::TextureView array;
    platform_gpu::Sampler sampler;  // less-or-equal comparison
    std::uint32_t size = 0;
    std::uint32_t count = 0;

    CascadeShadowMaps() = default;
    // A count of 0 becomes 1, above four becomes four.
    CascadeShadowMaps(const engine_gpu::GpuContext& ctx, std::uint32_t size, std::uint32_t count);
};

// n + 1 fractions of the view range, n = max(count, 1): (i / n) squared.
std::vector<float> default_cascade_splits(std::uint32_t count);

// One light view-projection per slice, at most four; none for fewer than two splits. The near
// plane of each reaches back to take in the whole scene box (behind the light position if need
// be), so casters between the sun and a slice still shade it.
std::vector<Mat4> fit_cascade_light_view_projections(const Mat4& view_projection,
                                                     std::span<const SceneObject> objects,
                                                     std::span<const InstancedGroup> groups,
                                                     Float3 sun_direction, std::span<const float> splits);

// The first four matrices, identities after them, and the count of those given (at most four).
std::array<std::byte, CASCADES_BYTES> pack_cascades(std::span<const Mat4> matrices);

}  // namespace engine_render
