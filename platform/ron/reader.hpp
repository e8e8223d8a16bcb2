#pragma once
// The typed RON reader. A caller reads one value per text with `read_document` and describes
// its records, enums and lists with the helpers below; the reader produces every message and
// position itself, so that all RON files of the system fail with the same words.
//
// Reading a whole text as one record:
//
//     static const platform_ron::RecordSpec AUDIO{"AudioSettings", {"master", "music"}, {}};
//     auto audio = platform_ron::read_document<AudioSettings>(
//         text, [](Reader& r) -> Result<AudioSettings, Error> {
//         AudioSettings a;  // defaults stand for missing fields
//         auto res = r.read_record(AUDIO, [&](Reader& r, std::size_t field) -> Result<void, Error> {
//             switch (field) {
//                 case 0: return r.read_into(a.master);
//                 default: return r.read_into(a.music);
//             }
//         });
//         if (!res) return std::unexpected(res.error());
//         return a;
//     });
//     if (!audio) ... audio.error().to_string() is "3:7-3:12: Unexpected duplicate field ..."
//
// Enums: `read_unit_enum(spec)` for bare names; `read_enum(spec, payload)` where the payload
// callback reads a newtype (`read_newtype_payload`) or record variant (`read_struct_payload`,
// field errors then name the variant). Unknown names fail with
// "Unexpected variant named `x` in enum `E`, expected one of ... instead"; a number there with
// "Found invalid std identifier ..." (or "Expected identifier" with `plain_identifier_error`).
// Shapes the helpers do not cover are read with `read_value` (a buffered `Value`) or with the
// lexer and the building blocks (`enter`, `has_element`, `begin_record`, ...) directly.
//
// The record may carry its name (checked: "Expected struct `A` but found `B`") or not (unless
// the text switches explicit struct names on); fields come in any order; a field given twice
// fails at its name ("Unexpected duplicate field named `x` in `A`"); unknown fields are skipped
// with their (well-formed) value, or refused when the `RecordSpec` says so; after the closing
// parenthesis the first required field that did not appear, in declaration order, fails
// ("Unexpected missing field named `x` in `A`"). Field errors raised inside a record's values
// that name no record yet get this record's name, as do those inside enum variant payloads.
//
// Every value function expects the whitespace before it skipped (the helpers do that between
// tokens) and the recursion limit counts each record, list, map, tuple, option, enum and
// newtype, and (unless `Options::count_elements` is off) each of their elements, keys and values.
//
// Errors are `platform_ron::Error`: a span and a message; `to_string()` gives "L:C: message" or
// "L:C-L:C: message". Callers wrap it in their own `EngineError`.

#include <cstdint>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/ron/error.hpp"
#include "platform/ron/lexer.hpp"
#include "platform/ron/messages.hpp"
#include "platform/ron/value.hpp"

namespace platform_ron {

// Open containers allowed at once whatever the options say: deeper text would run the
// recursive reader out of stack (in a sanitizer build soon after 500 levels).
inline constexpr std::size_t MAX_NESTING = 256;

struct Options {
    // Open levels allowed at once; nothing means no limit but MAX_NESTING.
    std::optional<std::size_t> recursion_limit = 128;
    // Extensions on before the text's own `#![enable(...)]` header.
    std::uint8_t extensions = 0;
    // Count each element, key and value as a level of its own besides its container (the
    // reader's usual counting); off, only records, lists, maps, tuples, options, enums and
    // newtypes count.
    bool count_elements = true;
    // The text is the caller's to spend: it is read no more once the read is done, and no
    // buffered value of it is kept past that. The reader then hands the memory of the text it
    // has passed back to the system as it goes (that part of a text in memory reads as zeros
    // afterwards), so a large file's text and what is read from it are not held at once.
    bool spend_text = false;
};

struct RecordSpec {
    // The record's name; empty for the fields of an enum's record variant.
    std::string name;
    // Field names in declaration order (at most 64).
    std::vector<std::string> fields;
    // Indices of the fields that must be given; the others keep the caller's defaults.
    std::vector<std::size_t> required;
    // Refuse fields the record does not have instead of skipping them.
    bool deny_unknown_fields = false;
};

// A record whose every field is required.
RecordSpec all_required(std::string name, std::vector<std::string> fields);

struct EnumSpec {
    std::string name;
    std::vector<std::string> variants;  // declaration order
    // A number or other run of raw identifier characters in place of the variant name fails
    // with "Expected identifier" instead of the raw-identifier suggestion (the input names).
    bool plain_identifier_error = false;
};

class Reader {
public:
    explicit Reader(std::string_view text, Options options = {});

