#pragma once
// The front door of the `engine` command line: parse, discover the plug-ins, refuse plug-in
// subcommands that would hide a built-in one, dispatch, and turn every outcome into the exit
// status (0 success or help, 1 an error or problems found, 2 a usage error). An error is
// printed in one place, `fail`: prose on standard error, or one JSON object on standard output
// when "--json" was asked for.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/app/game.hpp"
#include "engine/core/error.hpp"
#include "platform/cli/command.hpp"

namespace engine_cli {

// `args` starts with the program name.
int run_with(engine_app::Game* game, std::span<const std::string> args);
// Installs the crash report first; the process's own arguments.
int run(engine_app::Game* game, int argc, const char* const* argv);

// The definition; with a game, its name heads the help.
platform_cli::Command command_line(std::optional<std::string_view> game_name);
// The built-in subcommand words in definition order, without aliases or `help`.
std::vector<std::string> builtin_subcommand_names();
// The first plug-in name (in registration order) that is also a built-in word.
std::optional<std::string> shadow_clash(std::span<const std::string> builtins,
                                        std::span<const std::string_view> plugin_names);
// Prints the error as the user asked for it and returns 1.
int fail(engine_core::EngineError error, bool json);

}  // namespace engine_cli
