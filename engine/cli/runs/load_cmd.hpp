#pragma once
// `load`: brings back a world that `save` stored, from its recipe (rerun from step 0 and
// verified against the stored checkpoint) or from a full state dump, and optionally runs on.

#include <cstdint>
#include <iosfwd>
#include <optional>

#include "engine/cli/runs/run_record.hpp"

namespace engine_cli::cmd_load {

using run_record::Path;
using run_record::Result;

struct Args {
    Path snapshot;
    std::optional<Path> input;  // the recipe form only
    std::uint64_t ticks = 0;
    bool json = false;
};

Result<bool> run(const Args& args, std::ostream& out);
Result<bool> run_full(const Args& args, std::ostream& out);

}  // namespace engine_cli::cmd_load
