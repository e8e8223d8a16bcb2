/*
 * Builds command definitions and refuses clashing ones while they are put together. The Arg
 * factories fill in what each kind of argument needs, and the setters change one field and return
 * the same object for chaining. Adding an argument or a subcommand compares it with those already
 * stored before moving it in. Lookups walk the vectors in order and return pointers into them, so
 * such a pointer holds only until the same vector grows.
 */
#include "platform/cli/command.hpp"

#include <algorithm>

#include "engine/core/fault.hpp"

namespace platform_cli {
namespace {

// Changes only the ASCII letters a to z, whatever the locale; digits, dashes and UTF-8 bytes pass
// through, so out-file becomes OUT-FILE.
std::string upper(std::string_view id) {
    std::string out(id);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

}  // namespace

std::string_view as_str(ValueType type) {
    switch (type) {
        case ValueType::Flag:
            return "flag";
        case ValueType::U8:
            return "u8";
        case ValueType::U32:
            return "u32";
        case ValueType::U64:
            return "u64";
        case ValueType::Size:
            return "size";
        case ValueType::F32:
            return "f32";
        case ValueType::Text:
            return "text";
        case ValueType::Path:
            return "path";
        case ValueType::Raw:
            return "raw";
    }
    // Reached only by a value outside the enumerators. As the switch has no default label,
    // compilers can warn when a new ValueType lacks a case.
    return "?";
}

Arg Arg::option(std::string id, std::string long_name, ValueType type) {
    if (type == ValueType::Flag) engine_core::fault("an option with a value cannot be a flag");
    Arg arg;
    // Must come before the id is moved away, or the name would be built from a moved-from string.
    arg.value_name = upper(id);
    arg.id = std::move(id);
    arg.long_name = std::move(long_name);
    arg.type = type;
    return arg;
}

Arg Arg::flag(std::string id, std::string long_name) {
    Arg arg;
    arg.id = std::move(id);
    arg.long_name = std::move(long_name);
    arg.type = ValueType::Flag;
    return arg;
}

Arg Arg::positional(std::string id, ValueType type) {
    if (type == ValueType::Flag) engine_core::fault("a positional argument cannot be a flag");
    Arg arg;
    arg.value_name = upper(id);
    arg.id = std::move(id);
    arg.type = type;
    return arg;
}

Arg& Arg::set_help(std::string text) {
    help = std::move(text);
    return *this;
}
Arg& Arg::set_long_help(std::string text) {
    long_help = std::move(text);
    return *this;
}
Arg& Arg::set_value_name(std::string name) {
    value_name = std::move(name);
    return *this;
}
Arg& Arg::set_default(std::string text) {
    default_text = std::move(text);
    return *this;
}
Arg& Arg::set_required(bool on) {
    required = on;
    return *this;
}
Arg& Arg::set_repeatable(bool on) {
    repeatable = on;
    return *this;
}
Arg& Arg::set_global(bool on) {
    global = on;
    return *this;
}
Arg& Arg::set_secret(bool on) {
    secret = on;
    return *this;
}
Arg& Arg::conflicts_with(std::string other) {
    conflicts.push_back(std::move(other));
    return *this;
}

Command& Command::add_arg(Arg arg) {
    if (arg.id.empty()) engine_core::fault("an argument needs an id");
    for (const Arg& have : args) {
        if (have.id == arg.id) engine_core::fault("two arguments share the id " + arg.id);
        // Every positional has an empty long name, so without the first test a second positional
        // would count as a duplicate.
        if (!arg.long_name.empty() && have.long_name == arg.long_name)
            engine_core::fault("two arguments share the option --" + arg.long_name);
    }
    if (arg.long_name == "help") engine_core::fault("--help belongs to the parser");
    args.push_back(std::move(arg));
    return *this;
}

// Stored without a look at its ids, so a group may be added before the arguments it names.
Command& Command::add_group(Group group) {
    groups.push_back(std::move(group));
    return *this;
}

// Checks the name and the aliases that sub carries at this moment, so give it its aliases before
// passing it in.
Command& Command::add_subcommand(Command sub) {
    if (sub.name == "help" || find_subcommand(sub.name) != nullptr)
        engine_core::fault("the subcommand word " + sub.name + " is taken");
    for (const std::string& alias : sub.hidden_aliases)
        if (alias == "help" || find_subcommand(alias) != nullptr)
            engine_core::fault("the subcommand word " + alias + " is taken");
    subcommands.push_back(std::move(sub));
    return *this;
}

Command& Command::add_hidden_alias(std::string alias) {
    hidden_aliases.push_back(std::move(alias));
    return *this;
}

const Arg* Command::find_arg(std::string_view id) const {
    auto it = std::find_if(args.begin(), args.end(), [&](const Arg& a) { return a.id == id; });
    return it == args.end() ? nullptr : &*it;
}

// Shares the search of the const overload; the cast only takes off the const added for that call.
Arg* Command::find_arg(std::string_view id) {
    return const_cast<Arg*>(static_cast<const Command*>(this)->find_arg(id));
}

const Command* Command::find_subcommand(std::string_view word) const {
    for (const Command& sub : subcommands) {
        if (sub.name == word) return &sub;
        for (const std::string& alias : sub.hidden_aliases)
            if (alias == word) return &sub;
    }
    return nullptr;
}

Command* Command::find_subcommand(std::string_view word) {
    return const_cast<Command*>(static_cast<const Command*>(this)->find_subcommand(word));
}

}  // namespace platform_cli
