#pragma once
// The many-unit navigation stress run: a 96 x 96 grid split by a wall with a narrow gap, two
// armies on opposite sides steered one cell at a time along cached flow fields toward the far
// side, goals swapped and a gate cell toggled on a fixed rhythm so that fields are rebuilt
// again and again. It reports counts of the navigation work, never durations, so two runs with
// the same arguments give identical reports.

#include <cstdint>

#include "engine/ecs/entity.hpp"
#include "engine/sim/checksum.hpp"
#include "engine/sim/world.hpp"

namespace engine_sim::demo {

inline constexpr std::uint32_t STRESS_SIDE = 96;
inline constexpr std::uint32_t STRESS_WALL_X = 48;
inline constexpr std::uint32_t STRESS_GATE_Y = 48;
inline constexpr std::uint32_t STRESS_GAP_Y = 47;
inline constexpr std::uint32_t STRESS_GOAL_RIGHT = 4702;  // (94, 48)
inline constexpr std::uint32_t STRESS_GOAL_LEFT = 4609;   // (1, 48)
inline constexpr std::uint64_t STRESS_GATE_PERIOD = 23;
inline constexpr std::uint64_t STRESS_GOAL_PERIOD = 101;

struct StressReport {
    ChecksumReport report;
    std::uint64_t ticks = 0;
    std::uint64_t flow_field_rebuilds = 0;
    std::uint64_t cells_expanded = 0;
    std::uint32_t units = 0;

    bool operator==(const StressReport&) const = default;
};

StressReport run(std::uint64_t seed, std::uint32_t units, std::uint64_t ticks);

// A stress unit at the centre of `cell` of the 96-wide grid.
engine_ecs::EntityId spawn_at(World& world, std::uint8_t team, std::uint32_t cell);

// The world `run` steps, before its first tick: rate 60, the nine components, the walled grid
// and the two armies. The j-th unit of team 0 stands in column 1 + j / 96, of team 1 in column
// 94 - j / 96, both in row j mod 96; columns past either edge of the grid are kept as they are,
// outside the field, rather than wrapped.
World stress_world(std::uint64_t seed, std::uint32_t units);
// One tick of the run: gate, goals, steering, motion, tick counter.
void stress_tick(World& world);

}  // namespace engine_sim::demo

namespace engine_sim::stress {
using demo::run;
using demo::spawn_at;
using demo::StressReport;
}  // namespace engine_sim::stress
