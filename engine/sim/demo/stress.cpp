/*
 * Builds the walled stress world and steps it without a schedule, calling stress_tick directly.
 * Each tick settles the gate and the goals first, then finds a velocity for each unit from the
 * flow field, writes the velocities back and finally moves and clamps the positions. The seed goes
 * into the world alone and never into layout or steering, so unit motion is the same for any seed.
 * The work counters that run reports build up inside the world and are read after the last tick.
 */
#include "engine/sim/demo/stress.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/fault.hpp"
#include "engine/sim/demo/components.hpp"
#include "engine/sim/demo/finder.hpp"
#include "engine/sim/demo/store.hpp"

namespace engine_sim::demo {

using detail::put;

namespace {

engine_ecs::EntityId spawn_stress_unit(World& world, std::uint8_t team, float x, float y) {
    const EntityId e = world.ecs.spawn();
    put(world.ecs, e, Position{{x, y}});
    put(world.ecs, e, Velocity{{0.0f, 0.0f}});
    put(world.ecs, e, Health{30, 30});
    put(world.ecs, e, Team{team});
    return e;
}

// Both limits are inclusive, so 96.0 is a legal position. NaN fails both comparisons and passes
// through unchanged.
float clamp_to_field(float v) {
    if (v < 0.0f) return 0.0f;
    if (v > static_cast<float>(STRESS_SIDE)) return static_cast<float>(STRESS_SIDE);
    return v;
}

}  // namespace

engine_ecs::EntityId spawn_at(World& world, std::uint8_t team, std::uint32_t cell) {
    // Cells are numbered row by row: 4702 is 48 * 96 + 94, so the unit stands at (94.5, 48.5).
    return spawn_stress_unit(world, team, static_cast<float>(cell % STRESS_SIDE) + 0.5f,
                             static_cast<float>(cell / STRESS_SIDE) + 0.5f);
}

World stress_world(std::uint64_t seed, std::uint32_t units) {
    auto rate = engine_core::TickRate::new_(60);
    if (!rate) engine_core::fault("60 hz is a valid tick rate");
    World world(*rate, seed);
    if (!register_components(world.ecs)) engine_core::fault("the nine demo components register cleanly");

    auto grid = NavGrid::filled(STRESS_SIDE, STRESS_SIDE, 1);
    if (!grid) engine_core::fault("a 96 x 96 grid of cost 1 can be made");
    world.set_nav(std::move(*grid));
    // A cost of 0 blocks a cell. Both openings start passable, and only the gate is toggled later.
    for (std::uint32_t y = 0; y < STRESS_SIDE; ++y)
        if (y != STRESS_GAP_Y && y != STRESS_GATE_Y) world.set_nav_cost(STRESS_WALL_X, y, 0);

    // Columns in 64-bit arithmetic: past 9120 units a team runs out of grid columns, and a u32
    // cell number would wrap such a unit into another row or far off the field.
    for (std::uint32_t k = 0; k < units; ++k) {
        const std::uint32_t j = k / 2;
        const std::int64_t row = j % STRESS_SIDE;
        const std::int64_t step = j / STRESS_SIDE;
        const std::uint8_t team = k % 2 == 0 ? 0 : 1;
        // For k = 193, j is 96, so row is 0, step is 1 and team 1 stands in column 93. From step
        // 95 on, team 1 columns are negative, which needs the signed type.
        const std::int64_t column = team == 0 ? 1 + step : 94 - step;
        spawn_stress_unit(world, team, static_cast<float>(column) + 0.5f, static_cast<float>(row) + 0.5f);
    }
    return world;
}

void stress_tick(World& world) {
    const std::uint64_t i = world.tick;
    // Tick 0 is left out, so the gate stays open through tick 22 and first closes in tick 23.
    if (i != 0 && i % STRESS_GATE_PERIOD == 0) {
        const std::uint8_t cost = world.nav().costs()[STRESS_GATE_Y * STRESS_SIDE + STRESS_WALL_X];
        world.set_nav_cost(STRESS_WALL_X, STRESS_GATE_Y, cost == 0 ? 1 : 0);
    }
    // Ticks 0 to 100 use the starting goals, 101 to 201 the swapped ones, and 202 starts the next
    // round.
    const bool swapped = (i / STRESS_GOAL_PERIOD) % 2 == 1;
    const std::uint32_t goal_of[2] = {swapped ? STRESS_GOAL_LEFT : STRESS_GOAL_RIGHT,
                                      swapped ? STRESS_GOAL_RIGHT : STRESS_GOAL_LEFT};

    const auto units = world.ecs.collect2<Position, Team>();
    std::vector<Vec2> velocities;
    velocities.reserve(units.size());
    const auto last = static_cast<std::int64_t>(STRESS_SIDE - 1);
    for (const auto& [e, position, team] : units) {
        (void)e;
        const Vec2 p = position.value;
        // Position 96.0 floors to 96, one past the grid, and is clamped to column 95. Saturating
        // first keeps huge values within the integer range.
        const std::int64_t column = std::clamp(saturate_i64(std::floor(p.x)), std::int64_t{0}, last);
        const std::int64_t row = std::clamp(saturate_i64(std::floor(p.y)), std::int64_t{0}, last);
        const auto from = static_cast<std::uint32_t>(row * STRESS_SIDE + column);
        Vec2 v{0.0f, 0.0f};
        if (const auto next = world.next_cell(goal_of[team.value == 0 ? 0 : 1], from)) {
            const float dx = (static_cast<float>(*next % STRESS_SIDE) + 0.5f) - p.x;
            const float dy = (static_cast<float>(*next / STRESS_SIDE) + 0.5f) - p.y;
            const float dist = std::sqrt(dy * dy + dx * dx);
            // A NaN or infinite distance, or one too small to divide by, leaves the velocity at
            // zero. Otherwise the speed is 1.5 cells per second, or 0.025 per tick.
            if (std::isfinite(dist) && !(dist < 1e-4f)) {
                const float s = 1.5f / dist;
                v = {dx * s, dy * s};
            }
        }
        // Pushed for standing units too, because velocities[k] must belong to units[k] below.
        velocities.push_back(v);
    }
    for (std::size_t k = 0; k < units.size(); ++k)
        put(world.ecs, std::get<0>(units[k]), Velocity{velocities[k]});

    // Matches the 60 hz set in stress_world; the two must change together.
    const float dt = 1.0f / 60.0f;
    world.ecs.for_each<Position, Velocity>([&](EntityId, Position& p, Velocity& v) {
        p.value = {clamp_to_field(p.value.x + v.value.x * dt), clamp_to_field(p.value.y + v.value.y * dt)};
    });
    // The counter stops at its maximum instead of wrapping to 0.
    if (world.tick != UINT64_MAX) ++world.tick;
}

StressReport run(std::uint64_t seed, std::uint32_t units, std::uint64_t ticks) {
    World world = stress_world(seed, units);
    for (std::uint64_t i = 0; i < ticks; ++i) stress_tick(world);
    StressReport r;
    r.report = checksum(world);
    r.ticks = ticks;
    r.flow_field_rebuilds = world.flow_cache().rebuilds();
    r.cells_expanded = world.path_scratch().flow_expanded;
    r.units = units;
    return r;
}

}  // namespace engine_sim::demo
