/*
 * Checks the ground marks and the effects of the 2D view against small worlds built by hand with
 * `LookMatch`. `Effects` holds the state that has to survive between calls, and most tests of
 * `advance` first call `settle`, so that later particles come only from what the test adds. The
 * tests set the world's tick themselves, and it has to rise before each call that should do
 * something. Expected bursts are either counted or replayed through a second particle field that
 * starts from the same random state.
 */
#include "spiele/kalmor3d/look/effects.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "spiele/kalmor3d/look/look_fixture_test.hpp"
#include "spiele/kalmor3d/rules/catalog.hpp"

namespace kalmor3d::look {
namespace {

using common::particles::FRESH_STREAM;
using common::particles::Particle;
using parts::BuildingKind;
using parts::UnitKind;

// The sheet cell handed through in these tests; the expectations use the same constant, so none
// depends on its value.
constexpr std::uint32_t DOT = 137;

// 16-pixel square tiles in a 320x240 image.
engine_render::IsoView square_view() {
    // With square tiles, one tile is 16 pixels on both axes, which is the height the tracer's arc
    // is scaled by.
    const auto grid = engine_render::IsoGrid::with_kind(engine_core::GridKind::Ortho, 16, 16);
    return engine_render::IsoView::with_zoom(grid, 320, 240, 0, 0, 1);
}

// The game object's carry-over between calls.
struct Effects {
    ParticleField particles;
    DecalField decals;
    // `advance` ignores a tick at or before the clock, so a world still at tick 0 would do
    // nothing.
    std::uint64_t clock = 0;
    std::vector<TrailPosition> trails;
    std::vector<std::uint32_t> seen_units, seen_buildings;
    std::vector<FactoryDoor> doors;
    engine_render::IsoView view = square_view();

