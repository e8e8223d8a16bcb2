/*
 * Checks the frames that scene_3d and scene_3d_sighted build from small hand-made matches. Except
 * for the cube test, the cases use Fixture, which joins a 12 x 10 world with the hill's height
 * bytes, and they compare positions through centred and expect_near. Expected ground heights come
 * from the same surface_height the scene calls, so the tests cover where things are put and not
 * the blending itself. Several checks index into the frame's lists and so rely on their order:
 * terrain first, then buildings, then units.
 */
#include "spiele/kalmor3d/scene3d/scene.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/assets/terrain.hpp"
#include "spiele/kalmor3d/scene3d/data_files.hpp"
#include "spiele/kalmor3d/scene3d/foliage.hpp"
#include "spiele/kalmor3d/scene3d/heights.hpp"
#include "spiele/kalmor3d/scene3d/scene_fixture_test.hpp"

namespace kalmor3d::scene3d {
namespace {

using engine_render::Billboard;
using engine_render::Float3;
using engine_render::ModelInstance;
using engine_render::Scene3dFrame;
using parts::BuildingKind;
using parts::UnitKind;

// 12 x 10 tiles, centred at (5.5, 4.5); a hill rises toward the south-east.
constexpr std::uint32_t GRID_W = 12, GRID_H = 10;

// Stored row by row with x along a row, as the scene reads it. The slope differs along x and z, so
// swapped axes would show, and the largest value, 10 * 11 + 5 * 9 = 155, fits a byte.
std::vector<std::uint8_t> hill() {
    std::vector<std::uint8_t> bytes(GRID_W * GRID_H);
    for (std::uint32_t z = 0; z < GRID_H; ++z)
        for (std::uint32_t x = 0; x < GRID_W; ++x)
            bytes[z * GRID_W + x] = static_cast<std::uint8_t>(10 * x + 5 * z);
    return bytes;
}

// Expected scene position for map coordinates, worked out apart from MapGround::point so that a
// wrong centre there is noticed.
Float3 centred(float x, float y, float z) {
    return {x - 5.5f, y, z - 4.5f};
}

void expect_near(const Float3& got, const Float3& want) {
    for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], 1e-4f) << "axis " << i;
}

float scale_of(BuildingKind kind) {
    return building_model(model_map(), kind)->scale;
}
float scale_of(UnitKind kind) {
    return unit_model(model_map(), kind)->scale;
}

struct Fixture {
    SceneMatch m{GRID_W, GRID_H};
    std::vector<std::uint8_t> heights = hill();

    float ground(float x, float z) const { return surface_height(heights, GRID_W, GRID_H, x, z); }
    // Spawns an entity with a Shot and no position of its own; the scene takes both ends of the
    // path from the shooter and the target.
    engine_ecs::EntityId shot(engine_ecs::EntityId from, engine_ecs::EntityId to, parts::Warhead warhead,
                              std::uint32_t remaining) {
        const auto id = m.world.ecs.spawn();
        parts::Shot s;
        s.shooter = from;
        s.target = to;
        s.warhead = warhead;
        s.remaining = remaining;
        (void)m.world.ecs.insert(id, s);
        return id;
    }
};

