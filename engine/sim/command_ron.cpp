/*
 * Reads a player command from RON and words what goes wrong in the RON reader's own style.
 * read_command_ron() sets up a CommandReader over the caller's reader; its read() picks a shape
 * from the first characters and hands over to map_shape() or positional(). Both resolve the kind
 * at once and buffer the other fields as TextValues, and build() passes kind and buffer to
 * command_from_body() after the closing bracket. Reader and lexer share one position, so the order
 * of lexer calls also decides which place an error names. Refusals held as a CommandError are
 * translated by ron_error().
 */
#include "engine/sim/command_ron.hpp"

#include <cctype>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "engine/core/text.hpp"
#include "platform/ron/messages.hpp"

namespace engine_sim {
namespace {

using engine_core::Result;
using platform_ron::Error;
using platform_ron::ErrorKind;
using platform_ron::Lexer;
using platform_ron::Reader;
using platform_ron::Value;
using Kind = TextValue::Kind;

constexpr std::string_view EXPECTED_COMMAND = "internally tagged enum Command";

// Copies the reader's value tree into the neutral form that command_from_body() takes, recursing
// through options, lists and maps. Integer widths survive as kinds, rounded up: 16 gives U16,
// anything above 32 gives the 64-bit kind.
TextValue from_ron(const Value& v) {
    switch (v.kind) {
        case Value::Kind::Bool:
            return TextValue::of_bool(v.boolean);
        case Value::Kind::Unsigned: {
            const Kind k = v.width <= 8    ? Kind::U8
                           : v.width <= 16 ? Kind::U16
                           : v.width <= 32 ? Kind::U32
                                           : Kind::U64;
            return TextValue::of_unsigned(v.unsigned_value, k);
        }
        case Value::Kind::Signed: {
            const Kind k = v.width <= 8    ? Kind::I8
                           : v.width <= 16 ? Kind::I16
                           : v.width <= 32 ? Kind::I32
                                           : Kind::I64;
            return TextValue::of_signed(v.signed_value, k);
        }
        case Value::Kind::F32:
            return TextValue::of_f64(v.float_value, Kind::F32);
        case Value::Kind::F64:
            return TextValue::of_f64(v.float_value);
        case Value::Kind::Char:
            return TextValue::of_char(v.character);
        case Value::Kind::String:
            return TextValue::of_text(std::string(v.text()));
        case Value::Kind::Bytes:
            return TextValue::of_bytes(std::string(v.text()));
        case Value::Kind::Unit:
            return TextValue::of_unit();
        case Value::Kind::Option:
            if (v.items().empty()) return TextValue::of_none();
            return TextValue::of_some(from_ron(v.items().front()));
        case Value::Kind::Seq: {
            TextValue seq = TextValue::of_seq();
            for (const Value& item : v.items()) seq.push(from_ron(item));
            return seq;
        }
        case Value::Kind::Map: {
            TextValue map = TextValue::of_map();
            for (const auto& [key, value] : v.entries()) map.add_entry(from_ron(key), from_ron(value));
            return map;
        }
    }
    return TextValue::of_unit();
}

// The reader's own description of a found value, so that every RON message reads alike.
std::string found_text(const TextValue& t) {
    if (t.kind() == Kind::Newtype) return "a newtype struct";
    Value v;
    if (t.is_unsigned()) {
        v.kind = Value::Kind::Unsigned;
        v.unsigned_value = t.unsigned_value();
    } else if (t.is_signed()) {
        v.kind = Value::Kind::Signed;
        v.signed_value = t.signed_value();
    } else {
        switch (t.kind()) {
            case Kind::Bool:
                v.kind = Value::Kind::Bool;
                v.boolean = t.boolean();
                break;
            case Kind::F32:
            case Kind::F64:
                v.kind = t.kind() == Kind::F32 ? Value::Kind::F32 : Value::Kind::F64;
                v.float_value = t.number();
                break;
            case Kind::Char:
                v.kind = Value::Kind::Char;
                v.character = t.character();
                break;
            case Kind::Text:
            case Kind::Bytes:
                v.kind = t.kind() == Kind::Text ? Value::Kind::String : Value::Kind::Bytes;
                v.set_text(t.text());
                break;
            case Kind::None:
            case Kind::Some:
                v.kind = Value::Kind::Option;
                break;
            case Kind::Seq:
                v.kind = Value::Kind::Seq;
                break;
            case Kind::Map:
                v.kind = Value::Kind::Map;
                break;
            default:
                v.kind = Value::Kind::Unit;
                break;
        }
    }
    return platform_ron::found_text(v);
}

// An empty record name becomes nullopt, so the field error is built without an enclosing name.
std::optional<std::string> outer_of(std::string_view record) {
    if (record.empty()) return std::nullopt;
    return std::string(record);
}

// Holds references to the caller's reader and its lexer, plus a view of the record name, so it
// must not outlive them. The reading methods pair enter() and leave() around nested values; a
// leave() left out on the success path would use up the nesting limit for the rest of the
// document.
struct CommandReader {
    Reader& r;
    Lexer& lx;
    std::string_view record;

