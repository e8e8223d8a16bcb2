/*
 * Checks the pixel picks on hand-placed units and buildings and hand-made height bytes, in one
 * fixed iso view and from one fixed camera position. Expected pixels mostly come from projecting a
 * known map point through the same view or camera, then stepping a few pixels aside to probe the
 * edge of a hit area. Ties and overlaps are set up on purpose, to pin down which candidate wins.
 */
#include "spiele/kalmor3d/game/input/picking.hpp"

#include <gtest/gtest.h>

#include <climits>

#include "spiele/kalmor3d/game/game_fixture_test.hpp"
#include "spiele/kalmor3d/look/sprites.hpp"
#include "spiele/kalmor3d/rules/catalog.hpp"

namespace kalmor3d::game {
namespace {

using engine_render::IsoGrid;
using engine_render::IsoView;
using parts::BuildingKind;
using parts::UnitKind;

// Tiles of 64 by 32 pixels set the offsets in the iso tests: a step of one column moves 32 across
// and 16 down.
IsoView iso_view() {
    return IsoView::with_zoom(IsoGrid::new_(64, 32), 1280, 720, 10, 10, 1);
}

TEST(Picking, TheIsoTilePickWeighsHeightTwiceAndAlwaysFindsATileOnAMap) {
    const auto view = iso_view();
    const GroundPick pick{view};
    const auto c = view.tile_center_on_image(3, 3);
    struct Case {
        std::pair<std::int32_t, std::int32_t> at;
        std::optional<std::uint32_t> tile;
    };
    // Tiles are written as column + row * 20. For the pixel 20 across and 4 down, (3, 3) measures
    // 400 + 64 = 464 and (4, 3) measures 144 + 576 = 720; with plain heights it would be 416
    // against 288 and (4, 3) would win. For the extreme pointers the doubled height outweighs the
    // sideways distance, so the top tile 0 and the bottom tile 399 answer.
    const std::vector<Case> cases = {
        {c, 3 + 3 * 20},
        // Halfway to the two tiles below: all four neighbours are as far, the lowest index wins.
        {{c.first, c.second + 16}, 3 + 3 * 20},
        // 20 across and 4 down: nearer (3, 3) only because the height counts twice.
        {{c.first + 20, c.second + 4}, 3 + 3 * 20},
        {{c.first + 32, c.second + 16}, 4 + 3 * 20},
        {{-5000, 360}, 0 + 19 * 20},  // far left of the map: the leftmost border tile
        // Pointers far outside the window still answer without overflowing.
        {{INT32_MAX, INT32_MIN}, 0},
        {{INT32_MIN, INT32_MAX}, 399},
    };
    for (const Case& k : cases)
        EXPECT_EQ(tile_under(20, 20, pick, {k.at.first, k.at.second}), k.tile)
            << k.at.first << "," << k.at.second;
    // An empty map is the one case in which the iso pick has no tile to give.
    EXPECT_EQ(tile_under(0, 20, pick, c), std::nullopt);
    EXPECT_EQ(tile_under(20, 0, pick, c), std::nullopt);
}

TEST(Picking, UnitsAreHitWithinHalfATileAndTheNearestWins) {
    HandMatch m(20, 20);
    const auto view = iso_view();
    const GroundPick pick{view};
    const auto a = m.unit(1, UnitKind::Tank, 5, 5);
    // Half a column from the first tank, which is 16 pixels across and 8 down, so the two hit
    // circles overlap.
    const auto b = m.unit(0, UnitKind::Tank, 5.5f, 5);
    const auto pa = view.point_on_image(5, 5);
    EXPECT_EQ(unit_under(m.world, pick, pa), a);
    // The radius is half of 64 and belongs to the circle: 32 pixels away still hits, 33 misses.
    // The second tank is further off on that side and cannot interfere.
    EXPECT_EQ(unit_under(m.world, pick, {pa.first - 32, pa.second}), a);
    EXPECT_EQ(unit_under(m.world, pick, {pa.first - 33, pa.second}), std::nullopt);
    EXPECT_EQ(unit_under(m.world, pick, view.point_on_image(5.5f, 5)), b);
    // Equally near both: the first in query order.
    const auto pb = view.point_on_image(5.5f, 5);
    // 8 across and 4 down from either tank, so both squared distances are 80 and only the query
    // order decides.
    const auto mid = std::pair{(pa.first + pb.first) / 2, (pa.second + pb.second) / 2};
    EXPECT_EQ(unit_under(m.world, pick, mid), a);
}

TEST(Picking, BuildingsAreTakenByOwnerAndTheFrontOneWins) {
    HandMatch m(20, 20);
    const auto view = iso_view();
    const GroundPick pick{view};
    const auto theirs = m.building(1, BuildingKind::Refinery, 4, 4);
    // Taken from the same function the pick uses, so the test follows the sprite's size instead of
    // fixing it.
    const auto box =
        look::building_sprite_box(*kalmor3d::catalog::shipped(), view, BuildingKind::Refinery, 1, 4, 4);
    const std::pair inside{box.left + static_cast<std::int32_t>(box.width) / 2,
                           box.top + static_cast<std::int32_t>(box.height) / 2};
    EXPECT_EQ(building_under(m.world, pick, inside), std::nullopt);
    EXPECT_EQ(enemy_building_under(m.world, pick, inside, 0), theirs);
    EXPECT_EQ(enemy_building_under(m.world, pick, inside, 1), std::nullopt);
    EXPECT_EQ(enemy_building_under(m.world, pick, {box.left - 1, inside.second}, 0), std::nullopt);
    // The box's right edge is exclusive: left + width is the first pixel outside.
    EXPECT_EQ(enemy_building_under(m.world, pick,
                                   {box.left + static_cast<std::int32_t>(box.width), inside.second}, 0),
              std::nullopt);

    // An ownerless building counts as an enemy's; one of player 0 drawn in front of it is ours.
    HandMatch two(20, 20);
    // Created for player 0 and stripped of its Owner straight after, which leaves it ownerless.
    const auto back = two.building(0, BuildingKind::Refinery, 4, 4);
    (void)two.world.ecs.remove<parts::Owner>(back);
    const auto front = two.building(0, BuildingKind::Refinery, 5, 5);
    const auto fbox =
        look::building_sprite_box(*kalmor3d::catalog::shipped(), view, BuildingKind::Refinery, 0, 5, 5);
    // Player 0 is right here although the building has no owner, because the pick also asks for an
    // ownerless building's box with 0.
    const auto bbox =
        look::building_sprite_box(*kalmor3d::catalog::shipped(), view, BuildingKind::Refinery, 0, 4, 4);
    // This and the check of the overlap pixel guard the setup: unless the front box reaches lower
    // and the pixel lies in both boxes, the expectations below would prove nothing.
    ASSERT_GT(fbox.foot, bbox.foot);
    const std::pair overlap{fbox.left + 2, fbox.top + 2};
    ASSERT_LT(overlap.second, bbox.top + static_cast<std::int32_t>(bbox.height));
    EXPECT_EQ(building_under(two.world, pick, overlap), front);
    // The filter runs before boxes are compared, so the building behind is found even though the
    // front one covers the pixel.
    EXPECT_EQ(enemy_building_under(two.world, pick, overlap, 0), back);
    const OwnerFilter any = [](bool, std::uint8_t) { return true; };
    EXPECT_EQ(building_under_iso(two.world, view, overlap, any), front);
}

// The camera looks at the world origin, the middle of the 20 by 20 grid at map point (9.5, 9.5).
engine_render::ScenePick scene_pick() {
    engine_render::ScenePick pick;
    pick.viewport_width = 1280, pick.viewport_height = 720, pick.map_width = 20, pick.map_height = 20;
    pick.camera.target = {0.0f, 0.0f, 0.0f};
    pick.camera.pitch = 0.6f;
    pick.camera.distance = 14.0f;
    return pick;
}

TEST(Picking, SceneSpansAreAtLeastSixPixelsAndTwelveOutOfSight) {
    const SceneGround flat{scene_pick(), std::nullopt, 20, 20};
    EXPECT_GE(scene_pixel_span(flat, 10, 10, 0.5f), 6);
    // A span of 0 projects to the same pixel twice, and the length 0 is raised to the floor.
    EXPECT_EQ(scene_pixel_span(flat, 10, 10, 0.0f), 6);
    EXPECT_GT(scene_pixel_span(flat, 10, 10, 3.0f), scene_pixel_span(flat, 10, 10, 1.0f));
    // Far behind the eye.
    EXPECT_EQ(scene_pixel_span(flat, 10, 5000, 0.5f), 12);
}

TEST(Picking, TheSceneGroundPointFollowsTheHeightField) {
    const auto pick = scene_pick();
    const std::vector<std::uint8_t> level(400, 50);  // flat at 4.0
    // With equal bytes the highest and the lowest plane coincide, so the answer has to be that
    // plane's own point. The scene holds just a span, so the vector must outlive the pick.
    const GroundPick raised{SceneGround{pick, std::span<const std::uint8_t>(level), 20, 20}};
    auto plane = pick;
    plane.ground_height = 4.0f;
    const auto want = plane.ground_point(640, 400);
    ASSERT_TRUE(want.has_value());
    const auto got = raised.ground_point({640, 400});
    ASSERT_TRUE(got.has_value());
    for (int i = 0; i < 3; ++i) EXPECT_NEAR((*got)[i], (*want)[i], 1e-4f) << i;

    // A ridge across the middle row stops the ray in front of the flat ground behind it.
    std::vector<std::uint8_t> ridge(400, 0);
    for (std::uint32_t x = 0; x < 20; ++x)
        for (std::uint32_t y = 9; y <= 11; ++y) ridge[y * 20 + x] = 40;  // 3.2, below the eye
    const GroundPick ridged{SceneGround{pick, std::span<const std::uint8_t>(ridge), 20, 20}};
    const GroundPick flat{SceneGround{pick, std::nullopt, 20, 20}};
    const auto behind = flat.ground_point({640, 300});
    const auto on_ridge = ridged.ground_point({640, 300});
    ASSERT_TRUE(behind && on_ridge);
    EXPECT_GT((*on_ridge)[1], 0.0f);
    EXPECT_GT((*on_ridge)[2], (*behind)[2]);  // nearer the eye on the +z side
    // A short height list is no height field.
    const std::vector<std::uint8_t> short_list(399, 100);
    // 399 bytes for 400 tiles: the list is ignored and the flat pick answers, hence the exact
    // comparison.
    const GroundPick shortened{SceneGround{pick, std::span<const std::uint8_t>(short_list), 20, 20}};
    EXPECT_EQ(shortened.ground_point({640, 300}), behind);

    // The sky has no ground point and no tile.
    auto up = pick;
    // A nearly level camera brings the horizon into the window, so the top pixel row looks at the
    // sky.
    up.camera.pitch = 0.05f;
    const std::vector<std::uint8_t> low(400, 0);
    const GroundPick sky{SceneGround{up, std::span<const std::uint8_t>(low), 20, 20}};
    EXPECT_EQ(sky.ground_point({640, 0}), std::nullopt);
    EXPECT_EQ(tile_under(20, 20, sky, {640, 0}), std::nullopt);
}

TEST(Picking, SceneUnitsAndBuildingsAreHitAroundTheirProjection) {
    HandMatch m(20, 20);
    const SceneGround scene{scene_pick(), std::nullopt, 20, 20};
    const auto tank = m.unit(1, UnitKind::Tank, 9, 9);
    const auto p = *scene.pick.project_tile(9, 9);
    EXPECT_EQ(unit_under_scene(m.world, scene, {p.x, p.y}), tank);
    const auto r = scene_pixel_span(scene, 9, 9, 0.5f);
    // Two pixels past the radius, clear of any rounding at the edge.
    EXPECT_EQ(unit_under_scene(m.world, scene, {p.x + static_cast<std::int32_t>(r) + 2, p.y}), std::nullopt);

    const auto base = m.building(0, BuildingKind::Base, 3, 3);
    const auto& bp = kalmor3d::catalog::shipped()->building(BuildingKind::Base);
    // Rebuilds by hand the point that building_scene_centre gives on flat ground: the footprint's
    // centre at height 0.
    const auto c = *scene.pick.project(world_point(20, 20, 3 + (static_cast<float>(bp.width) - 1) / 2,
                                                   3 + (static_cast<float>(bp.height) - 1) / 2, 0));
    const GroundPick pick{scene};
    EXPECT_EQ(building_under(m.world, pick, {c.x, c.y}), base);
    EXPECT_EQ(enemy_building_under(m.world, pick, {c.x, c.y}, 0), std::nullopt);
    EXPECT_EQ(building_under(m.world, pick, {c.x + 400, c.y}), std::nullopt);
}

}  // namespace
}  // namespace kalmor3d::game