TEST(Scene3d, AssemblesAFixedMatchState) {
    Fixture f;
    auto& m = f.m;
    m.building(0, BuildingKind::Base, 2.0f, 2.0f);
    m.building(1, BuildingKind::Barracks, 8.6f, 6.0f);
    const auto tank = m.unit(0, UnitKind::Tank, 4.0f, 3.0f);
    const auto rifleman = m.unit(1, UnitKind::Rifleman, 9.0f, 8.0f);
    m.unit(0, UnitKind::Gunship, 1.5f, 7.0f);
    const auto plane = m.unit(0, UnitKind::Airplane, 6.0f, 1.0f);
    // With this part the airplane hangs 10 * 0.08 = 0.8 above the ground; the gunship is given
    // none and takes the fixed 3.84.
    parts::Flight flight;
    flight.altitude = 10;
    (void)m.world.ecs.insert(plane, flight);
    (void)m.world.ecs.insert(tank, parts::AttackTarget{rifleman});
    std::vector<std::uint8_t> amount(GRID_W * GRID_H, 0);
    // The indices lie in row 0, so they are also the x values. The amount 13 is above the limit
    // and gives no crystal; the others give the stages (7 - 1) / 3 = 2, 0 and 3.
    amount[1] = 7;
    amount[3] = 13;
    amount[4] = 1;
    amount[5] = 12;
    m.field(GRID_W, amount);

    const Scene3dFrame frame = scene_3d(m.world, f.heights, nullptr, 2.5f);

    ASSERT_EQ(frame.instances.size(), 7u);
    EXPECT_EQ(frame.instances[0], (ModelInstance{2, {0.0f, 0.0f, 0.0f}, 0.0f, 1.0f}));

    // Buildings at their footprint centres, on the highest footprint tile.
    const auto& base = frame.instances[1];
    EXPECT_EQ(base.model, 100u);
    EXPECT_EQ(base.scale, scale_of(BuildingKind::Base));
    // The base covers x and z from 2 to 4, so its highest tile is (4, 4) with 60 height steps.
    expect_near(base.position, centred(3.0f, (10 * 4 + 5 * 4) * HEIGHT_STEP, 3.0f));
    const auto& barracks = frame.instances[2];
    EXPECT_EQ(barracks.model, 102u);
    // The origin tile is the position truncated: (8, 6); the centre keeps the fraction.
    expect_near(barracks.position, centred(9.1f, (10 * 9 + 5 * 7) * HEIGHT_STEP, 6.5f));

    // Units on the ground, aircraft above it; the tank faces the rifleman it attacks.
    const auto unit = [&](std::uint32_t model) {
        // Skips the terrain and the two buildings and searches by model number, so the order of
        // the units does not matter.
        const auto at = std::find_if(frame.instances.begin() + 3, frame.instances.end(),
                                     [&](const ModelInstance& i) { return i.model == model; });
        if (at == frame.instances.end()) engine_core::fault("the unit is in the frame");
        return *at;
    };
    const ModelInstance t = unit(201);
    EXPECT_EQ(t.scale, scale_of(UnitKind::Tank));
    expect_near(t.position, centred(4.0f, f.ground(4.0f, 3.0f), 3.0f));
    // From (4, 3) to (9, 8) is 5 along both axes, an eighth of a turn.
    EXPECT_NEAR(t.yaw, std::atan2(5.0f, 5.0f), 1e-6f);
    EXPECT_EQ(unit(200).scale, scale_of(UnitKind::Rifleman));
    expect_near(unit(207).position, centred(1.5f, f.ground(1.5f, 7.0f) + 3.84f, 7.0f));
    expect_near(unit(211).position, centred(6.0f, f.ground(6.0f, 1.0f) + 0.8f, 1.0f));

    // Crystals only for 1 to 12 units, by stage.
    ASSERT_EQ(frame.instanced.size(), 3u);
    const std::uint32_t models[] = {302, 300, 303};
    const float xs[] = {1.0f, 4.0f, 5.0f};
    // Written out as numbers rather than computed with the same hash, so a change to the hash
    // fails here.
    const float yaws[] = {1.7148946f, 0.5766809f, 1.9235160f};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(frame.instanced[i].model, models[i]);
        EXPECT_EQ(frame.instanced[i].scale, 0.22f);
        EXPECT_NEAR(frame.instanced[i].yaw, yaws[i], 1e-5f);
        expect_near(frame.instanced[i].position, centred(xs[i], f.ground(xs[i], 0.0f), 0.0f));
    }

    // The camera looks at the own base from the fixed angle; the stage is the frame's default.
    expect_near(frame.camera.target, centred(3.0f, f.ground(3.0f, 3.0f) + 0.8f, 3.0f));
    EXPECT_EQ(frame.camera.yaw, 0.7f);
    EXPECT_EQ(frame.camera.pitch, 0.58f);
    EXPECT_EQ(frame.camera.distance, 15.0f);
    EXPECT_EQ(frame.camera.fov_y, 0.785398185f);
    EXPECT_EQ(frame.camera.near, 0.1f);
    EXPECT_EQ(frame.camera.far, 100.0f);
    // An untouched frame supplies the expected sun, ambient light and background; the wind matches
    // too because no foliage field is passed.
    const Scene3dFrame stage;
    EXPECT_EQ(frame.sun, stage.sun);
    EXPECT_EQ(frame.ambient, stage.ambient);
    EXPECT_EQ(frame.background, stage.background);
    EXPECT_EQ(frame.wind, stage.wind);
    EXPECT_EQ(frame.time, 2.5f);
    EXPECT_TRUE(frame.billboards.empty());
    EXPECT_TRUE(frame.foliage.empty());
    EXPECT_TRUE(frame.ground_overlay.empty());

    // Without height bytes everything stands at 0.
    const Scene3dFrame flat = scene_3d(m.world, {}, nullptr, 0.0f);
    EXPECT_EQ(flat.instances[1].position[1], 0.0f);
    EXPECT_EQ(std::count_if(flat.instances.begin(), flat.instances.end(),
                            [](const ModelInstance& i) { return i.model == 207 && i.position[1] == 3.84f; }),
              1);
    EXPECT_FLOAT_EQ(flat.camera.target[1], 0.8f);
}

