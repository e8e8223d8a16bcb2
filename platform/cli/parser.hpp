#pragma once
// Parses argument texts against a command definition. Every refusal, and a requested help, comes
// back as a UsageError value carrying the complete text to print and the exit status.
//
// Grammar: long options only (`--name value` or `--name=value`, one value per occurrence; a flag
// takes none), `-h` (short help) and `--help` (long help) on every command, a `help` subcommand
// on every command that has subcommands, `--` ending the options of a command, and global
// arguments accepted on every command below the one that defines them. The arguments behind a
// catch-all word are kept raw and never interpreted, global flags included.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/error.hpp"
#include "platform/cli/command.hpp"
#include "platform/cli/matches.hpp"

namespace platform_cli {

enum class UsageKind : std::uint8_t {
    DisplayHelp,        // -h, --help or `help`: print `text` on standard output, status 0
    HelpOnEmpty,        // a command that answers a bare call with its help: status 2
    UnknownArgument,    // an option or word the command does not define
    UnknownSubcommand,  // a word that names no subcommand where one is expected
    MissingValue,       // an option at the end, or before another option
    InvalidValue,       // a value that does not read as its type or lies outside its range
    UnexpectedValue,    // `--flag=value`
    InvalidUtf8,        // a text value or word that is not valid UTF-8
    MissingRequiredArgument,
    MissingSubcommand,
    ArgumentConflict,
    RepeatedArgument,  // a single-value option given twice
};

struct UsageError {
    UsageKind kind = UsageKind::UnknownArgument;
    std::string message;  // one sentence, no "error: " prefix
    std::string text;     // everything to print, ending in a line end

    int exit_status() const { return kind == UsageKind::DisplayHelp ? 0 : 2; }
    bool to_stdout() const { return kind == UsageKind::DisplayHelp; }
    // INVALID_ARGUMENT with the complete text, trailing white space removed.
    engine_core::EngineError to_engine_error() const;

    // A refusal found after parsing (by code that reads the result into records).
    static UsageError after_parse(UsageKind kind, std::string message);
};

std::expected<Matches, UsageError> parse(const Command& root, std::span<const std::string> args);
// argv[0] is the program and is skipped.
std::expected<Matches, UsageError> parse(const Command& root, int argc, const char* const* argv);

// Reads one value text as `type`; the error's message is the reason, e.g.
// "4294967296 is not in 0..=4294967295".
engine_core::Result<Value, UsageError> parse_value(ValueType type, std::string_view text);

}  // namespace platform_cli
