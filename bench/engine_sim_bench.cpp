// A* paths and flow-field builds on a 256 x 256 grid with obstacles, and the tick step of an
// empty schedule.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/sim/a_star.hpp"
#include "engine/sim/flow_field.hpp"
#include "engine/sim/nav_grid.hpp"
#include "engine/sim/random.hpp"
#include "engine/sim/schedule.hpp"
#include "engine/sim/world.hpp"

namespace {

using namespace engine_sim;

constexpr std::uint32_t SIDE = 256;

// Walls every 16 columns with a few gaps, scattered blocks and some dear ground, the same on
// every run.
NavGrid obstacle_grid() {
    NavGrid grid = *NavGrid::filled(SIDE, SIDE, 1);
    Pcg32 rng = Pcg32::seeded(7);
    for (std::uint32_t x = 16; x < SIDE; x += 16)
        for (std::uint32_t y = 0; y < SIDE; ++y)
            if (y % 64 != (x / 16) * 7 % 64) grid.set_cost(x, y, 0);
    for (int i = 0; i < 4000; ++i) grid.set_cost(rng.below(SIDE), rng.below(SIDE), 0);
    for (int i = 0; i < 4000; ++i) grid.set_cost(rng.below(SIDE), rng.below(SIDE), 3);
    return grid;
}

std::vector<std::pair<std::uint32_t, std::uint32_t>> endpoints(const NavGrid& grid) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
    Pcg32 rng = Pcg32::seeded(11);
    PathScratch scratch;
    std::vector<std::uint32_t> path;
    while (out.size() < 64) {
        const std::uint32_t a = rng.below(SIDE * SIDE), b = rng.below(SIDE * SIDE);
        if (a_star(grid, scratch, a, b, path)) out.emplace_back(a, b);
    }
    return out;
}

void BM_AStar256(benchmark::State& state) {
    const NavGrid grid = obstacle_grid();
    const auto pairs = endpoints(grid);
    PathScratch scratch;
    std::vector<std::uint32_t> path;
    std::size_t i = 0;
    std::uint64_t paths = 0;
    for (auto _ : state) {
        const auto [a, b] = pairs[i++ % pairs.size()];
        benchmark::DoNotOptimize(a_star(grid, scratch, a, b, path));
        ++paths;
    }
    state.counters["paths/s"] = benchmark::Counter(static_cast<double>(paths), benchmark::Counter::kIsRate);
    state.counters["expanded/s"] =
        benchmark::Counter(static_cast<double>(scratch.expanded), benchmark::Counter::kIsRate);
}

void BM_FlowFieldBuild256(benchmark::State& state) {
    const NavGrid grid = obstacle_grid();
    const auto pairs = endpoints(grid);
    PathScratch scratch;
    FlowField field;
    std::size_t i = 0;
    for (auto _ : state) {
        field.rebuild(grid, scratch, pairs[i++ % pairs.size()].second);
        benchmark::DoNotOptimize(field.direction.data());
    }
    state.counters["builds/s"] =
        benchmark::Counter(static_cast<double>(scratch.flow_builds), benchmark::Counter::kIsRate);
    state.counters["expanded/s"] =
        benchmark::Counter(static_cast<double>(scratch.flow_expanded), benchmark::Counter::kIsRate);
}

void BM_StepEmptySchedule(benchmark::State& state) {
    World world(*engine_core::TickRate::new_(60), 0);
    const Schedule schedule;
    EventLog events;
    for (auto _ : state) {
        step(world, schedule, {}, events);
        benchmark::DoNotOptimize(world.tick);
    }
    state.counters["ticks/s"] =
        benchmark::Counter(static_cast<double>(world.tick), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_AStar256);
BENCHMARK(BM_FlowFieldBuild256);
BENCHMARK(BM_StepEmptySchedule);

}  // namespace

BENCHMARK_MAIN();