    // Checks UTF-8, skips leading whitespace and comments and reads the extension header.
    Result<void, Error> begin();
    // Only whitespace and comments may follow the value.
    Result<void, Error> end();

    Lexer& lexer() { return lex_; }
    std::uint8_t extensions() const { return exts_; }
    // An error at the reader's current place, for callers that check what they have read.
    Error error(std::string message) const { return lex_.error(std::move(message)); }
    // "Expected {expected} but found {value} instead", spanning a value read with `read_value`:
    // for readers that refuse a value of the wrong kind whole.
    Error wrong_type(const Value& value, std::string_view expected) const;

    // Scalars.
    Result<bool, Error> read_bool();
    template <class T>
    requires std::is_integral_v<T> &&(!std::is_same_v<T, bool>)Result<T, Error> read_int() {
        return lex_.integer<T>();
    }
    Result<float, Error> read_f32() { return lex_.floating<float>(); }
    Result<double, Error> read_f64() { return lex_.floating<double>(); }
    Result<std::string, Error> read_string() { return lex_.string(); }
    Result<char32_t, Error> read_char() { return lex_.character(); }
    Result<std::string, Error> read_bytes() { return lex_.byte_string(); }
    Result<void, Error> read_unit();
    // A bare identifier (raw identifiers without their r#).
    Result<std::string, Error> read_identifier();

    // Reads into a variable of a scalar type (bool, integers, float, double, std::string, char32_t).
    template <class T>
    Result<void, Error> read_into(T& out);

    // Any value, buffered with its kinds and spans; its undecoded strings refer into the text.
    Result<Value, Error> read_value();
    // Any well-formed value, thrown away.
    Result<void, Error> skip_value();

    // Records: `field(Reader&, index)` reads the value of each field found.
    template <class F>
    Result<void, Error> read_record(const RecordSpec& spec, F&& field);

    // `None`, or `Some(` value `)`; with implicit Some switched on also the bare value.
    // `some(Reader&)` reads the value; the result tells whether one was there.
    template <class F>
    Result<bool, Error> read_option(F&& some);

    // A list in square brackets; `element(Reader&)` reads each element.
    template <class F>
    Result<void, Error> read_list(F&& element);

    // A tuple of exactly `length` elements in parentheses; `expected` is the description in
    // the too-few message ("a tuple of size 2"). `element(Reader&, index)`.
    template <class F>
    Result<void, Error> read_tuple(std::string_view expected, std::size_t length, F&& element);

    // A map in braces; `key(Reader&)` then `value(Reader&)` for each entry.
    template <class K, class V>
    Result<void, Error> read_map(K&& key, V&& value);

    // A newtype record `Name(value)`: the name optional and checked, the parentheses dropped
    // with unwrapped newtypes switched on.
    template <class F>
    Result<void, Error> read_newtype(std::string_view name, F&& inner);

    // An enum value: the variant's name, then `payload(Reader&, index)`, which reads what the
    // variant carries with one of the payload functions below (or nothing for a unit variant).
    template <class F>
    Result<void, Error> read_enum(const EnumSpec& spec, F&& payload);
    // An enum of unit variants only: its index.
    Result<std::size_t, Error> read_unit_enum(const EnumSpec& spec);

    // Payloads of the variant just read by `read_enum`.
    template <class F>
    Result<void, Error> read_newtype_payload(F&& inner);
    template <class F>
    Result<void, Error> read_struct_payload(const RecordSpec& fields, F&& field);

