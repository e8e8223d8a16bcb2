#pragma once
// `play`: a built-in demo run headless for a number of steps along an optional recording,
// with state reports at chosen steps, checksum checkpoints at a fixed spacing and, on request,
// the run record that `replay` recomputes.

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/app/game.hpp"
#include "engine/cli/runs/run_record.hpp"
#include "engine/sim/schedule.hpp"
#include "engine/sim/world.hpp"

namespace engine_cli::cmd_play {

using run_record::Path;
using run_record::Result;

// Comma-separated steps, blank entries skipped; sorted, repeats dropped.
Result<std::vector<std::uint64_t>> parse_snapshots(std::string_view text);

struct Args {
    std::string scenario;
    Path scene;
    std::vector<Path> mods;
    std::vector<std::uint64_t> snapshots;  // rising, no repeats
    Path snapshot_dir = "snapshots";
    engine_app::Game* game = nullptr;  // set exactly when the scene names the carried game
    std::uint64_t ticks = 600;
    std::uint64_t seed = 0;
    std::optional<Path> input;
    std::optional<Path> record;
    std::uint64_t checkpoint_every = 100;
    std::uint32_t tick_rate_hz = 60;
    bool json = false;
};

struct SnapshotContext {
    Path folder;
    Path scene;
    std::vector<Path> mods;
    engine_app::Game* game = nullptr;
    bool has_view = false;
};

// The report of the world's current tick as "tick-{:06}.json" in the folder; gives its path
// and, when a picture was drawn, the picture's.
Result<std::pair<std::string, std::optional<std::string>>> write_snapshot(
    const SnapshotContext& context, const engine_sim::World& world, const engine_sim::Schedule& schedule);

// Prints the report on `out` and the unused-recording warning on `err`.
Result<bool> run(const Args& args, std::ostream& out, std::ostream& err);

}  // namespace engine_cli::cmd_play
