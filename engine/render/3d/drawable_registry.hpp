#pragma once
// Every uploaded model of a 3D view by model id (see scene3d.hpp for the ids): the built-in ground
// quad and cube, the map's terrain (smooth, per ground kind or terraced) and the game's imported
// models, one drawable per primitive. Built once with the view and immutable afterwards; each
// frame the resolve functions turn the frame's lists into the shadowed renderer's inputs, which
// point into the registry and must not outlive it (nor see it moved).
//
//     DrawableRegistry reg = ENGINE_TRY(DrawableRegistry::with_sources(ctx, renderer, terrain, sources));
//     const auto objects = resolve_instances(frame, reg);
//     const auto groups = resolve_instanced(frame, reg);
//     renderer.draw_scene(ctx, target, shadow_map, vp, eye, objects, objects, groups, frame.sun, env);
//
// Ids without a model, the ground-kind ids 3 to 9 and sources without primitives draw nothing;
// only building a drawable can fail.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "engine/core/error.hpp"
#include "engine/gpu/context.hpp"
#include "engine/render/3d/model_shadow.hpp"
#include "engine/render/3d/scene3d.hpp"

namespace engine_render {

// The map's grids, borrowed, one byte per tile, row-major.
struct TerrainSource {
    std::optional<std::span<const std::uint8_t>> kinds;  // absent: no terrain
    std::span<const std::uint8_t> heights;               // read by the smooth builders
    std::size_t width = 0;
    std::size_t depth = 0;
    std::optional<std::span<const std::uint8_t>> levels;  // present for maps with tiers
    std::span<const std::uint8_t> ramps;
    float base_height = 5.12f;
    float level_step = 0.96f;
    float height_scale = 0.08f;
};

using ModelSourceEntry = std::pair<std::uint32_t, ModelSource>;

// The ground quad (16 x 16, facing up) and the cube, in that order.
engine_core::Result<std::array<ShadowDrawModel, 2>> build_builtins(const engine_gpu::GpuContext& ctx,
                                                                   const ShadowedModelRenderer& renderer);
Model ground_quad_model();

class DrawableRegistry {
public:
    // Sources under 3 to 9 give their first material (and images) to that ground kind; every
    // other source is uploaded under its id, duplicates included (the first one answers).
    static engine_core::Result<DrawableRegistry> with_sources(const engine_gpu::GpuContext& ctx,
                                                              const ShadowedModelRenderer& renderer,
                                                              const TerrainSource& terrain,
                                                              std::span<const ModelSourceEntry> sources);
    static engine_core::Result<DrawableRegistry> builtin(const engine_gpu::GpuContext& ctx,
                                                         const ShadowedModelRenderer& renderer);

    std::span<const ShadowDrawModel> drawables(std::uint32_t id) const;

    std::array<ShadowDrawModel, 2> builtins;
    std::vector<ShadowDrawModel> terrain;
    std::vector<std::pair<std::uint32_t, std::vector<ShadowDrawModel>>> models;
};

// One scene object per drawable of each instance, in list order.
std::vector<SceneObject> resolve_instances(const Scene3dFrame& frame, const DrawableRegistry& registry);
// Instances grouped by id in first-appearance order, one group per drawable of the id.
std::vector<InstancedGroup> resolve_instanced(const Scene3dFrame& frame, const DrawableRegistry& registry);
std::vector<FoliagePair> resolve_foliage(const Scene3dFrame& frame, const DrawableRegistry& registry);

}  // namespace engine_render
