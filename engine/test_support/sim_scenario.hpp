#pragma once
// A small deterministic match for the simulation's tests: walkers with lifetimes spawned at
// random passable cells, walking flow fields toward random goals, a door that opens and
// closes, and occasional A* probes. It touches every part of the world that a run depends on:
// the store (spawn, insert, despawn with slot reuse), the random stream, the grid version and
// both search caches.

#include <cstdint>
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

// A wall across the middle row with a door in it, and some dear ground.
NavGrid scenario_grid();
// Built the same way every time: same registrations in the same order, same grid. The
// registry, when asked for, covers both types.
World scenario_world(std::uint64_t seed, engine_ecs::SnapshotRegistry* registry = nullptr);
// Spawns, walks, ages and probes, and opens and closes the door, in that order each tick.
Schedule scenario_schedule();

}  // namespace engine_sim::testing
