// `kalmor match` between two computer players on the built-in map, played to its decision as the
// command plays it: ticks per second of a whole match, the figure a balance script lives on.
#include <benchmark/benchmark.h>

#include "engine/cli/runs/match_cmd.hpp"
#include "spiele/kalmor3d/game/kalmor.hpp"

namespace {

void BM_MatchToItsDecision(benchmark::State& state) {
    kalmor3d::game::Kalmor game;
    engine_cli::cmd_match::Args args;
    args.game = &game;
    args.computer = {0, 1};
    args.difficulties = {1, 1};
    std::uint64_t ticks = 0;
    for (auto _ : state) {
        auto report = engine_cli::cmd_match::play(args);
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

}  // namespace

BENCHMARK_MAIN();
