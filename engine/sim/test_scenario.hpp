#pragma once
// A small deterministic match for the simulation's tests: walkers with lifetimes spawned at
// random passable cells, walking flow fields toward random goals, a door that opens and
// closes, and occasional A* probes. It touches every part of the world that a run depends on:
// the store (spawn, insert, despawn with slot reuse), the random stream, the grid version and
// both search caches.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "engine/core/checksum.hpp"
#include "engine/ecs/binary.hpp"
#include "engine/ecs/snapshot.hpp"
#include "engine/sim/schedule.hpp"
#include "engine/sim/world.hpp"

namespace engine_sim::testing {

struct Walker {
    static constexpr std::string_view REGISTRY_NAME = "engine_sim::testing::Walker";
    std::uint32_t cell = 0;
    std::uint32_t goal = 0;
    std::uint32_t life = 0;
    void write_checksum(engine_core::ChecksumHasher& h) const {
        h.write_u32(cell);
        h.write_u32(goal);
        h.write_u32(life);
    }
    void write_binary(engine_ecs::BinaryWriter& out) const {
        out.u32(cell);
        out.u32(goal);
        out.u32(life);
    }
    static engine_core::Result<Walker, engine_ecs::DecodeError> read_binary(engine_ecs::BinaryReader& in) {
        Walker w;
        for (std::uint32_t* field : {&w.cell, &w.goal, &w.life}) {
            const auto v = ENGINE_TRY(in.u32());
            *field = v;
        }
        return w;
    }
    bool operator==(const Walker&) const = default;
};

struct Heading {
    static constexpr std::string_view REGISTRY_NAME = "engine_sim::testing::Heading";
    float angle = 0;
    void write_checksum(engine_core::ChecksumHasher& h) const { h.write_f32(angle); }
    void write_binary(engine_ecs::BinaryWriter& out) const { out.f32(angle); }
    static engine_core::Result<Heading, engine_ecs::DecodeError> read_binary(engine_ecs::BinaryReader& in) {
        const auto v = ENGINE_TRY(in.f32());
        return Heading{v};
    }
    bool operator==(const Heading&) const = default;
};

inline constexpr std::uint32_t SIDE = 24;
inline constexpr std::uint32_t DOOR_X = 12, DOOR_Y = 11;

inline std::uint32_t random_passable_cell(World& w) {
    while (true) {
        const std::uint32_t c = w.below(w.nav().cell_count());
        if (w.nav().costs()[c] != 0) return c;
    }
}

// Ten goals, more than the flow-field cache holds, so lookups both hit and evict.
inline std::uint32_t random_goal(World& w) {
    static constexpr std::uint32_t GOALS[] = {0, 23, 100, 250, 301, 333, 400, 460, 552, 575};
    return GOALS[w.below(10)];
}

inline void spawn_walkers(World& w, std::span<const PlayerCommand>, EventLog& events) {
    if (w.tick % 5 != 0) return;
    const std::uint32_t count = w.below(3) + 1;
    for (std::uint32_t i = 0; i < count; ++i) {
        const auto e = w.ecs.spawn();
        const Walker walker{random_passable_cell(w), random_goal(w), 20 + w.below(60)};
        (void)w.ecs.insert(e, walker);
        if (w.below(2) == 1) (void)w.ecs.insert(e, Heading{w.range_f32(-3.f, 3.f)});
        events.push("spawned", static_cast<PlayerId>(i % 2), e, std::nullopt, walker.cell);
    }
}

inline void walk(World& w, std::span<const PlayerCommand>, EventLog& events) {
    for (const auto& [e, walker] : w.ecs.collect1<Walker>()) {
        Walker next = walker;
        if (next.cell == next.goal) {
            next.goal = random_goal(w);
        } else if (const auto step_to = w.next_cell(next.goal, next.cell)) {
            next.cell = *step_to;
        } else {
            events.push("unreachable", std::nullopt, e, std::nullopt, next.goal);
            next.goal = random_goal(w);
        }
        *w.ecs.get_mut<Walker>(e) = next;
        if (Heading* h = w.ecs.get_mut<Heading>(e)) h->angle = h->angle * 0.5f + w.range_f32(-1.f, 1.f);
    }
}

inline void age(World& w, std::span<const PlayerCommand>, EventLog& events) {
    for (const auto& [e, walker] : w.ecs.collect1<Walker>()) {
        if (walker.life == 0) {
            (void)w.ecs.despawn(e);
            events.push("expired", std::nullopt, e);
        } else {
            w.ecs.get_mut<Walker>(e)->life = walker.life - 1;
        }
    }
}

inline void toggle_door(World& w, std::span<const PlayerCommand>, EventLog&) {
    if (w.tick % 23 == 0)
        w.set_nav_cost(DOOR_X, DOOR_Y, w.nav().costs()[DOOR_Y * SIDE + DOOR_X] == 0 ? 1 : 0);
}

inline void probe_paths(World& w, std::span<const PlayerCommand>, EventLog& events) {
    if (w.tick % 10 != 0) return;
    std::vector<std::uint32_t> path;
    const std::uint32_t a = random_passable_cell(w), b = random_passable_cell(w);
    if (w.find_path(a, b, path)) events.push("path", std::nullopt, std::nullopt, std::nullopt, path.size());
}

// A wall across the middle row with the door in it, and some dear ground.
inline NavGrid scenario_grid() {
    NavGrid g = *NavGrid::filled(SIDE, SIDE, 1);
    for (std::uint32_t x = 2; x < SIDE; ++x) g.set_cost(x, DOOR_Y, 0);
    g.set_cost(DOOR_X, DOOR_Y, 1);
    for (std::uint32_t y = 14; y < 20; ++y) g.set_cost(5, y, 4);
    return g;
}

// Built the same way every time: same registrations in the same order, same grid. The
// registry, when asked for, covers both types.
inline World scenario_world(std::uint64_t seed, engine_ecs::SnapshotRegistry* registry = nullptr) {
    World w(*engine_core::TickRate::new_(60), seed);
    engine_ecs::SnapshotRegistry unused;
    engine_ecs::SnapshotRegistry& r = registry ? *registry : unused;
    (void)r.register_serializable<Walker>(w.ecs, "test.walker");
    (void)r.register_serializable<Heading>(w.ecs, "test.heading");
    w.set_nav(scenario_grid());
    return w;
}

inline Schedule scenario_schedule() {
    Schedule s;
    (void)s.add("spawn_walkers", spawn_walkers);
    (void)s.add("toggle_door", toggle_door);
    (void)s.add("walk", walk);
    (void)s.add("probe_paths", probe_paths);
    (void)s.add("age", age);
    return s;
}

}  // namespace engine_sim::testing
