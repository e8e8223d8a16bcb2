#pragma once
// `engine new PATH`: scaffolds a game project from templates carried in the program: a CMake
// project (a game library and the program NAME over it, linking the engine's libraries through
// find_package(Talvex)), the smallest game, a starter map and scene, the headless self-check
// `playthrough.sh` and the assistant guide `CLAUDE.md`. It never writes into anything that
// exists. `--3d` gives the game a 3D presentation and a simulation its scene can check; `--rts`
// ships the key bindings as data in input/standard.ron, `--menu` a title menu as UI data in
// ui/title.ron and themes/standard.ron.

#include <iosfwd>
#include <string>
#include <string_view>

#include "engine/cli/outcome.hpp"
#include "engine/cli/subcommand.hpp"
#include "engine/core/error.hpp"

namespace engine_cli {

struct New {
    Path path;
    std::optional<std::string> name;
    bool three_d = false;
    bool rts = false;
    bool menu = false;
    bool operator==(const New&) const = default;
};

// The scaffolder's project kind: 2 with --menu, else 1 with --rts, else 0.
std::uint8_t project_kind(const New& options);
fields::Sub<New> definition(Of<New>);
Result<Outcome> run(const New& options, Context& context);

}  // namespace engine_cli

namespace engine_cli::cmd_new {

engine_core::Result<Outcome> run(const New& options, bool json, std::ostream& out);

// Lower-case letter first, then lower-case letters, digits and "_"; no C++ keyword, no name the
// C++ implementation reserves or defines (`errno`, `time`, `std`, `a__b`, …) and no name of the
// engine's own targets.
engine_core::Result<void> check_name(std::string_view name);
// The name with its first letter upper case: mein_spiel gives Mein_spiel.
std::string type_name(std::string_view name);

}  // namespace engine_cli::cmd_new
