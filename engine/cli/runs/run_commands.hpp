#pragma once
// The run commands as the dispatcher calls them: each opens the scene where its command names
// one, applies `--seed` and `--rate` over the scene's values and runs the handler with the
// process's standard output and error.
//
//     [&](const State& s) { return run_commands::state(s, json); },
//     [&](const Play& p) { return run_commands::play(p, json, game); },

#include "engine/cli/dispatch.hpp"
#include "engine/cli/records.hpp"

namespace engine_cli::run_commands {

Result<Outcome> state(const State& options, bool json);
Result<Outcome> play(const Play& options, bool json, Game* game);
Result<Outcome> replay(const Replay& options, bool json);
Result<Outcome> save(const Save& options, bool json);
Result<Outcome> load(const Load& options, bool json);

}  // namespace engine_cli::run_commands
