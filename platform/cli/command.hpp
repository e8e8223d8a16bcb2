#pragma once
// The declarative command definition: a command is data (texts, arguments, groups, subcommands)
// that the parser and the help writer read. Nothing here parses.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform_cli {

// What one occurrence of an argument holds. Flags take no value; Raw keeps the bytes as given.
enum class ValueType : std::uint8_t { Flag, U8, U32, U64, Size, F32, Text, Path, Raw };

std::string_view as_str(ValueType type);

struct Arg {
    std::string id;          // key in the parse result
    std::string long_name;   // "--<long_name>"; empty for a positional
    std::string value_name;  // shown in help and usage; the id in upper case unless set
    ValueType type = ValueType::Text;
    std::string help;
    std::string long_help;                    // shown by --help in place of `help` when set
    std::optional<std::string> default_text;  // parsed like a typed value when the arg is absent
    bool required = false;
    bool repeatable = false;
    bool global = false;  // accepted on every command below the one that defines it
    bool hidden = false;
    bool secret = false;                 // messages never repeat its value
    std::vector<std::string> conflicts;  // ids; a conflict holds in both directions

    static Arg option(std::string id, std::string long_name, ValueType type);
    static Arg flag(std::string id, std::string long_name);
    static Arg positional(std::string id, ValueType type);

    Arg& set_help(std::string text);
    Arg& set_long_help(std::string text);
    Arg& set_value_name(std::string name);
    Arg& set_default(std::string text);
    Arg& set_required(bool on = true);
    Arg& set_repeatable(bool on = true);
    Arg& set_global(bool on = true);
    Arg& set_secret(bool on = true);
    Arg& conflicts_with(std::string id);

    bool is_positional() const { return long_name.empty(); }
    bool is_flag() const { return type == ValueType::Flag; }
};

// A named set of argument ids. `multiple` allows several members together; `required` asks for
// at least one.
struct Group {
    std::string name;
    std::vector<std::string> ids;
    bool multiple = true;
    bool required = false;
};

struct Command {
    std::string name;
    std::string about;
    std::string long_about;  // shown by --help in place of `about` when set
    std::string after_help;
    std::vector<std::string> hidden_aliases;
    std::vector<Arg> args;
    std::vector<Group> groups;
    std::vector<Command> subcommands;  // in help order
    bool subcommand_required = false;
    bool help_on_empty = false;  // given no argument at all: answer with help, as a usage error
    bool catch_all = false;      // any other first word is a subcommand whose arguments stay raw

    explicit Command(std::string command_name) : name(std::move(command_name)) {}

    // Adding faults on a definition that cannot work (a second arg with the same id or long
    // name, a subcommand word taken twice).
    Command& add_arg(Arg arg);
    Command& add_group(Group group);
    Command& add_subcommand(Command sub);
    Command& add_hidden_alias(std::string alias);

    const Arg* find_arg(std::string_view id) const;
    Arg* find_arg(std::string_view id);
    // By name or hidden alias; never the implicit `help`.
    const Command* find_subcommand(std::string_view word) const;
    Command* find_subcommand(std::string_view word);

    bool has_subcommands() const { return !subcommands.empty() || catch_all; }
};

}  // namespace platform_cli
