/*
 * Builds the text of RON error messages and writes floats, characters and strings as RON literals.
 * Character tests on Unicode general categories decide whether a name is a plain identifier, needs
 * the raw form or is invalid, and the messages that name a field or variant pass it through that
 * choice. Error::message() picks its wording by error kind, and Error::to_string() puts the span
 * in front when there is one. The float writers share one digit layout, and the character and
 * string writers share one escaping routine. The code keeps no state between calls; its results
 * depend on the arguments and on the error object.
 */
#include "platform/ron/messages.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "engine/core/text.hpp"
#include "engine/core/unicode.hpp"
#include "platform/ron/error.hpp"
#include "platform/ron/value.hpp"

namespace platform_ron {
namespace {

using engine_core::append_hex;
using engine_core::append_hex_byte;
using engine_core::GeneralCategory;

bool is_letter_like(char32_t c) {
    switch (engine_core::general_category(c)) {
        case GeneralCategory::Lu:
        case GeneralCategory::Ll:
        case GeneralCategory::Lt:
        case GeneralCategory::Lm:
        case GeneralCategory::Lo:
        case GeneralCategory::Nl:
            return true;
        default:
            return false;
    }
}

// The shortest round-trip digits of `v` as plain decimals, written to `out` (room for
// `FLOAT_TEXT_MAX` bytes: a double's smallest has 323 zeros after the point, then 17 digits);
// the end of the text, and whether it has a fraction part.
constexpr std::size_t FLOAT_TEXT_MAX = FLOAT_LITERAL_MAX - 2;

// Takes the shortest digits from scientific notation and places the decimal point itself, so no
// exponent appears in the result. No terminator is written: the returned pointer is the only mark
// of the end.
template <class T>
char* plain_decimal(char* out, T v, bool& fraction) {
    fraction = false;
    // The sign of a NaN is dropped here; a caller that needs it must write it first.
    if (std::isnan(v)) return std::copy_n("NaN", 3, out);
    if (std::isinf(v)) return v < 0 ? std::copy_n("-inf", 4, out) : std::copy_n("inf", 3, out);
    // "-d.ddde-xx": the digits, then the power of ten of the first one.
    char sci[64];
    const char* const end = std::to_chars(sci, sci + sizeof sci, v, std::chars_format::scientific).ptr;
    const char* p = sci;
    if (*p == '-') *out++ = *p++;
    char digits[24];
    int count = 0;
    for (; *p != 'e'; ++p)
        if (*p != '.') digits[count++] = *p;
    int exp = 0;
    // `p` stands on the 'e' and `p[1]` is the exponent's sign, which to_chars writes even for
    // positive exponents, so the exponent's digits begin at `p + 2`.
    for (const char* e = p + 2; e != end; ++e) exp = exp * 10 + (*e - '0');
    if (p[1] == '-') exp = -exp;
    // Shortest digits end in a zero only when the value is zero.
    const int point = 1 + exp;  // digits before the decimal point
    // The value is below one: 1.5e-07 gives digits "15" and point -6, so six zeros follow "0." and
    // the text is 0.00000015.
    if (point <= 0) {
        out = std::copy_n("0.", 2, out);
        out = std::fill_n(out, -point, '0');
        fraction = true;
        return std::copy_n(digits, count, out);
    }
    // The digits end at or before the point: 1.5e+03 gives digits "15" and point 4, so two zeros
    // are added for 1500 and `fraction` stays false.
    if (point >= count) return std::fill_n(std::copy_n(digits, count, out), point - count, '0');
    // The point falls inside the digits: 1.25e+01 gives "125" and point 2, hence 12.5.
    out = std::copy_n(digits, point, out);
    *out++ = '.';
    fraction = true;
    return std::copy_n(digits + point, count - point, out);
}

template <class T>
std::string float_text_impl(T v) {
    char buf[FLOAT_TEXT_MAX];
    bool fraction = false;
    return std::string(buf, plain_decimal(buf, v, fraction));
}

// Adds ".0" to a finite value that has no fraction part, so 3 becomes 3.0 and does not look like
// an integer. FLOAT_TEXT_MAX is two bytes below FLOAT_LITERAL_MAX to leave room for this suffix.
// Infinities and NaN are left without it.
template <class T>
char* float_literal_impl(char* out, T v) {
    // The reader takes `-NaN`; without the sign a negative NaN would read back positive.
    if (std::isnan(v) && std::signbit(v)) *out++ = '-';
    bool fraction = false;
    char* const end = plain_decimal(out, v, fraction);
    return !fraction && std::isfinite(v) ? std::copy_n(".0", 2, end) : end;
}

// `quote_kept` names the one quote character that goes out bare, for text where it cannot be taken
// for the delimiter. With 0 both quotes are escaped.
void append_escaped(std::string& out, char32_t c, char quote_kept) {
    switch (c) {
        case U'"':
            out += quote_kept == '"' ? "\"" : "\\\"";
            return;
        case U'\'':
            out += quote_kept == '\'' ? "'" : "\\'";
            return;
        case U'\\':
            out += "\\\\";
            return;
        case U'\0':
            out += "\\0";
            return;
        case U'\t':
            out += "\\t";
            return;
        case U'\r':
            out += "\\r";
            return;
        case U'\n':
            out += "\\n";
            return;
        default:
            break;
    }
    // Characters that extend a grapheme are escaped even when printable, because they would merge
    // visually with whatever stands before them.
    if (engine_core::is_printable(c) && !engine_core::is_grapheme_extend(c)) {
        engine_core::append_utf8(out, c);
    } else {
        out += "\\u{";
        append_hex(out, static_cast<std::uint32_t>(c));
        out += '}';
    }
}

}  // namespace

// ASCII is settled without a category lookup. The underscore must be named here because its
// category is not among the letter-like ones.
bool is_ident_first_char(char32_t c) {
    if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    return is_letter_like(c);
}

bool is_ident_continue_char(char32_t c) {
    if (c < 0x80)
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (is_letter_like(c)) return true;
    switch (engine_core::general_category(c)) {
        case GeneralCategory::Mn:
        case GeneralCategory::Mc:
        case GeneralCategory::Nd:
        case GeneralCategory::Pc:
            return true;
        default:
            return false;
    }
}

// Wider than a plain identifier: '.', '+' and '-' are allowed, and since this test also serves for
// the first character, a raw name may begin with a digit.
bool is_ident_raw_char(char32_t c) {
    return is_ident_continue_char(c) || c == '.' || c == '+' || c == '-';
}

namespace {
// Relies on decode_utf8 moving `pos` past each character. Malformed UTF-8 gives false, while an
// empty remainder gives true, so callers that must refuse empty names check for that themselves.
template <class F>
bool all_chars(std::string_view s, F pred, std::size_t from = 0) {
    std::size_t pos = from;
    while (pos < s.size()) {
        const auto c = engine_core::decode_utf8(s, pos);
        if (!c || !pred(*c)) return false;
    }
    return true;
}
}  // namespace

bool is_plain_identifier(std::string_view name) {
    if (name.empty()) return false;
    std::size_t pos = 0;
    const auto first = engine_core::decode_utf8(name, pos);
    // Decoding the first character has moved `pos` past it, so the looser rule applies only to the
    // rest; a one-character name passes with nothing left to test.
    return first && is_ident_first_char(*first) && all_chars(name, is_ident_continue_char, pos);
}

// Three outcomes: `ab` is shown in backquotes as it is, `a-b` gets the r# prefix, and a name that
// is empty or has a character such as a space is quoted and marked invalid. The validity test
// comes first, so the raw form is never offered for a name it cannot spell.
std::string identifier_text(std::string_view name) {
    if (name.empty() || !all_chars(name, is_ident_raw_char))
        return engine_core::quoted(name) + "_[invalid identifier]";
    if (!is_plain_identifier(name)) return "`r#" + std::string(name) + "`";
    return "`" + std::string(name) + "`";
}

std::string expected_list(std::span<const std::string> names, std::string_view none_text) {
    switch (names.size()) {
        case 0:
            return std::string(none_text);
        case 1:
            return "expected " + identifier_text(names[0]) + " instead";
        case 2:
            return "expected either " + identifier_text(names[0]) + " or " + identifier_text(names[1]) +
                   " instead";
        default:
            break;
    }
    std::string out = "expected one of ";
    for (std::size_t i = 0; i < names.size(); ++i) {
        // From three names on, a comma also precedes the last "or": "expected one of `a`, `b`, or
        // `c` instead".
        if (i > 0) out += i + 1 == names.size() ? ", or " : ", ";
        out += identifier_text(names[i]);
    }
    return out + " instead";
}

// The two overloads stay separate because the shortest digits depend on the type: 0.1f prints as
// 0.1, but widened to double it would print as 0.10000000149011612.
std::string float_text(double v) {
    return float_text_impl(v);
}
std::string float_text(float v) {
    return float_text_impl(v);
}
// `out` needs room for FLOAT_LITERAL_MAX bytes. The return value is the end of the text, which is
// not null-terminated.
char* write_float_literal(char* out, double v) {
    return float_literal_impl(out, v);
}
char* write_float_literal(char* out, float v) {
    return float_literal_impl(out, v);
}

std::string found_text(const Value& v) {
    switch (v.kind) {
        case Value::Kind::Bool:
            return std::string("the boolean `") + (v.boolean ? "true" : "false") + "`";
        case Value::Kind::Unsigned:
            return "the unsigned integer `" + std::to_string(v.unsigned_value) + "`";
        case Value::Kind::Signed:
            return "the signed integer `" + std::to_string(v.signed_value) + "`";
        case Value::Kind::F32:
        case Value::Kind::F64:
            return "the floating point number `" + float_text(v.float_value) + "`";
        case Value::Kind::Char: {
            std::string s = "the UTF-8 character `";
            engine_core::append_utf8(s, v.character);
            return s + "`";
        }
        case Value::Kind::String:
            return "the string " + engine_core::quoted(v.text());
        // Bytes are shown one at a time and not decoded as UTF-8, so a non-ASCII character appears
        // as several \x escapes.
        case Value::Kind::Bytes: {
            std::string s = "the byte string b\"";
            for (unsigned char b : v.text()) {
                switch (b) {
                    case '\t':
                        s += "\\t";
                        break;
                    case '\r':
                        s += "\\r";
                        break;
                    case '\n':
                        s += "\\n";
                        break;
                    case '\\':
                        s += "\\\\";
                        break;
                    case '\'':
                        s += "\\'";
                        break;
                    case '"':
                        s += "\\\"";
                        break;
                    default:
                        if (b >= 0x20 && b < 0x7f) {
                            s += static_cast<char>(b);
                        } else {
                            s += "\\x";
                            append_hex_byte(s, b);
                        }
                }
            }
            return s + "\"";
        }
        case Value::Kind::Unit:
            return "a unit value";
        case Value::Kind::Option:
            return "an optional value";
        case Value::Kind::Seq:
            return "a sequence";
        case Value::Kind::Map:
            return "a map";
    }
    // Reached only when `kind` holds none of the listed values; the switch has no default, which
    // lets compilers warn about an enumerator left out.
    return "a unit value";
}

std::string invalid_type_text(std::string_view expected, std::string_view found) {
    return "Expected " + std::string(expected) + " but found " + std::string(found) + " instead";
}

std::string invalid_length_text(std::string_view expected, std::size_t found) {
    std::string count = found == 0   ? "zero elements"
                        : found == 1 ? "one element"
                                     : std::to_string(found) + " elements";
    return "Expected " + std::string(expected) + " but found " + count + " instead";
}

// `ident` is inserted unchecked, so the suggestion makes sense only if the caller has found it to
// consist of raw identifier characters.
std::string suggest_raw_identifier_text(std::string_view ident) {
    return "Found invalid std identifier " + engine_core::quoted(ident) + ", try the raw identifier `r#" +
           std::string(ident) + "` instead";
}

std::string unexpected_char_text(char32_t c) {
    std::string out = "Unexpected char '";
    // The message encloses the character in single quotes, so a double quote may stay bare while a
    // single quote is escaped.
    append_escaped(out, c, '"');
    return out + "'";
}

void append_ron_string(std::string& out, std::string_view text) {
    out += '"';
    std::size_t pos = 0;
    while (pos < text.size()) {
        // Runs of printable ASCII that needs no escape go out as they are, in one append.
        const std::size_t run = pos;
        while (pos < text.size()) {
            const auto b = static_cast<unsigned char>(text[pos]);
            // This test must stop at every ASCII character that append_escaped would change; one
            // missed here would go out unescaped.
            if (b < 0x20 || b >= 0x7F || b == '"' || b == '\'' || b == '\\') break;
            ++pos;
        }
        out.append(text.substr(run, pos - run));
        if (pos == text.size()) break;
        // `pos` is now at an escape or a non-ASCII character, which is decoded whole. Malformed
        // input becomes U+FFFD, and the outer loop depends on `pos` moving forward in that case
        // too.
        const auto c = engine_core::decode_utf8(text, pos);
        append_escaped(out, c.value_or(U'\uFFFD'), 0);
    }
    out += '"';
}

void append_ron_char(std::string& out, char32_t c) {
    out += '\'';
    append_escaped(out, c, 0);
    out += '\'';
}

std::string to_string(const Span& span) {
    std::string out = std::to_string(span.start.line);
    out += ':';
    out += std::to_string(span.start.column);
    // An empty span prints as a single position, such as 1:1, and others as a range, such as
    // 1:5-2:3.
    if (span.end != span.start) {
        out += '-';
        out += std::to_string(span.end.line);
        out += ':';
        out += std::to_string(span.end.column);
    }
    return out;
}

// For kind Other, `text` is the finished message; for the other kinds it is the name of the field
// or variant. The enclosing name in `outer` is optional, and its phrase vanishes when it is not
// set.
std::string Error::message() const {
    const auto outer_text = [&](std::string_view prefix) {
        return outer ? std::string(prefix) + identifier_text(*outer) : std::string();
    };
    switch (kind) {
        case ErrorKind::Other:
            return text;
        case ErrorKind::MissingField:
            return "Unexpected missing field named " + identifier_text(text) + outer_text(" in ");
        case ErrorKind::DuplicateField:
            return "Unexpected duplicate field named " + identifier_text(text) + outer_text(" in ");
        case ErrorKind::UnknownField:
            return "Unexpected field named " + identifier_text(text) + outer_text(" in ") + ", " +
                   expected_list(expected, "there are no fields");
        case ErrorKind::UnknownVariant:
            // Without an outer name the word "enum" moves to the front: "Unexpected enum variant
            // named `A`", against "Unexpected variant named `A` in enum `E`".
            return std::string("Unexpected ") + (outer ? "" : "enum ") + "variant named " +
                   identifier_text(text) + outer_text(" in enum ") + ", " +
                   expected_list(expected, "there are no variants");
    }
    return text;
}

std::string Error::to_string() const {
    if (!span) return message();
    // The qualification is needed because the member to_string hides the free function that
    // formats a span.
    return platform_ron::to_string(*span) + ": " + message();
}

// The first non-empty name wins and later calls change nothing, so an error handed outward through
// several levels keeps the name nearest to where it arose. Unknown variants are left alone, since
// message() would present the name as that of an enum.
Error& Error::with_outer(std::string_view name) {
    if (kind != ErrorKind::Other && kind != ErrorKind::UnknownVariant && !outer && !name.empty())
        outer = std::string(name);
    return *this;
}

}  // namespace platform_ron
