/*
 * Offers the editor command in a build that has no editor: the command is listed and its options
 * are described like those of the others, yet running it returns one fixed error.
 */
#include "engine/cli/cmd_studio.hpp"

#include "engine/cli/record_fields.hpp"

namespace engine_cli {

// Builds the refusal in one place, declared in the header, so other code can return the same code
// and wording.
engine_core::EngineError studio_error() {
    return engine_core::EngineError(
        engine_core::ErrorCode::INVALID_ARGUMENT,
        "this build has no studio: the `studio` subcommand needs the engine-cli `studio` "
        "feature, which is off here. "
        "A standalone game build drops it on purpose, so the editor's clipboard stack never "
        "links into the game "
        "binary. Run `engine studio` from a normal engine build instead.");
}

// The options stay declared although run reads none of them. A command line with valid options
// therefore reaches the explanation in studio_error instead of failing as an unknown command or
// option. The defaults come from the member initialisers of Studio, such as 1440 by 940 for the
// size.
fields::Sub<Studio> definition(Of<Studio>) {
    using namespace fields;
    return {
        "studio",
        "Starts the native editor Ostrun Talvex Studio (opens a window). Studio Stage 0: the window shows "
        "only a base rectangle; later stages fill in the editor layout",
        "Studio",
        {
            field(option("shot", "shot", ValueType::Path,
                         "Render the editor frame to this PNG headless (no window, software GPU) and exit, "
                         "instead of opening a window. Additive review tooling, never on the golden or "
                         "simulation path"),
                  &Studio::shot),
            defaulted(
                option("project", "project", ValueType::Path,
                       "The root of the project to open. Default: the current directory. Stufe 1a (spec "
                       "2026-10-18): the studio loads this project's `project.ron`, its top-level scene "
                       "files and `data/catalog.ron` into its hierarchy and inspector panels"),
                &Studio::project),
            defaulted(option("width", "width", ValueType::U32, "The width of the headless `--shot` render"),
                      &Studio::width),
            defaulted(
                option("height", "height", ValueType::U32, "The height of the headless `--shot` render"),
                &Studio::height),
        }};
}

// Fails for every input, before any project or picture path is touched.
Result<Outcome> run(const Studio&, Context&) {
    return engine_core::fail(studio_error());
}

}  // namespace engine_cli
