#include "engine/sim/random.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <type_traits>

#include "engine/sim/static_text.hpp"

namespace engine_sim {
namespace {

TEST(Pcg32, SeedingAndFirstOutputs) {
    const Pcg32 zero = Pcg32::seeded(0);
    EXPECT_EQ(zero.state, 0x1a08ee1184ba6d32ull);
    EXPECT_EQ(zero.increment, 0x14057b7ef767814full);
    Pcg32 forty_two = Pcg32::seeded(42);
    EXPECT_EQ(forty_two.state, 42 * 0x5851f42d4c957f2dull + 0x1a08ee1184ba6d32ull);
    EXPECT_EQ(forty_two.increment, zero.increment);
    EXPECT_EQ(forty_two.next_u32(), 3270867926u);

    Pcg32 a = Pcg32::seeded(7), b = Pcg32::seeded(7);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(a.next_u32(), b.next_u32());
}

// A stream whose next output is `out`: with rotation 0 (top five state bits clear) the output
// is the low 32 bits of ((s >> 18) ^ s) >> 27, which this search inverts bit by bit.
Pcg32 stream_whose_next_output_is(std::uint32_t out) {
    // Bits 27..58 of (s >> 18) ^ s give the output; choose s bits from the top down.
    std::uint64_t s = 0;
    for (int bit = 58; bit >= 27; --bit) {
        const std::uint64_t want = (out >> (bit - 27)) & 1;
        const std::uint64_t have = ((s >> 18) ^ s) >> bit & 1;
        if (have != want) s ^= std::uint64_t{1} << bit;
    }
    Pcg32 rng;
    rng.state = s;
    return rng;
}

TEST(Pcg32, BelowRejectsOnlyTheBiasedTail) {
    Pcg32 probe = stream_whose_next_output_is(4294967295u);
    ASSERT_EQ(Pcg32(probe).next_u32(), 4294967295u);

    Pcg32 rejected = probe;
    Pcg32 expected = probe;
    expected.next_u32();
    const std::uint32_t second = expected.next_u32();
    EXPECT_EQ(rejected.below(3), second % 3);
    EXPECT_EQ(rejected.state, expected.state);  // two outputs consumed

    Pcg32 pow2 = probe;
    EXPECT_EQ(pow2.below(2), 1u);  // nothing rejected: the lowest bit of one output
    Pcg32 one = Pcg32::seeded(5), reference = Pcg32::seeded(5);
    EXPECT_EQ(one.below(1), 0u);
    reference.next_u32();
    EXPECT_EQ(one.state, reference.state);
    Pcg32 zero = Pcg32::seeded(5);
    EXPECT_EQ(zero.below(0), 0u);
    EXPECT_EQ(zero.state, reference.state);
}

TEST(Pcg32, RangeStaysWithinBounds) {
    Pcg32 same = Pcg32::seeded(1);
    EXPECT_EQ(same.range_f32(3.5f, 3.5f), 3.5f);
    Pcg32 top = stream_whose_next_output_is(4294967295u);
    const float v = top.range_f32(-12.f, 12.f);
    EXPECT_LT(v, 12.f);
    EXPECT_GT(v, 11.99f);
    Pcg32 rng = Pcg32::seeded(9);
    for (int i = 0; i < 10000; ++i) {
        const float x = rng.range_f32(-12.f, 12.f);
        ASSERT_GE(x, -12.f);
        ASSERT_LE(x, 12.f);
    }
}

TEST(StaticText, OnlyLiteralsMakeOne) {
    constexpr StaticText kind = "refused";
    static_assert(kind.size() == 7);
    EXPECT_EQ(kind, std::string_view("refused"));
    static_assert(!std::is_constructible_v<StaticText, std::string>);
    static_assert(!std::is_constructible_v<StaticText, const char*>);
    static_assert(!std::is_constructible_v<StaticText, std::string_view>);
}

}  // namespace
}  // namespace engine_sim
