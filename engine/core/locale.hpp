#pragma once
// Language tables parsed from `key = value` files, and the language set that turns a key into
// the text to show: current language, then base language, then "(key)".

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "engine/core/error.hpp"

namespace engine_core {

// One named placeholder argument: {name} in a template is replaced by value.
using LocaleArg = std::pair<std::string_view, std::string_view>;

// A translated text: a view of a table's value when nothing had to be filled (valid while the
// Localization lives unchanged), else an owned text.
class TranslatedText {
public:
    explicit TranslatedText(std::string_view borrowed) : text_(borrowed) {}
    explicit TranslatedText(std::string owned) : text_(std::move(owned)) {}

    std::string_view view() const {
        if (const auto* v = std::get_if<std::string_view>(&text_)) return *v;
        return std::get<std::string>(text_);
    }
    operator std::string_view() const { return view(); }
    std::string str() const { return std::string(view()); }
    bool is_borrowed() const { return std::holds_alternative<std::string_view>(text_); }

    friend bool operator==(const TranslatedText& a, std::string_view b) { return a.view() == b; }

private:
    std::variant<std::string_view, std::string> text_;
};

struct StringTable {
    std::string language;
    // Sorted ascending by key bytes, keys unique; values held unescaped.
    std::vector<std::pair<std::string, std::string>> entries;

    // Parses a language file; LOCALE_PARSE_FAILED names the first bad line or the first
    // duplicated key.
    static Result<StringTable> from_text(std::string language, std::string_view text);

    std::optional<std::string_view> get(std::string_view key) const;
};

// Translation for code that should not know the concrete language set.
class Translate {
public:
    virtual ~Translate() = default;
    virtual TranslatedText t(std::string_view key) const = 0;
    virtual TranslatedText t_args(std::string_view key, std::span<const LocaleArg> args) const = 0;
    TranslatedText t_args(std::string_view key, std::initializer_list<LocaleArg> args) const {
        return t_args(key, std::span<const LocaleArg>(args.begin(), args.size()));
    }
};

class Localization final : public Translate {
public:
    // The same as with_base_language with the base "en".
    static Result<Localization> new_(std::vector<StringTable> tables);
    static Result<Localization> with_base_language(std::vector<StringTable> tables, std::string_view base);

    // Switches to `language` when a table for it is held; false (and no change) otherwise.
    bool set_language(std::string_view language);

    TranslatedText t(std::string_view key) const override;
    // Only the current language's table: no base fallback, no "(key)".
    std::optional<std::string_view> try_t(std::string_view key) const;
    using Translate::t_args;
    TranslatedText t_args(std::string_view key, std::span<const LocaleArg> args) const override;

    const std::vector<StringTable>& tables() const { return tables_; }
    std::string_view current_language() const { return tables_[current_].language; }
    std::string_view base_language() const { return tables_[base_].language; }

private:
    Localization(std::vector<StringTable> tables, std::size_t base)
        : tables_(std::move(tables)), current_(base), base_(base) {}
    std::optional<std::string_view> lookup(std::string_view key) const;

    std::vector<StringTable> tables_;  // sorted by language, never empty
    std::size_t current_;
    std::size_t base_;
};

// Reading and writing values of a language file. Neither fails: a malformed escape stays as
// written, and escape_value's output reads back (after trimming and unescaping) as its input.
std::string unescape_value(std::string_view text);
std::string escape_value(std::string_view text);

// The error of a bad line: "Sprache "de": {detail}" at file "<locale de>", line `line`.
EngineError parse_error(std::string_view language, std::uint32_t line, std::string detail);

}  // namespace engine_core
