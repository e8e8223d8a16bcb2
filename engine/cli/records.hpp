#pragma once
// The command list: `Cli` with its subcommand records (`Commands`, one per built-in subcommand in
// the order `--help` lists them, the plug-in catch-all last). Each built-in subcommand is one
// unit, `cmd_<name>.hpp`, holding its record, its definition and its handler; naming its record
// in `Commands::Variant` below is all that adds it to the command line.

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "engine/cli/cmd_bake.hpp"
#include "engine/cli/cmd_check.hpp"
#include "engine/cli/cmd_editor.hpp"
#include "engine/cli/cmd_load.hpp"
#include "engine/cli/cmd_loc.hpp"
#include "engine/cli/cmd_match.hpp"
#include "engine/cli/cmd_new.hpp"
#include "engine/cli/cmd_pack.hpp"
#include "engine/cli/cmd_play.hpp"
#include "engine/cli/cmd_plugin_config.hpp"
#include "engine/cli/cmd_project.hpp"
#include "engine/cli/cmd_replay.hpp"
#include "engine/cli/cmd_save.hpp"
#include "engine/cli/cmd_service_manifest.hpp"
#include "engine/cli/cmd_shot.hpp"
#include "engine/cli/cmd_state.hpp"
#include "engine/cli/cmd_studio.hpp"
#include "engine/cli/cmd_szenario.hpp"
#include "engine/cli/cmd_test.hpp"
#include "engine/cli/subcommand.hpp"
#include "platform/cli/command.hpp"
#include "platform/cli/matches.hpp"

namespace engine_cli {

// A word that is no built-in subcommand: the word first, then every later argument unchanged
// (raw bytes; they need not be text).
struct External {
    std::vector<std::string> args;
    bool operator==(const External&) const = default;
};
// Hands the word to the plug-in that registered it.
Result<Outcome> run(const External& word, Context& context);

struct Commands {
    using Variant =
        std::variant<Match, Shot, Test, Bake, ServiceManifest, PluginConfig, Szenario, New, Check, State,
                     Play, Replay, Save, Load, Editor, Studio, Loc, Pack, Project, External>;
    Variant value;

    // The word of the variant: the built-in word, or the catch-all's own word.
    std::string_view word() const;

    // Appends the built-in subcommands in the order of `Variant`, then declares the catch-all.
    static platform_cli::Command& define(platform_cli::Command& cmd);
    static platform_cli::Command& define_for_update(platform_cli::Command& cmd);
    // Takes the chosen subcommand out of `matches`.
    static Result<Commands, UsageError> from_matches(platform_cli::Matches& matches);
    Result<void, UsageError> update_from_matches(platform_cli::Matches& matches);
    bool operator==(const Commands&) const = default;
};

// Never defined: a record that a unit of the command list declares but `Variant` leaves out
// names itself in the one error this gives.
template <class Record>
struct missing_from_the_command_list;

template <class Record, class Variant>
inline constexpr bool is_alternative_of = false;
template <class Record, class... Alternatives>
inline constexpr bool is_alternative_of<Record, std::variant<Alternatives...>> =
    (std::is_same_v<Record, Alternatives> || ...);

// A unit's header declares its record; the generated check names a unit whose header does not.
template <class Record>
concept declared_record = requires {
    sizeof(Record);
};

// Checked for every unit of ENGINE_CLI_SUBCOMMANDS (engine/cli/CMakeLists.txt) by a file the build
// generates from that list (engine/cli/command_list_check.cmake).
template <class Record>
constexpr bool in_command_list() {
    if constexpr (!declared_record<Record>) {
        return true;  // the assertion on its name has failed already
    } else if constexpr (is_alternative_of<Record, Commands::Variant>) {
        return true;
    } else {
        static_assert(missing_from_the_command_list<Record>::value,
                      "every subcommand unit's record is an alternative of Commands::Variant");
        return false;
    }
}

struct Cli {
    bool json = false;
    bool no_plugins = false;
    std::optional<Commands> command;

    // A new command `engine` passed through `define`, built anew for each use.
    static platform_cli::Command definition();
    static platform_cli::Command definition_for_update();
    static platform_cli::Command& define(platform_cli::Command& cmd);
    static platform_cli::Command& define_for_update(platform_cli::Command& cmd);
    // Reads a copy of the result; the consuming form reads the result itself.
    static Result<Cli, UsageError> from_matches(const platform_cli::Matches& matches);
    static Result<Cli, UsageError> from_matches(platform_cli::Matches&& matches);
    Result<void, UsageError> update_from_matches(const platform_cli::Matches& matches);
    bool operator==(const Cli&) const = default;
};

}  // namespace engine_cli
