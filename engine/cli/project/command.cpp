/*
 * Runs a parsed project command down one of two paths: a package build, or a listing of the
 * project's build environment, whose path is resolved and file loaded by the same module that
 * builds. ENGINE_TRY hands the first error straight back to the caller.
 */
#include "engine/cli/project/command.hpp"

#include "engine/cli/emit.hpp"
#include "engine/cli/project/build.hpp"

namespace engine_cli::project {

namespace env {

engine_core::Result<void> env(const std::optional<std::string>& game, const std::optional<Path>& project,
                              std::ostream& out) {
    const Path path = ENGINE_TRY(build::resolve_project_path(game, project));
    const engine_project::Project loaded = ENGINE_TRY(build::load_project(path));
    // Gathered whole and emitted once; a project without entries gives an empty text, not an
    // error.
    std::string lines;
    for (const auto& [key, value] : loaded.build_env) lines += key + "=" + value + "\n";
    return emit_text(out, lines);
}

}  // namespace env

engine_core::Result<Outcome> run(const ProjectCommands& command, bool json, std::ostream& out) {
    if (const auto* b = std::get_if<Build>(&command.value)) {
        ENGINE_TRY(build::build(b->game, b->project, b->target, b->out, json, out));
        return Outcome::Success;
    }
    // std::get throws on a mismatched alternative, so a third command needs its own branch before
    // this line.
    const auto& e = std::get<Env>(command.value);
    ENGINE_TRY(env::env(e.game, e.project, out));
    return Outcome::Success;
}

}  // namespace engine_cli::project