    // The error takes the lexer's current span, so this has to be called right after the offending
    // token, before anything more is read.
    std::unexpected<Error> refuse(const CommandError& e) const {
        return std::unexpected(ron_error(lx, e, record));
    }
    std::unexpected<Error> refuse(std::string message) const {
        return std::unexpected(lx.error(std::move(message)));
    }
    std::unexpected<Error> missing_kind() const { return refuse(CommandError::missing_field("kind")); }

    // Runs after the closing bracket has been consumed, so a missing or ill-typed field is placed
    // there: in `(kind: "stop")` the missing `entity` is reported at the `)`.
    Result<Command, platform_ron::Error> build(CommandKind kind, const TextValue& body) const {
        auto command = command_from_body(kind, body);
        if (!command) return refuse(command.error());
        return *command;
    }

    Result<void, platform_ron::Error> ws() { return lx.skip_ws(); }

    // A buffered value, counted as one nesting level like the reader's own elements.
    Result<TextValue, platform_ron::Error> element() {
        ENGINE_TRY(r.enter());
        auto v = r.read_value();
        // Left before the result is looked at, so that a failed read gives its level back too.
        r.leave();
        if (!v) return std::unexpected(std::move(v.error()));
        return from_ron(*v);
    }

    // Also undoes the enter() made for the opening bracket, so it must run exactly once for each
    // bracket opened.
    Result<void, platform_ron::Error> close(char closing) {
        r.leave();
        ENGINE_TRY(ws());
        if (!lx.consume_char(closing)) return refuse(fmt::format("Expected closing `{}`", closing));
        return {};
    }

    // A list, or a tuple that is no named-field form: the variant name as a bare word, then
    // the fields in order.
    Result<Command, platform_ron::Error> positional(char closing) {
        lx.advance(1);
        ENGINE_TRY(r.enter());
        ENGINE_TRY(ws());
        // `[]` and `Halt()` hold no variant name, which is reported as a missing `kind` and not as
        // a bad identifier. Closing first puts the error on the bracket.
        if (lx.check_char(closing)) {
            ENGINE_TRY(close(closing));
            return missing_kind();
        }
        ENGINE_TRY(r.enter());
        // A bare word is required here, so `["stop", ...]` is refused with `Expected identifier`.
        // A raw identifier such as `r#stop` works as well.
        auto word = lx.identifier();
        r.leave();
        if (!word) return std::unexpected(std::move(word.error()));
        auto kind = command_kind_from_name(*word);
        if (!kind) return refuse(kind.error());
        auto comma = lx.comma();
        if (!comma) return std::unexpected(std::move(comma.error()));
        bool had_comma = *comma;
        // The variant name is not part of the body, so a length error counts the fields alone:
        // `[stop, [1, 0], [1, 0]]` has two elements where one is expected.
        TextValue body = TextValue::of_seq();
        for (;;) {
            // has_element() needs to know whether a comma came before: without one, only the
            // closing bracket may follow.
            auto more = ENGINE_TRY(r.has_element(had_comma, closing));
            if (!more) break;
            auto v = ENGINE_TRY(element());
            body.push(std::move(v));
            comma = lx.comma();
            if (!comma) return std::unexpected(std::move(comma.error()));
            had_comma = *comma;
        }
        ENGINE_TRY(close(closing));
        return build(*kind, body);
    }

