#pragma once
// `engine project`: `build` assembles a package payload, `env` prints the build environment as
// KEY=VALUE lines (the same with --json; only an error is JSON).

#include <iosfwd>
#include <optional>
#include <string>

#include "engine/cli/outcome.hpp"
#include "engine/cli/records.hpp"
#include "engine/core/error.hpp"

namespace engine_cli::project {

namespace env {
engine_core::Result<void> env(const std::optional<std::string>& game, const std::optional<Path>& project,
                              std::ostream& out);
}

engine_core::Result<Outcome> run(const ProjectCommands& command, bool json, std::ostream& out);

}  // namespace engine_cli::project
