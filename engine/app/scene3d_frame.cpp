/*
 * Derives plain render inputs from the map, the frame and the quality settings, without keeping
 * state. Terrain takes two steps: terrain_surface_data copies the map into byte grids, then
 * terrain_source lends spans over those grids. The lighting record and the staleness check stand
 * apart from these and from each other.
 */
#include "engine/app/scene3d_frame.hpp"

namespace engine_app {

TerrainSurfaceData terrain_surface_data(const engine_assets::Terrain& terrain) {
    TerrainSurfaceData d;
    d.width = terrain.width();
    d.height = terrain.height();
    // Widened before multiplying, so the product is formed in std::size_t.
    const std::size_t tiles = std::size_t{d.width} * d.height;
    d.ground.reserve(terrain.ground().size());
    for (const engine_assets::Ground g : terrain.ground()) d.ground.push_back(static_cast<std::uint8_t>(g));
    const auto& elevation = terrain.elevation();
    // A 3 by 2 map needs six bytes: five are dropped for six zeros, while seven are kept as they
    // are.
    d.heights = elevation && elevation->size() >= tiles ? *elevation : std::vector<std::uint8_t>(tiles, 0);
    if (const auto& tiers = terrain.tiers()) {
        TerrainSurfaceData::Tiers t;
        t.levels.reserve(tiers->size());
        t.ramps.reserve(tiers->size());
        for (const engine_assets::Tier& tier : *tiers) {
            t.levels.push_back(tier.level);
            t.ramps.push_back(tier.ramp);
        }
        // Without a tier layer this stays unset rather than empty, which is how terrain_source
        // knows to leave the levels out.
        d.tiers = std::move(t);
    }
    return d;
}

engine_render::TerrainSource terrain_source(const TerrainSurfaceData& data) {
    engine_render::TerrainSource s;
    s.kinds = std::span<const std::uint8_t>(data.ground);
    s.heights = data.heights;
    s.width = data.width;
    s.depth = data.height;
    if (data.tiers) {
        s.levels = std::span<const std::uint8_t>(data.tiers->levels);
        s.ramps = data.tiers->ramps;
    }
    s.base_height = SCENE3D_TIER_BASE;
    s.level_step = SCENE3D_TIER_STEP;
    s.height_scale = SCENE3D_HEIGHT_SCALE;
    return s;
}

engine_render::SkyEnvironment scene_lighting(const engine_render::Scene3dFrame& frame,
                                             const engine_render::RenderQuality& quality) {
    engine_render::SkyEnvironment e;
    const engine_render::Float3& a = frame.ambient;
    e.ambient = a;
    // An ambient of 0.4, 0.6, 0.8 gives 0.2, 0.27, 0.32: blue is cut most, hence the warmer tone.
    e.ground_ambient = {a[0] * 0.5f, a[1] * 0.45f, a[2] * 0.4f};
    e.horizon = {0.52f, 0.6f, 0.72f};
    e.zenith = {0.1f, 0.22f, 0.46f};
    e.sun_tint = {1.3f, 1.15f, 0.85f};
    e.clear_color = frame.background;
    e.sky = quality.environment;
    e.tonemap = quality.tonemap;
    e.ssao = quality.ambient_occlusion;
    return e;
}

bool scene3d_stale(const std::optional<Scene3dBuild>& built, std::uint32_t samples,
                   std::uint64_t scene_generation) {
    // The test for no cache must come first, as the others dereference `built`.
    return !built || built->samples != samples || built->scene_generation != scene_generation;
}

}  // namespace engine_app