    // Named fields in parentheses, or a braces map: "kind" is read at once as a RON string,
    // every other entry is buffered.
    Result<Command, platform_ron::Error> map_shape(bool named) {
        const char closing = named ? ')' : '}';
        lx.advance(1);
        ENGINE_TRY(r.enter());
        std::optional<CommandKind> kind;
        TextValue body = TextValue::of_map();
        // Starts as true because the first entry has no comma in front of it.
        bool had_comma = true;
        for (;;) {
            auto more = ENGINE_TRY(r.has_element(had_comma, closing));
            if (!more) break;
            TextValue key;
            if (named) {
                ENGINE_TRY(r.enter());
                auto id = lx.identifier();
                r.leave();
                if (!id) return std::unexpected(std::move(id.error()));
                key = TextValue::of_text(std::string(*id));
            } else {
                auto k = ENGINE_TRY(element());
                key = std::move(k);
            }
            const bool is_tag = key.is_text_like() && key.text() == "kind";
            // Checked at the key, before its value is read, so the error points at the second
            // `kind`. Other repeated keys go into the body as they are and are left to
            // command_from_body().
            if (is_tag && kind) return refuse(CommandError::duplicate_field("kind"));
            ENGINE_TRY(ws());
            if (!lx.consume_char(':')) return refuse("Expected colon");
            ENGINE_TRY(ws());
            if (is_tag) {
                ENGINE_TRY(r.enter());
                // The tag must be a string, quoted or raw, unlike the bare word in positional();
                // `kind: stop` gives `Expected string`.
                auto name = lx.string();
                r.leave();
                if (!name) return std::unexpected(std::move(name.error()));
                // Resolved here so that an unknown name is reported at the name itself and not at
                // the closing bracket.
                auto k = command_kind_from_name(*name);
                if (!k) return refuse(k.error());
                kind = *k;
            } else {
                auto v = ENGINE_TRY(element());
                // `kind` may come after the other fields, so these cannot be interpreted yet and
                // are kept until the loop is done.
                body.add_entry(std::move(key), std::move(v));
            }
            auto comma = ENGINE_TRY(lx.comma());
            had_comma = comma;
        }
        ENGINE_TRY(close(closing));
        if (!kind) return missing_kind();
        return build(*kind, body);
    }

    // An opening parenthesis: named fields when a bare word and a colon come first.
    Result<Command, platform_ron::Error> parenthesised() {
        // The look-ahead has to be undone, because both followers expect to stand on the `(`.
        // `(kind: "stop")` is named; `(stop, [2, 0])` meets a comma after the word and is a tuple,
        // and so is `(kind "stop")`, whose first word is then refused as a variant name.
        const Lexer::State backup = lx.save();
        lx.advance(1);
        bool named = false;
        ENGINE_TRY(ws());
        if (lx.skip_identifier()) {
            ENGINE_TRY(ws());
            named = lx.check_char(':');
        }
        lx.restore(backup);
        return named ? map_shape(true) : positional(')');
    }

    // `a..b`, `a..`, `..b`, `a..=b`: a map of bounds, so no "kind". True when one was read.
    std::optional<Result<Command, platform_ron::Error>> range() {
        const std::string_view rest = lx.rest();
        // Length of the bound at `at`, or 0 when there is none: an optional sign, then letters,
        // digits and underscores starting with a digit. A decimal point is not part of it, so
        // `2.5` measures 1, the text after that is not `..`, and the input is left to be read as a
        // plain number.
        const auto bound_length = [&](std::size_t at) {
            std::size_t n = at;
            if (n < rest.size() && (rest[n] == '+' || rest[n] == '-')) ++n;
            const std::size_t digits = n;
            while (n < rest.size() && (std::isalnum(static_cast<unsigned char>(rest[n])) || rest[n] == '_'))
                ++n;
            if (n == digits || !std::isdigit(static_cast<unsigned char>(rest[digits]))) return std::size_t{0};
            return n - at;
        };
        const std::size_t first = bound_length(0);
        if (rest.substr(first, 2) != "..") return std::nullopt;
        std::size_t at = first + 2;
        if (at < rest.size() && rest[at] == '=') ++at;
        const std::size_t second = bound_length(at);
        // For `1..3` the first bound is 1 long and the second starts at offset 3 and is 1 long, so
        // 4 characters are consumed and the error spans the whole range.
        lx.advance(at + second);
        // `..` without bounds counts as a unit value and so has the wrong type, while a range with
        // a bound counts as a map that lacks `kind`.
        if (first == 0 && second == 0)
            return refuse(CommandError::invalid_type(TextValue::of_unit(), std::string(EXPECTED_COMMAND)));
        return missing_kind();
    }