    std::uint64_t advance(const engine_sim::World& world) {
        // The qualifier is needed, because inside the struct the plain name finds this member. The
        // returned tick goes back in as `last_tick` next time.
        clock = look::advance(particles, decals, world, view, DOT, clock, trails, seen_units, seen_buildings,
                              doors);
        return clock;
    }
    // Starts from a world whose present units and buildings count as seen, with nothing drawn; a
    // world at tick 0 is moved to tick 1 so that the call counts.
    void settle(engine_sim::World& world) {
        world.tick = std::max<std::uint64_t>(world.tick, 1);
        advance(world);
        // Only the drawn things are cleared. Clock, trails, seen lists, doors and both random
        // streams stay as the call left them.
        particles.particles.clear();
        decals.decals.clear();
    }
};

// Repeats the conversion of effects.cpp, whose own helper is local to that file.
std::pair<float, float> image(const engine_render::IsoView& view, float x, float y) {
    const auto [px, py] = view.point_on_image(x, y);
    return {static_cast<float>(px), static_cast<float>(py)};
}

// The shot is an entity of its own without a position; its place follows from shooter and target.
// A `remaining` of 6 means fired in this tick, less means in flight.
engine_ecs::EntityId shot(LookMatch& m, engine_ecs::EntityId from, engine_ecs::EntityId to,
                          std::uint32_t remaining, parts::Warhead warhead = parts::Warhead::Gun) {
    parts::Shot s;
    s.shooter = from;
    s.target = to;
    s.remaining = remaining;
    s.warhead = warhead;
    const auto id = m.world.ecs.spawn();
    (void)m.world.ecs.insert(id, s);
    return id;
}

TEST(DecalField, TracksAndCratersTakeTheirSizeAndTintFromTheStream) {
    DecalField field;
    field.track(10.0f, 20.0f);
    // Worked from the first draws of seed 0: d1 = 0xe823a24e, d2 = 0x7a7ecbd9, d3 = 0x89fd6c06.
    EXPECT_EQ(field.decals.back(), (Decal{10, 20, 9, 4, 0, 70, {44, 40, 34, 90}, {26, 24, 22, 0}}));
    // Rewinds the stream, so the crater is worked out from the same first draws as the track. Its
    // height is its width less 3, here 19 - 3 = 16, where the track had 9 / 2 = 4.
    field.rng = FRESH_STREAM;
    field.crater(5.0f, 6.0f);
    EXPECT_EQ(field.decals.back(), (Decal{5, 6, 19, 16, 0, 150, {37, 34, 24, 150}, {18, 16, 15, 0}}));

    // Far more marks than the field holds, so the loop below sees the last 96, half of them tracks
    // and half craters.
    for (int i = 0; i < 300; ++i) i % 2 ? field.track(0, 0) : field.crater(0, 0);
    for (const Decal& d : field.decals) {
        // The lifetime tells the two kinds apart, as a decal carries no kind.
        if (d.life == 70) {
            EXPECT_TRUE(d.w >= 7 && d.w <= 9 && d.h == d.w / 2);
        } else {
            EXPECT_TRUE(d.w >= 14 && d.w <= 19 && d.h == d.w - 3);
            EXPECT_TRUE(d.colour_start[1] >= 28 && d.colour_start[1] <= 39);
            // Red lies 3 to 8 above green; the crater above had 37 over 34.
            EXPECT_TRUE(d.colour_start[0] >= d.colour_start[1] + 3 &&
                        d.colour_start[0] <= d.colour_start[1] + 8);
        }
    }
}

TEST(DecalField, TheNinetySeventhDecalPushesOutTheOldest) {
    DecalField field;
    // x serves as a serial number, so the mark that was pushed out can be named: 0 goes and 1
    // moves to the front.
    for (int i = 0; i < 96; ++i) field.track(static_cast<float>(i), 0);
    ASSERT_EQ(field.decals.size(), 96u);
    field.crater(500, 0);
    ASSERT_EQ(field.decals.size(), 96u);
    EXPECT_EQ(field.decals.front().x, 1.0f);
    EXPECT_EQ(field.decals.back().x, 500.0f);
}

TEST(DecalField, TickNAgesSaturatingAndDropsTheExpired) {
    DecalField field;
    field.track(0, 0);   // life 70
    field.crater(0, 0);  // life 150
    // One tick short of the track's life, so both marks must still be there.
    field.tick_n(69);
    ASSERT_EQ(field.decals.size(), 2u);
    field.tick_n(1);
    ASSERT_EQ(field.decals.size(), 1u);
    EXPECT_EQ(field.decals[0].age, 70u);
    // Without saturation the age would wrap to 0xF0 = 240, far below the life, and the mark would
    // live on. Held at 0xFFFFFFFF it equals the life and so expires.
    field.decals[0].life = 0xFFFFFFFFu;
    field.decals[0].age = 0xFFFFFFF0u;
    field.tick_n(0x100);  // saturates at the top and expires rather than wrapping back to young
    EXPECT_TRUE(field.decals.empty());
}

TEST(DecalField, QuadsFadeAndCentreEachMarkOnTheMainSheet) {
    DecalField field;
    // The second mark is past its life and has no size, a state `tick_n` would have removed; it is
    // set by hand to check that `quads` copes with it alone.
    field.decals = {Decal{10.5f, 20.0f, 9, 4, 35, 70, {42, 38, 34, 90}, {26, 24, 22, 0}},
                    Decal{-2.5f, 3.0f, 0, 0, 200, 150, {31, 28, 24, 150}, {18, 16, 15, 0}}};
    const auto quads = field.quads(DOT, 5, 10);
    ASSERT_EQ(quads.size(), 2u);
    // Halfway through its life: (34, 31, 28, 45).
    EXPECT_EQ(quads[0].tint, (Rgba{34, 31, 28, 45}));
    // Rounded y, then rounded x, layer and tie id. Halves round away from zero: 10.5 becomes 11
    // here and -2.5 becomes -3 below.
    EXPECT_EQ(quads[0].key, (engine_render::SortKey{20, 11, 5, 10}));
    EXPECT_EQ(quads[0].x, 6);   // 10.5 - 4.5
    EXPECT_EQ(quads[0].y, 18);  // 20 - 2
    EXPECT_EQ(quads[0].width, 9u);
    EXPECT_EQ(quads[0].height, 4u);
    EXPECT_EQ(quads[0].cell, DOT);
    EXPECT_EQ(quads[0].sheet, 0);
    // Past its life it holds the end tint; a size of 0 is drawn one pixel wide.
    EXPECT_EQ(quads[1].tint, (Rgba{18, 16, 15, 0}));
    EXPECT_EQ(quads[1].key, (engine_render::SortKey{3, -3, 5, 11}));
    EXPECT_EQ(quads[1].x, -3);
    EXPECT_EQ(quads[1].width, 1u);
    EXPECT_EQ(quads[1].height, 1u);
}

TEST(Effects, AdvanceRunsOncePerTickAndCatchesUpAtMost120) {
    LookMatch m;
    Effects fx;
    m.world.tick = 10;
    EXPECT_EQ(fx.advance(m.world), 10u);
    // Planted after the first call, so their ages show exactly what later calls add. The particle
    // moves one pixel in x per tick.
    fx.decals.decals = {Decal{0, 0, 5, 5, 0, 150, {}, {}}};
    fx.particles.particles = {Particle{0, 0, 1, 0, 0, 1000, {}, {}, 2, DOT, 0}};
    EXPECT_EQ(fx.advance(m.world), 10u);  // the same tick again: nothing moves
    EXPECT_EQ(fx.decals.decals[0].age, 0u);
    EXPECT_EQ(fx.particles.particles[0].age, 0u);
    m.world.tick = 9;  // a world behind the clock changes nothing either
    EXPECT_EQ(fx.advance(m.world), 10u);

    // 500 ticks on, but only 120 are applied. The mark with a life of 150 survives just because of
    // that cap.
    m.world.tick = 510;
    EXPECT_EQ(fx.advance(m.world), 510u);
    ASSERT_EQ(fx.decals.decals.size(), 1u);
    EXPECT_EQ(fx.decals.decals[0].age, 120u);
    EXPECT_EQ(fx.particles.particles[0].age, 120u);
    EXPECT_EQ(fx.particles.particles[0].x, 120.0f);
}

TEST(Effects, AnExplosionAndAFiredShotBurstInTheirOrder) {
    LookMatch m;
    Effects fx;
    const auto gunner = m.unit(0, UnitKind::Rifleman, 2, 3);
    const auto target = m.unit(1, UnitKind::Rifleman, 8, 3);
    fx.settle(m.world);
    m.world.tick = 2;
    shot(m, gunner, target, 6);
    // Spawned in place and given no components.
    shot(m, m.world.ecs.spawn(), target, 6);  // a shooter without a position gives nothing
    m.explosion(5, 5, 2);
    m.explosion(6, 6, 1);  // started earlier: nothing new
    // Copied after `settle`, whose own bursts have already used up part of the stream.
    const auto before = fx.particles.rng;
    fx.advance(m.world);

    // The same bursts replayed from the same stream.
    ParticleField want;
    want.rng = before;
    const auto [gx, gy] = image(fx.view, 2, 3);
    const auto [ex, ey] = image(fx.view, 5, 5);
    // The order has to be that of `advance`, firing sparks first and then the explosion's three
    // bursts, since each burst draws from the stream where the last one stopped.
    want.emit(gx, gy, sparks(6, DOT));
    want.emit(ex, ey, sparks(16, DOT));
    want.emit(ex, ey, smoke(6, DOT));
    want.emit(ex, ey, dust(10, DOT));
    // Equality of the whole list also proves that nothing else was emitted: both units stand still
    // and were already seen.
    EXPECT_EQ(fx.particles.particles, want.particles);
    ASSERT_EQ(fx.decals.decals.size(), 1u);
    EXPECT_EQ(fx.decals.decals[0].life, 150u);
    EXPECT_EQ(fx.decals.decals[0].x, ex);
    EXPECT_EQ(fx.decals.decals[0].y, ey);
}

TEST(Effects, TracersFollowTheShotOnItsArcInTheWarheadsColour) {
    LookMatch m;
    Effects fx;
    const auto from = m.unit(0, UnitKind::Tank, 2, 4);
    const auto to = m.unit(1, UnitKind::Tank, 8, 4);
    fx.settle(m.world);
    m.world.tick = 2;
    // Three of six ticks left puts p at 0.5, which is x = 5 between 2 and 8.
    shot(m, from, to, 3, parts::Warhead::Cannon);
    fx.advance(m.world);
    ASSERT_EQ(fx.particles.particles.size(), 1u);
    const Particle& p = fx.particles.particles[0];
    // Halfway: p (1 - p) = 1/4 of the cannon's arc of 2.8 tiles of 16 pixels.
    const auto [mx, my] = image(fx.view, 5, 4);
    EXPECT_EQ(p.x, mx);
    EXPECT_FLOAT_EQ(p.y, my - 2.8f * 0.25f * 16.0f);
    EXPECT_EQ(p.colour_start, (Rgba{255, 240, 190, 255}));
    EXPECT_EQ(p.colour_end, p.colour_start);
    EXPECT_EQ(p.size, 3u);
    EXPECT_EQ(p.life, 1u);
    EXPECT_EQ(p.flag, 0);
    EXPECT_EQ(p.vx, 0.0f);

    // A rocket just before impact, and a shot whose target is gone.
    m.world.tick = 3;
    // No ticks left means p = 1, so the arc term is zero and the dot lies on the target at x = 8.
    shot(m, from, to, 0, parts::Warhead::Rocket);
    shot(m, from, m.world.ecs.spawn(), 2);
    fx.advance(m.world);
    // Nothing here counts the cannon's shot down, so it is still at 3 and draws its dot again. The
    // shot without a target position adds none.
    ASSERT_EQ(fx.particles.particles.size(), 2u);  // the old tracer expired, the cannon made a new one
    const Particle& rocket = fx.particles.particles[1];
    EXPECT_EQ(rocket.size, 4u);
    EXPECT_EQ(rocket.colour_start, (Rgba{255, 220, 150, 255}));
    EXPECT_EQ(rocket.x, image(fx.view, 8, 4).first);
}

TEST(Effects, ACreepingUnitLeavesATrackOnceItHasMovedFarEnough) {
    LookMatch m;
    Effects fx;
    const auto crawler = m.unit(0, UnitKind::Tank, 4, 4);
    fx.settle(m.world);
    std::vector<std::uint64_t> tracks;
    // Computed from t instead of summed up, so the final position can be compared exactly.
    const auto x_after = [](std::uint64_t t) { return 4.0f + 0.01f * static_cast<float>(t); };
    for (std::uint64_t t = 1; t <= 21; ++t) {
        m.world.tick = 1 + t;
        m.move(crawler, x_after(t), 4.0f);
        const auto before = fx.decals.decals.size();
        fx.advance(m.world);
        if (fx.decals.decals.size() > before) {
            tracks.push_back(t);
            EXPECT_EQ(fx.decals.decals.back().life, 70u);
            EXPECT_EQ(fx.particles.particles.size() % 2, 0u) << "two dust with each track";
        }
    }
    // Six ticks make about 0.06 tiles, which is not past the threshold; the seventh is, and the
    // count restarts from there.
    EXPECT_EQ(tracks, (std::vector<std::uint64_t>{7, 14, 21}));
    // One entry, updated in place with each track.
    EXPECT_EQ(fx.trails, (std::vector<TrailPosition>{{crawler.index, x_after(21), 4.0f}}));
}

TEST(Effects, ANewUnitBesideAWarFactoryOpensItsDoor) {
    const auto& bp = catalog::shipped()->building(BuildingKind::WarFactory);
    // The same centre formula as in `open_nearest_door`, so the distances below are exact offsets
    // from it.
    const float cx = 4.0f + (static_cast<float>(bp.width) - 1.0f) / 2.0f;
    const float cy = 4.0f + (static_cast<float>(bp.height) - 1.0f) / 2.0f;
    LookMatch m;
    Effects fx;
    const auto factory = m.building(0, BuildingKind::WarFactory, 4, 4);
    fx.settle(m.world);

    m.world.tick = 100;
    // 3.6 tiles from the centre, against a reach of 3.5.
    m.unit(0, UnitKind::Tank, cx + 3.6f, cy);  // just out of reach
    fx.advance(m.world);
    EXPECT_TRUE(fx.doors.empty());
    // The factory was seen in `settle`, so the six dust of the new unit are all there is.
    ASSERT_EQ(fx.particles.particles.size(), 6u);  // its appearance dust
    EXPECT_EQ(fx.particles.particles[0].flag, 2);

    m.world.tick = 101;
    m.unit(0, UnitKind::Tank, cx, cy + 3.4f);
    fx.advance(m.world);
    // 101 + 45 = 146.
    EXPECT_EQ(fx.doors, (std::vector<FactoryDoor>{{factory.index, 146}}));

    m.world.tick = 121;
    m.unit(0, UnitKind::Tank, cx - 1.0f, cy);
    fx.advance(m.world);
    // Still a single entry, its deadline moved to 121 + 45 = 166.
    EXPECT_EQ(fx.doors, (std::vector<FactoryDoor>{{factory.index, 166}}));

    m.world.tick = 165;
    fx.advance(m.world);
    EXPECT_EQ(fx.doors.size(), 1u);
    m.world.tick = 166;  // open until 166 means shut at 166
    fx.advance(m.world);
    EXPECT_TRUE(fx.doors.empty());
}

TEST(Effects, TheNearestOfTwoFactoriesOpensAndTheEarlierWinsATie) {
    LookMatch m;
    Effects fx;
    const auto first = m.building(0, BuildingKind::WarFactory, 2, 2);
    const auto second = m.building(0, BuildingKind::WarFactory, 6, 2);
    fx.settle(m.world);
    const auto& bp = catalog::shipped()->building(BuildingKind::WarFactory);
    const float half_w = (static_cast<float>(bp.width) - 1.0f) / 2.0f;
    // Halfway between the two centres, 2 tiles from each and so within reach of both.
    const float mid = (2.0f + 6.0f) / 2.0f + half_w;
    m.world.tick = 2;
    m.unit(0, UnitKind::Tank, mid, 2.0f + (static_cast<float>(bp.height) - 1.0f) / 2.0f);
    fx.advance(m.world);
    // Equal distances go to the factory built first, until 2 + 45 = 47.
    EXPECT_EQ(fx.doors, (std::vector<FactoryDoor>{{first.index, 47}}));
    m.world.tick = 3;
    // Half a tile to the right of the second centre but 4.5 from the first, which is out of reach.
    m.unit(0, UnitKind::Tank, 6.0f + half_w + 0.5f, 2.0f);
    fx.advance(m.world);
    ASSERT_EQ(fx.doors.size(), 2u);
    EXPECT_EQ(fx.doors[1], (FactoryDoor{second.index, 48}));
}

TEST(Effects, TheFirstCallCountsEverythingPresentAsNew) {
    LookMatch m;
    Effects fx;
    m.building(0, BuildingKind::Base, 3, 3);
    m.unit(0, UnitKind::Rifleman, 8, 8);
    // No `settle` here: the seen lists are still empty, and tick 1 is the first that counts.
    m.world.tick = 1;
    fx.advance(m.world);
    // 6 dust for the unit, then 12 dust and 4 smoke for the building.
    ASSERT_EQ(fx.particles.particles.size(), 22u);
    const auto count = [&](std::uint8_t flag) {
        return std::count_if(fx.particles.particles.begin(), fx.particles.particles.end(),
                             [&](const Particle& p) { return p.flag == flag; });
    };
    EXPECT_EQ(count(2), 18);
    EXPECT_EQ(count(1), 4);
    // Units are handled before buildings, so the first particle belongs to the unit and the last
    // to the building.
    EXPECT_EQ(fx.particles.particles.front().x, image(fx.view, 8, 8).first);
    EXPECT_EQ(fx.particles.particles.back().x, image(fx.view, 3, 3).first);
    EXPECT_EQ(fx.seen_buildings.size(), 1u);
    EXPECT_EQ(fx.seen_units.size(), 1u);
    // Seen now: the next tick adds nothing.
    m.world.tick = 2;
    const auto before = fx.particles.particles.size();
    fx.advance(m.world);
    EXPECT_EQ(fx.particles.particles.size(), before);
}

TEST(Effects, UnloadingHarvestersPuffEveryEighteenthTick) {
    LookMatch m;
    Effects fx;
    const auto harvester = m.unit(0, UnitKind::Harvester, 5, 5);
    (void)m.world.ecs.insert(harvester, parts::Docking{});
    const auto ghost = m.world.ecs.spawn();  // docking without a position
    (void)m.world.ecs.insert(ghost, parts::Docking{});
    // 35 is no multiple of 18, so settling causes no puff, while the next tick, 36, does.
    m.world.tick = 35;
    fx.settle(m.world);
    m.world.tick = 36;
    fx.advance(m.world);
    // Three dust for the harvester and none for the entity without a position.
    EXPECT_EQ(fx.particles.particles.size(), 3u);
    m.world.tick = 37;
    fx.advance(m.world);
    // Unchanged at 37: no new puff, and the old one is still alive.
    EXPECT_EQ(fx.particles.particles.size(), 3u);
}

TEST(Effects, FreshCombatAndShakeReadOnlyTheCurrentTick) {
    // How many explosions and shots of each age to place, and what the two queries should answer.
    struct Case {
        std::uint32_t explosions_now, explosions_before, shots_fired, shots_flying;
        bool fresh;
        std::optional<Shake> shake;
    };
    // Older explosions and shots with 5 ticks to go count for nothing. A fired shot is fresh
    // combat but shakes nothing. Four explosions give 4 + 3 = 7, and seven would give 10 but are
    // held at 8.
    const Case cases[] = {
        {0, 0, 0, 0, false, std::nullopt},   {0, 3, 0, 2, false, std::nullopt},
        {0, 0, 1, 0, true, std::nullopt},    {1, 0, 0, 0, true, Shake{24, 4.0f}},
        {4, 2, 0, 0, true, Shake{24, 7.0f}}, {7, 0, 0, 0, true, Shake{24, 8.0f}},
    };
    for (const auto& c : cases) {
        LookMatch m;
        m.world.tick = 50;
        for (std::uint32_t i = 0; i < c.explosions_now; ++i) m.explosion(1, 1, 50);
        for (std::uint32_t i = 0; i < c.explosions_before; ++i) m.explosion(1, 1, 49);
        const auto a = m.unit(0, UnitKind::Tank, 1, 1);
        // The tank is both shooter and target, as only `remaining` matters to these queries.
        for (std::uint32_t i = 0; i < c.shots_fired; ++i) shot(m, a, a, 6);
        for (std::uint32_t i = 0; i < c.shots_flying; ++i) shot(m, a, a, 5);
        EXPECT_EQ(fresh_combat(m.world), c.fresh) << c.explosions_now << " " << c.shots_fired;
        EXPECT_EQ(shake_for(m.world), c.shake) << c.explosions_now;
    }
}

}  // namespace
}  // namespace kalmor3d::look
