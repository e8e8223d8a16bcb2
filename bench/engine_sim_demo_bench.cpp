// The navigation stress run at three army sizes for 600 ticks each, so the growth of the cost
// with the unit count shows in ticks per second and unit-ticks per second.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "engine/sim/demo/stress.hpp"

namespace {

using namespace engine_sim;

constexpr std::uint64_t TICKS = 600;

void BM_StressRun(benchmark::State& state) {
    const auto units = static_cast<std::uint32_t>(state.range(0));
    std::uint64_t ticks = 0;
    for (auto _ : state) {
        state.PauseTiming();
        World world = demo::stress_world(1, units);
        state.ResumeTiming();
        for (std::uint64_t i = 0; i < TICKS; ++i) demo::stress_tick(world);
        benchmark::DoNotOptimize(world.tick);
        ticks += TICKS;
    }
    state.counters["ticks/s"] = benchmark::Counter(static_cast<double>(ticks), benchmark::Counter::kIsRate);
    state.counters["unit-ticks/s"] =
        benchmark::Counter(static_cast<double>(ticks) * units, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_StressRun)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
