#pragma once
// `save`: a built-in demo run headless to one step and stored either as the snapshot recipe
// that rebuilds it (`run`) or as the full state dump of the world (`run_full`).

#include <iosfwd>
#include <string>

#include "engine/cli/runs/run_record.hpp"
#include "engine/cli/runs/run_setup.hpp"
#include "engine/cli/subcommand.hpp"

namespace engine_cli {

struct Save {
    Path scene;
    std::vector<Path> mods;
    std::uint64_t tick = 0;
    std::optional<std::uint64_t> seed;
    std::optional<std::uint32_t> tick_rate_hz;
    std::optional<Path> input;
    Path out;
    bool full = false;
    bool operator==(const Save&) const = default;
};

fields::Sub<Save> definition(Of<Save>);
Result<Outcome> run(const Save& options, Context& context);

}  // namespace engine_cli

namespace engine_cli::cmd_save {

using run_record::Path;
using run_record::Result;

// The parsed `save` options run as `setup` says; `json` reports as one JSON object.
Result<bool> run(const Save& args, const RunSetup& setup, bool json, std::ostream& out);
Result<bool> run_full(const Save& args, const RunSetup& setup, bool json, std::ostream& out);

engine_core::EngineError folder_error(const Path& folder, const std::string& system_error);
engine_core::EngineError dump_write_error(const Path& path, const std::string& system_error);

}  // namespace engine_cli::cmd_save
