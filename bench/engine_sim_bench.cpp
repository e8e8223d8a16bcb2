// A* paths and flow-field builds on grids with obstacles, and the tick step of an empty schedule.
// The searches run on a bucket queue; the binary heap they used before is kept as the reference,
// and BM_FlowFieldBucketsVsHeap / BM_AStarBucketsVsHeap time both over the same goals in one run
// and report the ratio (target: the bucket queue's build at most 0.4 of the heap's).
#include <benchmark/benchmark.h>
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <utility>
#include <vector>

#include "engine/sim/a_star.hpp"
#include "engine/sim/flow_field.hpp"
#include "engine/sim/nav_grid.hpp"
#include "engine/sim/random.hpp"
#include "engine/sim/schedule.hpp"
#include "engine/sim/world.hpp"

namespace {

// This thread's CPU time: the machine may be busy, and wall time would count the waits.
double cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

using namespace engine_sim;

constexpr std::uint32_t SIDE = 256;

// Walls every 16 columns with a few gaps, scattered blocks and some dear ground, the same on
// every run; the 256 x 256 grid has 4000 of each, smaller ones as many for their area.
NavGrid obstacle_grid(std::uint32_t side = SIDE) {
    NavGrid grid = *NavGrid::filled(side, side, 1);
    Pcg32 rng = Pcg32::seeded(7);
    for (std::uint32_t x = 16; x < side; x += 16)
        for (std::uint32_t y = 0; y < side; ++y)
            if (y % 64 != (x / 16) * 7 % 64) grid.set_cost(x, y, 0);
    const int scattered = static_cast<int>(4000ull * side * side / (SIDE * SIDE));
    for (int i = 0; i < scattered; ++i) grid.set_cost(rng.below(side), rng.below(side), 0);
    for (int i = 0; i < scattered; ++i) grid.set_cost(rng.below(side), rng.below(side), 3);
    return grid;
}

std::vector<std::pair<std::uint32_t, std::uint32_t>> endpoints(const NavGrid& grid) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
    Pcg32 rng = Pcg32::seeded(11);
    PathScratch scratch;
    std::vector<std::uint32_t> path;
    while (out.size() < 64) {
        const std::uint32_t a = rng.below(grid.cell_count()), b = rng.below(grid.cell_count());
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

// Alternates batches of builds on both open lists over the same goals; the ratio is the bucket
// queue's time over the heap's.
template <class Build>
void buckets_vs_heap(benchmark::State& state, const char* what, Build&& build) {
    double bucket_seconds = 0.0, heap_seconds = 0.0;
    const auto timed = [](auto&& run) {
        const double start = cpu_seconds();
        run();
        return (cpu_seconds() - start);
    };
    std::size_t round = 0;
    for (auto _ : state) {
        bucket_seconds += timed([&] { build(true, round); });
        heap_seconds += timed([&] { build(false, round); });
        ++round;
    }
    const double ratio = bucket_seconds / heap_seconds;
    state.counters["buckets_over_heap"] = ratio;
    std::fprintf(stderr, "%s: buckets %.1f us, heap %.1f us, ratio %.2f\n", what,
                 bucket_seconds * 1e6 / static_cast<double>(state.iterations()),
                 heap_seconds * 1e6 / static_cast<double>(state.iterations()), ratio);
}

void BM_FlowFieldBucketsVsHeap(benchmark::State& state) {
    const NavGrid grid = obstacle_grid(static_cast<std::uint32_t>(state.range(0)));
    const auto pairs = endpoints(grid);
    PathScratch scratch;
    MinHeap heap;
    FlowField field;
    char what[64];
    std::snprintf(what, sizeof what, "flow field %ux%u", grid.width(), grid.height());
    buckets_vs_heap(state, what, [&](bool buckets, std::size_t round) {
        const std::uint32_t goal = pairs[round % pairs.size()].second;
        if (buckets)
            field.rebuild(grid, scratch, goal);
        else
            field.rebuild_on_heap(grid, scratch, heap, goal);
        benchmark::DoNotOptimize(field.direction.data());
    });
}

void BM_AStarBucketsVsHeap(benchmark::State& state) {
    const NavGrid grid = obstacle_grid(static_cast<std::uint32_t>(state.range(0)));
    const auto pairs = endpoints(grid);
    PathScratch scratch;
    MinHeap heap;
    std::vector<std::uint32_t> path;
    char what[64];
    std::snprintf(what, sizeof what, "a* %ux%u", grid.width(), grid.height());
    buckets_vs_heap(state, what, [&](bool buckets, std::size_t round) {
        // Eight paths a batch, so a batch is long enough to time.
        for (std::size_t k = 0; k < 8; ++k) {
            const auto [a, b] = pairs[(round * 8 + k) % pairs.size()];
            if (buckets)
                benchmark::DoNotOptimize(a_star(grid, scratch, a, b, path));
            else
                benchmark::DoNotOptimize(a_star_on_heap(grid, scratch, heap, a, b, path));
        }
    });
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
BENCHMARK(BM_FlowFieldBucketsVsHeap)->Arg(96)->Arg(256)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AStarBucketsVsHeap)->Arg(96)->Arg(256)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StepEmptySchedule);

}  // namespace

BENCHMARK_MAIN();
