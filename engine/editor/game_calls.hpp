#pragma once
// Everything that needs the game's own knowledge is asked of the game program, run as a child
// with "--json": its catalog schema, its plug-ins' configuration fields, its services manifest.
// The editor links no game code.
//
//     auto program = discover_game_binary(served.game_binary, served.root);
//     if (!program) return game_binary_missing();
//     auto text = run_game_json(*program, {"catalog-schema", "--json"}, std::nullopt);
//
// Every run has a time limit and its own process group (see child_process.hpp).

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/error.hpp"
#include "engine/editor/child_process.hpp"
#include "engine/editor/service.hpp"

namespace engine_editor::project {

// The game program's file name on PATH.
inline constexpr std::string_view GAME_PROGRAM = "kalmor";
// The configured program when it exists (no search then); else the program the project's own
// build made, build/<project folder name> as `engine new` sets it up, then
// build/<target>/release/<project folder name> as `project build` makes it (targets in name
// order); then the program that serves (`kalmor editor`); then `kalmor` in each absolute folder
// of PATH. The build folder counts only as the real "build" folder of the root, and PATH folders
// inside the project are passed over: the editor never runs a program its files API could have
// written.
std::optional<std::filesystem::path> discover_game_binary(
    const std::optional<std::filesystem::path>& configured, const std::filesystem::path& root);

// The program this process is, when it carries a game: it answers for a project that has no
// program of its own. Set before the service starts; setting it again is safe beside requests.
void set_own_game_program(std::optional<std::filesystem::path> program);

Reply game_binary_missing();
Reply game_binary_bad_output(std::string_view detail);

// When the child's standard output is the command line's error object ("status" or "level" is
// "error"): the 422 engine error body made of it, its code and message standing in for a missing
// "code" or "message", its file, hint and line passed on.
std::optional<Reply> reported_error(std::string_view out, std::string_view code, std::string_view message);

// The child's standard output, trimmed, whatever its exit status; or the 502 reply.
engine_core::Result<std::string, Reply> run_game_json(const std::filesystem::path& program,
                                                      const std::vector<std::string>& args,
                                                      const std::optional<std::string>& input,
                                                      const ChildLimits& limits = {});

Reply plugin_config(const std::filesystem::path& root,
                    const std::optional<std::filesystem::path>& game_binary);
Reply catalog_schema(const std::filesystem::path& root,
                     const std::optional<std::filesystem::path>& game_binary);
Reply service_manifest(const std::filesystem::path& root,
                       const std::optional<std::filesystem::path>& game_binary);

}  // namespace engine_editor::project
