/*
 * Turns argument texts into a tree of Matches by walking down the command definition, with one
 * recursive call of Parser::level per defined subcommand. A level reads options and words in
 * order, and record checks and stores each value. A chosen subcommand consumes the rest of the
 * arguments, so levels complete from the innermost outwards; finish then checks conflicts, groups
 * and required arguments before it fills in defaults. The first refusal, or a request for help,
 * ends the walk as a UsageError. Command-line values, defaults and parse_value share one reader,
 * value_of.
 */
#include "platform/cli/parser.hpp"

#include <charconv>
#include <limits>

#include "engine/core/fault.hpp"
#include "engine/core/text.hpp"
#include "platform/cli/help.hpp"

namespace platform_cli {
namespace {

std::string q(std::string_view text) {
    return engine_core::quoted(text);
}

// A secret's value stays out of messages: they end up in terminals, logs and JSON reports.
std::string shown(const Arg& arg, std::string_view value) {
    return arg.secret ? "(hidden)" : q(value);
}

// Guards the std::from_chars calls below, which would stop at the first other character and still
// succeed: "12ab" would read as 12. Empty text is refused here too.
bool all_digits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// max sets both the accepted range and the type stored in the Value, so callers pass the exact
// maximum of an unsigned type. With max 255, "300" gives "not in 0..=255" and "7" gives a
// std::uint8_t.
std::expected<Value, std::string> parse_unsigned(std::string_view text, std::uint64_t max) {
    std::string range = "not in 0..=" + std::to_string(max);
    // A negative whole number is well formed but too small, so "-5" gets the range as its reason,
    // while "-x" and "+5" are told they are no decimal whole number.
    if (text.size() > 1 && text[0] == '-' && all_digits(text.substr(1))) return std::unexpected(range);
    if (!all_digits(text)) return std::unexpected(std::string("not a decimal whole number"));
    std::uint64_t v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // On overflow of 64 bits from_chars leaves v untouched at 0, so the error code has to be
    // tested beside the comparison with max.
    if (ec == std::errc::result_out_of_range || v > max) return std::unexpected(range);
    if (ec != std::errc() || end != text.data() + text.size())
        return std::unexpected(std::string("not a decimal whole number"));
    // The stored alternative must match the declared type exactly, because Matches::convert reads
    // it with std::get, which throws on another alternative.
    if (max == std::numeric_limits<std::uint8_t>::max()) return Value(static_cast<std::uint8_t>(v));
    if (max == std::numeric_limits<std::uint32_t>::max()) return Value(static_cast<std::uint32_t>(v));
    return Value(v);
}

// The plain unsigned reader of the machine word, with that reader's own wording.
std::expected<Value, std::string> parse_size(std::string_view text) {
    if (text.empty()) return std::unexpected(std::string("cannot parse integer from empty string"));
    if (!all_digits(text)) return std::unexpected(std::string("invalid digit found in string"));
    std::uint64_t v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec == std::errc::result_out_of_range)
        return std::unexpected(std::string("number too large to fit in target type"));
    if (ec != std::errc() || end != text.data() + text.size())
        return std::unexpected(std::string("invalid digit found in string"));
    return Value(v);
}

// Decimal notation only: sign, digits with an optional fraction, optional exponent. Infinities,
// NaN and hexadecimal forms are refused: no option means them.
std::expected<Value, std::string> parse_f32(std::string_view text) {
    const std::string bad = "not a decimal number";
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    // Counts digits on both sides of the point, so "5." and ".5" pass while "." and "-" are
    // refused.
    std::size_t digits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
    }
    if (digits == 0) return std::unexpected(bad);
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        std::size_t exp_digits = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++exp_digits;
        // An exponent mark needs at least one digit: "1e5" and "1e-5" pass, "1e" and "1e+" do not.
        if (exp_digits == 0) return std::unexpected(bad);
    }
    if (i != text.size()) return std::unexpected(bad);
    // from_chars accepts a leading minus but no plus, so "+1.5" is handed over as "1.5". Reading
    // text[0] is valid because at least one digit was found above.
    std::string_view body = text[0] == '+' ? text.substr(1) : text;
    float v = 0;
    auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), v);
    // Well-formed text can still be too big for the type: "1e39" ends here.
    if (ec == std::errc::result_out_of_range)
        return std::unexpected(std::string("out of the range of a 32-bit float"));
    if (ec != std::errc() || end != body.data() + body.size()) return std::unexpected(bad);
    return Value(v);
}

