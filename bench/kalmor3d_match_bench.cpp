// `kalmor match` between two computer players on the built-in map, played to its decision as the
// command plays it: ticks per second of a whole match, the figure a balance script lives on.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>

#include "engine/cli/runs/match_cmd.hpp"
#include "spiele/kalmor3d/game/kalmor.hpp"

namespace {

void BM_MatchToItsDecision(benchmark::State& state) {
    kalmor3d::game::Kalmor game;
    const engine_cli::Match options;
    const std::array<engine_cli::cmd_match::PlayerId, 2> players{0, 1};
    const std::array<std::uint8_t, 2> levels{1, 1};
    std::uint64_t ticks = 0;
    for (auto _ : state) {
        auto report = engine_cli::cmd_match::play(options, {players, levels}, game);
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
