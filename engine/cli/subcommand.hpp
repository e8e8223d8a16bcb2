#pragma once
// What every built-in subcommand is made of, in its own `cmd_<name>.hpp`: its record (the fields
// named after the ids of its options, the defaults as member initialisers, the one place they
// are written), its definition and its handler:
//
//     struct Bake { Path input; Path output; bool operator==(const Bake&) const = default; };
//     fields::Sub<Bake> definition(Of<Bake>);          // word, help, one field per option
//     Result<Outcome> run(const Bake& options, Context& context);
//
// The definition reads the default texts from a default-constructed record, and dispatch calls
// `run` for whichever record the command line yields, so the list of records in `Commands` is the
// only place a subcommand is named.

#include <filesystem>
#include <iosfwd>
#include <type_traits>

#include "engine/cli/outcome.hpp"
#include "engine/core/error.hpp"
#include "platform/cli/parser.hpp"

namespace engine_app {
class Game;
}

namespace engine_cli {

using Path = std::filesystem::path;
using platform_cli::UsageError;

using engine_core::Result;

class PluginHost;

// Names a record's definition by its type.
template <class R>
using Of = std::type_identity<R>;

namespace fields {
template <class R>
struct Sub;
template <class Word>
struct Branch;
}  // namespace fields

// What a handler may use beyond its record: the JSON switch, the carried game (null in a build
// without one), the plug-in host and the streams for the report and for warnings.
struct Context {
    bool json = false;
    engine_app::Game* game = nullptr;
    PluginHost& host;
    std::ostream& out;
    std::ostream& err;
};

}  // namespace engine_cli
