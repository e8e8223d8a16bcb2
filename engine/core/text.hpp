#pragma once
// Small text helpers shared by every message and writer: UTF-8 decoding, the quoted form used in
// messages, and JSON string escaping.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace engine_core {

// Decodes the UTF-8 character starting at `pos` and advances `pos` past it. An invalid or
// truncated sequence yields nullopt and advances `pos` by one byte.
std::optional<char32_t> decode_utf8(std::string_view text, std::size_t& pos);
void append_utf8(std::string& out, char32_t c);
bool is_valid_utf8(std::string_view text);
// The text with each byte that is not part of valid UTF-8 replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);
// The text without leading and trailing ASCII white space (space, \t, \n, \v, \f, \r).
std::string_view trim_space(std::string_view s);

// Lower-case hex digits: `append_hex` without leading zeros ("1f600"), `append_hex_byte` always two.
void append_hex(std::string& out, std::uint32_t v);
void append_hex_byte(std::string& out, unsigned char b);

// The quoted form of messages: the text in double quotes; the double quote, backslash, NUL,
// tab, carriage return and line feed as backslash escapes; other unprintable or combining
// characters as \u{hex}. Bytes that are not UTF-8 are written as \x followed by two hex digits.
std::string quoted(std::string_view text);
// Where <iomanip> is included, argument lookup on a std::string also finds std::quoted, which
// would win over the string_view form; these exact matches keep every call on ours (the C
// string one keeps a literal from being ambiguous between them).
inline std::string quoted(const std::string& text) {
    return quoted(std::string_view(text));
}
inline std::string quoted(std::string& text) {
    return quoted(std::string_view(text));
}
inline std::string quoted(const char* text) {
    return quoted(std::string_view(text));
}
void append_quoted(std::string& out, std::string_view text);

// Appends `text` as a JSON string literal: quote and backslash escaped, U+0000..U+001F as
// \b \t \n \f \r or \u00xx, everything else raw. Invalid UTF-8 becomes U+FFFD, so the output is
// always valid JSON.
void append_json_string(std::string& out, std::string_view text);
std::string json_string(std::string_view text);

}  // namespace engine_core
