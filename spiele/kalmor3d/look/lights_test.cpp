/*
 * Builds small match worlds and compares the resulting light list with expected positions, colours
 * and ranges, entry by entry or by count. The view uses 16-pixel square tiles, so lamp heights and
 * screen margins become round pixel numbers. Entity indexes follow the order in which a test
 * spawns things, and beacon and window phases depend on them, so adding an entity early in a test
 * changes the expected light.
 */
#include "spiele/kalmor3d/look/lights.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "spiele/kalmor3d/look/look_fixture_test.hpp"

namespace kalmor3d::look {
namespace {

using engine_render::Light;
using parts::BuildingKind;

constexpr float TWO_PI = 6.2831855f;

// 16-pixel square tiles in a 320x240 image: an image point is easy to place.
engine_render::IsoView lights_view(float offset_x = 0.0f) {
    const auto grid = engine_render::IsoGrid::with_kind(engine_core::GridKind::Ortho, 16, 16);
    return engine_render::IsoView::with_zoom_offset(grid, 320, 240, 0, 0, 1, offset_x, 0.0f);
}

// Writes the window formula out again without calling building_phase, so a changed hash factor,
// period or amplitude in the tested code shows up as a mismatch.
float window_intensity(std::uint32_t index, std::uint64_t tick) {
    const float k =
        static_cast<float>(static_cast<std::uint32_t>(index * 0x9E3779B1u)) * (1.0f / 4294967296.0f) * TWO_PI;
    return 0.4f + 0.5f * (std::sin(static_cast<float>(tick) / 150.0f * TWO_PI + k) * 0.5f + 0.5f);
}

// Origins, ranges and falloffs are compared exactly because they are whole pixels or plain
// constants. Colours get a small tolerance, since the intensity comes out of sines and divisions.
void expect_light(const Light& l, std::pair<std::int32_t, std::int32_t> at, std::array<float, 4> color,
                  float range, float falloff) {
    EXPECT_EQ(l.origin, (std::array<float, 2>{static_cast<float>(at.first), static_cast<float>(at.second)}));
    for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(l.color[i], color[i], 1e-5f) << i;
    EXPECT_EQ(l.range, range);
    EXPECT_EQ(l.falloff, falloff);
    EXPECT_EQ(l.kind, engine_render::LightKind::Point);
}

// Same upward shift as the lamps get in building_lights, with the pixel count given by the test.
std::pair<std::int32_t, std::int32_t> up(std::pair<std::int32_t, std::int32_t> p, std::int32_t by) {
    return {p.first, p.second - by};
}

TEST(Lights, AFixedMatchStateLightsShotsExplosionsResourceAndBuildingsInOrder) {
    LookMatch m;
    m.world.tick = 40;
    std::vector<std::uint8_t> amount(64, 0);
    // In a field 8 wide, tile 1 is column 1 of row 0 and tile 13 is column 5 of row 1. The two
    // amounts differ, yet the expected lights are equal, because the glow depends only on an
    // amount being non-zero.
    amount[1] = 4, amount[13] = 12;
    m.field(8, amount);                                           // index 0
    const auto radar = m.building(1, BuildingKind::Radar, 3, 2);  // index 1: (40 + 37) % 70 = 7, lit
    const auto power = m.building(0, BuildingKind::PowerPlant, 6, 4);
    const auto refinery = m.building(0, BuildingKind::Refinery, 8, 6);
    const auto shooter = m.unit(0, parts::UnitKind::Rifleman, 2, 8);
    const auto gone = m.unit(1, parts::UnitKind::Rifleman, 9, 9);
    // Both shots are inserted while their shooters exist; one shooter is removed afterwards, which
    // leaves a shot that points to a dead entity.
    for (const auto from : {shooter, gone}) {
        parts::Shot shot;
        shot.shooter = from;
        shot.remaining = 3;
        (void)m.world.ecs.insert(m.world.ecs.spawn(), shot);
    }
    ASSERT_TRUE(m.world.ecs.despawn(gone));  // its shot stays dark
    m.explosion(5, 5, 40);                   // age 0
    m.explosion(1, 7, 26);                   // age 14, the clip's last step
    m.explosion(2, 2, 25);                   // age 15, over
    m.explosion(4, 1, 41);                   // starts later: lit as fresh

    const auto view = lights_view();
    const auto at = [&](float x, float y) { return view.point_on_image(x, y); };
    const auto lit = lighting(m.world, view);
    EXPECT_TRUE(lit.occluders.empty());
    EXPECT_EQ(lit.ambient, (std::array<float, 3>{0.97f, 0.97f, 1.0f}));
    // One shot, three explosions, two resource tiles and five building lights: window and beacon
    // for the radar, window and glow for the power plant, and a window for the refinery.
    ASSERT_EQ(lit.lights.size(), 1u + 3u + 2u + 5u);
    const auto& l = lit.lights;
    expect_light(l[0], at(2, 8), {1.0f, 0.8f, 0.45f, 1.9f}, 44, 2);
    expect_light(l[1], at(5, 5), {1.0f, 0.55f, 0.25f, 3.5f}, 92, 2);
    // At age 14 the freshness is 1 - 14 / 24, about 0.417, and 1.1 + 2.4 * 0.417 gives 2.1.
    expect_light(l[2], at(1, 7), {1.0f, 0.55f, 0.25f, 2.1f}, 92, 2);
    expect_light(l[3], at(4, 1), {1.0f, 0.55f, 0.25f, 3.5f}, 92, 2);
    expect_light(l[4], view.tile_center_on_image(1, 0), {0.35f, 1.0f, 0.5f, 0.16f}, 40, 1.5f);
    expect_light(l[5], view.tile_center_on_image(5, 1), {0.35f, 1.0f, 0.5f, 0.16f}, 40, 1.5f);
    // Window lights 20 pixels up (1.3 tiles of 16), beacons 38 (2.4 tiles).
    expect_light(l[6], up(at(3, 2), 20), {1.0f, 0.82f, 0.5f, window_intensity(radar.index, 40)}, 46, 2);
    expect_light(l[7], up(at(3, 2), 38), {1.0f, 0.25f, 0.18f, 1.6f}, 40, 2);
    expect_light(l[8], up(at(6, 4), 20), {1.0f, 0.82f, 0.5f, window_intensity(power.index, 40)}, 46, 2);
    // The green glow hangs at the same height as the window light, so the origins match. Its
    // intensity is checked against the limits of the pulse, 0.7 and 0.7 + 1.1, rather than an
    // exact value.
    EXPECT_EQ(l[9].origin, l[8].origin);
    EXPECT_EQ((std::array<float, 3>{l[9].color[0], l[9].color[1], l[9].color[2]}),
              (std::array<float, 3>{0.4f, 1.0f, 0.6f}));
    EXPECT_GE(l[9].color[3], 0.7f);
    EXPECT_LE(l[9].color[3], 1.8f);
    EXPECT_EQ(l[9].range, 60.0f);
    expect_light(l[10], up(at(8, 6), 20), {1.0f, 0.82f, 0.5f, window_intensity(refinery.index, 40)}, 46, 2);
}

TEST(Lights, BeaconsBlinkEighteenStepsOfSeventyAtTheirOwnOffset) {
    struct Case {
        std::uint32_t index;
        std::uint64_t tick;
        bool lit;
    };
    // The cases sit on both sides of each switch. Index 2 has offset 4, so step 13 gives 17, the
    // last lit value, and step 14 gives 18. Index 1 has offset 37, so step 32 gives 69, still
    // dark, and step 33 wraps to 0.
    for (const Case c : {Case{2, 0, true}, Case{2, 3, true}, Case{2, 13, true}, Case{2, 14, false},
                         Case{2, 65, false}, Case{2, 66, true}, Case{0, 17, true}, Case{0, 18, false},
                         Case{0, 70, true}, Case{1, 33, true}, Case{1, 32, false}})
        EXPECT_EQ(beacon_lit(c.index, c.tick), c.lit) << c.index << " at " << c.tick;
}

TEST(Lights, OnlyBeaconKindsBlinkAndAPowerPlantPulsesInstead) {
    // Index 0 at step 0: (0 + 0) % 70 = 0, a lit beacon for any kind that has one.
    for (const auto kind : {BuildingKind::Base, BuildingKind::Refinery, BuildingKind::Barracks,
                            BuildingKind::PowerPlant, BuildingKind::WarFactory, BuildingKind::Radar,
                            BuildingKind::TechCenter, BuildingKind::GunTurret, BuildingKind::RocketTurret}) {
        // A fresh world for each kind keeps the building at index 0, and so at the start of the
        // beacon's lit phase.
        LookMatch m;
        m.building(0, kind, 3, 3);
        std::vector<Light> out;
        building_lights(m.world, lights_view(), 0, out);
        // The kinds are listed here instead of asking has_beacon, so that a change to that set
        // fails the test.
        const bool beacon = kind == BuildingKind::Base || kind == BuildingKind::WarFactory ||
                            kind == BuildingKind::Radar || kind == BuildingKind::GunTurret ||
                            kind == BuildingKind::RocketTurret;
        // A second light is either the beacon or the green glow; the check below tells them apart
        // by range, 40 against 60.
        ASSERT_EQ(out.size(), beacon || kind == BuildingKind::PowerPlant ? 2u : 1u) << static_cast<int>(kind);
        if (out.size() == 2) {
            EXPECT_EQ(out[1].range, beacon ? 40.0f : 60.0f) << static_cast<int>(kind);
        }
    }
}

TEST(Lights, BuildingsLightOnlyNearTheViewAndAtMostTenOfThem) {
    const auto base = lights_view();
    const auto p0 = base.point_on_image(0, 0);
    {
        // 2.5 tiles left of the image: beyond the 2-tile margin of the lights.
        LookMatch m;
        m.building(0, BuildingKind::Refinery, 0, 0);
        std::vector<Light> out;
        // The offset puts the building at image column -40, while the margin is two tiles of 16,
        // or 32 pixels.
        building_lights(m.world, lights_view(static_cast<float>(p0.first + 40)), 0, out);
        EXPECT_TRUE(out.empty());
        building_lights(m.world, lights_view(static_cast<float>(p0.first + 32)), 0, out);
        EXPECT_EQ(out.size(), 1u);  // exactly on the margin
    }
    {
        LookMatch m;
        m.building(0, BuildingKind::Refinery, -20, 0);  // far off screen: does not use up a place
        // Twelve refineries in two rows of six, since the integer division i / 6 gives 0 or 1. A
        // refinery has a single light, so the number of lights equals the number of buildings lit.
        // Had the one off screen been counted, only 9 would remain.
        for (int i = 0; i < 12; ++i)
            m.building(0, BuildingKind::Refinery, static_cast<float>(i % 6), 1.0f + i / 6);
        std::vector<Light> out;
        building_lights(m.world, base, 0, out);
        EXPECT_EQ(out.size(), 10u);
    }
}

TEST(Lights, ResourceGlowSpreadsAtMostTwelveLightsOverTheRichTiles) {
    struct Case {
        std::size_t rich;
        std::vector<std::uint32_t> picked;  // positions in the list of rich tiles
    };
    // The step between picks is the number of rich tiles divided by 12, rounded up: 1 for 12
    // tiles, 3 for 25 and 17 for 200. Rounding up is why 25 tiles give nine lights and not twelve.
    const std::vector<Case> cases = {
        {0, {}},
        {1, {0}},
        {12, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        {25, {0, 3, 6, 9, 12, 15, 18, 21, 24}},
        {200, {0, 17, 34, 51, 68, 85, 102, 119, 136, 153, 170, 187}},
    };
    const auto view = lights_view();
    for (const Case& c : cases) {
        LookMatch m;
        // Every other tile of a 20-wide field is rich.
        std::vector<std::uint8_t> amount(c.rich * 2, 0);
        for (std::size_t i = 0; i < c.rich; ++i) amount[i * 2] = 1;
        m.field(20, amount);
        // All 40 tiles of the second field are rich, so any light from it would break the count,
        // also in the case where the first field is empty.
        m.field(20, std::vector<std::uint8_t>(40, 9));  // only the first field glows
        const auto lit = lighting(m.world, view);
        ASSERT_EQ(lit.lights.size(), c.picked.size()) << c.rich;
        for (std::size_t k = 0; k < c.picked.size(); ++k) {
            // Rich tiles have even numbers, so position k in the rich list is tile 2k; column and
            // row follow from the width of 20.
            const std::uint32_t tile = c.picked[k] * 2;
            EXPECT_EQ(lit.lights[k].origin,
                      (std::array<float, 2>{
                          static_cast<float>(view.tile_center_on_image(tile % 20, tile / 20).first),
                          static_cast<float>(view.tile_center_on_image(tile % 20, tile / 20).second)}))
                << c.rich << " light " << k;
        }
    }
}

}  // namespace
}  // namespace kalmor3d::look
