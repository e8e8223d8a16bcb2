/*
 * Maps a code point to a dense glyph index in three steps: printable ASCII by subtraction, seven
 * German letters by a switch, the rest by binary search in a sorted range table. The table's order
 * and indices are checked at compile time.
 */
#include "engine/core/glyph.hpp"

#include <algorithm>
#include <array>

namespace engine_core {
namespace {

struct GlyphRange {
    char32_t first;
    char32_t last;
    std::uint16_t first_index;
};

// Consecutive runs of the sorted list of further code points; indices continue from 102.
constexpr std::array<GlyphRange, 27> RANGES = {{
    {0x00A1, 0x00AC, 102}, {0x00AE, 0x00C3, 114}, {0x00C5, 0x00D5, 136}, {0x00D7, 0x00DB, 153},
    {0x00DD, 0x00DE, 158}, {0x00E0, 0x00E3, 160}, {0x00E5, 0x00F5, 164}, {0x00F7, 0x00FB, 181},
    {0x00FD, 0x017F, 186}, {0x037E, 0x037E, 317}, {0x0384, 0x038A, 318}, {0x038C, 0x038C, 325},
    {0x038E, 0x03A1, 326}, {0x03A3, 0x03CE, 346}, {0x0401, 0x040C, 390}, {0x040E, 0x044F, 402},
    {0x0451, 0x045C, 468}, {0x045E, 0x045F, 480}, {0x0490, 0x0493, 482}, {0x049A, 0x049B, 486},
    {0x04A2, 0x04A3, 488}, {0x04AE, 0x04B1, 490}, {0x04BA, 0x04BB, 494}, {0x04D8, 0x04D9, 496},
    {0x04DC, 0x04DF, 498}, {0x04E4, 0x04E9, 502}, {0x04F4, 0x04F5, 508},
}};

// Ranges must ascend without overlap for the search, and each must start at the index after the
// previous one's last: 0x00A1 to 0x00AC is 12 code points, so the next begins at 114.
constexpr bool ranges_are_contiguous() {
    std::uint16_t next = 102;
    char32_t previous_last = 0;
    for (const GlyphRange& r : RANGES) {
        if (r.first_index != next || r.first > r.last || r.first <= previous_last) return false;
        next = static_cast<std::uint16_t>(next + (r.last - r.first + 1));
        previous_last = r.last;
    }
    return next == GLYPH_COUNT;
}
static_assert(ranges_are_contiguous());

}  // namespace

std::optional<std::uint16_t> glyph_id(char32_t c) {
    if (c >= 0x20 && c <= 0x7E) return static_cast<std::uint16_t>(c - 32);
    // RANGES leaves a hole at each of these letters, so none gets a second index.
    switch (c) {
        case U'ä':
            return 95;
        case U'ö':
            return 96;
        case U'ü':
            return 97;
        case U'Ä':
            return 98;
        case U'Ö':
            return 99;
        case U'Ü':
            return 100;
        case U'ß':
            return 101;
        default:
            break;
    }
    // Finds the first range starting after c; only the one before it can hold c. 0x00AD lands on
    // the range ending at 0x00AC and is refused.
    auto it = std::upper_bound(RANGES.begin(), RANGES.end(), c,
                               [](char32_t v, const GlyphRange& r) { return v < r.first; });
    if (it == RANGES.begin()) return std::nullopt;
    --it;
    if (c > it->last) return std::nullopt;
    return static_cast<std::uint16_t>(it->first_index + (c - it->first));
}

}  // namespace engine_core
