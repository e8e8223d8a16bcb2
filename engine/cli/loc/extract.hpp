#pragma once
// Finds the translation calls (engine/core/translate.hpp) in one C++ source text without a C++
// parser: comments become one space each, string, raw-string and character literals are stepped
// over whole, and each `ENGINE_T` that stands alone before an opening parenthesis is read as a
// call, however its arguments are spread over lines:
//
//     ENGINE_T(loc, "kalmor3d.menu.settings", .tags = {"menu"}, .context = "Title menu button",
//              .en = "Settings", .de = "Einstellungen")
//
// The key and the four fields must be string literals (adjacent ones join, as in C++); other
// arguments (`.args`) are not looked at. Every error is LOCALE_PARSE_FAILED "cannot read an
// ENGINE_T call: {reason}" and names neither file nor position.

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/error.hpp"

namespace engine_cli::loc {

inline constexpr std::string_view CALL_NAME = "ENGINE_T";

struct Extracted {
    std::string key;
    std::vector<std::string> tags;
    std::string context;
    std::string en;
    std::string de;
    bool operator==(const Extracted&) const = default;
};

// The calls in source order; the first malformed call fails the whole text.
engine_core::Result<std::vector<Extracted>> extract_calls(std::string_view text);

// Whether a literal starts at `pos` (< text.size()), and the offset after it. An unclosed
// string or raw string runs to the end of the text.
std::pair<bool, std::size_t> literal_span(std::string_view text, std::size_t pos);
// The pieces between top-level commas (parentheses, brackets and braces nest; literals are
// stepped over); an empty text is one empty piece.
std::vector<std::string_view> split_top_level(std::string_view text);
// The value of one string literal or of adjacent ones, written in C++ syntax.
engine_core::Result<std::string> parse_string_literal(std::string_view text);

}  // namespace engine_cli::loc
