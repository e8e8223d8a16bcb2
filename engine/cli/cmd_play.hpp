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

#include "engine/cli/runs/run_record.hpp"
#include "engine/cli/runs/run_setup.hpp"
#include "engine/cli/subcommand.hpp"
#include "engine/sim/schedule.hpp"
#include "engine/sim/world.hpp"

namespace engine_cli {

struct Play {
    Path scene;
    std::vector<Path> mods;
    std::uint64_t ticks = 600;
    std::optional<std::uint64_t> seed;
    std::optional<std::uint32_t> tick_rate_hz;
    std::optional<Path> input;
    std::string snapshot;
    Path snapshot_dir = "snapshots";
    std::optional<Path> record;
    std::uint64_t checkpoint_every = 100;
    bool operator==(const Play&) const = default;
};

fields::Sub<Play> definition(Of<Play>);
Result<Outcome> run(const Play& options, Context& context);

}  // namespace engine_cli

namespace engine_cli::cmd_play {

using run_record::Path;
using run_record::Result;

// Comma-separated steps, blank entries skipped; sorted, repeats dropped.
Result<std::vector<std::uint64_t>> parse_snapshots(std::string_view text);

// The report of the world's current tick as "tick-{:06}.json" in `--snapshot-dir`; gives its path
// and, when the scene has a view (`has_view`), the path of the picture drawn of it.
Result<std::pair<std::string, std::optional<std::string>>> write_snapshot(
    const Play& args, const RunSetup& setup, bool has_view, const engine_sim::World& world,
    const engine_sim::Schedule& schedule);

// The parsed `play` options run as `setup` says; `json` reports as one JSON object. Prints the
// report on `out` and the unused-recording warning on `err`.
Result<bool> run(const Play& args, const RunSetup& setup, bool json, std::ostream& out, std::ostream& err);

}  // namespace engine_cli::cmd_play
