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
#include "platform/cli/command.hpp"
#include "platform/cli/matches.hpp"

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

// A sub-tree record: `define` adds the sub-tree's subcommands to its word, `from_matches` reads
// the word's parse result (taking the chosen subcommand out of it), `update_from_matches`
// overwrites the record from a second parse.
struct LocCommands {
    std::variant<loc::Gather, loc::Generate, loc::Check, loc::AddLanguage> value;

    static platform_cli::Command& define(platform_cli::Command& word);
    static platform_cli::Command& define_for_update(platform_cli::Command& word);
    static Result<LocCommands, UsageError> from_matches(platform_cli::Matches& word_matches);
    Result<void, UsageError> update_from_matches(platform_cli::Matches& word_matches);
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