// Passes a mapping of its own to the six-argument overload. Refinery and Scout have no row in it
// and fall back to model 1 at scale 1.
TEST(Scene3d, KindsWithoutAMappingRowAreCubes) {
    SceneMatch m(GRID_W, GRID_H);
    m.building(0, BuildingKind::Radar, 1.0f, 1.0f);
    m.building(0, BuildingKind::Refinery, 5.0f, 1.0f);
    m.unit(0, UnitKind::Scout, 3.0f, 6.0f);
    ModelMap map;
    // Two rows for Radar with different scales tell which one is picked: 0.5 is the first.
    map.buildings = {{BuildingKind::Radar, "no-such-model", 0.5f}, {BuildingKind::Radar, "second", 0.9f}};
    const Scene3dFrame frame = scene_3d_sighted(m.world, {}, nullptr, 0.0f, std::nullopt, map);
    ASSERT_EQ(frame.instances.size(), 4u);
    // A row counts whether or not its model loads, and the first row wins.
    EXPECT_EQ(frame.instances[1].model, 105u);
    EXPECT_EQ(frame.instances[1].scale, 0.5f);
    EXPECT_EQ(frame.instances[2].model, 1u);
    EXPECT_EQ(frame.instances[2].scale, 1.0f);
    EXPECT_EQ(frame.instances[3].model, 1u);
    EXPECT_EQ(frame.instances[3].scale, 1.0f);
}

// Asks twice about the same world. At first player 0 has a barracks but no base, and the other
// side's base must not count; then two bases of player 0 are added and the earlier one wins.
TEST(Scene3d, TheCameraLooksAtTheFirstOwnBaseOrTheMapCentre) {
    Fixture f;
    f.m.building(1, BuildingKind::Base, 7.0f, 5.0f);
    f.m.building(0, BuildingKind::Barracks, 1.0f, 1.0f);
    expect_near(scene_3d(f.m.world, f.heights, nullptr, 0.0f).camera.target,
                {0.0f, f.ground(5.5f, 4.5f) + 0.8f, 0.0f});
    f.m.building(0, BuildingKind::Base, 1.0f, 5.0f);
    f.m.building(0, BuildingKind::Base, 8.0f, 0.0f);
    expect_near(scene_3d(f.m.world, f.heights, nullptr, 0.0f).camera.target,
                centred(2.0f, f.ground(2.0f, 6.0f) + 0.8f, 6.0f));
}