// The reason a text does not read as its type, e.g. "4294967296 is not in 0..=4294967295".
std::expected<Value, std::string> value_of(ValueType type, std::string_view text) {
    switch (type) {
        case ValueType::Flag:
            if (text == "true") return Value(true);
            if (text == "false") return Value(false);
            return std::unexpected(std::string("a flag is true or false"));
        case ValueType::U8:
            return parse_unsigned(text, std::numeric_limits<std::uint8_t>::max());
        case ValueType::U32:
            return parse_unsigned(text, std::numeric_limits<std::uint32_t>::max());
        case ValueType::U64:
            return parse_unsigned(text, std::numeric_limits<std::uint64_t>::max());
        case ValueType::Size:
            return parse_size(text);
        case ValueType::F32:
            return parse_f32(text);
        case ValueType::Text:
            if (!engine_core::is_valid_utf8(text)) return std::unexpected(std::string("invalid UTF-8"));
            return Value(std::string(text));
        // Unlike Text, a path is not checked for UTF-8; it only has to be non-empty. Raw accepts
        // any bytes, the empty text included.
        case ValueType::Path:
            if (text.empty()) return std::unexpected(std::string("a path must not be empty"));
            return Value(std::string(text));
        case ValueType::Raw:
            return Value(std::string(text));
    }
    return std::unexpected(std::string("unknown value type"));
}

// Pairs a global argument with the result of the level that defines it, so a value given further
// down is stored at that level and not in the subcommand's result. Both pointers are borrowed.
struct GlobalRef {
    const Arg* arg;
    Matches* target;
};

// State of one parse, shared by all levels: the argument list and the stack of global arguments
// currently in reach. The list is a span, so the caller's strings must outlive the parser.
class Parser {
public:
    explicit Parser(std::span<const std::string> args) : args_(args) {}

    // The last command in path is the one being parsed, so path must not be empty. pos is the
    // index of the first argument behind that command's word.
    std::expected<void, UsageError> level(std::vector<const Command*>& path, Matches& m, std::size_t pos);

private:
    std::span<const std::string> args_;
    std::vector<GlobalRef> globals_;

    static UsageError error(UsageKind kind, std::string message, CommandPath path) {
        UsageError e;
        e.kind = kind;
        // The text is built from message before message is moved into the error; swapping the two
        // steps would print an empty sentence.
        e.text =
            "error: " + message + "\n\n" + usage_line(path) + "\n\nFor more information, try '--help'.\n";
        e.message = std::move(message);
        return e;
    }
    static UsageError help(UsageKind kind, CommandPath path, HelpStyle style) {
        UsageError e;
        e.kind = kind;
        e.text = help_text(path, style);
        e.message = kind == UsageKind::DisplayHelp ? "help requested" : "the command needs more arguments";
        return e;
    }

    // value is null when no value was supplied, which is allowed for flags only; other arguments
    // dereference it. level guarantees this by refusing an option without a value first.
    std::expected<void, UsageError> record(Matches& target, const Arg& arg, const std::string* value,
                                           std::size_t position, CommandPath path);
    std::expected<void, UsageError> help_subcommand(std::vector<const Command*> path, std::size_t pos);
    static std::expected<void, UsageError> finish(CommandPath path, Matches& m);
    const GlobalRef* find_global(std::string_view long_name) const;
};

// Decides whether the argument behind an option is its value. Empty text, a lone "-", "-5" and
// "-.5" count as values; "--", "-x" and "--json" do not. The form --name=value skips this test.
bool takes_as_value(const std::string& next) {
    if (next.size() < 2 || next[0] != '-') return true;
    // A negative number is a value (and refused by the unsigned types with a clear reason).
    return (next[1] >= '0' && next[1] <= '9') || next[1] == '.';
}

// Searches from the newest entry back, so when two levels define a global with the same name, the
// one nearest to the current command wins.
const GlobalRef* Parser::find_global(std::string_view long_name) const {
    for (auto it = globals_.rbegin(); it != globals_.rend(); ++it)
        if (it->arg->long_name == long_name) return &*it;
    return nullptr;
}