    // Building blocks of the helpers above, for readers with unusual shapes.
    // One more open container, or the recursion-limit (or MAX_NESTING) error.
    Result<void, Error> enter() {
        ENGINE_TRY(take_level());
        if (open_containers_ == MAX_NESTING) return nesting_limit_error();
        ++open_containers_;
        return {};
    }
    void leave() {
        if (open_containers_ > 0) --open_containers_;
        give_level();
    }
    // The same for an element, key or value inside a container; these count only when
    // `Options::count_elements` is on, and never against MAX_NESTING.
    Result<void, Error> enter_element() {
        return options_.count_elements ? take_level() : Result<void, Error>();
    }
    void leave_element() {
        if (options_.count_elements) give_level();
    }
    struct RecordState {
        std::uint64_t seen = 0;
        bool had_comma = true;
        bool unwrapped = false;
        std::size_t next = 0;  // the field looked at first
    };
    // `name` is the record's name for this read (empty: no name may stand, as for variants).
    Result<void, Error> begin_record(std::string_view name, RecordState& st);
    // The next field's index, or nothing at the end; skips (or refuses) unknown fields.
    Result<std::optional<std::size_t>, Error> next_field(const RecordSpec& spec, RecordState& st);
    Result<void, Error> after_field_value(RecordState& st) {
        auto c = ENGINE_TRY(lex_.comma());
        st.had_comma = c;
        return {};
    }
    Result<void, Error> end_record(const RecordSpec& spec, RecordState& st);
    // Inside a comma-separated sequence: whether another element follows.
    [[gnu::always_inline]] Result<bool, Error> has_element(bool& had_comma, char terminator) {
        ENGINE_TRY(lex_.skip_ws());
        const bool more = !lex_.check_char(terminator);
        if (had_comma || !more) return more;
        return lex_.fail<bool>("Expected comma");
    }

private:
    Result<void, Error> take_level() {
        if (remaining_) {
            if (*remaining_ == 0) return recursion_limit_error();
            --*remaining_;
        }
        return {};
    }
    void give_level() {
        if (remaining_ && *remaining_ < std::numeric_limits<std::size_t>::max()) ++*remaining_;
    }
    // Hands back the memory of a spent text some way behind the cursor.
    void pass_text();
    // A word of the text as a buffered value's text: a copy when the text is spent.
    void set_word(Value& out, std::string_view word) const;
    Result<void, Error> recursion_limit_error() const;
    Result<void, Error> nesting_limit_error() const;
    Result<void, Error> any(Value* out, bool content_newtype);
    Result<void, Error> any_struct(Value* out, std::optional<std::string_view> ident, bool content_newtype);
    Result<void, Error> any_record_fields(Value* out);
    Result<void, Error> any_tuple(Value* out, bool unwrap_single);
    Result<void, Error> any_list(Value* out);
    Result<void, Error> any_map(Value* out);
    Result<void, Error> any_number(Value* out);
    Result<void, Error> consume_struct_name(std::string_view name);
    Result<std::size_t, Error> variant_index(const EnumSpec& spec);
    template <class F>
    Result<void, Error> read_record_as(const RecordSpec& spec, std::string_view name, F&& field);

