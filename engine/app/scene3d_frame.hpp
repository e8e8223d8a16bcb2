#pragma once
// What the game window's 3D frame derives from the map, the game's frame and its render quality:
// the terrain grids the drawable registry is built from, the lighting record every 3D renderer
// takes, and when the cached 3D renderers must be built again.
//
//     const TerrainSurfaceData surface = terrain_surface_data(terrain);
//     auto registry = DrawableRegistry::with_sources(ctx, renderer, terrain_source(surface), sources);
//     renderer.draw_scene(..., frame.sun, scene_lighting(frame, quality));

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/assets/terrain.hpp"
#include "engine/render/2d/postprocess.hpp"
#include "engine/render/3d/drawable_registry.hpp"
#include "engine/render/3d/scene3d.hpp"

namespace engine_app {

// The registry's fixed terrain scalars: base height and level step of tiered maps, height scale
// of untiered ones.
inline constexpr float SCENE3D_TIER_BASE = 5.12f;
inline constexpr float SCENE3D_TIER_STEP = 0.96f;
inline constexpr float SCENE3D_HEIGHT_SCALE = 0.08f;
inline constexpr std::uint32_t SCENE3D_SHADOW_MAP_SIZE = 1024;

// One byte per tile, row by row.
struct TerrainSurfaceData {
    std::vector<std::uint8_t> ground;   // the tile's ground kind
    std::vector<std::uint8_t> heights;  // the elevation layer, or zeros
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    struct Tiers {
        std::vector<std::uint8_t> levels;
        std::vector<std::uint8_t> ramps;  // 0 none, 1 to 4 the directions
    };
    std::optional<Tiers> tiers;  // only for maps with a tier layer
};

// The elevation layer is taken whole when it covers every tile (even if longer); a shorter one
// counts as no layer.
TerrainSurfaceData terrain_surface_data(const engine_assets::Terrain& terrain);
// Borrows `data`, which must outlive the result.
engine_render::TerrainSource terrain_source(const TerrainSurfaceData& data);

// Sky ambient is the frame's ambient colour, ground ambient a warmer half of it; the sky's
// colours are fixed; the clear colour is the frame's background.
engine_render::SkyEnvironment scene_lighting(const engine_render::Scene3dFrame& frame,
                                             const engine_render::RenderQuality& quality);

// What the cached renderers were built for.
struct Scene3dBuild {
    std::uint32_t samples = 0;
    std::uint64_t scene_generation = 0;
};
// True without a cache, or when the sample count or the scene generation moved on.
bool scene3d_stale(const std::optional<Scene3dBuild>& built, std::uint32_t samples,
                   std::uint64_t scene_generation);

}  // namespace engine_app
