/*
 * Tests the terrain grids, the lighting record and the cache check with small hand-made inputs.
 * One 3 by 2 map is used flat and then with elevation and tiers, and its grids are followed into
 * the source that borrows them. The lighting and cache tests need no map and work on plain values.
 */
#include "engine/app/scene3d_frame.hpp"

#include <gtest/gtest.h>

namespace engine_app {
namespace {

using engine_assets::Ground;
using engine_assets::Terrain;
using engine_assets::Tier;

// Six ground kinds, row by row, with Earth twice. The map has no tier layer; the test adds one on
// top.
Terrain three_by_two() {
    engine_assets::TerrainParts p{
        3,
        2,
        1,
        0,
        {Ground::Earth, Ground::Water, Ground::Cliff, Ground::Road, Ground::Earth, Ground::Tree},
        std::vector<std::uint8_t>(6, 0),
        {0},
        {0}};
    auto t = Terrain::from_parts(std::move(p));
    EXPECT_TRUE(t) << t.error().to_text();
    return std::move(*t);
}

TEST(TerrainSurfaceData, GroundKindsHeightsAndTiersByTile) {
    const TerrainSurfaceData flat = terrain_surface_data(three_by_two());
    EXPECT_EQ(flat.width, 3u);
    EXPECT_EQ(flat.height, 2u);
    // Pins the numeric value of each ground kind, since the grid carries the enumerator as a byte:
    // Earth 0, Cliff 3, Water 4, Tree 5, Road 6.
    EXPECT_EQ(flat.ground, (std::vector<std::uint8_t>{0, 4, 3, 6, 0, 5}));
    EXPECT_EQ(flat.heights, std::vector<std::uint8_t>(6, 0));
    EXPECT_FALSE(flat.tiers);

    // Six values for six tiles, so the layer is taken; 250 also shows that heights use the upper
    // half of the byte range.
    auto shaped = three_by_two().with_elevation(std::vector<std::uint8_t>{0, 9, 3, 0, 250, 1});
    ASSERT_TRUE(shaped);
    auto tiered = std::move(*shaped).with_tiers(std::vector<Tier>{{0, engine_assets::RAMP_NONE},
                                                                  {1, engine_assets::RAMP_EAST},
                                                                  {2, engine_assets::RAMP_NONE},
                                                                  {0, engine_assets::RAMP_NONE},
                                                                  {1, engine_assets::RAMP_WEST},
                                                                  {3, engine_assets::RAMP_NORTH}});
    ASSERT_TRUE(tiered);
    const TerrainSurfaceData d = terrain_surface_data(*tiered);
    EXPECT_EQ(d.heights, (std::vector<std::uint8_t>{0, 9, 3, 0, 250, 1}));
    ASSERT_TRUE(d.tiers);
    EXPECT_EQ(d.tiers->levels, (std::vector<std::uint8_t>{0, 1, 2, 0, 1, 3}));
    // Index i is the same tile in both grids: tile 1 has level 1 and the east ramp, 2; tile 5 has
    // level 3 and the north ramp, 1.
    EXPECT_EQ(d.tiers->ramps, (std::vector<std::uint8_t>{0, 2, 0, 0, 4, 1}));

    const engine_render::TerrainSource s = terrain_source(d);
    ASSERT_TRUE(s.kinds && s.levels);
    // Comparing addresses, not contents, shows that the source borrows the grid, so `d` has to
    // stay alive while `s` is used.
    EXPECT_EQ(s.kinds->data(), d.ground.data());
    EXPECT_EQ(s.levels->size(), 6u);
    EXPECT_EQ(s.ramps.data(), d.tiers->ramps.data());
    EXPECT_EQ(s.width, 3u);
    EXPECT_EQ(s.depth, 2u);
    EXPECT_FLOAT_EQ(s.base_height, 5.12f);
    EXPECT_FLOAT_EQ(s.level_step, 0.96f);
    EXPECT_FLOAT_EQ(s.height_scale, 0.08f);
    // A map without tiers leaves the levels unset, not set to an empty span.
    EXPECT_FALSE(terrain_source(flat).levels);
}

TEST(SceneLighting, AmbientsFromTheFrameAndSwitchesFromTheQuality) {
    engine_render::Scene3dFrame frame;
    frame.ambient = {0.4f, 0.6f, 0.8f};
    frame.background = {0.1f, 0.2f, 0.3f};
    const engine_render::SkyEnvironment e = scene_lighting(frame, {true, true, false, true, false});
    EXPECT_EQ(e.ambient, frame.ambient);
    EXPECT_FLOAT_EQ(e.ground_ambient[0], 0.2f);
    // Each channel has its own factor: 0.6 * 0.45 is 0.27, where a plain half would give 0.3.
    EXPECT_FLOAT_EQ(e.ground_ambient[1], 0.27f);
    EXPECT_FLOAT_EQ(e.ground_ambient[2], 0.32f);
    EXPECT_EQ(e.clear_color, frame.background);
    EXPECT_EQ(e.horizon, (engine_render::Float3{0.52f, 0.6f, 0.72f}));
    EXPECT_TRUE(e.sky);
    EXPECT_FALSE(e.ssao);
    EXPECT_FALSE(e.tonemap);
    // Every switch is the opposite of the first call's, so each of the three checked flags is seen
    // both on and off.
    const engine_render::SkyEnvironment f = scene_lighting(frame, {false, false, true, false, true});
    EXPECT_FALSE(f.sky);
    EXPECT_TRUE(f.ssao);
    EXPECT_TRUE(f.tonemap);
}

TEST(Scene3dCache, RebuiltOnlyForAnotherSampleCountOrMap) {
    struct Case {
        std::optional<Scene3dBuild> built;
        std::uint32_t samples;
        std::uint64_t generation;
        bool stale;
    };
    // The sample count is tried both up and down, 1 to 4 and 4 to 1, because a difference either
    // way calls for a rebuild. The first row shows that a missing cache is stale even when the
    // requested values are the lowest used here.
    const Case cases[] = {
        {std::nullopt, 1, 0, true},       {Scene3dBuild{1, 0}, 1, 0, false},
        {Scene3dBuild{1, 0}, 4, 0, true}, {Scene3dBuild{4, 0}, 1, 0, true},
        {Scene3dBuild{4, 2}, 4, 3, true}, {Scene3dBuild{4, 3}, 4, 3, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(scene3d_stale(c.built, c.samples, c.generation), c.stale)
            << c.samples << " samples, generation " << c.generation;
}

}  // namespace
}  // namespace engine_app
