#pragma once
// Shared by the subcommands' definitions: one table per subcommand pairs each argument with the
// record field it fills, so defining, reading and updating walk the same list and cannot drift
// apart; `defaulted` takes an option's default text from a default-constructed record.

#include <array>
#include <charconv>
#include <concepts>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/cli/subcommand.hpp"
#include "engine/core/fault.hpp"
#include "engine/core/fields.hpp"
#include "platform/cli/command.hpp"
#include "platform/cli/matches.hpp"
#include "platform/cli/parser.hpp"

namespace engine_cli::fields {

using platform_cli::Arg;
using platform_cli::Command;
using platform_cli::Matches;
using platform_cli::UsageKind;
using platform_cli::ValueType;

inline UsageError missing_argument(const std::string& id) {
    return UsageError::after_parse(UsageKind::MissingRequiredArgument,
                                   "the following required argument was not provided: " + id);
}

inline UsageError missing_subcommand() {
    return UsageError::after_parse(UsageKind::MissingSubcommand,
                                   "a subcommand is required but one was not provided");
}

inline Arg option(std::string id, std::string long_name, ValueType type, std::string help = {}) {
    return Arg::option(std::move(id), std::move(long_name), type).set_help(std::move(help));
}
inline Arg flag(std::string id, std::string long_name, std::string help = {}) {
    return Arg::flag(std::move(id), std::move(long_name)).set_help(std::move(help));
}
inline Arg positional(std::string id, ValueType type, std::string help = {}) {
    return Arg::positional(std::move(id), type).set_help(std::move(help));
}

using engine_core::fields::is_optional;
using engine_core::fields::is_vector;
using engine_core::fields::value_of;

template <class R>
struct Field {
    using Reader = std::function<std::optional<UsageError>(R&, const Matches&)>;

    Field(Arg a, Reader r) : arg(std::move(a)), read(std::move(r)) {}
    // A field of a part that several records share fills that part of each of them.
    template <class Part>
    Field(Field<Part> part)  // NOLINT: a table lists the shared fields as they are
        : arg(std::move(part.arg)),
          read([r = std::move(part.read)](R& record, const Matches& m) { return r(record, m); }) {
        static_assert(std::derived_from<R, Part>, "a field fills its record or a part the record shares");
    }

    Arg arg;
    Reader read;
};

// Pairs an argument with the member it fills. Single fields (required or defaulted) must hold a
// value, optional ones are absent when not given, lists take every occurrence in order.
template <class R, class T>
Field<R> field(Arg arg, T R::*member) {
    using V = typename value_of<T>::type;
    if (!Matches::readable_as<V>(arg.type))
        engine_core::fault("the field " + arg.id + " does not fit its value type");
    if (is_vector<T>::value != arg.repeatable)
        engine_core::fault("the field " + arg.id + " and its repeat mark disagree");
    std::string id = arg.id;
    return {std::move(arg), [id, member](R& r, const Matches& m) -> std::optional<UsageError> {
                if constexpr (is_optional<T>::value) {
                    r.*member = m.get_one<V>(id);
                } else if constexpr (is_vector<T>::value) {
                    r.*member = m.get_many<V>(id);
                } else {
                    std::optional<V> v = m.get_one<V>(id);
                    if (!v) return missing_argument(id);
                    r.*member = std::move(*v);
                }
                return std::nullopt;
            }};
}

// The text a typed default is parsed back from: decimal, the shortest float that reads back
// exactly, "true"/"false", or the text itself.
template <class T>
std::string default_text(const T& value) {
    if constexpr (std::is_same_v<T, bool>) {
        return value ? "true" : "false";
    } else if constexpr (std::is_floating_point_v<T>) {
        std::array<char, 32> buf{};
        auto r = std::to_chars(buf.data(), buf.data() + buf.size(), value);
        return std::string(buf.data(), r.ptr);
    } else if constexpr (std::is_integral_v<T>) {
        return std::to_string(value);
    } else if constexpr (std::is_same_v<T, Path>) {
        return value.string();
    } else {
        return std::string(value);
    }
}

// A field whose option defaults to the member's value in a default-constructed record.
template <class R, class T>
Field<R> defaulted(Arg arg, T R::*member) {
    static_assert(!is_optional<T>::value && !is_vector<T>::value, "a defaulted field holds one value");
    arg.set_default(default_text(R{}.*member));
    return field(std::move(arg), member);
}

template <class R>
struct Sub {
    std::string word;
    std::string about;
    std::string group;  // the argument group holding every option; empty for none
    std::vector<Field<R>> fields;
    std::vector<std::string> hidden_aliases = {};
};

// The update form lifts every requirement; texts, defaults and order stay.
template <class R>
Command build(const Sub<R>& sub, bool for_update) {
    Command c(sub.word);
    c.about = sub.about;
    for (const std::string& alias : sub.hidden_aliases) c.add_hidden_alias(alias);
    platform_cli::Group group{sub.group, {}, true, false};
    for (const Field<R>& f : sub.fields) {
        Arg a = f.arg;
        if (for_update) a.required = false;
        group.ids.push_back(a.id);
        c.add_arg(std::move(a));
    }
    if (!sub.group.empty()) c.add_group(std::move(group));
    return c;
}

template <class R>
Result<R, UsageError> read(const Sub<R>& sub, const Matches& m) {
    R r{};
    for (const Field<R>& f : sub.fields)
        if (auto e = f.read(r, m)) return std::unexpected(std::move(*e));
    return r;
}

// Overwrites the fields whose ids the result holds; a failure keeps what was written before it.
template <class R>
Result<void, UsageError> update(const Sub<R>& sub, R& r, const Matches& m) {
    for (const Field<R>& f : sub.fields)
        if (m.contains(f.arg.id))
            if (auto e = f.read(r, m)) return std::unexpected(std::move(*e));
    return {};
}

template <class Record, class R>
R* current(Record& record, const Sub<R>&) {
    return std::get_if<R>(&record.value);
}

// Reading and updating a sub-tree record whose variants are listed, in order, by `subs`.
template <class Record, class... R>
struct Tree {
    std::tuple<Sub<R>...> subs;

