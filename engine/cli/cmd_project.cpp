/*
 * Carries out the `project` subcommands: one builds a game's package payload, the other prints the
 * project's build environment. The option tree describes both and fills a `ProjectCommands`
 * variant; the entry passes that to `project::run`, which picks the handler by the alternative
 * held. Finding and loading the project file is left to the `build` helpers.
 */
#include "engine/cli/cmd_project.hpp"

#include "engine/cli/emit.hpp"
#include "engine/cli/project/build.hpp"
#include "engine/cli/record_fields.hpp"

namespace engine_cli::project {

namespace env {

// The path is resolved from the game name or the direct path before the project is loaded.
engine_core::Result<void> env(const std::optional<std::string>& game, const std::optional<Path>& project,
                              std::ostream& out) {
    const Path path = ENGINE_TRY(build::resolve_project_path(game, project));
    const engine_project::Project loaded = ENGINE_TRY(build::load_project(path));
    // The lines are collected first and emitted in one call. Values are written as they stand,
    // without quoting or escaping: a key CC with the value "my cc" gives `CC=my cc`. An empty
    // environment yields an empty text.
    std::string lines;
    for (const auto& [key, value] : loaded.build_env) lines += key + "=" + value + "\n";
    return emit_text(out, lines);
}

}  // namespace env

// `json` reaches only the build; the environment is printed as plain lines either way.
engine_core::Result<Outcome> run(const ProjectCommands& command, bool json, std::ostream& out) {
    if (const auto* b = std::get_if<Build>(&command.value)) {
        ENGINE_TRY(build::build(b->game, b->project, b->target, b->out, json, out));
        return Outcome::Success;
    }
    // Everything that is not a `Build` is taken to be an `Env`. If the variant held another
    // alternative, `std::get` would throw `std::bad_variant_access`, so a new subcommand needs its
    // own branch above this line.
    const auto& e = std::get<Env>(command.value);
    ENGINE_TRY(env::env(e.game, e.project, out));
    return Outcome::Success;
}

}  // namespace engine_cli::project

namespace engine_cli {
namespace {

using namespace fields;

// Shared by both subcommands, so their `--project` help stays the same.
constexpr const char* PROJECT_HELP = "A direct path to a `project.ron`, instead of `--game`";

using ProjectTree = Tree<ProjectCommands, project::Build, project::Env>;

// Built once on first use and returned by reference. The entries stand in the same order as the
// types in `ProjectTree`, and a new subcommand has to be added in both places.
const ProjectTree& project_tree() {
    static const ProjectTree t{{
        Sub<project::Build>{
            "build",
            "Build one game's package payload from its `project.ron`: configure and build the game's CMake "
            "project for the target in `build/<target>` with the project's `build_env` (a changed one "
            "configures the folder afresh), then write the game program, its plugin libraries, launcher.ron, "
            "plugins/plugins.ron, the launcher background and the asset packs. The launcher program is built "
            "on its own (`launcher_program`) and copied beside them",
            "",
            {
                field(
                    option(
                        "game", "game", ValueType::Text,
                        "The game to build, loading `spiele/<name>/project.ron`. Either this or `--project`"),
                    &project::Build::game),
                field(option("project", "project", ValueType::Path, PROJECT_HELP), &project::Build::project),
                field(option(
                          "target", "target", ValueType::Text,
                          "The one full target triple, e.g. `x86_64-unknown-linux-gnu`. It names the build "
                          "folder and the plugin build_compat_hash; a `-pc-windows-` triple gives `.exe` and "
                          "`.dll` file names")
                          .set_required(),
                      &project::Build::target),
                field(
                    option("out", "out", ValueType::Path, "The directory the package payload is written into")
                        .set_required(),
                    &project::Build::out),
            },
        },
        Sub<project::Env>{
            "env",
            "Print the project's compile-time build environment as KEY=VALUE lines, one per entry. A build "
            "script exports these before its own CMake builds, so they compile with the same environment "
            "that `engine project build` applies to the game and plugins",
            "",
            {
                field(option("game", "game", ValueType::Text,
                             "The game whose project.ron to read, loading `spiele/<name>/project.ron`. "
                             "Either this or "
                             "`--project`"),
                      &project::Env::game),
                field(option("project", "project", ValueType::Path, PROJECT_HELP), &project::Env::project),
            },
        },
    }};
    return t;
}

}  // namespace

// Attaches the subcommand tree to the `project` branch; the options themselves are declared in the
// tree.
fields::Branch<Project> definition(Of<Project>) {
    return fields::branch<Project>(
        "project", "Project",
        "The per-game package build driver (wave W2b of the project-file plan): build one game's package payload "
        "from its `project.ron`. Game neutral; everything game specific is read from the project file, and the "
        "platform mechanics stay in the build script (see `engine project build --help`)",
        project_tree());
}

// Passes on just the command, the JSON switch and the output stream; errors come back through the
// result.
Result<Outcome> run(const Project& options, Context& context) {
    return project::run(options.command, context.json, context.out);
}

}  // namespace engine_cli
