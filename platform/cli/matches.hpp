#pragma once
// The parse result: per argument id the typed values (given or defaulted) and at most one chosen
// subcommand with its own result. A catch-all subcommand keeps its arguments raw.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "engine/core/fault.hpp"
#include "platform/cli/command.hpp"

namespace platform_cli {

// Size and U64 both hold std::uint64_t; Text, Path and Raw hold std::string.
using Value = std::variant<bool, std::uint8_t, std::uint32_t, std::uint64_t, float, std::string>;

enum class ValueSource : std::uint8_t { CommandLine, Default };

struct ArgMatch {
    ValueType type = ValueType::Text;
    ValueSource source = ValueSource::CommandLine;
    std::vector<Value> values;  // command-line order; one for a flag
    std::size_t position = 0;   // index of the first occurrence among the arguments
};

class Matches {
public:
    bool contains(std::string_view id) const { return find(id) != nullptr; }
    const ArgMatch* find(std::string_view id) const;
    std::optional<ValueSource> source(std::string_view id) const;
    // Ids in ascending order, for diagnostics and tests.
    std::vector<std::string> ids() const;

    // Typed reads. T is bool (Flag), std::uint8_t (U8), std::uint32_t (U32), std::uint64_t (U64
    // or Size), float (F32), std::string (Text or Raw) or std::filesystem::path (Path). Reading
    // an id under another type is a fault: a record never reads a value as what it is not.
    template <class T>
    std::optional<T> get_one(std::string_view id) const;
    template <class T>
    std::vector<T> get_many(std::string_view id) const;

    std::optional<std::string_view> subcommand_name() const;
    const Matches* subcommand_matches() const;
    Matches* subcommand_matches();
    // Moves the chosen subcommand out, leaving none.
    std::optional<std::pair<std::string, Matches>> take_subcommand();

    // Set on the result of a catch-all subcommand: its arguments after the word, unparsed.
    bool is_external() const { return external_; }
    const std::vector<std::string>& raw() const { return raw_; }

    // Filled by the parser.
    ArgMatch& entry(const std::string& id, ValueType type, ValueSource source, std::size_t position);
    void set_subcommand(std::string word, Matches sub);
    void set_external(std::vector<std::string> raw);

private:
    std::map<std::string, ArgMatch, std::less<>> args_;
    std::string sub_name_;
    std::vector<Matches> sub_;  // zero or one
    bool external_ = false;
    std::vector<std::string> raw_;

    template <class T>
    static T convert(const Value& value);

public:
    // Whether a value declared as `type` reads as T.
    template <class T>
    static bool readable_as(ValueType type);
};

template <class T>
bool Matches::readable_as(ValueType type) {
    if constexpr (std::is_same_v<T, bool>)
        return type == ValueType::Flag;
    else if constexpr (std::is_same_v<T, std::uint8_t>)
        return type == ValueType::U8;
    else if constexpr (std::is_same_v<T, std::uint32_t>)
        return type == ValueType::U32;
    else if constexpr (std::is_same_v<T, std::uint64_t>)
        return type == ValueType::U64 || type == ValueType::Size;
    else if constexpr (std::is_same_v<T, float>)
        return type == ValueType::F32;
    else if constexpr (std::is_same_v<T, std::string>)
        return type == ValueType::Text || type == ValueType::Raw;
    else if constexpr (std::is_same_v<T, std::filesystem::path>)
        return type == ValueType::Path;
    else
        static_assert(sizeof(T) == 0, "no argument value has this type");
}

template <class T>
T Matches::convert(const Value& value) {
    if constexpr (std::is_same_v<T, std::filesystem::path>)
        return std::filesystem::path(std::get<std::string>(value));
    else
        return std::get<T>(value);
}

template <class T>
std::optional<T> Matches::get_one(std::string_view id) const {
    const ArgMatch* m = find(id);
    if (m == nullptr || m->values.empty()) return std::nullopt;
    if (!readable_as<T>(m->type))
        engine_core::fault("argument " + std::string(id) + " read under another type");
    return convert<T>(m->values.front());
}

template <class T>
std::vector<T> Matches::get_many(std::string_view id) const {
    std::vector<T> out;
    const ArgMatch* m = find(id);
    if (m == nullptr) return out;
    if (!readable_as<T>(m->type))
        engine_core::fault("argument " + std::string(id) + " read under another type");
    out.reserve(m->values.size());
    for (const Value& v : m->values) out.push_back(convert<T>(v));
    return out;
}

}  // namespace platform_cli
