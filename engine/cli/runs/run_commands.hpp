#pragma once
// The run commands as the dispatcher calls them: each opens the scene where its command names
// one, applies `--seed` and `--rate` over the scene's values (into the `RunSetup` the handler
// takes beside its record) and runs the handler with the process's standard output and error.
//
//     [&](const State& s) { return run_commands::state(s, json); },
//     [&](const Play& p) { return run_commands::play(p, json, game); },

#include <cstdint>
#include <vector>

#include "engine/app/game.hpp"
#include "engine/cli/outcome.hpp"
#include "engine/cli/records.hpp"
#include "engine/core/error.hpp"

namespace engine_cli::run_commands {

engine_core::Result<Outcome> state(const State& options, bool json);
engine_core::Result<Outcome> play(const Play& options, bool json, engine_app::Game* game);
engine_core::Result<Outcome> replay(const Replay& options, bool json);
engine_core::Result<Outcome> save(const Save& options, bool json);
engine_core::Result<Outcome> load(const Load& options, bool json);
// `computer` and `levels` as the command line named them, checked.
engine_core::Result<Outcome> match(const Match& options, const std::vector<engine_core::PlayerId>& computer,
                                   const std::vector<std::uint8_t>& levels, bool json,
                                   engine_app::Game& game);
engine_core::Result<Outcome> szenario(const Szenario& options, bool json, engine_app::Game& game);

}  // namespace engine_cli::run_commands