// Covers both sides of the limit between flash and projectile, and both ways a shot is left out.
// The billboards keep the order in which the shots were spawned, which the indices below rely on.
TEST(Scene3d, ShotsFlashAtTheShooterThenFlyAnArcToTheTarget) {
    Fixture f;
    const auto from = f.m.unit(0, UnitKind::Tank, 2.0f, 2.0f);
    const auto to = f.m.unit(1, UnitKind::Tank, 8.0f, 2.0f);
    const auto gone = f.m.world.ecs.spawn();
    const auto fresh = f.shot(from, to, parts::Warhead::Cannon, 6);
    f.shot(from, to, parts::Warhead::Gun, 3);
    f.shot(from, gone, parts::Warhead::Gun, 3);   // target without a position: skipped
    f.shot(gone, to, parts::Warhead::Cannon, 9);  // shooter without a position: skipped
    f.shot(from, to, parts::Warhead::Rocket, 0);  // arrived: at the target, on the ground
    const float seconds = 0.25f;
    const Scene3dFrame frame = scene_3d(f.m.world, f.heights, nullptr, seconds);
    ASSERT_EQ(frame.billboards.size(), 3u);

    // Repeats the scene's formula, since the phase depends on the index the ECS handed out for
    // this shot.
    const float flicker = 0.91f + 0.09f * std::cos(static_cast<float>(fresh.index) * 1.7f + seconds * 30.0f);
    const Billboard& flash = frame.billboards[0];
    expect_near(flash.centre, centred(2.0f, f.ground(2.0f, 2.0f) + 0.35f, 2.0f));
    EXPECT_FLOAT_EQ(flash.size, 0.68f * flicker);
    EXPECT_EQ(flash.color, (std::array{1.0f, 0.90f, 0.70f, flicker}));
    EXPECT_EQ(flash.kind, 0);

    // Halfway at three steps to go, a quarter of the arc height above the line.
    const Billboard& mid = frame.billboards[1];
    // p is 1 - 3 / 6 = 0.5, so x is 2 + 6 * 0.5 = 5 and the arc adds 1.8 * 0.25 = 0.45.
    expect_near(mid.centre, centred(5.0f, f.ground(5.0f, 2.0f) + 0.35f + 1.8f / 4.0f, 2.0f));
    EXPECT_EQ(mid.size, 0.28f);
    EXPECT_EQ(mid.color, (std::array{1.0f, 0.96f, 0.82f, 1.0f}));
    EXPECT_EQ(mid.kind, 1);

    const Billboard& landed = frame.billboards[2];
    expect_near(landed.centre, centred(8.0f, f.ground(8.0f, 2.0f) + 0.35f, 2.0f));
    EXPECT_EQ(landed.color, (std::array{1.0f, 0.86f, 0.58f, 1.0f}));
}

// Places explosions around the clip's limits at tick 100: just begun, last step, over and not
// begun. Those shown add four billboards in a row, so index 4 starts the second and index 8 the
// third.
TEST(Scene3d, ExplosionsShowFourPuffsWhileTheirClipPlays) {
    Fixture f;
    f.m.world.tick = 100;
    f.m.explosion(3.0f, 4.0f, 100);
    f.m.explosion(6.0f, 4.0f, 86);   // age 14: the clip's last step
    f.m.explosion(9.0f, 4.0f, 85);   // age 15: over
    f.m.explosion(1.0f, 1.0f, 130);  // not started yet: shown as it begins
    const auto hidden = f.m.world.ecs.spawn();
    (void)f.m.world.ecs.insert(hidden, common::explosion::Explosion{100});
    const Scene3dFrame frame = scene_3d(f.m.world, f.heights, nullptr, 0.0f);
    ASSERT_EQ(frame.billboards.size(), 12u);

    const float g = f.ground(3.0f, 4.0f);
    const Billboard fresh[] = {
        {centred(3.0f, g + 0.5f, 4.0f), 1.4f, {1.0f, 0.78f, 0.42f, 1.0f}, 0},
        {centred(3.0f, g + 0.5f, 4.0f), 0.8f, {1.0f, 0.95f, 0.75f, 1.0f}, 0},
        {centred(3.0f, g + 0.7f, 4.0f), 1.2f, {0.72f, 0.72f, 0.74f, 0.6f}, 2},
        {centred(3.0f, g + 0.3f, 4.0f), 1.5f, {0.74f, 0.67f, 0.51f, 0.5f}, 3},
    };
    for (std::size_t i = 0; i < 4; ++i) {
        expect_near(frame.billboards[i].centre, fresh[i].centre);
        EXPECT_FLOAT_EQ(frame.billboards[i].size, fresh[i].size) << i;
        EXPECT_EQ(frame.billboards[i].color, fresh[i].color) << i;
        EXPECT_EQ(frame.billboards[i].kind, fresh[i].kind) << i;
    }
    const float t = 14.0f / 15.0f, g2 = f.ground(6.0f, 4.0f);
    EXPECT_NEAR(frame.billboards[4].centre[1], g2 + 0.5f + 0.6f * t, 1e-5f);
    EXPECT_NEAR(frame.billboards[4].size, 1.4f + 2.0f * t, 1e-5f);
    EXPECT_NEAR(frame.billboards[4].color[3], std::pow(1.0f - t, 1.1f), 1e-6f);
    EXPECT_NEAR(frame.billboards[5].color[3], std::pow(1.0f - t, 0.8f), 1e-6f);
    EXPECT_NEAR(frame.billboards[6].centre[1], g2 + 0.7f + 1.4f * t, 1e-5f);
    EXPECT_NEAR(frame.billboards[7].color[3], (1.0f - t) * 0.5f, 1e-6f);
    EXPECT_EQ(frame.billboards[8].color[3], 1.0f);
}

