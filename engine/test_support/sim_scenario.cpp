/*
 * Plays walkers on a 24 by 24 grid through systems that share their state in the World: walkers
 * are spawned, step toward goals and age until they are despawned, while a door cell switches
 * between passable and blocked. Random choices come from the world's own stream, so an added,
 * dropped or reordered draw changes the ones after it.
 */
#include "engine/test_support/sim_scenario.hpp"

#include <span>
#include <vector>

namespace engine_sim::testing {
namespace {

constexpr std::uint32_t SIDE = 24;
constexpr std::uint32_t DOOR_X = 12, DOOR_Y = 11;

// Cost 0 means blocked. Each rejected cell spends a draw too, so the door's state can shift the
// stream. The grid must keep a passable cell, or this never returns.
std::uint32_t random_passable_cell(World& w) {
    while (true) {
        const std::uint32_t c = w.below(w.nav().cell_count());
        if (w.nav().costs()[c] != 0) return c;
    }
}

// Ten goals, more than the flow-field cache holds, so lookups both hit and evict.
std::uint32_t random_goal(World& w) {
    static constexpr std::uint32_t GOALS[] = {0, 23, 100, 250, 301, 333, 400, 460, 552, 575};
    return GOALS[w.below(10)];
}

void spawn_walkers(World& w, std::span<const PlayerCommand>, EventLog& events) {
    if (w.tick % 5 != 0) return;
    const std::uint32_t count = w.below(3) + 1;
    for (std::uint32_t i = 0; i < count; ++i) {
        const auto e = w.ecs.spawn();
        // Braces evaluate left to right, which fixes the draw order: cell, goal, then a life of 20
        // to 79.
        const Walker walker{random_passable_cell(w), random_goal(w), 20 + w.below(60)};
        (void)w.ecs.insert(e, walker);
        if (w.below(2) == 1) (void)w.ecs.insert(e, Heading{w.range_f32(-3.f, 3.f)});
        events.push("spawned", static_cast<PlayerId>(i % 2), e, std::nullopt, walker.cell);
    }
}

void walk(World& w, std::span<const PlayerCommand>, EventLog& events) {
    for (const auto& [e, walker] : w.ecs.collect1<Walker>()) {
        Walker next = walker;
        // Arriving costs the tick: the walker picks a new goal, possibly the same one, and does
        // not move.
        if (next.cell == next.goal) {
            next.goal = random_goal(w);
        } else if (const auto step_to = w.next_cell(next.goal, next.cell)) {
            next.cell = *step_to;
        } else {
            // Pushed before the redraw, so that the event names the goal given up.
            events.push("unreachable", std::nullopt, e, std::nullopt, next.goal);
            next.goal = random_goal(w);
        }
        *w.ecs.get_mut<Walker>(e) = next;
        // Halving keeps the angle bounded: from 3 it can reach at most 2.5, then 2.25, tending to
        // 2.
        if (Heading* h = w.ecs.get_mut<Heading>(e)) h->angle = h->angle * 0.5f + w.range_f32(-1.f, 1.f);
    }
}

// A life of n lasts n + 1 calls: 1 drops to 0 in one, and the next despawns the walker.
void age(World& w, std::span<const PlayerCommand>, EventLog& events) {
    for (const auto& [e, walker] : w.ecs.collect1<Walker>()) {
        if (walker.life == 0) {
            (void)w.ecs.despawn(e);
            events.push("expired", std::nullopt, e);
        } else {
            w.ecs.get_mut<Walker>(e)->life = walker.life - 1;
        }
    }
}

void toggle_door(World& w, std::span<const PlayerCommand>, EventLog&) {
    if (w.tick % 23 == 0)
        w.set_nav_cost(DOOR_X, DOOR_Y, w.nav().costs()[DOOR_Y * SIDE + DOOR_X] == 0 ? 1 : 0);
}

// Both cells are drawn before the search, so its outcome does not alter the stream.
void probe_paths(World& w, std::span<const PlayerCommand>, EventLog& events) {
    if (w.tick % 10 != 0) return;
    std::vector<std::uint32_t> path;
    const std::uint32_t a = random_passable_cell(w), b = random_passable_cell(w);
    if (w.find_path(a, b, path)) events.push("path", std::nullopt, std::nullopt, std::nullopt, path.size());
}

}  // namespace

NavGrid scenario_grid() {
    NavGrid g = *NavGrid::filled(SIDE, SIDE, 1);
    // The wall starts at x = 2, so columns 0 and 1 stay open as a way round a closed door.
    for (std::uint32_t x = 2; x < SIDE; ++x) g.set_cost(x, DOOR_Y, 0);
    g.set_cost(DOOR_X, DOOR_Y, 1);
    for (std::uint32_t y = 14; y < 20; ++y) g.set_cost(5, y, 4);
    return g;
}

World scenario_world(std::uint64_t seed, engine_ecs::SnapshotRegistry* registry) {
    World w(*engine_core::TickRate::new_(60), seed);
    // Without a caller's registry the same registrations still run on w.ecs, so both kinds of
    // world are built alike.
    engine_ecs::SnapshotRegistry unused;
    engine_ecs::SnapshotRegistry& r = registry ? *registry : unused;
    (void)r.register_serializable<Walker>(w.ecs, "test.walker");
    (void)r.register_serializable<Heading>(w.ecs, "test.heading");
    w.set_nav(scenario_grid());
    return w;
}

Schedule scenario_schedule() {
    Schedule s;
    (void)s.add("spawn_walkers", spawn_walkers);
    (void)s.add("toggle_door", toggle_door);
    (void)s.add("walk", walk);
    (void)s.add("probe_paths", probe_paths);
    (void)s.add("age", age);
    return s;
}

}  // namespace engine_sim::testing
