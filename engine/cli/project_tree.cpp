/*
 * Describes the options of `project build` and `project env` in one table that ties each option to
 * the member it fills. The ProjectCommands functions below all go through that table, both to
 * declare the words on the command line and to turn the matches back into a value, so an option
 * added there reaches declaring, reading and updating together.
 */
#include "engine/cli/record_fields.hpp"

namespace engine_cli {
namespace {

using namespace fields;

// Shared by both subcommands so that their help can't drift apart.
const std::string PROJECT_HELP = "A direct path to a `project.ron`, instead of `--game`";

using ProjectTree = Tree<ProjectCommands, project::Build, project::Env>;

// Built on the first call and kept for the life of the program; later calls get the same object.
// Neither --game nor --project is marked required, because one stands in for the other. Passing
// both or neither gets through here and is refused later, when the project path is resolved.
const ProjectTree& project_tree() {
    static const ProjectTree t{{
        Sub<project::Build>{
            "build",
            "Build one game's package payload from its `project.ron`: the game exe, the shared plugin DLLs, "
            "launcher.ron, plugins/plugins.ron, the launcher background and the asset packs. The platform "
            "mechanics "
            "(launcher.exe, the DLL allow-lists, pack-release/signing, zipping) stay in the build script",
            "",
            {
                field(
                    option(
                        "game", "game", ValueType::Text,
                        "The game to build, loading `spiele/<name>/project.ron`. Either this or `--project`"),
                    &project::Build::game),
                field(option("project", "project", ValueType::Path, PROJECT_HELP), &project::Build::project),
                field(
                    option("target", "target", ValueType::Text,
                           "The one full target triple, e.g. `x86_64-pc-windows-gnu`. The same triple drives "
                           "`cargo build` and the pinned plugin build_compat_hash")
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
            "Print the project's compile-time build environment as KEY=VALUE lines, one per entry. A thin "
            "build "
            "script exports these before its own cargo builds, so they compile with the same compile-time "
            "environment that `engine project build` applies to the game and plugins",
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

platform_cli::Command& ProjectCommands::define(platform_cli::Command& word) {
    // The flag is all that separates this from define_for_update; the two must otherwise stay
    // alike, the description included.
    project_tree().define(word, false);
    word.about = "The project build tools";
    return word;
}

platform_cli::Command& ProjectCommands::define_for_update(platform_cli::Command& word) {
    project_tree().define(word, true);
    word.about = "The project build tools";
    return word;
}

// Yields a new value or a usage error, where update_from_matches below works on an existing one.
Result<ProjectCommands, UsageError> ProjectCommands::from_matches(platform_cli::Matches& word_matches) {
    return project_tree().read_word(word_matches);
}

Result<void, UsageError> ProjectCommands::update_from_matches(platform_cli::Matches& word_matches) {
    // Passes the object itself, so the matches are applied to the command already held and success
    // carries no value.
    return project_tree().update_word(*this, word_matches);
}

}  // namespace engine_cli
