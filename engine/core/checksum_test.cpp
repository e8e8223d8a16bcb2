/*
 * Pins the exact output of the hasher and the strictness of its hex text form. The first test
 * holds literal fingerprints, so a change to a tag, the byte order or the final count step shows
 * up there; the others compare hashers with each other or run text through both conversions.
 */
#include "engine/core/checksum.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "engine/test_support/error_matchers.hpp"

namespace engine_core {
namespace {

using engine_test_support::FailsWith;
using engine_test_support::HasHint;
using engine_test_support::HasMessage;
using ::testing::AllOf;

TEST(ChecksumHasher, WorkedFingerprints) {
    ChecksumHasher empty;
    // Not OFFSET_BASIS: finish() folds in the eight bytes of the count even when that count is
    // zero.
    EXPECT_EQ(empty.finish(), 0xa8c7f832281a39c5ull);
    ChecksumHasher one;
    one.write_u32(1);
    EXPECT_EQ(one.finish(), 0xe2d02eb0ff242c82ull);
    ChecksumHasher abc;
    // Mixes tag 7, the length 3 as eight little-endian bytes, then the three characters, all as
    // one counted write.
    abc.write_bytes(std::string_view("abc"));
    EXPECT_EQ(abc.finish(), 0xd6928237284364caull);
}

TEST(ChecksumHasher, FinishLeavesStateSoWritingContinues) {
    ChecksumHasher a;
    a.write_u8(7);
    const auto first = a.finish();
    EXPECT_EQ(a.finish(), first);
    a.write_u16(9);
    ChecksumHasher b;
    b.write_u8(7);
    b.write_u16(9);
    // Only a was finished midway, so equality shows that finish() folds the count into a copy and
    // not into the running state.
    EXPECT_EQ(a.finish(), b.finish());
    EXPECT_NE(a.finish(), first);
}

TEST(ChecksumHasher, TagsSeparateWritersAndEmptyBytesCount) {
    ChecksumHasher u8, u32;
    u8.write_u8(1);
    u32.write_u32(1);
    EXPECT_NE(u8.finish(), u32.finish());
    ChecksumHasher none, empty_bytes;
    // An empty run still mixes its tag and eight zero length bytes.
    empty_bytes.write_bytes(std::string_view());
    EXPECT_EQ(empty_bytes.count(), 1u);
    EXPECT_NE(empty_bytes.finish(), none.finish());
}

TEST(ChecksumHasher, NansAreCanonicalAndCountedSignedZeroIsNot) {
    const float nan_a = std::numeric_limits<float>::quiet_NaN();
    // A NaN with the sign bit and extra payload bits set, which write_f32 must reduce to
    // 0x7fc00000. Below, b mixes two different NaNs and c the same one twice, yet they must agree.
    const float nan_b = std::bit_cast<float>(0xffc12345u);
    ChecksumHasher a, b;
    a.write_f32(nan_a);
    b.write_f32(nan_b);
    b.write_f32(nan_a);
    ChecksumHasher c;
    c.write_f32(nan_b);
    c.write_f32(nan_b);
    EXPECT_EQ(b.nan_count(), 2u);
    EXPECT_EQ(b.finish(), c.finish());
    ChecksumHasher zero, negative_zero;
    zero.write_f32(0.0f);
    negative_zero.write_f32(-0.0f);
    // The two zeros compare equal as floats, but their bits are 0x00000000 and 0x80000000.
    EXPECT_NE(zero.finish(), negative_zero.finish());
    EXPECT_EQ(zero.nan_count(), 0u);
}

TEST(Checksum, HexTextRoundTripAndRefusals) {
    EXPECT_EQ(to_hex64(0), "0x0000000000000000");
    EXPECT_EQ(to_hex64(0xa8c7f832281a39c5ull), "0xa8c7f832281a39c5");
    EXPECT_EQ(from_hex64("0x0000000000000000").value(), 0u);
    EXPECT_EQ(from_hex64("0xFFFFFFFFFFFFFFFF").value(), UINT64_MAX);
    EXPECT_EQ(from_hex64("0xffffffffffffffff").value(), UINT64_MAX);
    EXPECT_EQ(Checksum::from_hex("0xA8c7F832281a39c5").value().to_hex(), "0xa8c7f832281a39c5");

    // The entry ending in \xc3\xa4 is exactly 18 bytes long, so it gets past the length test and
    // is refused by the digit loop.
    for (const char* bad :
         {"0Xa8c7f832281a39c5", "a8c7f832281a39c5", "0xa8c7f832281a39c", "0xa8c7f832281a39c51",
          " 0xa8c7f832281a39c5", "0xa8c7f832281a39c5 ", "0xa8c7f832281a39\xc3\xa4", ""}) {
        auto r = from_hex64(bad);
        EXPECT_THAT(r, AllOf(FailsWith(ErrorCode::RECORD_PARSE_FAILED),
                             HasHint("these values are written by engine play; do not shorten them by hand")))
            << bad;
    }
    EXPECT_THAT(from_hex64("0x12\t"),
                HasMessage("expected 0x followed by exactly 16 hex digits, got \"0x12\\t\""));
}

}  // namespace
}  // namespace engine_core