    void define(Command& word, bool for_update) const {
        std::apply([&](const auto&... s) { (word.add_subcommand(build(s, for_update)), ...); }, subs);
    }

    Result<Record, UsageError> read_word(Matches& word_matches) const {
        auto chosen = word_matches.take_subcommand();
        if (!chosen) return std::unexpected(missing_subcommand());
        return read_chosen(chosen->first, chosen->second);
    }

    Result<Record, UsageError> read_chosen(const std::string& name, const Matches& m) const {
        std::optional<Result<Record, UsageError>> out;
        std::apply(
            [&](const auto&... s) {
                (
                    [&] {
                        if (out || s.word != name) return;
                        auto r = read(s, m);
                        if (!r)
                            out = std::unexpected(std::move(r.error()));
                        else
                            out = Record{std::move(*r)};
                    }(),
                    ...);
            },
            subs);
        if (!out)
            return std::unexpected(UsageError::after_parse(
                UsageKind::UnknownSubcommand, "the subcommand '" + name + "' wasn't recognized"));
        return std::move(*out);
    }

    Result<void, UsageError> update_word(Record& record, Matches& word_matches) const {
        const auto name = word_matches.subcommand_name();
        if (!name) return {};
        std::optional<Result<void, UsageError>> same;
        std::apply(
            [&](const auto&... s) {
                (
                    [&] {
                        if (same || s.word != *name) return;
                        if (auto* cur = current(record, s))
                            same = update(s, *cur, *word_matches.subcommand_matches());
                    }(),
                    ...);
            },
            subs);
        if (same) return std::move(*same);
        auto fresh = ENGINE_TRY(read_word(word_matches));
        record = std::move(fresh);
        return {};
    }
};

// A word whose subcommands are a sub-tree, read into its record `Word::command`: `define` adds
// them to the word, `read` takes the chosen one out of the word's parse result, `update`
// overwrites the record from a second parse.
template <class Word>
struct Branch {
    using Record = decltype(Word::command);
    std::string word;
    std::string group;
    std::string about;
    std::function<void(Command&)> define;
    std::function<Result<Record, UsageError>(Matches&)> read;
    std::function<Result<void, UsageError>(Record&, Matches&)> update;
};

template <class Word, class Record, class... R>
Branch<Word> branch(std::string word, std::string group, std::string about, const Tree<Record, R...>& tree) {
    return {std::move(word),
            std::move(group),
            std::move(about),
            [&tree](Command& c) { tree.define(c, false); },
            [&tree](Matches& m) { return tree.read_word(m); },
            [&tree](Record& r, Matches& m) { return tree.update_word(r, m); }};
}

// Texts that several subcommands share word for word.
inline constexpr const char* DEMO_HELP =
    "A built in demo to draw: the mesh demos cube and textured, or the neutral 3D model demo modell3d. "
    "Exactly one of --demo, --glb and --scene";
inline constexpr const char* SCENE_DRAW_HELP =
    "A scene file to draw. Exactly one of --demo, --glb and --scene";
inline constexpr const char* MOD_HELP = "A mod directory, searched before the scene's own";
inline constexpr const char* BAKED_HELP =
    "Draw the scene's terrain from this baked directory instead of from its text source";
inline constexpr const char* GROUND_HELP =
    "Add a neutral ground plane under a --glb model so its cast shadow has a receiver. The --demo modell3d "
    "demo always stands on one";
inline constexpr const char* SCENE_RUN_HELP =
    "The scene to run. Required: a default path would depend on which directory the command was started from";
inline constexpr const char* SEED_OVERRIDE_HELP = "Override the scene's own seed";
inline constexpr const char* RATE_OVERRIDE_HELP = "Override the scene's own rate";
inline constexpr const char* INPUT_FILE_HELP = "A recorded input file, one JSON object per line";

template <class R>
Field<R> mods(std::vector<Path> R::*member, const std::string& help) {
    return field(option("mods", "mod", ValueType::Path, help).set_repeatable(), member);
}

}  // namespace engine_cli::fields
