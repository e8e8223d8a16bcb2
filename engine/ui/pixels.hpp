#pragma once
// Pixel arithmetic shared by layout and drawing: sizes are unsigned 32-bit and never wrap (a
// difference stops at 0, sums and products saturate), positions are signed 32-bit and kept in
// range, all through 64-bit intermediates so no input can overflow.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string_view>

namespace engine_ui::px {

inline constexpr std::uint32_t MAX = std::numeric_limits<std::uint32_t>::max();

constexpr std::uint32_t sat_u32(std::uint64_t v) {
    return v > MAX ? MAX : static_cast<std::uint32_t>(v);
}
constexpr std::uint32_t add(std::uint32_t a, std::uint32_t b) {
    return sat_u32(std::uint64_t(a) + b);
}
constexpr std::uint32_t mul(std::uint32_t a, std::uint32_t b) {
    return sat_u32(std::uint64_t(a) * b);
}
constexpr std::uint32_t sub(std::uint32_t a, std::uint32_t b) {
    return a > b ? a - b : 0;
}
// a × b / c with the product in 64 bits; c must not be 0.
constexpr std::uint32_t mul_div(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    return sat_u32(std::uint64_t(a) * b / c);
}

constexpr std::int32_t pos(std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}
// A position moved by a size or by another position.
constexpr std::int32_t at(std::int32_t p, std::int64_t by) {
    return pos(std::int64_t(p) + by);
}

// Unicode scalar values of UTF-8 text: every byte that does not continue a sequence.
constexpr std::uint32_t chars(std::string_view text) {
    std::uint32_t n = 0;
    for (unsigned char c : text) n += (c & 0xC0) != 0x80;
    return n;
}

}  // namespace engine_ui::px
