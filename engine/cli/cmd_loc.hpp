#pragma once
// `engine loc`: runs one localisation tool over a localisation folder and reports it in prose or
// as one compact JSON object (keys in byte order). `check` with problems is the outcome that
// found problems, not an error; its prose list goes to `err`.

#include <iosfwd>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "engine/cli/outcome.hpp"
#include "engine/cli/subcommand.hpp"
#include "engine/core/error.hpp"

namespace engine_cli {

namespace loc {
// Every tool works in the catalog folder `out`, "lokalisierung" unless given.
struct Gather {
    std::string bereich;
    std::vector<Path> src;
    Path out = "lokalisierung";
    bool operator==(const Gather&) const = default;
};
struct Generate {
    std::string bereich;
    Path out = "lokalisierung";
    bool operator==(const Generate&) const = default;
};
struct Check {
    Path out = "lokalisierung";
    std::vector<Path> src;
    bool operator==(const Check&) const = default;
};
struct AddLanguage {
    std::string bereich;
    std::string lang;
    Path out = "lokalisierung";
    bool operator==(const AddLanguage&) const = default;
};
}  // namespace loc

// The sub-tree's subcommand a parse chose.
struct LocCommands {
    std::variant<loc::Gather, loc::Generate, loc::Check, loc::AddLanguage> value;

    bool operator==(const LocCommands&) const = default;
};

struct Loc {
    LocCommands command;
    bool operator==(const Loc&) const = default;
};

fields::Branch<Loc> definition(Of<Loc>);
Result<Outcome> run(const Loc& options, Context& context);

}  // namespace engine_cli

namespace engine_cli::loc {

engine_core::Result<Outcome> run(const LocCommands& command, bool json, std::ostream& out, std::ostream& err);

}  // namespace engine_cli::loc
