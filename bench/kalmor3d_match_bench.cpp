// `kalmor match` between two computer players on the built-in map, played to its decision as the
// command plays it: ticks per second of a whole match, the figure a balance script lives on; and
// the game object's part of a match's start-up, the game object made and one tick played as
// `kalmor match --max-ticks 1` does, inside this process, which is already running and warm,
// beside the same with the sounds and music made up front, as the game object once made them.
// What a user waits for, the whole `kalmor` process started, loaded and ended, is timed by
// kalmor3d_startup_bench.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstdio>

#include "bench/median_reporter.hpp"
#include "engine/cli/cmd_match.hpp"
#include "spiele/kalmor3d/game/kalmor.hpp"

namespace {

const std::array<engine_cli::cmd_match::PlayerId, 2> PLAYERS{0, 1};
const std::array<std::uint8_t, 2> LEVELS{1, 1};

void BM_MatchToItsDecision(benchmark::State& state) {
    kalmor3d::game::Kalmor game;
    const engine_cli::Match options;
    std::uint64_t ticks = 0;
    for (auto _ : state) {
        auto report = engine_cli::cmd_match::play(options, {PLAYERS, LEVELS}, game);
        if (!report) {
            state.SkipWithError(report.error().to_text().c_str());
            break;
        }
        if (!report->decided()) state.SkipWithError("the match ended undecided");
        ticks += report->ticks;
    }
    state.counters["ticks/s"] = benchmark::Counter(static_cast<double>(ticks), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MatchToItsDecision)->Unit(benchmark::kMillisecond);

// `with_samples`: the sounds and music made up front as well, as the game object once made them.
void start_up(benchmark::State& state, bool with_samples) {
    engine_cli::Match options;
    options.max_ticks = 1;
    for (auto _ : state) {
        kalmor3d::game::Kalmor game;
        if (with_samples) {
            benchmark::DoNotOptimize(&game.sounds());
            benchmark::DoNotOptimize(&game.calm_music());
            benchmark::DoNotOptimize(&game.combat_music());
        }
        auto report = engine_cli::cmd_match::play(options, {PLAYERS, LEVELS}, game);
        if (!report) {
            state.SkipWithError(report.error().to_text().c_str());
            break;
        }
        benchmark::DoNotOptimize(report);
    }
}
void BM_StartUp(benchmark::State& state) {
    start_up(state, false);
}
BENCHMARK(BM_StartUp)->Unit(benchmark::kMillisecond);
void BM_StartUpWithSamples(benchmark::State& state) {
    start_up(state, true);
}
BENCHMARK(BM_StartUpWithSamples)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    bench::MedianReporter reporter(argc, argv);
    benchmark::Initialize(&argc, argv);
    reporter.add_ratio("start_up_over_match", "BM_StartUp", "BM_MatchToItsDecision");
    reporter.add_ratio("start_up_with_samples_over_match", "BM_StartUpWithSamples", "BM_MatchToItsDecision");
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double match = reporter.seconds("BM_MatchToItsDecision");
    for (const char* name : {"BM_StartUp", "BM_StartUpWithSamples"}) {
        const double start = reporter.seconds(name);
        if (start >= 0 && match > 0)
            std::fprintf(
                stderr,
                "%-22s (in this process) / whole match, median CPU times: %.1f ms / %.1f ms = %.1f %%\n",
                name, start * 1e3, match * 1e3, 100.0 * start / match);
    }
    benchmark::Shutdown();
    return 0;
}