std::expected<void, UsageError> Parser::record(Matches& target, const Arg& arg, const std::string* value,
                                               std::size_t position, CommandPath path) {
    if (arg.is_flag()) {
        // The test is on the pointer, not on the text, so "--flag=" with nothing behind the sign
        // is refused as well.
        if (value != nullptr)
            return std::unexpected(error(UsageKind::UnexpectedValue,
                                         "unexpected value " + shown(arg, *value) + " for " +
                                             arg_display(arg) + ": a flag takes no value",
                                         path));
        ArgMatch& entry = target.entry(arg.id, arg.type, ValueSource::CommandLine, position);
        // A repeated flag is accepted and changes nothing: it keeps a single true and its first
        // position.
        if (entry.values.empty()) entry.values.emplace_back(true);
        return {};
    }
    const ArgMatch* have = target.find(arg.id);
    if (have != nullptr && !arg.repeatable)
        return std::unexpected(error(UsageKind::RepeatedArgument,
                                     "the argument " + arg_display(arg) + " cannot be used multiple times",
                                     path));
    // value_of refuses bad UTF-8 in a Text as well, but the caller would then see InvalidValue.
    // Testing first yields the more precise kind InvalidUtf8.
    if (arg.type == ValueType::Text && !engine_core::is_valid_utf8(*value))
        return std::unexpected(
            error(UsageKind::InvalidUtf8,
                  "invalid UTF-8 in the value " + shown(arg, *value) + " of " + arg_display(arg), path));
    auto parsed = value_of(arg.type, *value);
    if (!parsed)
        return std::unexpected(
            error(UsageKind::InvalidValue,
                  "invalid value " + shown(arg, *value) + " for " + arg_display(arg) + ": " + parsed.error(),
                  path));
    // The entry is created only after the value has been read, so a refused value leaves no empty
    // entry behind. For a repeatable argument each call appends one more value.
    target.entry(arg.id, arg.type, ValueSource::CommandLine, position).values.push_back(std::move(*parsed));
    return {};
}

// Follows the words behind `help` down the command tree and answers with the long help of the last
// one; without words it is the help of the current command. path is a copy, so the caller's chain
// stays as it was. The result is an error in every case, since help travels as a UsageError.
std::expected<void, UsageError> Parser::help_subcommand(std::vector<const Command*> path, std::size_t pos) {
    for (; pos < args_.size(); ++pos) {
        // Flags beside `help` (a global --json, say) change nothing about which help is shown.
        if (args_[pos].starts_with("-")) continue;
        const Command* next = path.back()->find_subcommand(args_[pos]);
        if (next == nullptr)
            return std::unexpected(
                error(UsageKind::UnknownSubcommand, "unrecognized subcommand " + q(args_[pos]), path));
        path.push_back(next);
    }
    return std::unexpected(help(UsageKind::DisplayHelp, path, HelpStyle::Long));
}

