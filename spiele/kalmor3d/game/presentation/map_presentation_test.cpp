#include "spiele/kalmor3d/game/presentation/map_presentation.hpp"

#include <gtest/gtest.h>

#include "spiele/kalmor3d/game/game_fixture_test.hpp"

namespace kalmor3d::game {
namespace {

// An 8 x 6 map of earth with a wood in its middle and a start in two corners.
engine_assets::Terrain woodland() {
    engine_assets::TerrainParts p;
    p.width = 8, p.height = 6, p.players = 2;
    p.ground.assign(48, engine_assets::Ground::Earth);
    for (std::uint32_t t : {18u, 19u, 20u, 26u, 27u, 28u}) p.ground[t] = engine_assets::Ground::Tree;
    p.kalmor.assign(48, 0);
    p.starts = {0, 47};
    p.blossoms = {9};
    return engine_assets::Terrain::from_parts(std::move(p)).value();
}

void expect_presents(const MapPresentation& shown, const engine_assets::Terrain& terrain) {
    EXPECT_EQ(shown.props(), look::prop_field(terrain));
    const auto foliage = scene3d::FoliageField::from_map(terrain);
    ASSERT_EQ(shown.foliage().has_value(), foliage.has_value());
    if (foliage) {
        EXPECT_EQ(shown.foliage()->ground, foliage->ground);
        EXPECT_EQ(shown.foliage()->width, foliage->width);
    }
    ASSERT_TRUE(shown.ground());
    EXPECT_EQ(shown.ground()->width, terrain.width());
}

TEST(MapPresentation, PropsAndFoliageAreTheLastStartedMapsWheneverAskedFor) {
    MapPresentation shown;
    EXPECT_TRUE(shown.props().empty());
    EXPECT_FALSE(shown.foliage());

    const auto big = builtin_map();
    const auto small = woodland();
    // Started twice before anything was asked: the second map's.
    shown.start(big);
    shown.start(small);
    expect_presents(shown, small);
    // Asked for, then a new map: the new one's, not what was made before.
    shown.start(big);
    expect_presents(shown, big);
    // One of the two asked for first, the other after the next map.
    shown.start(small);
    EXPECT_EQ(shown.props(), look::prop_field(small));
    shown.start(big);
    expect_presents(shown, big);
    // A copy shows the same map.
    shown.start(small);
    const MapPresentation copy = shown;
    expect_presents(copy, small);
}

}  // namespace
}  // namespace kalmor3d::game
