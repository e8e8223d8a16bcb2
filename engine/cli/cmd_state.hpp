#pragma once
// `state`: a built-in demo run headless to one step, printed as its pretty JSON state report
// on standard output or written to a file.

#include <iosfwd>

#include "engine/cli/runs/run_record.hpp"
#include "engine/cli/runs/run_setup.hpp"
#include "engine/cli/subcommand.hpp"

namespace engine_cli {

struct State {
    Path scene;
    std::vector<Path> mods;
    std::uint64_t tick = 0;
    std::optional<std::uint64_t> seed;
    std::optional<std::uint32_t> tick_rate_hz;
    std::optional<Path> input;
    std::optional<Path> out;
    bool operator==(const State&) const = default;
};

fields::Sub<State> definition(Of<State>);
Result<Outcome> run(const State& options, Context& context);

}  // namespace engine_cli

namespace engine_cli::cmd_state {

using run_record::Result;

// The parsed `state` options run as `setup` says. The report (with one final line feed) goes to
// `out` unless `args.out` names a file.
Result<bool> run(const State& args, const RunSetup& setup, std::ostream& out);

}  // namespace engine_cli::cmd_state
