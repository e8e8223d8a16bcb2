/*
 * Runs whole matches tick by tick and compares the components afterwards with values worked out by
 * hand or by a replica of the random stream. Match bundles a world, its schedule and an event log.
 * The skirmish tests use the full schedule, while the combat tests use duel, which leaves waves
 * out and keeps the target from shooting, so that single shots can be followed. A final test
 * compares an uninterrupted run with one saved and loaded halfway, and with a fixed checksum.
 */
#include "engine/sim/demo/skirmish.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <vector>

#include "engine/sim/checksum.hpp"
#include "engine/sim/demo/combat.hpp"
#include "engine/sim/demo/components.hpp"
#include "engine/sim/full_snapshot.hpp"

namespace engine_sim::demo {
namespace {

// The expected numbers below depend on this rate: a walker's 1.5 units a second are 0.025 a tick,
// and a projectile's 6 are 0.1.
engine_core::TickRate rate60() {
    return *engine_core::TickRate::new_(60);
}

// The player matters only for spawning, where its lowest bit picks the team. Move and stop
// commands are applied without looking at it, so their helpers pass 0.
PlayerCommand spawn_cmd(PlayerId player, float x, float y) {
    return {player, Command{Command::SpawnUnit{x, y}}};
}
PlayerCommand move_cmd(EntityId e, float x, float y) {
    return {0, Command{Command::MoveTo{e, x, y}}};
}
PlayerCommand stop_cmd(EntityId e) {
    return {0, Command{Command::Stop{e}}};
}

struct Match {
    World world;
    Schedule schedule;
    EventLog events;

    // The member named schedule hides the free function, hence the qualified demo::schedule; step
    // below needs its qualifier for the same reason.
    explicit Match(std::uint64_t seed) : world(*skirmish(rate60(), seed)), schedule(*demo::schedule()) {}
    Match(World w, Schedule s) : world(std::move(w)), schedule(std::move(s)) {}

