#include "platform/ron/messages.hpp"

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

// Expands the shortest round-trip digits of `text` ("d.ddde±x" form) into plain decimals.
std::string plain_decimal(const char* first, const char* last) {
    std::string s(first, last);
    std::string sign;
    if (!s.empty() && s[0] == '-') sign = "-", s.erase(0, 1);
    std::string digits;
    int exp = 0;
    const std::size_t e = s.find('e');
    std::string mant = e == std::string::npos ? s : s.substr(0, e);
    if (e != std::string::npos) exp = std::stoi(s.substr(e + 1));
    const std::size_t dot = mant.find('.');
    int int_len = static_cast<int>(dot == std::string::npos ? mant.size() : dot);
    for (char c : mant)
        if (c != '.') digits += c;
    int point = int_len + exp;  // digits before the decimal point
    while (digits.size() > 1 && digits.back() == '0' && static_cast<int>(digits.size()) > point)
        digits.pop_back();
    std::string out;
    if (point <= 0) {
        out = "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
    } else if (point >= static_cast<int>(digits.size())) {
        out = digits + std::string(static_cast<std::size_t>(point) - digits.size(), '0');
    } else {
        out = digits.substr(0, static_cast<std::size_t>(point)) + "." +
              digits.substr(static_cast<std::size_t>(point));
    }
    // Strip leading zeros of the integer part ("00.5" cannot come out, but "0" stays).
    std::size_t lead = 0;
    while (lead + 1 < out.size() && out[lead] == '0' && out[lead + 1] != '.') ++lead;
    out.erase(0, lead);
    if (out == "0" || out.starts_with("0.")) {
        bool all_zero = true;
        for (char c : out)
            if (c != '0' && c != '.') all_zero = false;
        if (all_zero) out = "0";
    }
    return sign + out;
}

template <class T>
std::string float_text_impl(T v) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    return plain_decimal(buf, r.ptr);
}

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
    if (engine_core::is_printable(c) && !engine_core::is_grapheme_extend(c)) {
        engine_core::append_utf8(out, c);
    } else {
        out += "\\u{";
        append_hex(out, static_cast<std::uint32_t>(c));
        out += '}';
    }
}

}  // namespace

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

bool is_ident_raw_char(char32_t c) {
    return is_ident_continue_char(c) || c == '.' || c == '+' || c == '-';
}

namespace {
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
    return first && is_ident_first_char(*first) && all_chars(name, is_ident_continue_char, pos);
}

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
        if (i > 0) out += i + 1 == names.size() ? ", or " : ", ";
        out += identifier_text(names[i]);
    }
    return out + " instead";
}

std::string float_text(double v) {
    return float_text_impl(v);
}
std::string float_text(float v) {
    return float_text_impl(v);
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

std::string suggest_raw_identifier_text(std::string_view ident) {
    return "Found invalid std identifier " + engine_core::quoted(ident) + ", try the raw identifier `r#" +
           std::string(ident) + "` instead";
}

std::string unexpected_char_text(char32_t c) {
    std::string out = "Unexpected char '";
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
            if (b < 0x20 || b >= 0x7F || b == '"' || b == '\'' || b == '\\') break;
            ++pos;
        }
        out.append(text.substr(run, pos - run));
        if (pos == text.size()) break;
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
    if (span.end != span.start) {
        out += '-';
        out += std::to_string(span.end.line);
        out += ':';
        out += std::to_string(span.end.column);
    }
    return out;
}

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
            return std::string("Unexpected ") + (outer ? "" : "enum ") + "variant named " +
                   identifier_text(text) + outer_text(" in enum ") + ", " +
                   expected_list(expected, "there are no variants");
    }
    return text;
}

std::string Error::to_string() const {
    if (!span) return message();
    return platform_ron::to_string(*span) + ": " + message();
}

Error& Error::with_outer(std::string_view name) {
    if (kind != ErrorKind::Other && kind != ErrorKind::UnknownVariant && !outer && !name.empty())
        outer = std::string(name);
    return *this;
}

}  // namespace platform_ron
