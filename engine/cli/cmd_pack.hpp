#pragma once
// `engine pack`: runs one pack tool and reports it in prose or as one compact JSON object whose
// first key is "tool". A failing tool prints nothing; its error goes back to the entry.

#include <iosfwd>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "engine/cli/outcome.hpp"
#include "engine/cli/subcommand.hpp"
#include "engine/core/error.hpp"

namespace engine_cli {

namespace pack {
struct Create {
    std::string game;
    Path from;
    Path out;
    bool operator==(const Create&) const = default;
};
struct List {
    Path archive;
    std::string game;
    bool operator==(const List&) const = default;
};
struct Extract {
    Path archive;
    std::string game;
    Path out;
    std::optional<std::string> entry;
    bool operator==(const Extract&) const = default;
};
struct Add {
    Path archive;
    std::string game;
    std::string entry;
    Path file;
    bool operator==(const Add&) const = default;
};
struct Replace {
    Path archive;
    std::string game;
    std::string entry;
    Path file;
    bool operator==(const Replace&) const = default;
};
struct Remove {
    Path archive;
    std::string game;
    std::string entry;
    bool operator==(const Remove&) const = default;
};
}  // namespace pack

struct PackCommands {
    std::variant<pack::Create, pack::List, pack::Extract, pack::Add, pack::Replace, pack::Remove> value;

    bool operator==(const PackCommands&) const = default;
};

struct Pack {
    PackCommands command;
    bool operator==(const Pack&) const = default;
};

fields::Branch<Pack> definition(Of<Pack>);
Result<Outcome> run(const Pack& options, Context& context);

}  // namespace engine_cli

namespace engine_cli::pack {

engine_core::Result<Outcome> run(const PackCommands& command, bool json, std::ostream& out,
                                 std::ostream& err);

}  // namespace engine_cli::pack