    void step(std::vector<PlayerCommand> commands = {}) {
        engine_sim::step(world, schedule, commands, events);
    }
    // Stops with world.tick equal to `tick`, so that tick itself has not run yet: step_to(50) runs
    // ticks 0 to 49, and the next step runs tick 50.
    void step_to(std::uint64_t tick) {
        while (world.tick < tick) step();
    }
    template <class T>
    const T* get(EntityId e) const {
        return world.ecs.get<T>(e);
    }
};

TEST(Skirmish, ScheduleRunsTheNineSystemsInOrder) {
    auto s = schedule();
    ASSERT_TRUE(s);
    std::vector<std::string_view> names;
    for (const auto& n : s->names()) names.push_back(n.view());
    EXPECT_EQ(names,
              (std::vector<std::string_view>{"apply_commands", "seek_nearest_enemy", "advance_cooldowns",
                                             "spawn_wave", "fire_projectiles", "integrate_motion",
                                             "resolve_hits", "expire_lifetimes", "despawn_dead"}));
}

// A replica of the world's stream, to predict what a wave draws.
Pcg32 stream_of(std::uint64_t seed) {
    return Pcg32::seeded(seed);
}

// Repeats the arithmetic of the wave code in the same order of operations, because the positions
// are compared for exact equality.
float wave_coord(std::uint32_t draw) {
    return std::min(static_cast<float>(draw >> 8) * 0x1p-24f * 24.0f - 12.0f, 12.0f);
}

// The seed whose stream starts in `state`: seeding is state = (seed + inc) * mul + inc, and the
// multiplier is odd, so it can be undone.
std::uint64_t seed_for_state(std::uint64_t state) {
    // An odd number is its own inverse modulo 8, so the start has 3 correct low bits. Each round
    // doubles them: 6, 12, 24, 48, then more than the 64 needed. Unsigned arithmetic wraps modulo
    // 2^64, which is what the inverse requires.
    std::uint64_t inverse = PCG_MULTIPLIER;
    for (int i = 0; i < 6; ++i) inverse *= 2 - PCG_MULTIPLIER * inverse;
    return (state - PCG_DEFAULT_INCREMENT) * inverse - PCG_DEFAULT_INCREMENT;
}

TEST(Skirmish, WavesFollowTheirDrawsAndTheCap) {
    // The state whose first output is 4294967295: xorshift bits 27..58 all set, rotation 0.
    const std::uint64_t t = 0x07FFFFFFF8000000ull;
    // Undoes x ^ (x >> 18): repeating the shift at 36 and 54 cancels the leftover terms, and a
    // further one at 72 would be zero. The top five bits stay zero, so the output is not rotated.
    const std::uint64_t rejecting = t ^ (t >> 18) ^ (t >> 36) ^ (t >> 54);
    {
        // Proves that the state was built correctly before a case relies on it.
        Pcg32 probe{rejecting};
        ASSERT_EQ(probe.next_u32(), 4294967295u);
    }
    struct Case {
        const char* what;
        std::uint64_t seed;
        int extra_units;  // spawned by command at tick 0, far from every enemy
        bool wave;
        int rejected;
    };
    // The skirmish starts with 6 units, so 41 more make 47, where a wave still comes, and 42 make
    // 48, where it is skipped.
    const std::vector<Case> cases = {
        {"plain", 5, 0, true, 0},
        {"47 units", 6, 41, true, 0},
        {"48 units", 6, 42, false, 0},
        {"rejected size draw", seed_for_state(rejecting), 0, true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Match run(c.seed);
        std::vector<PlayerCommand> spawns;
        for (int i = 0; i < c.extra_units; ++i)
            spawns.push_back(spawn_cmd(2, -11.5f, -11.0f + 0.5f * (i % 40)));
        const std::uint64_t start_state = run.world.rng_state();
        run.step(spawns);
        // Less than a second passes, in which the starting teams, 12 units apart, cannot get
        // within firing range. Nobody dies, so the unit count is still the one set up above.
        run.step_to(50);
        EXPECT_EQ(run.world.rng_state(), start_state) << "nothing is drawn before tick 50";
        const std::size_t before = unit_count(run.world);
        // No entity has been removed so far, so wave units are expected in fresh slots from here
        // on, with generation 0.
        const std::uint32_t first_new_index =
            static_cast<std::uint32_t>(run.world.ecs.allocator().slot_count());
        run.step();

        Pcg32 replica = stream_of(c.seed);
        // A skipped wave must draw nothing: the world's state still equals that of a newly seeded
        // stream.
        if (!c.wave) {
            EXPECT_EQ(run.world.rng_state(), replica.state);
            EXPECT_EQ(unit_count(run.world), before);
            continue;
        }
        // The rejected draw is used up, so the replica has to take it too before it reads the
        // size.
        for (int i = 0; i < c.rejected; ++i) EXPECT_EQ(replica.next_u32(), 4294967295u);
        const std::uint32_t size = replica.next_u32() % 3 + 1;
        for (std::uint32_t i = 0; i < size; ++i) {
            // The replica must draw team, x and y in the order of the wave code; any swap would
            // shift every later value.
            const std::uint8_t team = replica.next_u32() & 1;
            const float x = wave_coord(replica.next_u32()), y = wave_coord(replica.next_u32());
            const EntityId e{first_new_index + i, 0};
            ASSERT_NE(run.get<Team>(e), nullptr);
            EXPECT_EQ(run.get<Team>(e)->value, team);
            // Wave units are first steered on the next tick, so they stand where they came.
            EXPECT_EQ(run.get<Position>(e)->value, (Vec2{x, y}));
            EXPECT_GE(x, -12.0f);
            EXPECT_LT(x, 12.0f);
        }
        // Equal states show that the wave took exactly as many draws as predicted, not merely that
        // the values matched.
        EXPECT_EQ(run.world.rng_state(), replica.state);
        EXPECT_EQ(unit_count(run.world), before + size);
    }
}

TEST(Skirmish, CommandsMoveStopAndSpawn) {
    const EntityId unit{0, 0};  // team 0 at (-6, -3); its nearest enemy is unit 1 at (6, -3)
    struct Expect {
        Vec2 velocity;
        std::optional<Vec2> destination;
        bool held;
    };
    struct Case {
        const char* what;
        std::vector<std::vector<PlayerCommand>> ticks;
        Expect expect;
    };
    // Each inner list is one tick's commands. The unit moved to its own spot gets no Destination,
    // so seeking turns it toward unit 1 within the same tick. The hold is given a second, empty
    // tick to show that seeking does not undo it. Of the dead ids, 77 was never spawned and {1, 3}
    // has a generation that slot 1 does not have, so unit 0 just goes on seeking.
    const std::vector<Case> cases = {
        {"move outside the arena walks to the border",
         {{move_cmd(unit, 100, -3)}},
         {{1.5f, 0}, Vec2{12, -3}, false}},
        {"move to its own spot: idle, steered at once",
         {{move_cmd(unit, -6, -3)}},
         {{1.5f, 0}, std::nullopt, false}},
        {"stop holds", {{stop_cmd(unit)}, {}}, {{0, 0}, std::nullopt, true}},
        {"stop drops the destination",
         {{move_cmd(unit, -6, 8)}, {stop_cmd(unit)}},
         {{0, 0}, std::nullopt, true}},
        {"move lifts a hold", {{stop_cmd(unit)}, {move_cmd(unit, -6, 8)}}, {{0, 1.5f}, Vec2{-6, 8}, false}},
        {"orders to a dead id do nothing",
         {{move_cmd({77, 0}, 1, 1), stop_cmd({1, 3})}},
         {{1.5f, 0}, std::nullopt, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Match run(1);
        for (const auto& commands : c.ticks) run.step(commands);
        EXPECT_EQ(run.get<Velocity>(unit)->value, c.expect.velocity);
        ASSERT_EQ(run.get<Destination>(unit) != nullptr, c.expect.destination.has_value());
        if (c.expect.destination) {
            EXPECT_EQ(run.get<Destination>(unit)->value, *c.expect.destination);
        }
        EXPECT_EQ(run.get<Held>(unit) != nullptr, c.expect.held);
    }

    Match run(1);
    const std::vector<PlayerCommand> spawns = {spawn_cmd(2, 50, -50), spawn_cmd(3, 0, 0),
                                               spawn_cmd(1, std::numeric_limits<float>::quiet_NaN(), 1)};
    // Called directly instead of through a step, so no motion follows and the positions are
    // exactly those spawned. The six starting units hold ids 0 to 5, which makes the new ones 6, 7
    // and 8.
    apply_commands(run.world, spawns, run.events);
    EXPECT_EQ(run.get<Team>({6, 0})->value, 0);
    EXPECT_EQ(run.get<Position>({6, 0})->value, (Vec2{12, -12}));
    EXPECT_EQ(run.get<Team>({7, 0})->value, 1);
    EXPECT_EQ(run.get<Team>({8, 0})->value, 1);
    EXPECT_TRUE(std::isnan(run.get<Position>({8, 0})->value.x));
}

TEST(Skirmish, AWalkerArrivesExactlyOnItsPoint) {
    Match run(1);
    const EntityId unit{0, 0};
    const Vec2 point{-6.0f, -2.9f};
    run.step({move_cmd(unit, point.x, point.y)});
    float last_y = run.get<Position>(unit)->value.y;
    int ticks = 1;
    while (run.get<Destination>(unit)) {
        // Keeps the test from looping for ever if the walker never arrives.
        ASSERT_LT(ticks, 10);
        EXPECT_EQ(run.get<Velocity>(unit)->value, (Vec2{0, 1.5f}));
        run.step();
        ++ticks;
        EXPECT_GT(run.get<Position>(unit)->value.y, last_y);
        last_y = run.get<Position>(unit)->value.y;
    }
    // 0.1 at 0.025 a tick: the fourth step reaches it (float steps land within a tick of that).
    EXPECT_GE(ticks, 4);
    EXPECT_LE(ticks, 5);
    // Exact equality is meant: arrival stores the ordered point itself, not a sum of steps.
    EXPECT_EQ(run.get<Position>(unit)->value, point);
    // Seeking runs before motion, so after the tick of arrival the unit still stands; it gets a
    // new velocity only in the next one.
    EXPECT_EQ(run.get<Velocity>(unit)->value, (Vec2{0, 0}));
    run.step();
    EXPECT_NE(run.get<Velocity>(unit)->value, (Vec2{0, 0})) << "idle again, it seeks";
}

// The skirmish without waves, so a duel stays a duel.
Schedule duel_schedule() {
    // The order of the other eight systems matches the full schedule, so a tick behaves the same
    // except at wave times.
    Schedule s;
    (void)s.add("apply_commands", apply_commands);
    (void)s.add("seek_nearest_enemy", seek_nearest_enemy);
    (void)s.add("advance_cooldowns", advance_cooldowns);
    (void)s.add("fire_projectiles", fire_projectiles);
    (void)s.add("integrate_motion", integrate_motion);
    (void)s.add("resolve_hits", resolve_hits);
    (void)s.add("expire_lifetimes", expire_lifetimes);
    (void)s.add("despawn_dead", despawn_dead);
    return s;
}

// Shooters of team 0 at (sx, 0) and a target of team 1 at (tx, 0) that never fires back.
Match duel(std::vector<float> shooters, float tx) {
    World w(rate60(), 3);
    (void)register_components(w.ecs);
    // Ids follow the order of spawning: shooters from 0, then the target. With two shooters the
    // target is {2, 0}.
    for (float sx : shooters) spawn_unit(w, 0, sx, 0);
    const EntityId target = spawn_unit(w, 1, tx, 0);
    (void)w.ecs.insert(target, Cooldown{1000000000});
    return Match(std::move(w), duel_schedule());
}

// Recognises projectiles by their Lifetime, a component that spawn_unit does not give to units.
std::vector<EntityId> projectiles(const Match& run) {
    std::vector<EntityId> out;
    for (const auto& [e, life] : run.world.ecs.collect1<Lifetime>()) out.push_back(e);
    return out;
}

// The units stand 3 apart, within firing range, so neither walks. Shots leave at ticks 0, 25, 50,
// 75, 100 and 125. The first has covered 2.7 units after tick 26 and hits then, and later hits
// follow 25 ticks apart. Each takes 7 health: 30, 23, 16, 9, 2, and the fifth kills at tick 126.
TEST(Combat, ShotTimelineCooldownLifetimeAndFiveHits) {
    Match run = duel({5}, 8);
    const EntityId shooter{0, 0}, target{1, 0};
    std::map<std::uint64_t, std::int32_t> health_changes;
    std::int32_t health = 30;
    std::optional<std::uint64_t> death_tick;
    while (run.world.tick < 216) {
        // Taken before the step, so t names the tick that the step runs and not the one after it.
        const std::uint64_t t = run.world.tick;
        run.step();
        if (t == 0) {
            EXPECT_EQ(run.get<Cooldown>(shooter)->remaining, 25u);
            const auto shots = projectiles(run);
            ASSERT_EQ(shots.size(), 1u);
            // The tick that fires a shot already counts down its lifetime and moves it by 0.1.
            EXPECT_EQ(run.get<Lifetime>(shots[0])->remaining, 89u);
            EXPECT_EQ(run.get<Velocity>(shots[0])->value, (Vec2{6, 0}));
            EXPECT_EQ(run.get<Target>(shots[0])->entity, target);
            EXPECT_NEAR(run.get<Position>(shots[0])->value.x, 5.1f, 1e-6);
        }
        if (t == 24) {
            EXPECT_EQ(run.get<Cooldown>(shooter)->remaining, 1u);
        }
        if (t == 25) {
            EXPECT_EQ(run.get<Cooldown>(shooter)->remaining, 25u)
                << "fired again the tick the cooldown ended";
            EXPECT_EQ(projectiles(run).size(), 2u);
        }
        // Tested first because a dead target has no Health to read.
        if (!run.world.ecs.is_alive(target)) {
            if (!death_tick) death_tick = t;
        } else if (run.get<Health>(target)->current != health) {
            health = run.get<Health>(target)->current;
            health_changes[t] = health;
        }
        // Fired at tick 125 with 89 left after that tick, the shot reaches 0 at 125 + 89 = 214.
        // Ninety steps of 0.1 would carry it from 5 to 14, but motion holds it at the border, 12.
        if (t == 214) {
            // The sixth shot, fired at tick 125 at a unit that died at 126, flew on to the border.
            const auto shots = projectiles(run);
            ASSERT_EQ(shots.size(), 1u);
            EXPECT_EQ(run.get<Lifetime>(shots[0])->remaining, 0u);
            EXPECT_EQ(run.get<Position>(shots[0])->value, (Vec2{12, 0}));
        }
    }
    EXPECT_EQ(health_changes, (std::map<std::uint64_t, std::int32_t>{{26, 23}, {51, 16}, {76, 9}, {101, 2}}));
    EXPECT_EQ(death_tick, 126u);
    EXPECT_TRUE(projectiles(run).empty()) << "removed in tick 215";
    EXPECT_EQ(run.world.ecs.live_entities(), (std::vector<EntityId>{shooter}));
}

TEST(Combat, RangeAimAndDamageEdges) {
    struct Case {
        const char* what;
        std::vector<float> shooters;
        float target_x;
        bool fires;
        Vec2 shooter_velocity;  // after tick 0
    };
    // The limit of 4 is inclusive both for stopping and for firing. In the last case the shooter
    // stands still, being within the stopping distance, but no shot is expected.
    const std::vector<Case> cases = {
        {"exactly at range", {0}, 4.0f, true, {0, 0}},
        {"just out of range walks closer", {0}, 4.0001f, false, {1.5f, 0}},
        {"standing on the enemy", {0}, 0.00005f, false, {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Match run = duel(c.shooters, c.target_x);
        run.step();
        // Units are spawned without a Cooldown, so after one tick its presence shows that the
        // shooter fired.
        EXPECT_EQ(run.get<Cooldown>({0, 0}) != nullptr, c.fires);
        EXPECT_EQ(projectiles(run).size(), c.fires ? 1u : 0u);
        EXPECT_EQ(run.get<Velocity>({0, 0})->value, c.shooter_velocity);
    }

    Match pair = duel({5, 5}, 8);
    // Both shots start at tick 0 from the same point and hit in tick 26, the last tick this call
    // runs: 30 - 14 = 16.
    pair.step_to(27);
    EXPECT_EQ(pair.get<Health>({2, 0})->current, 16) << "two hits in one tick deal 14";

    // Health saturates instead of wrapping.
    World w(rate60(), 1);
    (void)register_components(w.ecs);
    // The health set here is only 3 above the smallest 32-bit integer, so a hit of 7 would pass
    // the end. resolve_hits is called alone, which leaves the victim in place to be read
    // afterwards.
    const EntityId victim = spawn_unit(w, 1, 2, 2);
    (void)w.ecs.insert(victim, Health{-2147483645, 30});
    spawn_projectile(w, 2, 2.3f, 0, 0, victim);
    EventLog log;
    resolve_hits(w, {}, log);
    EXPECT_EQ(w.ecs.get<Health>(victim)->current, std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(w.ecs.collect1<Lifetime>().size(), 1u);
    // The hit leaves the projectile in the store with its lifetime at 0.
    EXPECT_EQ(std::get<1>(w.ecs.collect1<Lifetime>()[0]).remaining, 0u);
}

// A run with orders mixed in, long enough for waves, shots and deaths.
void scripted_tick(Match& run) {
    std::vector<PlayerCommand> commands;
    // Keyed to the world's own tick and not to a counter of the caller, so a match resumed from a
    // save goes on at the right point of the script.
    switch (run.world.tick) {
        case 10:
            commands = {move_cmd({0, 0}, -11, 11), spawn_cmd(1, 3, 3)};
            break;
        case 40:
            commands = {stop_cmd({1, 0})};
            break;
        case 120:
            commands = {move_cmd({1, 0}, 0, 0), spawn_cmd(4, -2, 9)};
            break;
        default:
            break;
    }
    run.step(commands);
}

TEST(Skirmish, GoldenChecksumSurvivesASaveAndLoadInTheMiddle) {
    constexpr std::uint64_t N = 600;
    Match first(42), second(42);
    // The reference runs all 600 ticks without a break; the second match stops at 300, after the
    // last scripted order.
    for (std::uint64_t i = 0; i < N; ++i) scripted_tick(first);
    for (std::uint64_t i = 0; i < N / 2; ++i) scripted_tick(second);

    auto registry = snapshot_registry(second.world.ecs);
    ASSERT_TRUE(registry);
    auto bytes = save_full(second.world, *registry);
    ASSERT_TRUE(bytes) << bytes.error().message;
    // Seeded differently on purpose of the comparison: only if loading restores the random stream
    // and the tick can the later waves match.
    World fresh(rate60(), 0);
    auto fresh_registry = snapshot_registry(fresh.ecs);
    ASSERT_TRUE(fresh_registry);
    ASSERT_TRUE(load_full(fresh, *fresh_registry, *bytes));
    // The schedule is not part of the world, so the resumed match gets a newly built one.
    Match resumed(std::move(fresh), *schedule());
    // Compared right after loading, which separates a faulty restore from a drift in the ticks
    // that follow.
    EXPECT_EQ(checksum(resumed.world), checksum(second.world));
    while (resumed.world.tick < N) scripted_tick(resumed);
    while (second.world.tick < N) scripted_tick(second);

    const ChecksumReport golden = checksum(first.world);
    // The second match was saved and then played on, so this also shows that saving does not
    // change the world.
    EXPECT_EQ(checksum(second.world), golden);
    EXPECT_EQ(checksum(resumed.world), golden);
    // A pinned result for seed 42 and this script. Changes to constants, system order, the number
    // of draws or float arithmetic can show up here even when the runs still agree with each
    // other.
    EXPECT_EQ(engine_core::to_hex64(golden.checksum), "0x40c31dfaffc3b66e");
    EXPECT_EQ(golden.entity_count, 28u);
    EXPECT_EQ(first.events.events.size(), 0u) << "the skirmish logs no events";
}

}  // namespace
}  // namespace engine_sim::demo