// Reads arguments from pos until they run out or a subcommand takes over the rest, then runs
// finish on this command. On success path and globals_ are back to what they were on entry.
std::expected<void, UsageError> Parser::level(std::vector<const Command*>& path, Matches& m,
                                              std::size_t pos) {
    const Command& cmd = *path.back();
    // Remembers the height of the stack so that this level's globals can be dropped at the end.
    std::size_t globals_before = globals_.size();
    for (const Arg& a : cmd.args)
        if (a.global) globals_.push_back({&a, &m});

    // True only if nothing at all follows the command word; even a single global flag behind it
    // leads to normal parsing.
    if (cmd.help_on_empty && pos == args_.size())
        return std::unexpected(help(UsageKind::HelpOnEmpty, path, HelpStyle::Short));

    std::size_t next_positional = 0;
    bool options_done = false;
    while (pos < args_.size()) {
        const std::string& tok = args_[pos];
        // Only the first "--" is the separator. A second one falls through to the positional
        // arguments, as do "--help" and "-h" from then on.
        if (!options_done && tok == "--") {
            options_done = true;
            ++pos;
            continue;
        }
        if (!options_done && tok == "--help")
            return std::unexpected(help(UsageKind::DisplayHelp, path, HelpStyle::Long));
        if (!options_done && tok == "-h")
            return std::unexpected(help(UsageKind::DisplayHelp, path, HelpStyle::Short));
        if (!options_done && tok.starts_with("--")) {
            std::size_t eq = tok.find('=');
            // Splits at the first equals sign: in "--out=a=b" eq is 5, so the name is the 3
            // characters "out" and the value is "a=b".
            std::string_view name =
                std::string_view(tok).substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
            const Arg* arg = nullptr;
            Matches* target = &m;
            for (const Arg& a : cmd.args)
                if (!a.is_positional() && a.long_name == name) arg = &a;
            // The command's own options come first, so a local option hides a global of the same
            // name from a level above.
            if (arg == nullptr) {
                if (const GlobalRef* g = find_global(name)) {
                    arg = g->arg;
                    target = g->target;
                }
            }
            if (arg == nullptr)
                return std::unexpected(
                    error(UsageKind::UnknownArgument, "unexpected argument " + q(tok) + " found", path));
            std::string value;
            bool has_value = eq != std::string::npos;
            if (has_value) value = tok.substr(eq + 1);
            if (!has_value && !arg->is_flag()) {
                if (pos + 1 >= args_.size() || !takes_as_value(args_[pos + 1]))
                    return std::unexpected(error(
                        UsageKind::MissingValue,
                        "a value is required for " + arg_display(*arg) + " but none was supplied", path));
                // Moves pos on to the value, so an option written as two arguments is recorded at
                // the index of its value; the ++pos after record then steps past it.
                value = args_[++pos];
                has_value = true;
            }
            auto r = record(*target, *arg, has_value ? &value : nullptr, pos, path);
            if (!r) return r;
            ++pos;
            continue;
        }
        // Anything else with a leading dash is refused, "-5" included, unless "--" came before it.
        // A lone "-" goes on as an ordinary word.
        if (!options_done && tok.size() > 1 && tok[0] == '-')
            return std::unexpected(
                error(UsageKind::UnknownArgument, "unexpected argument " + q(tok) + " found", path));

        // A word is tried as a defined subcommand, then as the built-in help, then as a catch-all,
        // so a defined subcommand named "help" wins over the built-in one. After "--" words go to
        // the positional arguments instead.
        if (cmd.has_subcommands() && !options_done) {
            if (!engine_core::is_valid_utf8(tok))
                return std::unexpected(
                    error(UsageKind::InvalidUtf8, "invalid UTF-8 in the word " + q(tok), path));
            if (const Command* sub = cmd.find_subcommand(tok)) {
                Matches child;
                path.push_back(sub);
                // The nested call consumes all remaining arguments, which is why the loop ends
                // after it. It also runs the child's finish, so errors of the subcommand are
                // reported before missing arguments of this command.
                auto r = level(path, child, pos + 1);
                path.pop_back();
                if (!r) return r;
                // Stores the name from the definition, whereas a catch-all below stores the word
                // as typed.
                m.set_subcommand(sub->name, std::move(child));
                break;
            }
            if (tok == "help") return help_subcommand(path, pos + 1);
            // An empty word cannot be a catch-all subcommand and is reported as unrecognized.
            if (cmd.catch_all && !tok.empty()) {
                Matches child;
                child.set_external(std::vector<std::string>(
                    args_.begin() + static_cast<std::ptrdiff_t>(pos) + 1, args_.end()));
                m.set_subcommand(tok, std::move(child));
                break;
            }
            return std::unexpected(
                error(UsageKind::UnknownSubcommand, "unrecognized subcommand " + q(tok), path));
        }

        const Arg* slot = nullptr;
        std::size_t seen = 0;
        for (const Arg& a : cmd.args) {
            if (!a.is_positional()) continue;
            // Counts positional arguments only, in definition order. With options mixed in and
            // next_positional at 1, the second positional becomes the slot.
            if (seen++ == next_positional) {
                slot = &a;
                break;
            }
        }
        if (slot == nullptr)
            return std::unexpected(
                error(UsageKind::UnknownArgument, "unexpected argument " + q(tok) + " found", path));
        auto r = record(m, *slot, &tok, pos, path);
        if (!r) return r;
        // A repeatable positional keeps its slot and so takes every further word; positionals
        // defined after it are never reached.
        if (!slot->repeatable) ++next_positional;
        ++pos;
    }

    // Entries pushed by this level point to m, which for a subcommand is a local of the calling
    // level and is moved away after the return. They must be gone before that.
    globals_.resize(globals_before);
    return finish(path, m);
}

