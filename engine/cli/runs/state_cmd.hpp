#pragma once
// `state`: a built-in demo run headless to one step, printed as its pretty JSON state report
// on standard output or written to a file.

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>

#include "engine/cli/runs/run_record.hpp"

namespace engine_cli::cmd_state {

using run_record::Path;
using run_record::Result;

struct Args {
    std::string scenario;
    std::uint64_t tick = 0;
    std::uint64_t seed = 0;
    std::uint32_t tick_rate_hz = 60;
    std::optional<Path> input;
    std::optional<Path> out;
};

// The report (with one final line feed) goes to `out` unless `args.out` names a file.
Result<bool> run(const Args& args, std::ostream& out);

}  // namespace engine_cli::cmd_state
