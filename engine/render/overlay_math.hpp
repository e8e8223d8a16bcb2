#pragma once
// Integer helpers of the overlay layouts: positions and sizes are summed in 64 bits, so an item
// of absurd size cannot wrap around, and pinned back to the 32-bit fields of a quad.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string_view>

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

}  // namespace engine_render
