#pragma once
// Runs the one subcommand a parsed command line names. Handlers of the subcommands plug in
// here: each case of `dispatch` checks what belongs to the command line itself (a carried game,
// the `--computer` list, a scene's simulation) and then calls the handler with the options, the
// JSON switch and, where it needs them, the game and the plug-in host. A handler returns
// Outcome::Success, Outcome::Problems (it has reported them itself) or an EngineError, which
// only the entry prints.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/app/game.hpp"
#include "engine/cli/outcome.hpp"
#include "engine/cli/plugins.hpp"
#include "engine/cli/records.hpp"
#include "engine/core/error.hpp"

namespace engine_cli {

Result<Outcome> dispatch(const Cli& cli, engine_app::Game* game, PluginHost& host);

// The computer players of `match` with their levels (0 leicht, 1 mittel, 2 schwer), first seen
// first.
struct ComputerList {
    std::vector<engine_core::PlayerId> players;
    std::vector<std::uint8_t> levels;
    bool operator==(const ComputerList&) const = default;
};
Result<ComputerList> computer_list(std::span<const std::string> values);

// The scaffolder's project kind: 2 with --menu, else 1 with --rts, else 0.
std::uint8_t project_kind(const New& options);

engine_core::EngineError studio_error();

// The reports of the plug-ins' services and configuration fields: one compact JSON object.
std::string service_manifest_json(const std::vector<ServiceManifestEntry>& entries);
std::string config_schema_json(const std::vector<ConfigFieldEntry>& entries);

// Writes everything and flushes; a failing stream is an IO_WRITE_FAILED error.
Result<void> write_stdout(std::string_view text);
Result<void> write_stderr(std::string_view text);

}  // namespace engine_cli