// Checks what the user gave, then adds defaults. It runs after any nested level, so globals given
// behind a subcommand already count here. The order matters: with defaults filled in first,
// contains and the entries would no longer show what was left out.
std::expected<void, UsageError> Parser::finish(CommandPath path, Matches& m) {
    const Command& cmd = *path.back();
    auto given = [&](std::string_view id) {
        const ArgMatch* a = m.find(id);
        return a != nullptr && a->source == ValueSource::CommandLine ? a : nullptr;
    };

    for (const Arg& a : cmd.args) {
        const ArgMatch* mine = given(a.id);
        if (mine == nullptr) continue;
        for (const std::string& other_id : a.conflicts) {
            const Arg* other = cmd.find_arg(other_id);
            if (other == nullptr) engine_core::fault("a conflict names the unknown argument " + other_id);
            const ArgMatch* theirs = given(other_id);
            if (theirs == nullptr) continue;
            // The conflict may be declared on either side, so positions decide the wording: if
            // this argument stands at 4 and the other at 1, the other is named first.
            bool mine_first = mine->position < theirs->position;
            const Arg& first = mine_first ? a : *other;
            const Arg& second = mine_first ? *other : a;
            return std::unexpected(error(
                UsageKind::ArgumentConflict,
                "the argument " + arg_display(first) + " cannot be used with " + arg_display(second), path));
        }
    }

    for (const Group& g : cmd.groups) {
        // Collects the given members in the order of the group's ids, which is also the order in
        // which a conflict names them.
        std::vector<const Arg*> members;
        for (const std::string& id : g.ids) {
            const Arg* a = cmd.find_arg(id);
            if (a == nullptr) engine_core::fault("the group " + g.name + " names the unknown argument " + id);
            if (given(id) != nullptr) members.push_back(a);
        }
        if (!g.multiple && members.size() > 1)
            return std::unexpected(error(UsageKind::ArgumentConflict,
                                         "the argument " + arg_display(*members[0]) +
                                             " cannot be used with " + arg_display(*members[1]),
                                         path));
        if (g.required && members.empty()) {
            std::string names;
            for (const std::string& id : g.ids)
                names += (names.empty() ? "" : ", ") + arg_display(*cmd.find_arg(id));
            return std::unexpected(error(UsageKind::MissingRequiredArgument,
                                         "the following required argument was not provided: one of " + names,
                                         path));
        }
    }

    // Gathers all missing arguments first, so one message names them together. A default does not
    // satisfy a required argument.
    std::vector<const Arg*> missing;
    for (const Arg& a : cmd.args)
        if (a.required && given(a.id) == nullptr) missing.push_back(&a);
    if (!missing.empty()) {
        std::string names;
        for (const Arg* a : missing) names += (names.empty() ? "" : ", ") + arg_display(*a);
        return std::unexpected(error(UsageKind::MissingRequiredArgument,
                                     missing.size() == 1
                                         ? "the following required argument was not provided: " + names
                                         : "the following required arguments were not provided: " + names,
                                     path));
    }

    // A catch-all word satisfies this too, since it is stored through set_subcommand like a
    // defined one.
    if (cmd.subcommand_required && !m.subcommand_name())
        return std::unexpected(
            error(UsageKind::MissingSubcommand, "a subcommand is required but one was not provided", path));

    for (const Arg& a : cmd.args) {
        if (m.contains(a.id)) continue;
        // A flag without a default text still gets an entry holding false, so get_one<bool>
        // returns a value for it. Other arguments without a default stay absent.
        if (!a.default_text && !a.is_flag()) continue;
        Value v(false);
        if (a.default_text) {
            auto parsed = value_of(a.type, *a.default_text);
            // A default that does not read is a mistake in the command definition, not in the
            // user's input, hence a fault instead of a UsageError.
            if (!parsed) engine_core::fault("the default of " + a.id + " does not read: " + parsed.error());
            v = std::move(*parsed);
        }
        m.entry(a.id, a.type, ValueSource::Default, 0).values.push_back(std::move(v));
    }
    return {};
}

}  // namespace

engine_core::EngineError UsageError::to_engine_error() const {
    std::string trimmed = text;
    while (!trimmed.empty() && (trimmed.back() == '\n' || trimmed.back() == ' ' || trimmed.back() == '\t' ||
                                trimmed.back() == '\r'))
        trimmed.pop_back();
    return engine_core::EngineError(engine_core::ErrorCode::INVALID_ARGUMENT, std::move(trimmed));
}

// Builds the text without a usage line or help hint, because no command path is known here.
UsageError UsageError::after_parse(UsageKind kind, std::string message) {
    UsageError e;
    e.kind = kind;
    e.text = "error: " + message + "\n";
    e.message = std::move(message);
    return e;
}

engine_core::Result<Value, UsageError> parse_value(ValueType type, std::string_view text) {
    auto value = value_of(type, text);
    if (!value)
        return std::unexpected(UsageError::after_parse(UsageKind::InvalidValue, std::move(value.error())));
    return std::move(*value);
}

// The chain starts with the root and parsing at index 0. The returned Matches owns its strings and
// keeps no reference to args or root.
std::expected<Matches, UsageError> parse(const Command& root, std::span<const std::string> args) {
    Parser parser(args);
    Matches m;
    std::vector<const Command*> path{&root};
    ENGINE_TRY(parser.level(path, m, 0));
    return m;
}

std::expected<Matches, UsageError> parse(const Command& root, int argc, const char* const* argv) {
    std::vector<std::string> args;
    // With argc at 0 or 1 the list stays empty, which parses as a bare call of the root command.
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    return parse(root, args);
}

}  // namespace platform_cli
