#pragma once
// `load`: brings back a world that `save` stored, from its recipe (rerun from step 0 and
// verified against the stored checkpoint) or from a full state dump, and optionally runs on.

#include <cstdint>
#include <iosfwd>
#include <optional>

#include "engine/cli/runs/run_record.hpp"
#include "engine/cli/subcommand.hpp"

namespace engine_cli {

struct Load {
    Path snapshot;
    std::optional<Path> input;
    std::uint64_t ticks = 0;
    bool full = false;
    bool operator==(const Load&) const = default;
};

fields::Sub<Load> definition(Of<Load>);
Result<Outcome> run(const Load& options, Context& context);

}  // namespace engine_cli

namespace engine_cli::cmd_load {

using run_record::Path;
using run_record::Result;

// The parsed `load` options: `run` resumes a recipe (over `input` when given), `run_full` a full
// snapshot, which names no input; `json` reports as one JSON object.
Result<bool> run(const Load& args, bool json, std::ostream& out);
Result<bool> run_full(const Load& args, bool json, std::ostream& out);

}  // namespace engine_cli::cmd_load