// Draws the same world without and with a view and compares the lists, so that a thing missing
// from the second is known to be hidden and not simply absent from the world.
TEST(Scene3d, AFieldOfViewHidesWhatThePlayerCannotSee) {
    Fixture f;
    auto& m = f.m;
    const auto own = m.unit(0, UnitKind::Tank, 1.0f, 1.0f);
    m.unit(1, UnitKind::Tank, 10.0f, 8.0f);               // unexplored
    m.unit(1, UnitKind::Scout, 3.4f, 1.6f);               // rounds to (3, 2): visible
    m.building(1, BuildingKind::Barracks, 9.0f, 1.0f);    // (10, 2) explored
    m.building(1, BuildingKind::PowerPlant, 6.0f, 7.0f);  // never seen
    std::vector<std::uint8_t> amount(GRID_W * GRID_H, 0);
    amount[0] = 5;                // (0, 0) explored
    amount[9 * GRID_W + 11] = 5;  // (11, 9) never seen
    m.field(GRID_W, amount);
    // Shooter and target are the same tank; with 6 steps left the target's position is not looked
    // up.
    f.shot(own, own, parts::Warhead::Gun, 6);
    m.explosion(10.0f, 8.0f, 0);

    std::vector<std::uint8_t> visible(GRID_W * GRID_H, 0), explored(GRID_W * GRID_H, 0);
    // Tiles with x from 0 to 4 and z from 0 to 3 are both visible and explored; (10, 2) is then
    // explored but out of sight.
    for (std::uint32_t z = 0; z < 4; ++z)
        for (std::uint32_t x = 0; x < 5; ++x) visible[z * GRID_W + x] = explored[z * GRID_W + x] = 1;
    explored[2 * GRID_W + 10] = 1;
    const FieldOfView view{visible, explored, GRID_W, GRID_H};

    const auto models = [](const Scene3dFrame& frame) {
        std::vector<std::uint32_t> out;
        for (const auto& i : frame.instances) out.push_back(i.model);
        return out;
    };
    const Scene3dFrame all = scene_3d(m.world, {}, nullptr, 0.0f);
    EXPECT_EQ(models(all), (std::vector<std::uint32_t>{2, 102, 103, 201, 201, 204}));
    EXPECT_EQ(all.instanced.size(), 2u);
    EXPECT_EQ(all.billboards.size(), 5u);

    const Scene3dFrame seen = scene_3d_sighted(m.world, {}, nullptr, 0.0f, view);
    // The power plant and the tank at (10, 8) are gone; the barracks stays because of its one
    // explored tile.
    EXPECT_EQ(models(seen), (std::vector<std::uint32_t>{2, 102, 201, 204}));
    ASSERT_EQ(seen.instanced.size(), 1u);
    EXPECT_EQ(seen.instanced[0].position, centred(0.0f, 0.0f, 0.0f));
    ASSERT_EQ(seen.billboards.size(), 1u);  // the flash at the own tank; the explosion is unseen
    EXPECT_EQ(seen.billboards[0].kind, 0);
    EXPECT_TRUE(seen.ground_overlay.empty());

    // Unowned units count as the player's own.
    const auto stray = m.world.ecs.spawn();
    (void)m.world.ecs.insert(stray, parts::Position{11.0f, 9.0f});
    (void)m.world.ecs.insert(stray, parts::Unit{UnitKind::Mcv});
    // The stray stands at (11, 9), neither visible nor explored, so it would be missing if it
    // counted as another side's.
    const auto with_stray = models(scene_3d_sighted(m.world, {}, nullptr, 0.0f, view));
    EXPECT_EQ(std::count(with_stray.begin(), with_stray.end(), 206u), 1);
}