    Lexer lex_;
    Options options_;
    std::uint8_t exts_ = 0;
    std::optional<std::size_t> remaining_;
    std::size_t open_containers_ = 0;
    std::string last_identifier_;
    // Set while a variant's newtype payload is read with unwrapped variant newtypes on: the
    // payload record or tuple then has no parentheses of its own.
    bool newtype_variant_ = false;
    // Children of the buffered containers still open, innermost last; each container moves
    // its own into one block of the tree's region when it closes.
    ChunkStack<Value> open_items_;
    ChunkStack<Value::Entry> open_entries_;
    // The region of the tree `read_value` is building.
    Region* region_ = nullptr;
    // With a spent text: where the cursor next hands back the text behind it (never, for
    // any other text), and how far it has been handed back.
    std::size_t release_at_ = std::numeric_limits<std::size_t>::max();
    std::size_t released_ = 0;
};

// Reads one whole text: header, `read(Reader&)` giving the value, then the trailing check.
template <class T, class F>
Result<T, Error> read_document(std::string_view text, F&& read, Options options = {}) {
    Reader r(text, options);
    ENGINE_TRY(r.begin());
    Result<T, Error> value = read(r);
    if (!value) return value;
    ENGINE_TRY(r.end());
    return value;
}

// ---- template definitions ----

template <class T>
Result<void, Error> Reader::read_into(T& out) {
    if constexpr (std::is_same_v<T, bool>) {
        auto v = ENGINE_TRY(read_bool());
        out = v;
    } else if constexpr (std::is_integral_v<T> && !std::is_same_v<T, char32_t>) {
        if (lex_.short_integer(out)) return {};
        auto v = ENGINE_TRY(read_int<T>());
        out = v;
    } else if constexpr (std::is_same_v<T, float>) {
        auto v = ENGINE_TRY(read_f32());
        out = v;
    } else if constexpr (std::is_same_v<T, double>) {
        auto v = ENGINE_TRY(read_f64());
        out = v;
    } else if constexpr (std::is_same_v<T, std::string>) {
        ENGINE_TRY(lex_.string(out));
    } else if constexpr (std::is_same_v<T, char32_t>) {
        auto v = ENGINE_TRY(read_char());
        out = v;
    } else {
        static_assert(sizeof(T) == 0, "read_into takes scalars; use the record, list and enum helpers");
    }
    return {};
}

template <class F>
Result<void, Error> Reader::read_record(const RecordSpec& spec, F&& field) {
    return read_record_as(spec, spec.name, std::forward<F>(field));
}

template <class F>
Result<void, Error> Reader::read_record_as(const RecordSpec& spec, std::string_view name, F&& field) {
    RecordState st;
    auto res = [&]() -> Result<void, Error> {
        ENGINE_TRY(begin_record(name, st));
        for (;;) {
            auto f = ENGINE_TRY(next_field(spec, st));
            if (!f) break;
            ENGINE_TRY(enter_element());
            Result<void, Error> v = field(*this, *f);
            leave_element();
            if (!v) return v;
            ENGINE_TRY(after_field_value(st));
        }
        return end_record(spec, st);
    }();
    if (!res) res.error().with_outer(name);
    return res;
}

template <class F>
Result<bool, Error> Reader::read_option(F&& some) {
    if (lex_.consume_ident("None")) return false;
    if (lex_.consume_ident("Some")) {
        ENGINE_TRY(lex_.skip_ws());
        if (!lex_.consume_char('(')) return lex_.fail<bool>("Expected option");
        ENGINE_TRY(lex_.skip_ws());
        newtype_variant_ = (exts_ & UNWRAP_VARIANT_NEWTYPES) != 0;
        ENGINE_TRY(enter());
        Result<void, Error> v = some(*this);
        leave();
        newtype_variant_ = false;
        if (!v) return std::unexpected(std::move(v.error()));
        ENGINE_TRY(lex_.comma());
        if (!lex_.consume_char(')')) return lex_.fail<bool>("Expected closing `)`");
        return true;
    }
    if (exts_ & IMPLICIT_SOME) {
        ENGINE_TRY(enter());
        Result<void, Error> v = some(*this);
        leave();
        if (!v) return std::unexpected(std::move(v.error()));
        return true;
    }
    return lex_.fail<bool>("Expected option");
}

template <class F>
Result<void, Error> Reader::read_list(F&& element) {
    newtype_variant_ = false;
    if (!lex_.consume_char('[')) return lex_.fail<void>("Expected opening `[`");
    ENGINE_TRY(enter());
    bool had_comma = true;
    for (;;) {
        auto more = ENGINE_TRY(has_element(had_comma, ']'));
        if (!more) break;
        ENGINE_TRY(enter_element());
        Result<void, Error> v = element(*this);
        leave_element();
        if (!v) return v;
        auto c = ENGINE_TRY(lex_.comma());
        had_comma = c;
        if (lex_.offset() >= release_at_) [[unlikely]]
            pass_text();
    }
    leave();
    ENGINE_TRY(lex_.skip_ws());
    if (!lex_.consume_char(']')) return lex_.fail<void>("Expected closing `]`");
    return {};
}

template <class F>
Result<void, Error> Reader::read_tuple(std::string_view expected, std::size_t length, F&& element) {
    const bool unwrapped = newtype_variant_;
    newtype_variant_ = false;
    if (!unwrapped && !lex_.consume_char('(')) return lex_.fail<void>("Expected opening `(`");
    ENGINE_TRY(enter());
    bool had_comma = true;
    for (std::size_t i = 0; i < length; ++i) {
        auto more = ENGINE_TRY(has_element(had_comma, ')'));
        if (!more) return lex_.fail<void>(invalid_length_text(expected, i));
        ENGINE_TRY(enter_element());
        Result<void, Error> v = element(*this, i);
        leave_element();
        if (!v) return v;
        auto c = ENGINE_TRY(lex_.comma());
        had_comma = c;
    }
    leave();
    ENGINE_TRY(lex_.skip_ws());
    if (!unwrapped && !lex_.consume_char(')')) return lex_.fail<void>("Expected closing `)`");
    return {};
}

template <class K, class V>
Result<void, Error> Reader::read_map(K&& key, V&& value) {
    newtype_variant_ = false;
    if (!lex_.consume_char('{')) return lex_.fail<void>("Expected opening `{`");
    ENGINE_TRY(enter());
    bool had_comma = true;
    for (;;) {
        auto more = ENGINE_TRY(has_element(had_comma, '}'));
        if (!more) break;
        ENGINE_TRY(enter_element());
        Result<void, Error> k = key(*this);
        leave_element();
        if (!k) return k;
        ENGINE_TRY(lex_.skip_ws());
        if (!lex_.consume_char(':')) return lex_.fail<void>("Expected colon");
        ENGINE_TRY(lex_.skip_ws());
        ENGINE_TRY(enter_element());
        Result<void, Error> v = value(*this);
        leave_element();
        if (!v) return v;
        auto c = ENGINE_TRY(lex_.comma());
        had_comma = c;
        if (lex_.offset() >= release_at_) [[unlikely]]
            pass_text();
    }
    leave();
    ENGINE_TRY(lex_.skip_ws());
    if (!lex_.consume_char('}')) return lex_.fail<void>("Expected closing `}`");
    return {};
}

template <class F>
Result<void, Error> Reader::read_newtype(std::string_view name, F&& inner) {
    if ((exts_ & UNWRAP_NEWTYPES) || newtype_variant_) {
        newtype_variant_ = false;
        ENGINE_TRY(enter());
        Result<void, Error> v = inner(*this);
        leave();
        return v;
    }
    ENGINE_TRY(consume_struct_name(name));
    ENGINE_TRY(lex_.skip_ws());
    if (!lex_.consume_char('(')) {
        if (name.empty()) return lex_.fail<void>("Expected opening `(`");
        return lex_.fail<void>("Expected opening `(` for struct " + identifier_text(name));
    }
    ENGINE_TRY(lex_.skip_ws());
    ENGINE_TRY(enter());
    Result<void, Error> v = inner(*this);
    leave();
    if (!v) return v;
    ENGINE_TRY(lex_.comma());
    if (!lex_.consume_char(')')) return lex_.fail<void>("Expected closing `)`");
    return {};
}

template <class F>
Result<void, Error> Reader::read_enum(const EnumSpec& spec, F&& payload) {
    newtype_variant_ = false;
    auto res = [&]() -> Result<void, Error> {
        ENGINE_TRY(enter());
        auto index = ENGINE_TRY(variant_index(spec));
        Result<void, Error> v = payload(*this, index);
        leave();
        return v;
    }();
    if (!res && res.error().kind == ErrorKind::UnknownVariant && !res.error().outer &&
        !res.error().expected.empty())
        res.error().outer = spec.name;
    return res;
}

template <class F>
Result<void, Error> Reader::read_newtype_payload(F&& inner) {
    const std::string variant = last_identifier_;
    auto res = [&]() -> Result<void, Error> {
        ENGINE_TRY(lex_.skip_ws());
        if (!lex_.consume_char('(')) return lex_.fail<void>("Expected opening `(`");
        ENGINE_TRY(lex_.skip_ws());
        newtype_variant_ = (exts_ & UNWRAP_VARIANT_NEWTYPES) != 0;
        ENGINE_TRY(enter());
        Result<void, Error> v = inner(*this);
        leave();
        newtype_variant_ = false;
        if (!v) return v;
        ENGINE_TRY(lex_.comma());
        if (!lex_.consume_char(')')) return lex_.fail<void>("Expected closing `)`");
        return {};
    }();
    if (!res) res.error().with_outer(variant);
    return res;
}

template <class F>
Result<void, Error> Reader::read_struct_payload(const RecordSpec& fields, F&& field) {
    const std::string variant = last_identifier_;
    ENGINE_TRY(lex_.skip_ws());
    auto res = read_record_as(fields, std::string_view(), std::forward<F>(field));
    if (!res) res.error().with_outer(variant);
    return res;
}

}  // namespace platform_ron
