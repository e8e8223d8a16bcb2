#pragma once
// Runs the one subcommand a parsed command line names: the `run` beside its record, with a
// `Context` of the JSON switch, the carried game, the plug-in host and the process's standard
// output and error; no subcommand opens the carried game's window. A handler returns
// Outcome::Success, Outcome::Problems (it has reported them itself) or an EngineError, which
// only the entry prints.

#include "engine/app/game.hpp"
#include "engine/cli/emit.hpp"
#include "engine/cli/outcome.hpp"
#include "engine/cli/plugins.hpp"
#include "engine/cli/records.hpp"
#include "engine/core/error.hpp"

namespace engine_cli {

Result<Outcome> dispatch(const Cli& cli, engine_app::Game* game, PluginHost& host);

}  // namespace engine_cli
