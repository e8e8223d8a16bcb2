#pragma once
// Integer helpers of the overlay layouts: positions and sizes are summed in 64 bits, so an item
// of absurd size cannot wrap around, and pinned back to the 32-bit fields of a quad.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/text.hpp"

namespace engine_render {

inline std::int32_t pin_i32(std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

inline std::uint32_t pin_u32(std::uint64_t v) {
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(v, std::numeric_limits<std::uint32_t>::max()));
}

// a - b, or 0 when b is larger.
inline std::uint64_t less_at_least_0(std::uint64_t a, std::uint64_t b) {
    return a > b ? a - b : 0;
}

// Calls f with each character of UTF-8 text; a byte that starts no valid sequence is a character
// of its own with no glyph (U+FFFD).
template <class F>
void for_each_char(std::string_view text, F&& f) {
    std::size_t pos = 0;
    while (pos < text.size()) f(engine_core::decode_utf8(text, pos).value_or(U'\uFFFD'));
}

inline std::uint64_t char_count(std::string_view text) {
    std::uint64_t n = 0;
    for_each_char(text, [&](char32_t) { ++n; });
    return n;
}

// Greedy word wrap: paragraphs end at '\n', words at ' '. A word joins the line when the line, one
// space and the word fit within `limit` as `measure` counts them; a word longer than a line
// stands on a line of its own.
template <class Measure>
std::vector<std::string> wrap_words(std::string_view text, std::uint64_t limit, std::uint64_t space,
                                    Measure measure) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view paragraph = text.substr(start, end - start);
        std::string line;
        std::uint64_t line_size = 0;
        std::size_t word_start = 0;
        while (true) {
            const std::size_t word_end = std::min(paragraph.find(' ', word_start), paragraph.size());
            const std::string_view word = paragraph.substr(word_start, word_end - word_start);
            const std::uint64_t word_size = measure(word);
            if (line.empty()) {
                line.assign(word);
                line_size = word_size;
            } else if (line_size + space + word_size <= limit) {
                line += ' ';
                line += word;
                line_size += space + word_size;
            } else {
                lines.push_back(std::move(line));
                line.assign(word);
                line_size = word_size;
            }
            if (word_end == paragraph.size()) break;
            word_start = word_end + 1;
        }
        lines.push_back(std::move(line));
        if (end == text.size()) break;
        start = end + 1;
    }
    return lines;
}

}  // namespace engine_render
