#pragma once
// `save`: a built-in demo run headless to one step and stored either as the snapshot recipe
// that rebuilds it (`run`) or as the full state dump of the world (`run_full`).

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>

#include "engine/cli/runs/run_record.hpp"

namespace engine_cli::cmd_save {

using run_record::Path;
using run_record::Result;

struct Args {
    std::string scenario;
    Path out;
    std::uint64_t tick = 0;
    std::uint64_t seed = 0;
    std::uint32_t tick_rate_hz = 60;
    std::optional<Path> input;
    bool json = false;
};

Result<bool> run(const Args& args, std::ostream& out);
Result<bool> run_full(const Args& args, std::ostream& out);

engine_core::EngineError folder_error(const Path& folder, const std::string& system_error);
engine_core::EngineError dump_write_error(const Path& path, const std::string& system_error);

}  // namespace engine_cli::cmd_save