// Follows the plants from the field into the frame with and without a view, and checks on the way
// how high a unit stands on a ramp.
TEST(Scene3d, FoliageComesFromTheFieldAndOnlyOnExploredTiles) {
    engine_assets::TerrainParts parts;
    parts.width = GRID_W;
    parts.height = GRID_H;
    parts.players = 1;
    parts.ground.assign(GRID_W * GRID_H, engine_assets::Ground::Earth);
    parts.kalmor.assign(GRID_W * GRID_H, 0);
    parts.starts = {0};
    parts.blossoms = {0};
    std::vector<engine_assets::Tier> tiers(GRID_W * GRID_H);
    tiers[3 * GRID_W + 4].ramp = engine_assets::RAMP_SOUTH;
    const auto terrain = std::move(*engine_assets::Terrain::from_parts(parts)).with_tiers(tiers);
    ASSERT_TRUE(terrain);
    Biome biome;
    biome.species = {{1, 1, 0.5f, 0.5f, 0.6f}};
    biome.ground_kinds = {engine_assets::Ground::Earth};
    biome.density_permille = 1000;
    biome.wind.gust_speed = 9.0f;
    const auto field = FoliageField::from_map(*terrain, biome);
    ASSERT_TRUE(field);

    Fixture f;
    const auto tank = f.m.unit(0, UnitKind::Tank, 4.0f, 3.5f);
    (void)tank;
    // All tiles share the height 64, so blending could give no more than 64 steps; the 70 expected
    // for the tank comes from the ramp.
    const std::vector<std::uint8_t> heights(GRID_W * GRID_H, 64);
    const Scene3dFrame all = scene_3d(f.m.world, heights, &*field, 1.0f);
    EXPECT_EQ(all.wind, biome.wind);
    // 238 plants, as many as two on each of 119 tiles.
    EXPECT_EQ(all.foliage.size(), 2u * (GRID_W * GRID_H - 1));
    EXPECT_EQ(all.foliage, field->cache->first);
    // On tiers a unit climbs its tile's ramp instead of blending with its neighbours.
    EXPECT_FLOAT_EQ(all.instances[1].position[1], 70 * HEIGHT_STEP);

    std::vector<std::uint8_t> visible(GRID_W * GRID_H, 0), explored(GRID_W * GRID_H, 0);
    // No tile is visible, which shows that plants need an explored tile and not one in sight.
    explored[0] = explored[1] = 1;
    const Scene3dFrame seen =
        scene_3d_sighted(f.m.world, heights, &*field, 1.0f, FieldOfView{visible, explored, GRID_W, GRID_H});
    ASSERT_EQ(seen.foliage.size(), 4u);
    EXPECT_EQ(seen.foliage[0], all.foliage[0]);
    EXPECT_EQ(seen.foliage[3], all.foliage[3]);
    // The view cut the frame's own list and left the field's cached one whole.
    EXPECT_EQ(field->cache->first.size(), all.foliage.size());
}

}  // namespace
}  // namespace kalmor3d::scene3d
