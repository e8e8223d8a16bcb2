#pragma once
// The records a parse of the `engine` command line yields: `Cli` with its subcommand variants
// (`Commands`, one per built-in subcommand in the order `--help` lists them, the plug-in
// catch-all last) and the records of the `loc`, `pack` and `project` sub-trees. Each record
// names its fields after the ids of the options that fill them.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/cli/render_fields.hpp"
#include "engine/core/error.hpp"
#include "platform/cli/command.hpp"
#include "platform/cli/matches.hpp"
#include "platform/cli/parser.hpp"

namespace engine_cli {

using Path = std::filesystem::path;
using platform_cli::UsageError;

using engine_core::Result;

// ---- the `loc` sub-tree

namespace loc {
struct Gather {
    std::string bereich;
    std::vector<Path> src;
    Path out;
    bool operator==(const Gather&) const = default;
};
struct Generate {
    std::string bereich;
    Path out;
    bool operator==(const Generate&) const = default;
};
struct Check {
    Path out;
    std::vector<Path> src;
    bool operator==(const Check&) const = default;
};
struct AddLanguage {
    std::string bereich;
    std::string lang;
    Path out;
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

// ---- the `pack` sub-tree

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

    static platform_cli::Command& define(platform_cli::Command& word);
    static platform_cli::Command& define_for_update(platform_cli::Command& word);
    static Result<PackCommands, UsageError> from_matches(platform_cli::Matches& word_matches);
    Result<void, UsageError> update_from_matches(platform_cli::Matches& word_matches);
    bool operator==(const PackCommands&) const = default;
};

// ---- the `project` sub-tree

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

    static platform_cli::Command& define(platform_cli::Command& word);
    static platform_cli::Command& define_for_update(platform_cli::Command& word);
    static Result<ProjectCommands, UsageError> from_matches(platform_cli::Matches& word_matches);
    Result<void, UsageError> update_from_matches(platform_cli::Matches& word_matches);
    bool operator==(const ProjectCommands&) const = default;
};

// ---- the built-in subcommands

// The defaults are the command line's; the definition writes them out.
struct Match {
    std::optional<Path> map;
    std::uint64_t seed = 1;
    std::uint32_t tick_rate_hz = 60;
    std::uint64_t max_ticks = 36000;
    std::vector<std::string> computer;
    std::optional<Path> input;
    bool swap_starts = false;
    bool operator==(const Match&) const = default;
};

// `shot` draws at an integer zoom, through the effect compositor, or the carried game's menu.
struct Shot : RenderFields {
    std::uint32_t zoom = 1;
    bool bloom = false;
    bool light = false;
    bool menu = false;
    Path out;
    bool operator==(const Shot&) const = default;
};

// `test` compares the picture with its reference in the `golden` folder.
struct Test : RenderFields {
    Path golden;
    std::uint8_t tolerance = 0;
    bool accept_new = false;
    bool operator==(const Test&) const = default;
};

struct Bake {
    Path input;
    Path output;
    bool operator==(const Bake&) const = default;
};

struct ServiceManifest {
    bool operator==(const ServiceManifest&) const = default;
};

struct PluginConfig {
    bool operator==(const PluginConfig&) const = default;
};

struct Szenario {
    Path file;
    std::optional<Path> out;
    std::optional<Path> project;
    bool operator==(const Szenario&) const = default;
};

struct New {
    Path path;
    std::optional<std::string> name;
    bool three_d = false;
    bool rts = false;
    bool menu = false;
    bool operator==(const New&) const = default;
};

struct Check {
    Path scene;
    std::vector<Path> mods;
    std::optional<std::string> since;
    bool operator==(const Check&) const = default;
};

struct State {
    Path scene;
    std::vector<Path> mods;
    std::uint64_t tick = 0;
    std::optional<std::uint64_t> seed;
    std::optional<std::uint32_t> tick_rate_hz;
    std::optional<Path> input;
    std::optional<Path> out;
    bool operator==(const State&) const = default;
};

struct Play {
    Path scene;
    std::vector<Path> mods;
    std::uint64_t ticks = 0;
    std::optional<std::uint64_t> seed;
    std::optional<std::uint32_t> tick_rate_hz;
    std::optional<Path> input;
    std::string snapshot;
    Path snapshot_dir;
    std::optional<Path> record;
    std::uint64_t checkpoint_every = 0;
    bool operator==(const Play&) const = default;
};

struct Replay {
    Path record;
    std::optional<std::string> scenario;
    std::optional<std::uint64_t> seed;
    std::optional<std::uint32_t> tick_rate_hz;
    std::optional<Path> input;
    std::optional<std::size_t> require_distinct;
    bool operator==(const Replay&) const = default;
};

struct Save {
    Path scene;
    std::vector<Path> mods;
    std::uint64_t tick = 0;
    std::optional<std::uint64_t> seed;
    std::optional<std::uint32_t> tick_rate_hz;
    std::optional<Path> input;
    Path out;
    bool full = false;
    bool operator==(const Save&) const = default;
};

struct Load {
    Path snapshot;
    std::optional<Path> input;
    std::uint64_t ticks = 0;
    bool full = false;
    bool operator==(const Load&) const = default;
};

struct Editor {
    std::string bind;
    Path project;
    std::optional<std::string> token;
    std::optional<Path> token_file;
    bool no_token = false;
    std::optional<Path> static_dir;
    bool open = false;
    std::optional<Path> game_binary;
    std::optional<Path> claude_binary;
    std::optional<Path> engine_context;
    bool operator==(const Editor&) const = default;
};

struct Studio {
    std::optional<Path> shot;
    Path project;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const Studio&) const = default;
};

struct Loc {
    LocCommands command;
    bool operator==(const Loc&) const = default;
};

struct Pack {
    PackCommands command;
    bool operator==(const Pack&) const = default;
};

struct Project {
    ProjectCommands command;
    bool operator==(const Project&) const = default;
};

// A word that is no built-in subcommand: the word first, then every later argument unchanged
// (raw bytes; they need not be text).
struct External {
    std::vector<std::string> args;
    bool operator==(const External&) const = default;
};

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
