/*
 * Answers character properties by binary search in range tables. The tables are included after the
 * two range structs because they need those types, and one template searches them all.
 * is_printable builds on general_category, where a code point in no range counts as unassigned.
 */
#include "engine/core/unicode.hpp"

#include <algorithm>
#include <span>

namespace engine_core {
namespace {

struct CategoryRange {
    char32_t first;
    char32_t last;
    GeneralCategory category;
};
struct CodeRange {
    char32_t first;
    char32_t last;
};

#include "engine/core/unicode_tables.inc"

// Needs ranges sorted by first and not overlapping. upper_bound finds the first range that starts
// above c, so only the one before it can hold c: with 10..20 and 30..40, 25 leads to 10..20 and is
// refused because it is past 20.
template <class Range>
const Range* find_range(std::span<const Range> ranges, char32_t c) {
    auto it = std::upper_bound(ranges.begin(), ranges.end(), c,
                               [](char32_t v, const Range& r) { return v < r.first; });
    if (it == ranges.begin()) return nullptr;
    --it;
    return c <= it->last ? &*it : nullptr;
}

}  // namespace

std::string_view unicode_version() {
    return ENGINE_UNICODE_VERSION;
}

GeneralCategory general_category(char32_t c) {
    const CategoryRange* r = find_range<CategoryRange>(CATEGORY_RANGES, c);
    return r ? r->category : GeneralCategory::Cn;
}

bool is_grapheme_extend(char32_t c) {
    return find_range<CodeRange>(GRAPHEME_EXTEND_RANGES, c) != nullptr;
}

bool is_white_space(char32_t c) {
    return find_range<CodeRange>(WHITE_SPACE_RANGES, c) != nullptr;
}

bool is_printable(char32_t c) {
    // The space has category Zs, which the switch refuses, so it must be let through first.
    if (c == U' ') return true;
    if (c > 0x20 && c < 0x7f) return true;
    switch (general_category(c)) {
        case GeneralCategory::Cc:
        case GeneralCategory::Cf:
        case GeneralCategory::Cs:
        case GeneralCategory::Co:
        case GeneralCategory::Cn:
        case GeneralCategory::Zl:
        case GeneralCategory::Zp:
        case GeneralCategory::Zs:
            return false;
        default:
            return true;
    }
}

}  // namespace engine_core
