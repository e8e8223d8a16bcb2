/*
 * Checks the mapping by chosen code points at range edges and gaps, then by a sweep showing that
 * every index is used exactly once.
 */
#include "engine/core/glyph.hpp"

#include <gtest/gtest.h>

namespace engine_core {
namespace {

TEST(GlyphId, MapsEachRuleAndRefusesTheRest) {
    struct Case {
        char32_t c;
        std::optional<std::uint16_t> id;
    };
    // U'ÿ' is 0x00FF, two past the range start 0x00FD with index 186, hence 188. An empty id
    // expects no glyph.
    const Case cases[] = {
        {U' ', 0},     {U'~', 94},    {U'ä', 95},     {U'Ü', 100},  {U'ß', 101},   {0x00A1, 102},
        {0x00AC, 113}, {0x00AE, 114}, {0x00C5, 136},  {U'ÿ', 188},  {0x017F, 316}, {0x037E, 317},
        {0x03A3, 346}, {0x0451, 468}, {0x04F5, 509},  {U'\t', {}},  {0x7F, {}},    {0x00A0, {}},
        {0x00AD, {}},  {0x00C4, 98},  {0x0180, {}},   {0x03A2, {}}, {0x0400, {}},  {0x0450, {}},
        {0x04F6, {}},  {0x20AC, {}},  {0x10FFFF, {}}, {0, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(glyph_id(c.c), c.id) << std::hex << static_cast<std::uint32_t>(c.c);
}

TEST(GlyphId, IndicesAreDenseAndUnique) {
    std::vector<int> seen(GLYPH_COUNT, 0);
    // The sweep must reach past 0x04F5, the last mapped code point.
    for (char32_t c = 0; c < 0x600; ++c)
        if (auto id = glyph_id(c)) {
            // Stops the test before an out-of-range id could write past seen.
            ASSERT_LT(*id, GLYPH_COUNT);
            ++seen[*id];
        }
    for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], 1) << i;
}

}  // namespace
}  // namespace engine_core
