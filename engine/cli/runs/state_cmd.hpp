#pragma once
// `state`: a built-in demo run headless to one step, printed as its pretty JSON state report
// on standard output or written to a file.

#include <iosfwd>

#include "engine/cli/records.hpp"
#include "engine/cli/runs/run_record.hpp"
#include "engine/cli/runs/run_setup.hpp"

namespace engine_cli::cmd_state {

using run_record::Result;

// The parsed `state` options run as `setup` says. The report (with one final line feed) goes to
// `out` unless `args.out` names a file.
Result<bool> run(const State& args, const RunSetup& setup, std::ostream& out);

}  // namespace engine_cli::cmd_state
