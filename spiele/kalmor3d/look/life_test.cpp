#include "spiele/kalmor3d/look/life.hpp"

#include <gtest/gtest.h>

#include "engine/assets/terrain.hpp"
#include "spiele/kalmor3d/look/lights.hpp"
#include "spiele/kalmor3d/look/look_fixture_test.hpp"

namespace kalmor3d::look {
namespace {

using engine_render::SpriteQuad;
using parts::BuildingKind;

constexpr std::uint32_t LIFE_DOT = 137;
constexpr std::uint8_t LAYER = 4;
constexpr auto WATER = static_cast<std::uint8_t>(engine_assets::Ground::Water);
constexpr auto TREE = static_cast<std::uint8_t>(engine_assets::Ground::Tree);
constexpr auto EARTH = static_cast<std::uint8_t>(engine_assets::Ground::Earth);

engine_render::IsoView life_view(std::uint32_t tile = 16, float offset_x = 0.0f) {
    const auto grid = engine_render::IsoGrid::with_kind(engine_core::GridKind::Ortho, tile, tile);
    return engine_render::IsoView::with_zoom_offset(grid, 320, 240, 0, 0, 1, offset_x, 0.0f);
}

// A square quad of side `side` around (cx, cy), in the sort order of its place in the list.
void expect_square(const SpriteQuad& q, std::int32_t cx, std::int32_t cy, std::uint32_t side, Rgba tint,
                   std::uint32_t place) {
    EXPECT_EQ(q.key, (engine_render::SortKey{cy, cx, LAYER, place}));
    EXPECT_EQ(q.x, cx - static_cast<std::int32_t>(side / 2));
    EXPECT_EQ(q.y, cy - static_cast<std::int32_t>(side / 2));
    EXPECT_EQ(q.width, side);
    EXPECT_EQ(q.height, side);
    EXPECT_EQ(q.tint, tint);
    EXPECT_EQ(q.cell, LIFE_DOT);
    EXPECT_EQ(q.sheet, 0);
    EXPECT_FALSE(q.id.has_value());
}

TEST(BuildingGlow, WindowsBeaconsPowerAndDoorFlashesOfAFixedMatch) {
    LookMatch m;
    m.building(0, BuildingKind::PowerPlant, 1, 1);  // index 0: phase 0
    m.building(0, BuildingKind::Refinery, 2, 2);
    m.building(1, BuildingKind::Radar, 3, 1);                            // index 2: (0 + 74) % 70 = 4, lit
    const auto factory = m.building(0, BuildingKind::WarFactory, 5, 3);  // index 3: 41, dark
    const auto view = life_view();
    const auto at = [&](float x, float y) { return view.point_on_image(x, y); };
    // Open after tick 0, and one that shuts exactly at it.
    const std::vector<FactoryDoor> doors{{factory.index, 0}, {factory.index, 1}};

    std::vector<SpriteQuad> out;
    building_glow(m.world, view, LIFE_DOT, LAYER, 0, doors, out);
    ASSERT_EQ(out.size(), 7u);
    // Lifts of 1.6, 2.6 and 1.1 tiles of 16 pixels: 25, 41 and 17; sides 16 and 8.
    const auto [px, py] = at(1, 1);
    expect_square(out[0], px, py - 25, 16, {255, 206, 120, 75}, 0);
    expect_square(out[1], px, py - 17, 16, {110, 255, 180, 117}, 1);  // a power plant never has a beacon
    EXPECT_EQ(out[2].key.foot_x, at(2, 2).first);                     // the refinery: its window alone
    EXPECT_EQ(out[3].key.foot_y, at(3, 1).second - 25);
    expect_square(out[4], at(3, 1).first, at(3, 1).second - 41, 8, {255, 50, 32, 190}, 4);
    EXPECT_EQ(out[5].key.foot_y, at(5, 3).second - 25);
    EXPECT_EQ(out[6].key.foot_y, at(5, 3).second - 41);
    EXPECT_EQ(out[6].width, 16u);
    EXPECT_EQ((std::array<std::uint8_t, 3>{out[6].tint[0], out[6].tint[1], out[6].tint[2]}),
              (std::array<std::uint8_t, 3>{255, 90, 60}));
    EXPECT_GE(out[6].tint[3], 170);

    // Tick 14: the radar's beacon has gone dark, and both doors are shut.
    out.clear();
    building_glow(m.world, view, LIFE_DOT, LAYER, 14, doors, out);
    EXPECT_EQ(out.size(), 5u);  // the four windows and the power glow
    for (const auto& q : out) EXPECT_NE(q.tint[1], 50);
}

TEST(BuildingGlow, AppendsAfterWhatTheListHoldsAndReachesFurtherThanTheLights) {
    LookMatch m;
    m.building(0, BuildingKind::Refinery, 0, 0);
    const auto origin = life_view().point_on_image(0, 0);
    // The building's point lies 2.5 tiles left of the image.
    const auto view = life_view(16, static_cast<float>(origin.first + 40));
    ASSERT_EQ(view.point_on_image(0, 0).first, -40);
    std::vector<SpriteQuad> out(3);
    building_glow(m.world, view, LIFE_DOT, LAYER, 0, {}, out);
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[3].key.tie, 3u);
    std::vector<engine_render::Light> lights;
    building_lights(m.world, view, 0, lights);
    EXPECT_TRUE(lights.empty());
}

TEST(WaterTreeShimmer, AboutThreeInFiveWaterAndTreeTilesGlitter) {
    // The hash picks, in this 6 x 2 map, the tiles (0,0), (3,0), (5,0), (2,1), (3,1), (5,1).
    std::vector<std::uint8_t> ground(12, WATER);
    ground[6 + 3] = TREE;
    ground[6 + 5] = EARTH;
    const auto view = life_view();
    std::vector<SpriteQuad> out;
    water_tree_shimmer(ground, 6, view, LIFE_DOT, LAYER, 0, out);
    ASSERT_EQ(out.size(), 5u);
    // Water at (0, 0), phase 0, tick 0: no sideways drift, 3 pixels down (0.4 x 16 x
    // (sin 1.7 / 2)), side 8, alpha 64.
    const auto c = view.tile_center_on_image(0, 0);
    expect_square(out[0], c.first, c.second + 3, 8, {120, 200, 255, 64}, 0);
    const std::pair<std::int32_t, std::int32_t> tiles[] = {{3, 0}, {5, 0}, {2, 1}, {3, 1}};
    for (std::size_t i = 0; i < 4; ++i) {
        const auto t = view.tile_center_on_image(tiles[i].first, tiles[i].second);
        EXPECT_LE(std::abs(out[1 + i].key.foot_x - t.first), 3) << i;
        EXPECT_LE(std::abs(out[1 + i].key.foot_y - t.second), 3) << i;
    }
    // The tree tile sits on its row, greener and fainter, side 8 (0.55 x 16).
    const auto& tree = out[4];
    EXPECT_EQ(tree.key.foot_y, view.tile_center_on_image(3, 1).second);
    EXPECT_EQ((std::array<std::uint8_t, 3>{tree.tint[0], tree.tint[1], tree.tint[2]}),
              (std::array<std::uint8_t, 3>{96, 196, 96}));
    EXPECT_GE(tree.tint[3], 16);
    EXPECT_LE(tree.tint[3], 50);
    EXPECT_EQ(tree.width, 8u);
}

TEST(SwayTrees, TreesAndBushesDriftAboveTheirTile) {
    std::vector<PropInstance> props;
    for (std::uint16_t kind = 0; kind < 8; ++kind) props.push_back({kind, 0, 0, kind});
    props.push_back({30, 0, 0, 0});  // far off the image
    const auto view = life_view();
    std::vector<SpriteQuad> out;
    sway_trees(props, view, LIFE_DOT, LAYER, 0, out);
    ASSERT_EQ(out.size(), 6u);  // tree-pine to shrub; the grass tuft and the rock stay still
    // The prop at (0, 0), phase 0, tick 0: no sideways drift, lifted 24 (1.5 tiles) less
    // 1 (0.1 x 16 x sin 1), side 8, alpha 33.
    const auto p = view.point_on_image(0, 0);
    expect_square(out[0], p.first, p.second + 1 - 24, 8, {104, 198, 104, 33}, 0);
    for (const auto& q : out) {
        EXPECT_GE(q.tint[3], 18);
        EXPECT_LE(q.tint[3], 48);
    }
}

TEST(AmbientLife, CapsCountEveryQuadAlreadyInTheList) {
    // 4-pixel tiles over a 320 x 240 image: thousands of water tiles on screen.
    const auto view = life_view(4);
    std::vector<std::uint8_t> ground(120 * 90, WATER);
    std::vector<SpriteQuad> out(650);
    water_tree_shimmer(ground, 120, view, LIFE_DOT, LAYER, 0, out);
    EXPECT_EQ(out.size(), 900u);
    const std::vector<PropInstance> trees{{0, 0, 0, 0}, {1, 0, 0, 1}};
    sway_trees(trees, view, LIFE_DOT, LAYER, 0, out);
    EXPECT_EQ(out.size(), 900u);
    out.resize(599);
    sway_trees(trees, view, LIFE_DOT, LAYER, 0, out);
    EXPECT_EQ(out.size(), 600u);
}

TEST(AmbientLife, NarrowTilesKeepEverySideAtLeastTwoPixels) {
    LookMatch m;
    m.building(0, BuildingKind::Radar, 0, 0);  // index 0: lit at tick 0
    const auto view = life_view(2);
    std::vector<SpriteQuad> out;
    building_glow(m.world, view, LIFE_DOT, LAYER, 0, {}, out);
    water_tree_shimmer(std::vector<std::uint8_t>{WATER, WATER, TREE, TREE}, 2, view, LIFE_DOT, LAYER, 0, out);
    sway_trees(std::vector<PropInstance>{{0, 0, 0, 0}}, view, LIFE_DOT, LAYER, 0, out);
    ASSERT_GE(out.size(), 4u);
    for (const auto& q : out) {
        EXPECT_EQ(q.width, 2u);
        EXPECT_EQ(q.height, 2u);
    }
}

}  // namespace
}  // namespace kalmor3d::look
