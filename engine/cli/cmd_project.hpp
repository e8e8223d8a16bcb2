#pragma once
// `engine project`: `build` assembles a package payload, `env` prints the build environment as
// KEY=VALUE lines (the same with --json; only an error is JSON).

#include <iosfwd>
#include <optional>
#include <string>

#include <variant>
#include <vector>

#include "engine/cli/outcome.hpp"
#include "engine/cli/subcommand.hpp"
#include "engine/core/error.hpp"

namespace engine_cli {

namespace project {
struct Build {
    std::optional<std::string> game;
    std::optional<Path> project;
    std::string target;
    Path out;
    bool operator==(const Build&) const = default;
};
struct Env {
    std::optional<std::string> game;
    std::optional<Path> project;
    bool operator==(const Env&) const = default;
};
}  // namespace project

struct ProjectCommands {
    std::variant<project::Build, project::Env> value;

    bool operator==(const ProjectCommands&) const = default;
};

struct Project {
    ProjectCommands command;
    bool operator==(const Project&) const = default;
};

fields::Branch<Project> definition(Of<Project>);
Result<Outcome> run(const Project& options, Context& context);

}  // namespace engine_cli

namespace engine_cli::project {

namespace env {
engine_core::Result<void> env(const std::optional<std::string>& game, const std::optional<Path>& project,
                              std::ostream& out);
}

engine_core::Result<Outcome> run(const ProjectCommands& command, bool json, std::ostream& out);

}  // namespace engine_cli::project
