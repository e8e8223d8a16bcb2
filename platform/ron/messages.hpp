#pragma once
// How the reader words names, found values and lists in its messages. Readers that build their
// own errors (for example from a buffered value) use these so that every message reads alike.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace platform_ron {

struct Value;

// Identifier characters: a plain identifier starts with a letter or underscore and continues
// with letters, digits and underscores (Unicode letters and marks count); raw identifier
// characters add '.', '+' and '-'.
bool is_ident_first_char(char32_t c);
bool is_ident_continue_char(char32_t c);
bool is_ident_raw_char(char32_t c);
bool is_plain_identifier(std::string_view name);

// A name in a message: `name`, `r#name` when only raw identifier characters make it up, else
// the quoted text followed by "_[invalid identifier]".
std::string identifier_text(std::string_view name);

// "there are no {what}s" / "expected {a} instead" / "expected either {a} or {b} instead" /
// "expected one of {a}, {b}, or {c} instead", every name as `identifier_text`.
std::string expected_list(std::span<const std::string> names, std::string_view none_text);

// The found value of "Expected {} but found {} instead": "the unsigned integer `5`", "a map", ...
std::string found_text(const Value& value);

// Rust-style plain decimal text of a float: shortest round-trip digits, never an exponent, no
// fraction part when whole; "inf", "-inf", "NaN".
std::string float_text(double v);
// Same for a 32-bit float (shortest digits of the float, not of its widening).
std::string float_text(float v);
// A float as the writer writes it: `float_text`, with ".0" after a whole finite number, written
// to `out`, which has room for FLOAT_LITERAL_MAX bytes; the end of what it wrote.
inline constexpr std::size_t FLOAT_LITERAL_MAX = 354;
char* write_float_literal(char* out, double v);
char* write_float_literal(char* out, float v);

// The reader's fixed sentences built from parts.
std::string invalid_type_text(std::string_view expected, std::string_view found);
std::string invalid_length_text(std::string_view expected, std::size_t found);
std::string suggest_raw_identifier_text(std::string_view ident);
// "Unexpected char 'x'" with the character escaped like a character literal.
std::string unexpected_char_text(char32_t c);

// RON's escaped string literal (double quotes): backslash escapes for the quotes, the backslash,
// NUL, tab, CR and LF; \u{hex} for characters that are not printable or extend a grapheme.
// Invalid UTF-8 is written as U+FFFD.
void append_ron_string(std::string& out, std::string_view text);
// A character literal in single quotes, escaped the same way.
void append_ron_char(std::string& out, char32_t c);

}  // namespace platform_ron
