#pragma once
// `engine check`: opens a scene with everything it names (asset and mod roots, terrain, view),
// builds the terrain's sprite batch over the whole map to prove that the view can draw it, and
// reports the scene, the content fingerprint of every file involved, the terrain's figures and,
// with `since`, whether the fingerprint changed. A scene that opens is reported as "ok"; one
// that does not is the opening error, with nothing printed.

#include <filesystem>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>

#include "engine/cli/outcome.hpp"
#include "engine/cli/subcommand.hpp"
#include "engine/core/error.hpp"

namespace engine_cli {

struct Check {
    Path scene;
    std::vector<Path> mods;
    std::optional<std::string> since;
    bool operator==(const Check&) const = default;
};

fields::Sub<Check> definition(Of<Check>);
Result<Outcome> run(const Check& options, Context& context);

}  // namespace engine_cli

namespace engine_cli::cmd_check {

engine_core::Result<Outcome> run(const Check& options, bool json, std::ostream& out);

}  // namespace engine_cli::cmd_check
