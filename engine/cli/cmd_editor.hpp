#pragma once
// `engine editor` (alias `serve`): checks the bind address and the token options, settles the
// token, starts the editor service, reports it as one JSON line with --json, and serves on the
// calling thread until SIGTERM or SIGINT stops it. The token is never printed.

#include <iosfwd>
#include <optional>
#include <string>

#include "engine/cli/outcome.hpp"
#include "engine/cli/subcommand.hpp"
#include "engine/core/error.hpp"
#include "engine/editor/service.hpp"

namespace engine_cli {

struct Editor {
    std::string bind = std::string(engine_editor::DEFAULT_BIND);
    Path project = ".";
    std::optional<std::string> token;
    std::optional<Path> token_file;
    bool no_token = false;
    std::optional<Path> static_dir;
    bool open = false;
    std::optional<Path> game_binary;
    std::optional<Path> claude_binary;
    std::optional<Path> engine_context;
    bool operator==(const Editor&) const = default;
};

fields::Sub<Editor> definition(Of<Editor>);
Result<Outcome> run(const Editor& options, Context& context);

}  // namespace engine_cli

namespace engine_cli::cmd_editor {

// The token as given, or the error with `message` when it is empty.
engine_core::Result<std::string> non_empty(std::string token, std::string message);

// The settled token (none with --no-token) or the first refusal of the options.
engine_core::Result<std::optional<std::string>> settle_token(const Editor& options);

// The service's options from the command's: the address first, then the token.
engine_core::Result<engine_editor::EditorOptions> editor_options(const Editor& options);

// A program that carries the game (`kalmor editor`) answers the service's game calls itself unless
// --game-binary names another.
engine_core::Result<Outcome> run(const Editor& options, bool carries_game, bool json, std::ostream& out);

}  // namespace engine_cli::cmd_editor