    Result<Command, platform_ron::Error> read() {
        auto c = lx.peek_char_or_eof();
        if (!c) return std::unexpected(std::move(c.error()));
        // Must come before the value test below, because `1..3` begins like a number.
        if (*c == '.' || *c == '+' || *c == '-' || (*c >= '0' && *c <= '9'))
            if (auto in_range = range()) return std::move(*in_range);
        static constexpr std::string_view VALUE_WORDS[] = {"true",   "false",  "None", "Some",   "inf",
                                                           "inff32", "inff64", "NaN",  "NaNf32", "NaNf64"};
        // Collects the starts of values that cannot be a command. `()` is listed as a unit, so it
        // does not reach the `(` case, whereas `( )` does and is reported as lacking its `kind`.
        bool value = *c == '"' || *c == '\'' || *c == '.' || *c == '+' || *c == '-' ||
                     (*c >= '0' && *c <= '9') || lx.check_str("r\"") || lx.check_str("r#\"") ||
                     lx.check_str("r##") || lx.check_str("b\"") || lx.check_str("b'") ||
                     lx.check_str("br\"") || lx.check_str("br#") || lx.check_str("()");
        // These words have to be ruled out before an identifier is skipped; otherwise `Some(1)`
        // would pass as a name in front of a command's parenthesis.
        for (auto word : VALUE_WORDS) value = value || lx.check_ident(word);
        if (value) {
            auto v = ENGINE_TRY(r.read_value());
            TextValue found = from_ron(v);
            // A character is described as text here.
            if (found.kind() == Kind::Char) {
                std::string s;
                engine_core::append_utf8(s, found.character());
                found = TextValue::of_text(std::move(s));
            }
            return refuse(CommandError::invalid_type(found, std::string(EXPECTED_COMMAND)));
        }
        if (lx.skip_identifier()) {
            // A word in front of the command's parenthesis is ignored; alone it is a unit.
            ENGINE_TRY(ws());
            if (!lx.check_char('('))
                return refuse(
                    CommandError::invalid_type(TextValue::of_unit(), std::string(EXPECTED_COMMAND)));
        }
        c = lx.peek_char_or_eof();
        if (!c) return std::unexpected(std::move(c.error()));
        switch (*c) {
            case '(':
                return parenthesised();
            case '[':
                return positional(']');
            case '{':
                return map_shape(false);
            default:
                return refuse(platform_ron::unexpected_char_text(*c));
        }
    }
};

}  // namespace

// Only missing and duplicate fields carry the record name. The other refusals become finished
// sentences, built from the reader's phrases, and ignore `record`.
Error ron_error(const Lexer& lexer, const CommandError& e, std::string_view record) {
    switch (e.kind) {
        case CommandErrorKind::MissingField:
            return lexer.error(ErrorKind::MissingField, e.name, outer_of(record));
        case CommandErrorKind::DuplicateField:
            return lexer.error(ErrorKind::DuplicateField, e.name, outer_of(record));
        case CommandErrorKind::InvalidType:
        case CommandErrorKind::InvalidValue:
            return lexer.error(platform_ron::invalid_type_text(e.expected, found_text(e.found)));
        case CommandErrorKind::InvalidLength:
            return lexer.error(platform_ron::invalid_length_text(e.expected, e.length));
        case CommandErrorKind::UnknownVariant: {
            // Worded here rather than as the reader's variant error, so that no enclosing enum
            // or record adds its name.
            const std::vector<std::string> names(e.variants.begin(), e.variants.end());
            return lexer.error("Unexpected enum variant named " + platform_ron::identifier_text(e.name) +
                               ", " + platform_ron::expected_list(names, "there are no variants"));
        }
    }
    return lexer.error("Unexpected command");
}

Result<Command, platform_ron::Error> read_command_ron(Reader& reader, std::string_view record) {
    CommandReader cr{reader, reader.lexer(), record};
    return cr.read();
}

Result<Command, platform_ron::Error> read_command_field(Reader& reader, std::string_view record) {
    Lexer& lx = reader.lexer();
    ENGINE_TRY(lx.skip_ws());
    if (!lx.consume_char(':')) return std::unexpected(lx.error("Expected colon"));
    ENGINE_TRY(lx.skip_ws());
    ENGINE_TRY(reader.enter());
    auto command = read_command_ron(reader, record);
    reader.leave();
    if (!command) return command;
    // Only a lexer failure matters here. The comma is optional, and the caller is not told whether
    // one was there.
    ENGINE_TRY(lx.comma());
    return command;
}

engine_core::EngineError szenario_ron_error(std::string_view script_path, const Error& error) {
    return engine_core::EngineError(
        engine_core::ErrorCode::INVALID_ARGUMENT,
        fmt::format("{} is not valid Szenario RON: {}", script_path, error.to_string()));
}

}  // namespace engine_sim
