// The tick schedule and the systems it runs: harvesting, repair, movement, separation, flight,
// firing, shots and death, explosions, and whole matches that replay identically.
#include "spiele/kalmor3d/rules/systems.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/sim/checksum.hpp"
#include "engine/sim/full_snapshot.hpp"
#include "spiele/common/computer.hpp"
#include "spiele/common/explosion.hpp"
#include "spiele/kalmor3d/rules/ai.hpp"
#include "spiele/kalmor3d/rules/catalog.hpp"
#include "spiele/kalmor3d/rules/combat.hpp"
#include "spiele/kalmor3d/rules/harvest.hpp"
#include "spiele/kalmor3d/rules/match_fixture_test.hpp"
#include "spiele/kalmor3d/rules/movement.hpp"

namespace kalmor3d::rules {
namespace {

using ::testing::ElementsAre;

// Sets the clock and runs a single system without commands. The tick does not advance by itself
// and the log is not cleared, so a test can jump in time but has to empty the log where it
// compares whole event lists.
void run_at(Match& m, std::uint64_t tick, engine_sim::SystemFn system) {
    m.world.tick = tick;
    system(m.world, {}, m.log);
}

// --- Schedule ------------------------------------------------------------------------------------

TEST(Schedule, SystemsInTheirRunOrder) {
    // ElementsAre compares count and order, so a system that is added, dropped, renamed or moved
    // fails here.
    auto s = systems::schedule();
    ASSERT_TRUE(s.has_value());
    std::vector<std::string> names;
    for (const auto& n : s->names()) names.emplace_back(n.view());
    EXPECT_THAT(names,
                ElementsAre("apply_commands", "advance_production", "harvest", "regrow", "unload", "repair",
                            "seek_kalmor", "fly", "move_units", "separate_units", "advance_cooldowns", "fire",
                            "resolve_shots", "remove_dead", "expire_explosions"));
}

// --- Harvesting ----------------------------------------------------------------------------------

TEST(Harvest, TakesUnloadsAndRegrows) {
    Match m(16, 16);
    m.add_player(0, 0);
    const EntityId f = m.world.ecs.spawn();
    std::vector<std::uint8_t> field(256, 0);
    // Three deposits on row 10: a small one under the harvester, one just short of 12 and one at
    // 12. The last two show how regrowth treats a cell that can still grow and one that is full.
    field[m.tile(10, 10)] = 3;
    field[m.tile(13, 10)] = 11;
    field[m.tile(14, 10)] = 12;
    (void)m.world.ecs.insert(f, parts::Field{16, field});
    const EntityId h = m.add_unit(0, UnitKind::Harvester, 10, 10);
    // Four harvest calls, twelve ticks apart, meet a deposit of 3, so the cargo ends at 3 and the
    // cell at 0 instead of wrapping below it.
    for (std::uint64_t t : {0, 12, 24, 36}) run_at(m, t, harvest);
    EXPECT_EQ(m.world.ecs.get<parts::Cargo>(h)->amount, 3u);
    EXPECT_EQ(m.world.ecs.get<parts::Field>(f)->amount[m.tile(10, 10)], 0);
    // With its own cell empty, the harvester is sent to (13, 10), three tiles away, rather than to
    // the richer cell four tiles away.
    run_at(m, 60, seek_kalmor);
    EXPECT_EQ(m.last().kind.view(), "tasked");
    EXPECT_EQ(m.world.ecs.get<parts::Order>(h)->goal, m.tile(13, 10));

    // One regrow call lifts 11 to 12, leaves 12 where it is and does not revive the exhausted
    // cell.
    run_at(m, 1200, regrow);
    const auto& grown = m.world.ecs.get<parts::Field>(f)->amount;
    EXPECT_EQ(grown[m.tile(13, 10)], 12);
    EXPECT_EQ(grown[m.tile(14, 10)], 12);
    EXPECT_EQ(grown[m.tile(10, 10)], 0);

    // Home with a full load: dock, then unload twelve ticks later.
    m.add_building(0, BuildingKind::Refinery, 2, 2);
    *m.world.ecs.get_mut<parts::Cargo>(h) = {8, true};
    *m.world.ecs.get_mut<parts::Position>(h) = {4, 4};
    // The goal left over from the search is cleared, so the harvester stands at the refinery
    // without an order to leave.
    m.world.ecs.get_mut<parts::Order>(h)->goal.reset();
    // Earlier events have to go, because the check below compares the complete list of words.
    m.log.events.clear();
    // Thirteen calls, for ticks 100 to 112: docking happens on one of them and unloading twelve
    // ticks later, so a shorter loop would miss the second event.
    for (std::uint64_t t = 100; t < 113; ++t) run_at(m, t, unload);
    EXPECT_THAT(m.words(), ElementsAre("docked", "unloaded"));
    EXPECT_EQ(m.last().value, 8u);
    // The treasury started at 0, so 8 units of cargo brought 20 credits each, while the harvested
    // total counts the units themselves.
    EXPECT_EQ(m.treasury(0).credits, 160u);
    EXPECT_EQ(m.treasury(0).harvested, 8u);
}

// The harvested total is a statistic: it saturates instead of wrapping, and a player without a
// treasury has none to add to.
TEST(Harvest, RecordedHarvestSaturatesAndNeedsATreasury) {
    constexpr auto MAX = std::numeric_limits<std::uint32_t>::max();
    Match m;
    m.add_player(0, 500);
    record_harvest(m.world, 0, 70);
    record_harvest(m.world, 0, 30);
    EXPECT_EQ(m.treasury(0).harvested, 100u);
    // 100 + (MAX - 10) would pass the 32-bit limit by 90, so the total must stop at MAX.
    record_harvest(m.world, 0, MAX - 10);
    EXPECT_EQ(m.treasury(0).harvested, MAX);
    // Recording is bookkeeping only: the 500 credits are untouched by any of the three calls.
    EXPECT_EQ(m.treasury(0).credits, 500u);
    // The call for a player without a treasury must neither fail nor create one.
    record_harvest(m.world, 1, 5);
    EXPECT_EQ(treasury_of(m.world, 1), std::nullopt);
}

TEST(Harvest, FrontTilesOfTheDockComeFirst) {
    Match m;
    const std::uint32_t c = m.tile(10, 10);
    std::vector<std::uint32_t> order;
    // Each tile that is returned gets closed, which forces the next call to its next choice. Eight
    // rounds therefore reveal the complete preference order around the centre.
    for (int i = 0; i < 8; ++i) {
        const auto t = free_tile_near_front(m.world, c, catalog::ExitDir::Sued);
        order.push_back(*t);
        // Splitting the index by 32 relies on the default map being 32 tiles wide.
        m.set_cost(*t % 32, *t / 32, 0);
    }
    // Sued faces larger y: first the tile straight in front, then its two neighbours, then the
    // sides, and the row behind last. Within a pair the smaller x comes first.
    EXPECT_THAT(order, ElementsAre(m.tile(10, 11), m.tile(9, 11), m.tile(11, 11), m.tile(9, 10),
                                   m.tile(11, 10), m.tile(10, 9), m.tile(9, 9), m.tile(11, 9)));
}

// --- Repair --------------------------------------------------------------------------------------

TEST(Repair, PaysFivePointsAPulse) {
    Match m;
    m.add_player(0, 100);
    const EntityId b = m.add_building(0, BuildingKind::PowerPlant, 4, 4);
    // Twenty points of damage, which four pulses of five points make good.
    m.world.ecs.get_mut<parts::Health>(b)->current = 380;
    (void)m.world.ecs.insert(b, parts::Repairing{});
    // Ticks 0, 15, 30 and 45 make four calls but five events, since the last pulse also reports
    // the completed repair. The cost is 5 credits a pulse, from 100 down to 80.
    for (std::uint64_t t = 0; t < 60; t += 15) run_at(m, t, repair);
    EXPECT_THAT(m.words(),
                ElementsAre("repair-step", "repair-step", "repair-step", "repair-step", "repaired"));
    EXPECT_EQ(m.treasury(0).credits, 80u);
    // The marker disappears when the repair is complete, which is why the second half of the test
    // inserts it again.
    EXPECT_EQ(m.world.ecs.get<parts::Repairing>(b), nullptr);
    m.world.ecs.get_mut<parts::Health>(b)->current = 390;
    // Three credits do not cover a pulse of 5. The repair must stop without taking the remainder
    // and without healing a part of it.
    m.world.ecs.get_mut<parts::Treasury>(treasury_of(m.world, 0)->first)->credits = 3;
    (void)m.world.ecs.insert(b, parts::Repairing{});
    run_at(m, 75, repair);
    EXPECT_EQ(m.last().kind.view(), "repair-stopped");
    EXPECT_EQ(m.treasury(0).credits, 3u);
    EXPECT_EQ(m.world.ecs.get<parts::Health>(b)->current, 390);
}

// --- Movement and separation ---------------------------------------------------------------------

TEST(Movement, WalksAroundAWallAndArrives) {
    Match m(12, 12);
    // The wall fills column 5 from row 0 to row 9, so the way to the other side leads through rows
    // 10 and 11.
    for (std::uint32_t y = 0; y < 10; ++y) m.set_cost(5, y, 0);
    const EntityId r = m.add_unit(0, UnitKind::Rifleman, 2, 2);
    m.world.ecs.get_mut<parts::Order>(r)->goal = m.tile(8, 2);
    std::uint64_t ticks = 0;
    float max_y = 0;
    // The goal is cleared on arrival, which ends the loop. The limit of 2000 turns a unit that
    // does not get there into a failed check instead of an endless test.
    while (m.world.ecs.get<parts::Order>(r)->goal && ticks < 2000) {
        move_units(m.world, {}, m.log);
        max_y = std::max(max_y, m.world.ecs.get<parts::Position>(r)->y);
        ++ticks;
    }
    EXPECT_EQ(m.words().back(), "arrived");
    EXPECT_GE(max_y, 9.5f);  // went round the wall's end
    const auto* end = m.world.ecs.get<parts::Position>(r);
    // Arriving means coming within a quarter of a tile of the goal, not landing on its exact
    // centre.
    EXPECT_LE(std::hypot(end->x - 8.0f, end->y - 2.0f), 0.25f);
    const EntityId t = m.add_unit(0, UnitKind::Rifleman, 0, 0);
    m.world.ecs.get_mut<parts::Order>(t)->goal = m.tile(3, 0);
    move_units(m.world, {}, m.log);
    // A single call on a straight, open path shows the speed: one thirtieth of a tile per tick.
    EXPECT_FLOAT_EQ(m.world.ecs.get<parts::Position>(t)->x, 1.0f / 30.0f);
    // (5, 5) is part of the wall. The goal itself is impassable, so the order must be reported as
    // unreachable.
    m.world.ecs.get_mut<parts::Order>(t)->goal = m.tile(5, 5);
    move_units(m.world, {}, m.log);
    EXPECT_EQ(m.words().back(), "unreachable");
}

TEST(Separation, TheLargerIdStepsAside) {
    Match m;
    const EntityId a = m.add_unit(0, UnitKind::Rifleman, 10, 10);
    // The two stand 0.3 tiles apart. The first must stay exactly where it is while the second
    // gives way by 0.06.
    const EntityId b = m.add_unit(0, UnitKind::Rifleman, 10.3f, 10);
    separate_units(m.world, {}, m.log);
    EXPECT_EQ(*m.world.ecs.get<parts::Position>(a), (parts::Position{10, 10}));
    EXPECT_FLOAT_EQ(m.world.ecs.get<parts::Position>(b)->x, 10.36f);
    // Two units on exactly the same spot would normally be pushed apart, but the enemy turret
    // added next suppresses that, so d keeps its position.
    const EntityId c = m.add_unit(0, UnitKind::Rifleman, 20, 20);
    const EntityId d = m.add_unit(0, UnitKind::Rifleman, 20, 20);
    m.add_building(1, BuildingKind::GunTurret, 20, 25);  // 5 tiles: too close to an enemy
    separate_units(m.world, {}, m.log);
    EXPECT_EQ(*m.world.ecs.get<parts::Position>(d), (parts::Position{20, 20}));
    (void)c;
}

// --- Flight --------------------------------------------------------------------------------------

TEST(Flight, AirplaneTakesOffAttacksAndRearms) {
    Match m;
    m.add_building(0, BuildingKind::WarFactory, 4, 4);
    const EntityId plane = m.add_unit(0, UnitKind::Airplane, 4, 4);
    std::uint32_t tick = 0;
    // Counts the calls until the launch phase ends; the number is the length of the launch in
    // ticks.
    while (m.world.ecs.get<parts::Flight>(plane)->phase == parts::FlightPhase::Launching) {
        fly(m.world, {}, m.log);
        ++tick;
    }
    EXPECT_EQ(tick, 24u);
    EXPECT_EQ(m.world.ecs.get<parts::Flight>(plane)->phase, parts::FlightPhase::Cruising);
    // A cruising plane turns an order into a mission: one call moves the tile from the goal to the
    // mission and clears the goal.
    m.world.ecs.get_mut<parts::Order>(plane)->goal = m.tile(20, 20);
    fly(m.world, {}, m.log);
    EXPECT_EQ(m.world.ecs.get<parts::Order>(plane)->goal, std::nullopt);
    EXPECT_EQ(m.world.ecs.get<parts::Flight>(plane)->mission, m.tile(20, 20));
    // Empty ammunition sends the plane back to its factory. The loop ends at the first rearmed
    // event, before another call could change the state checked below.
    m.world.ecs.get_mut<parts::Flight>(plane)->ammo = 0;
    for (int i = 0; i < 2000 && m.log.count_of("rearmed") == 0; ++i) fly(m.world, {}, m.log);
    const auto& f = *m.world.ecs.get<parts::Flight>(plane);
    EXPECT_EQ(m.log.count_of("rearmed"), 1u);
    EXPECT_EQ(f.ammo, 6u);
    EXPECT_EQ(f.phase, parts::FlightPhase::Launching);
    // The mission outlasts the rearming, so the plane starts again towards the same tile with its
    // six rounds.
    EXPECT_EQ(f.mission, m.tile(20, 20));
}

// --- Firing, shots and death ---------------------------------------------------------------------

struct Tick {
    Match& m;
    void operator()() {
        // The combat systems in the order of the real schedule, but without movement, so entities
        // stay where a test puts them. The tick advances at the end, and the first call therefore
        // runs as tick 0.
        advance_cooldowns(m.world, {}, m.log);
        fire(m.world, {}, m.log);
        resolve_shots(m.world, {}, m.log);
        remove_dead(m.world, {}, m.log);
        ++m.world.tick;
    }
};

TEST(Combat, RocketTurretFiresSalvos) {
    Match m;
    m.add_player(0, 0);
    // The turret needs power to fire, as the next test shows.
    m.add_building(0, BuildingKind::PowerPlant, 0, 0);
    m.add_building(0, BuildingKind::Radar, 3, 0);
    const EntityId turret = m.add_building(0, BuildingKind::RocketTurret, 10, 10);
    const EntityId tank = m.add_unit(1, UnitKind::HeavyTank, 13, 10);
    // Enough health for the tank to live through all 80 ticks, so the turret does not run out of a
    // target.
    m.world.ecs.get_mut<parts::Health>(tank)->max = m.world.ecs.get_mut<parts::Health>(tank)->current =
        100000;
    std::vector<std::uint64_t> fired;
    Tick tick{m};
    for (int i = 0; i < 80; ++i) {
        const auto before = m.log.count_of("fired");
        // The tick is read before the call because the call itself increments it.
        const auto t = m.world.tick;
        tick();
        if (m.log.count_of("fired") > before) fired.push_back(t);
    }
    const auto& w = *catalog::shipped()->building(BuildingKind::RocketTurret).weapon;
    ASSERT_GE(fired.size(), 4u);
    // The first gap must be the salvo delay and the third the cooldown. Both are read from the
    // shipped catalog, so the test follows a change of the values there.
    EXPECT_EQ(fired[1] - fired[0], w.salvo_delay);
    EXPECT_EQ(fired[3] - fired[2], w.cooldown);
    EXPECT_GT(m.log.count_of("hit"), 0u);
    (void)turret;
}

TEST(Combat, TurretsStaySilentWithoutPower) {
    Match m;
    m.add_player(0, 0);
    // The barracks and the turret need power while nothing supplies it. The player has a treasury,
    // so a lack of one cannot explain the silence.
    m.add_building(0, BuildingKind::Barracks, 0, 0);
    m.add_building(0, BuildingKind::GunTurret, 10, 10);
    // The target is made quiet so that it does not shoot: a fired event can then come from the
    // turret alone.
    const EntityId target = m.add_unit(1, UnitKind::Rifleman, 11, 10);
    (void)m.world.ecs.insert(target, parts::Stance{parts::Stance::Quiet});
    Tick{m}();
    EXPECT_EQ(m.log.count_of("fired"), 0u);
    // With a power plant standing, the very next tick brings the shot; nothing else about the
    // scene has changed.
    m.add_building(0, BuildingKind::PowerPlant, 3, 0);
    Tick{m}();
    EXPECT_EQ(m.log.count_of("fired"), 1u);
}

TEST(Combat, ShotsLandFiveTicksLaterAndTheDeadLeaveExplosions) {
    Match m;
    const EntityId rifle = m.add_unit(0, UnitKind::Rifleman, 10, 10);
    const EntityId victim = m.add_unit(1, UnitKind::Rifleman, 11, 10);
    // With one point of health, the first hit is certain to kill.
    m.world.ecs.get_mut<parts::Health>(victim)->current = 1;
    (void)m.world.ecs.insert(victim, parts::Stance{parts::Stance::Quiet});
    // The watcher stands far out of reach with an order to attack the victim and holds its place.
    // It takes no part in the fight and shows that orders are dropped when their target is
    // removed.
    const EntityId watcher = m.add_unit(0, UnitKind::Rifleman, 2, 2);
    (void)m.world.ecs.insert(watcher, parts::AttackTarget{victim});
    (void)m.world.ecs.insert(watcher, parts::Stance{parts::Stance::Hold});
    Tick tick{m};
    // The first call runs as tick 0 and fires, the next four cover ticks 1 to 4 without a hit, and
    // the sixth, at tick 5, lands the shot. Death, removal and the explosion follow within that
    // same call.
    tick();
    EXPECT_EQ(m.log.count_of("fired"), 1u);
    for (int i = 0; i < 4; ++i) tick();
    EXPECT_EQ(m.log.count_of("hit"), 0u);
    tick();
    EXPECT_EQ(m.log.count_of("hit"), 1u);
    EXPECT_EQ(m.log.count_of("died"), 1u);
    EXPECT_FALSE(m.world.ecs.is_alive(victim));
    EXPECT_EQ(m.world.ecs.get<parts::AttackTarget>(watcher), nullptr);
    const auto booms = m.world.ecs.collect<common::explosion::Explosion>();
    ASSERT_EQ(booms.size(), 1u);
    // The explosion carries the tick of the death, 5, not that of the shot.
    EXPECT_EQ(std::get<1>(booms[0]).started, 5u);
    (void)rifle;
}

// How a rifleman (reach 3.5) at (12, 10) treats its ordered target on row 10 in one call of
// `fire`, by its stance and where the target stands; its goal is 5 before the call.
TEST(Combat, StancesAndTheChaseOfAnOrderedTarget) {
    using S = parts::Stance;
    using Cells = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
    using Goal = std::optional<std::pair<std::uint32_t, std::uint32_t>>;
    enum Shot { NONE, TARGET, BYSTANDER };
    struct Case {
        const char* name;
        S::Value stance;
        float tx;
        PlayerId target_owner;
        Cells walls;     // impassable cells
        bool bystander;  // an enemy in reach at (13, 10)
        bool keeps_order;
        Goal goal;  // none: cleared
        Shot fires_at;
    };
    // The pair (0, 0) is a marker for an unchanged goal and is translated back to 5 further down,
    // so no case can expect cell (0, 0) as a real destination. An empty goal means that it was
    // cleared.
    const Goal kept{{0, 0}}, cleared;
    // front closes the target's cell and two of its neighbours on the shooter's side, leaving (21,
    // 11) as the nearest way in. ring closes the cell and its eight neighbours, so no open cell is
    // left.
    const Cells open, front{{22, 10}, {21, 10}, {21, 9}},
        ring{{22, 10}, {21, 9}, {22, 9}, {23, 9}, {21, 10}, {23, 10}, {21, 11}, {22, 11}, {23, 11}};
    // Distances run from x = 12: a target at 14 is 2 away and in reach, 17.5 is 5.5 away and
    // within a guard's six tiles, 18.5 is 6.5 away and beyond them. Goals are whole cells, so 17.5
    // becomes column 18, and -0.7 falls on column -1, off the map.
    const Case cases[] = {
        {"a quiet unit chases and holds its fire", S::Quiet, 22, 1, open, true, true, Goal{{22, 10}}, NONE},
        {"a guard beyond six tiles gives up, fires at the nearest", S::Guard, 18.5f, 1, open, true, false,
         kept, BYSTANDER},
        {"a guard chases within six tiles", S::Guard, 17.5f, 1, open, false, true, Goal{{18, 10}}, NONE},
        {"a held unit keeps its goal out of reach", S::Hold, 22, 1, open, false, true, kept, NONE},
        {"a held unit keeps its goal in reach", S::Hold, 14, 1, open, false, true, kept, TARGET},
        {"in reach the unit stops and fires", S::Attack, 14, 1, open, false, true, cleared, TARGET},
        {"a target on a wall: the nearest open cell around it", S::Attack, 22, 1, front, false, true,
         Goal{{21, 11}}, NONE},
        {"a walled-in target drops the order", S::Attack, 22, 1, ring, false, false, cleared, NONE},
        {"a target off the left edge: the ring cell on the map", S::Attack, -0.7f, 1, open, false, true,
         Goal{{0, 10}}, NONE},
        {"an own entity is neither chased nor shot", S::Attack, 22, 0, open, false, true, kept, NONE},
    };
    // A fresh match per case keeps walls, events and orders of one case out of the next. The case
    // name is attached to each check, as the line number alone would not tell which row failed.
    for (const Case& c : cases) {
        Match m;
        for (const auto& [x, y] : c.walls) m.set_cost(x, y, 0);
        const EntityId rifle = m.add_unit(0, UnitKind::Rifleman, 12, 10);
        // The target is created on a valid cell and then moved, because tx may lie off the map.
        const EntityId target = m.add_unit(c.target_owner, UnitKind::Tank, 0, 0);
        m.move(target, c.tx, 10);
        (void)m.world.ecs.insert(target, parts::Stance{parts::Stance::Quiet});
        std::optional<EntityId> bystander;
        // The bystander stands one tile away, well within reach. It tells a unit that holds its
        // fire from one that merely has nothing to shoot at.
        if (c.bystander) {
            bystander = m.add_unit(1, UnitKind::Tank, 13, 10);
            (void)m.world.ecs.insert(*bystander, parts::Stance{parts::Stance::Quiet});
        }
        (void)m.world.ecs.insert(rifle, parts::Stance{c.stance});
        (void)m.world.ecs.insert(rifle, parts::AttackTarget{target});
        m.world.ecs.get_mut<parts::Order>(rifle)->goal = 5;
        fire(m.world, {}, m.log);

        EXPECT_EQ(m.world.ecs.get<parts::AttackTarget>(rifle) != nullptr, c.keeps_order) << c.name;
        std::optional<std::uint32_t> goal;
        if (c.goal) goal = c.goal == kept ? 5u : m.tile(c.goal->first, c.goal->second);
        EXPECT_EQ(m.world.ecs.get<parts::Order>(rifle)->goal, goal) << c.name;
        std::optional<EntityId> shot_at;
        // The target and the bystander are both quiet, so a fired event belongs to the rifleman.
        for (const auto& e : m.log.events)
            if (e.kind.view() == "fired") shot_at = e.target;
        const std::optional<EntityId> wanted = c.fires_at == TARGET      ? std::optional(target)
                                               : c.fires_at == BYSTANDER ? bystander
                                                                         : std::nullopt;
        EXPECT_EQ(shot_at, wanted) << c.name;
    }
}

TEST(Combat, DamageTableAndSplash) {
    Match m;
    const EntityId heavy = m.add_unit(1, UnitKind::HeavyTank, 5, 5);
    const EntityId base = m.add_building(1, BuildingKind::Base, 20, 20);
    // The cannon does full damage to the heavy tank, while the gun keeps only 2 of its 12 points
    // against the base. A single point is not rounded away: at least 1 remains.
    EXPECT_EQ(damage_against(m.world, heavy, parts::Warhead::Cannon, 45), 45);
    EXPECT_EQ(damage_against(m.world, base, parts::Warhead::Gun, 12), 2);
    EXPECT_EQ(damage_against(m.world, base, parts::Warhead::Gun, 1), 1);

    // The scouts stand 0.7, 1.4 and 1.5 tiles from the target, against the 1.4 the shot carries:
    // halfway, exactly on the edge and just outside.
    const EntityId target = m.add_unit(1, UnitKind::Tank, 10, 10);
    const EntityId near = m.add_unit(0, UnitKind::Scout, 10.7f, 10);
    const EntityId edge = m.add_unit(0, UnitKind::Scout, 11.4f, 10);
    const EntityId far = m.add_unit(0, UnitKind::Scout, 11.5f, 10);
    const auto shot = m.world.ecs.spawn();
    (void)m.world.ecs.insert(shot, parts::Shot{near, target, parts::Warhead::Rocket, 18, 1.4f, 1});
    resolve_shots(m.world, {}, m.log);
    const auto lost = [&](EntityId e) {
        const auto& h = *m.world.ecs.get<parts::Health>(e);
        return h.max - h.current;
    };
    // The splash weakens with distance: 8 points are lost halfway, 1 on the edge itself, which
    // still counts as inside, and none beyond it.
    EXPECT_EQ(lost(near), 8);
    EXPECT_EQ(lost(edge), 1);
    EXPECT_EQ(lost(far), 0);
    // A shot that has landed is removed, so it cannot do its damage again on the next tick.
    EXPECT_FALSE(m.world.ecs.is_alive(shot));
}

TEST(Combat, DestroyedBuildingGivesItsGroundBack) {
    Match m;
    // Changed before the base is placed, so that the removal has to bring back the earlier cost of
    // this cell. Resetting the ground to one fixed value would fail one of the two cost checks
    // below.
    m.set_cost(11, 11, 1);
    const EntityId base = m.add_building(1, BuildingKind::Base, 10, 10);
    m.world.ecs.get_mut<parts::Health>(base)->current = 0;
    remove_dead(m.world, {}, m.log);
    EXPECT_EQ(m.last().kind.view(), "destroyed");
    EXPECT_EQ(m.world.nav().costs()[m.tile(11, 11)], 1);
    EXPECT_EQ(m.world.nav().costs()[m.tile(12, 12)], 2);
}

// --- Explosions ----------------------------------------------------------------------------------

TEST(Explosions, ClipCellsAndExpiry) {
    using common::explosion::explosion_cell;
    // An explosion started at tick 100 runs through cells 44 to 46 and ends at an age of 15. A
    // tick before its start shows the first cell instead of wrapping to a huge age.
    EXPECT_EQ(explosion_cell(100, 100), 44u);
    EXPECT_EQ(explosion_cell(100, 105), 45u);
    EXPECT_EQ(explosion_cell(100, 114), 46u);
    EXPECT_EQ(explosion_cell(100, 115), std::nullopt);
    EXPECT_EQ(explosion_cell(100, 90), 44u);
    Match m;
    const EntityId e = m.world.ecs.spawn();
    (void)m.world.ecs.insert(e, common::explosion::Explosion{100});
    // Removal matches the clip: at age 14 the last cell is still shown, and at 15 there is none
    // left and the entity goes.
    run_at(m, 114, common::explosion::expire_explosions);
    EXPECT_TRUE(m.world.ecs.is_alive(e));
    run_at(m, 115, common::explosion::expire_explosions);
    EXPECT_FALSE(m.world.ecs.is_alive(e));
}

// --- Whole matches -------------------------------------------------------------------------------

// Two sides with bases, barracks and a turret each, a few squads sent at each other and a
// resource field between them; everything runs through the schedule and commands.
Match skirmish() {
    Match m(40, 24);
    // A wall between the sides covers rows 4 to 11, so the squads starting on rows 11 and 12 have
    // to find a way round it.
    for (std::uint32_t y = 4; y < 12; ++y) m.set_cost(19, y, 0);
    const EntityId field = m.world.ecs.spawn();
    std::vector<std::uint8_t> amounts(40 * 24, 0);
    for (std::uint32_t x = 16; x < 24; ++x) amounts[m.tile(x, 18)] = 9;
    (void)m.world.ecs.insert(field, parts::Field{40, amounts});
    for (PlayerId p = 0; p < 2; ++p) {
        const std::uint32_t x0 = p == 0 ? 2 : 33;
        m.add_player(p, 5000);
        m.add_building(p, BuildingKind::Base, x0, 2);
        m.add_building(p, BuildingKind::PowerPlant, x0, 7);
        m.add_building(p, BuildingKind::Barracks, x0 + 3, 7);
        m.add_building(p, BuildingKind::Refinery, x0, 14);
        // The turrets stand on the side facing the enemy, at x = 7 and x = 31.
        m.add_building(p, BuildingKind::GunTurret, p == 0 ? x0 + 5 : x0 - 2, 4);
        for (int i = 0; i < 4; ++i) m.add_unit(p, UnitKind::Rifleman, static_cast<float>(x0 + i), 11.0f);
        m.add_unit(p, UnitKind::Tank, static_cast<float>(x0 + 1), 12.0f);
    }
    return m;
}

// The commands depend on the tick and the map alone. This is what makes two runs comparable, and a
// run resumed at some tick receives the same input as one that was not interrupted.
std::vector<engine_sim::PlayerCommand> commands_at(const Match& m, std::uint64_t tick) {
    using engine_sim::Command;
    using engine_sim::CommandTarget;
    std::vector<engine_sim::PlayerCommand> out;
    if (tick == 1) {
        out.push_back({0, {Command::GameVerb{4, {CommandTarget::None{}}}}});
        out.push_back({1, {Command::GameVerb{5, {CommandTarget::None{}}}}});
    }
    // Fires at ticks 10, 210, 410 and so on, sending both sides a target cell in the other's half.
    if (tick % 200 == 10) {
        out.push_back({0, {Command::GameVerb{7, {CommandTarget::Cell{m.tile(34, 10)}}}}});
        out.push_back({1, {Command::GameVerb{7, {CommandTarget::Cell{m.tile(4, 10)}}}}});
    }
    return out;
}

std::uint64_t play(Match& m, const engine_sim::Schedule& s, std::uint64_t until,
                   std::uint64_t* deaths = nullptr) {
    // Continues from the world's current tick, so playing to 600 and then to 1200 is the same as
    // playing to 1200 at once. Deaths have to be counted before the log is emptied.
    while (m.world.tick < until) {
        const auto cmds = commands_at(m, m.world.tick);
        engine_sim::step(m.world, s, cmds, m.log);
        if (deaths != nullptr) *deaths += m.log.count_of("died") + m.log.count_of("destroyed");
        m.log.events.clear();
    }
    return engine_sim::checksum(m.world).checksum;
}

TEST(Match, ReplaysAndReloadsToTheSameChecksum) {
    const auto s = systems::schedule();
    ASSERT_TRUE(s.has_value());
    Match a = skirmish();
    Match b = skirmish();
    std::uint64_t deaths = 0;
    const std::uint64_t end_a = play(a, *s, 1200, &deaths);
    // Without this, two matches in which nothing happened would also pass as equal.
    EXPECT_GT(deaths, 0u);  // the sides did meet
    EXPECT_EQ(play(b, *s, 1200), end_a);

    // A third run stops halfway, is saved and then continues both in the original world and in a
    // loaded one. The original shows that saving changes nothing, the loaded one that the snapshot
    // carries what the rest of the match depends on.
    Match c = skirmish();
    play(c, *s, 600);
    auto reg = parts::snapshot_registry(c.world.ecs);
    ASSERT_TRUE(reg.has_value());
    const auto bytes = engine_sim::save_full(c.world, *reg);
    ASSERT_TRUE(bytes.has_value()) << bytes.error().message;
    Match d(1, 1);
    // The loaded match starts from a new world. The catalog and the component types are put in
    // place first, because the registry used for loading is built from this world's components.
    d.world = engine_sim::World(*engine_core::TickRate::new_(60), 1);
    catalog::hold(d.world, catalog::shipped());
    ASSERT_TRUE(parts::register_(d.world.ecs).has_value());
    auto reg_d = parts::snapshot_registry(d.world.ecs);
    ASSERT_TRUE(engine_sim::load_full(d.world, *reg_d, *bytes).has_value());
    EXPECT_EQ(play(d, *s, 1200), end_a);
    EXPECT_EQ(play(c, *s, 1200), end_a);
}

// --- Computer players ----------------------------------------------------------------------------

// Two computer sides on a 48 x 32 map with a resource field near each base.
Match computer_match() {
    Match m(48, 32);
    // The wall leaves rows 20 to 31 open, so the sides can reach each other only through the lower
    // part of the map.
    for (std::uint32_t y = 0; y < 20; ++y) m.set_cost(24, y, 0);
    const EntityId field = m.world.ecs.spawn();
    std::vector<std::uint8_t> amounts(48 * 32, 0);
    for (std::uint32_t y = 24; y < 28; ++y)
        for (std::uint32_t x = 4; x < 44; ++x)
            if (x < 16 || x > 31) amounts[m.tile(x, y)] = 12;
    (void)m.world.ecs.insert(field, parts::Field{48, amounts});
    const EntityId ai = m.world.ecs.spawn();
    (void)m.world.ecs.insert(ai, common::computer::Computer::with_difficulties({0, 1}, {2, 2}));
    for (PlayerId p = 0; p < 2; ++p) {
        const std::uint32_t x0 = p == 0 ? 4 : 41;
        m.add_player(p, 6000);
        m.add_building(p, BuildingKind::Base, x0, 4);
        for (int i = 0; i < 3; ++i) m.add_unit(p, UnitKind::Rifleman, static_cast<float>(x0 + i), 9.0f);
    }
    return m;
}

std::uint64_t play_computers(Match& m, const engine_sim::Schedule& s, std::uint64_t until,
                             engine_sim::EventLog* all = nullptr) {
    // The computers' commands are derived from the world on each tick, so the world is the sole
    // input of a run. Events are copied to the caller's log first, as the match's own log is
    // emptied every tick.
    while (m.world.tick < until) {
        std::vector<engine_sim::PlayerCommand> cmds;
        ai::all_computer_commands(m.world, cmds);
        engine_sim::step(m.world, s, cmds, m.log);
        if (all != nullptr)
            for (const auto& e : m.log.events) all->events.push_back(e);
        m.log.events.clear();
    }
    return engine_sim::checksum(m.world).checksum;
}

TEST(Computer, OpeningTurnsBuildPowerFirst) {
    Match m = computer_match();
    std::vector<engine_sim::PlayerCommand> cmds;
    // Tick 1 is not a turn for either side, while tick 0 is one for both and yields a single
    // command from each.
    m.world.tick = 1;
    ai::all_computer_commands(m.world, cmds);
    EXPECT_TRUE(cmds.empty());
    m.world.tick = 0;
    ai::all_computer_commands(m.world, cmds);
    ASSERT_EQ(cmds.size(), 2u);
    // A base alone has 200 percent power: the first refinery comes first.
    const auto* v = std::get_if<engine_sim::Command::GameVerb>(&cmds[0].command.value);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->verb, 1);
    EXPECT_EQ(ai::decide(m.world, 0).kind, ai::Decision::Kind::Build);
    // A side without a base issues nothing.
    cmds.clear();
    // Player 5 owns nothing on this map, so there must be no command and no failure.
    ai::commands_for(m.world, 5, cmds);
    EXPECT_TRUE(cmds.empty());
}

TEST(Computer, FinishedBuildingWithoutSiteBlocksTheTurn) {
    Match m(12, 12);
    m.add_player(0, 10000);
    m.add_building(0, BuildingKind::Base, 4, 4);
    // Raising every passable cell to cost 3 leaves the map walkable but takes away each building
    // site.
    for (std::uint32_t y = 0; y < 12; ++y)
        for (std::uint32_t x = 0; x < 12; ++x)
            if (m.world.nav().costs()[m.tile(x, y)] != 0) m.set_cost(x, y, 3);
    // An order that is already built and paid; the next test fills the same two places from the
    // blueprint's build time and cost.
    m.queue(0).entries.push_back({0, BuildingKind::PowerPlant, 136, 300, 0});
    std::vector<engine_sim::PlayerCommand> cmds;
    ai::commands_for(m.world, 0, cmds);
    // The list must stay empty: while the finished plant has no site, the side does not turn to
    // something else either.
    EXPECT_TRUE(cmds.empty());
    // Four cells at cost 2 open one site of two by two tiles, and the waiting plant is placed at
    // once.
    m.set_cost(8, 8, 2);
    m.set_cost(9, 8, 2);
    m.set_cost(8, 9, 2);
    m.set_cost(9, 9, 2);
    ai::commands_for(m.world, 0, cmds);
    ASSERT_EQ(cmds.size(), 1u);
    EXPECT_EQ(std::get<engine_sim::Command::GameVerb>(cmds[0].command.value).verb, 9);
}

// Placement lets a footprint cover units, so the computer puts its finished refinery past the
// rifleman standing in the first free site rather than walling him in.
TEST(Computer, AFinishedBuildingGoesWhereNoUnitStands) {
    const auto s = systems::schedule();
    ASSERT_TRUE(s.has_value());
    Match m;
    m.add_player(0, 10000);
    m.add_building(0, BuildingKind::Base, 10, 10);
    // The rifleman stands on (9, 8), so the refinery is expected one column further on, at (10,
    // 8).
    const EntityId rifleman = m.add_unit(0, UnitKind::Rifleman, 9, 8);
    const auto& bp = catalog::shipped()->building(BuildingKind::Refinery);
    m.queue(0).entries.push_back({0, BuildingKind::Refinery, bp.build_time, bp.cost, 0});
    std::vector<engine_sim::PlayerCommand> cmds;
    ai::commands_for(m.world, 0, cmds);
    ASSERT_EQ(cmds.size(), 1u);
    const auto& verb = std::get<engine_sim::Command::GameVerb>(cmds[0].command.value);
    EXPECT_EQ(verb.verb, 9);
    EXPECT_EQ(verb.target, engine_sim::CommandTarget{engine_sim::CommandTarget::Cell{m.tile(10, 8)}});

    // The command is carried out through the real schedule, which shows that the rules accept the
    // site the computer picked.
    engine_sim::step(m.world, *s, cmds, m.log);
    bool placed = false;
    for (const auto& [id, b] : m.world.ecs.collect<parts::Building>())
        placed = placed || (b.kind == BuildingKind::Refinery && b.tile == m.tile(10, 8));
    EXPECT_TRUE(placed);
    const auto* pos = m.world.ecs.get<parts::Position>(rifleman);
    ASSERT_NE(pos, nullptr);
    // The rifleman is still there and his cell is passable, so the new building has not closed
    // over him.
    EXPECT_NE(cost_at(m.world.nav(), *tile_of_point(m.world.nav(), pos->x, pos->y)), 0);
}

TEST(Computer, MatchBetweenTwoComputersReplaysAndReloads) {
    const auto s = systems::schedule();
    ASSERT_TRUE(s.has_value());
    Match a = computer_match();
    engine_sim::EventLog all;
    all.capacity = UINT64_MAX;
    const std::uint64_t end_a = play_computers(a, *s, 3600, &all);
    // These two checks make sure that the computers really built and trained something; otherwise
    // the comparison below would prove little.
    EXPECT_GT(all.count_of("built"), 2u);
    EXPECT_GT(all.count_of("trained"), 2u);
    Match b = computer_match();
    EXPECT_EQ(play_computers(b, *s, 3600), end_a);

    Match c = computer_match();
    // Saved at tick 1500, in the middle of the match. The computers decide anew from the loaded
    // world for the remaining 2100 ticks, so whatever their decisions rest on has to survive the
    // round trip.
    play_computers(c, *s, 1500);
    auto reg = parts::snapshot_registry(c.world.ecs);
    ASSERT_TRUE(reg.has_value());
    const auto bytes = engine_sim::save_full(c.world, *reg);
    ASSERT_TRUE(bytes.has_value());
    Match d(1, 1);
    d.world = engine_sim::World(*engine_core::TickRate::new_(60), 1);
    catalog::hold(d.world, catalog::shipped());
    ASSERT_TRUE(parts::register_(d.world.ecs).has_value());
    auto reg_d = parts::snapshot_registry(d.world.ecs);
    ASSERT_TRUE(engine_sim::load_full(d.world, *reg_d, *bytes).has_value());
    EXPECT_EQ(play_computers(d, *s, 3600), end_a);
    // The golden fingerprint of this match; a change of any rule shows here.
    EXPECT_EQ(end_a, 0xc8deac0f0f3130f9ull);
}

}  // namespace
}  // namespace kalmor3d::rules
