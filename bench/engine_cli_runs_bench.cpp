// The headless main road at match length: `play` of the skirmish for 36 000 ticks (ten minutes
// at 60 ticks per second) with a run record, and `replay` of that record. Ticks per second
// against the 30 000 that 500 times real time needs.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/cli/cmd_play.hpp"
#include "engine/cli/cmd_replay.hpp"

namespace {

namespace fs = std::filesystem;
using namespace engine_cli;

constexpr std::uint64_t TICKS = 36000;

struct Folder {
    Folder() {
        std::string tmpl = (fs::temp_directory_path() / "runs-bench-XXXXXX").string();
        path = ::mkdtemp(tmpl.data());
        std::ofstream(path / "skirmish.ron") << "(format: 1, name: \"skirmish\", simulation: Some((demo: "
                                                "\"skirmish\", seed: 7, rate_hz: 60)))\n";
    }
    ~Folder() { fs::remove_all(path); }
    fs::path path;
};

// What the scene above resolves to: the demo with its seed and rate, no game, no snapshots.
const RunSetup SKIRMISH{"skirmish", 7, 60, nullptr, {}};

Play play_options(const Folder& folder) {
    Play options;
    options.scene = folder.path / "skirmish.ron";
    options.ticks = TICKS;
    options.record = folder.path / "run.json";
    options.snapshot_dir = folder.path / "snapshots";
    options.checkpoint_every = 100;
    return options;
}

void BM_Play(benchmark::State& state) {
    const Folder folder;
    const Play options = play_options(folder);
    std::uint64_t ticks = 0;
    for (auto _ : state) {
        std::ostringstream out, err;
        if (!cmd_play::run(options, SKIRMISH, false, out, err)) state.SkipWithError("play failed");
        ticks += TICKS;
    }
    state.counters["ticks/s"] = benchmark::Counter(static_cast<double>(ticks), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Play)->Unit(benchmark::kMillisecond);

void BM_Replay(benchmark::State& state) {
    const Folder folder;
    const Play options = play_options(folder);
    std::ostringstream sink;
    if (!cmd_play::run(options, SKIRMISH, false, sink, sink)) state.SkipWithError("play failed");
    engine_cli::Replay replay;
    replay.record = *options.record;
    std::uint64_t ticks = 0;
    for (auto _ : state) {
        std::ostringstream out;
        if (!cmd_replay::run(replay, false, out)) state.SkipWithError("replay failed");
        ticks += TICKS;
    }
    state.counters["ticks/s"] = benchmark::Counter(static_cast<double>(ticks), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Replay)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
