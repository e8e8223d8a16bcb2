/*
 * Checks the comparison at its boundaries: a delta equal to the tolerance, a share equal to the
 * allowed fraction, a NaN fraction and images without pixels. Further tests fix the wording and
 * operand order of size errors and the exact bytes of the difference picture.
 */
#include "engine/core/compare.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "engine/test_support/error_matchers.hpp"

namespace engine_core {
namespace {

using engine_test_support::FailsWith;
using engine_test_support::HasHint;
using engine_test_support::HasNoAsset;
using engine_test_support::HasNoFile;
using engine_test_support::HasNoLine;
using ::testing::AllOf;

// Repeats the four bytes of px over the whole buffer. An empty {} argument zero-initialises the
// array, giving transparent black.
Rgba8Image filled(std::uint32_t w, std::uint32_t h, std::array<std::uint8_t, 4> px) {
    std::vector<std::uint8_t> bytes(std::size_t{w} * h * px.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = px[i % px.size()];
    return Rgba8Image(w, h, std::move(bytes));
}

TEST(Compare, ToleranceIsStrictlyGreaterAndFractionIsAtMost) {
    const Rgba8Image base = filled(10, 10, {10, 10, 10, 255});
    Rgba8Image red3 = filled(1, 1, {13, 10, 10, 255});
    Rgba8Image five = base;
    // Touches pixels 0, 7, 14, 21 and 28 of 100, so the differing share is 0.05.
    for (int i = 0; i < 5; ++i) five.pixels[i * 4 * 7 + 3] = 250;  // alpha alone differs by 5
    const double nan = std::numeric_limits<double>::quiet_NaN();

    struct Case {
        // The members are references, yet images built inside the table stay valid:
        // brace-initialising the aggregate extends those temporaries to the lifetime of cases.
        const Rgba8Image& expected;
        const Rgba8Image& actual;
        double fraction;
        std::uint8_t tolerance;
        CompareResult want;
    };
    const Rgba8Image one = filled(1, 1, {10, 10, 10, 255});
    const Rgba8Image empty;
    // Cases come in pairs around a limit. Five of 100 pixels pass at 0.05 and fail at 0.04; a
    // delta of 5 counts under tolerance 4 but not under 5. A NaN fraction fails even when no pixel
    // differs.
    const Case cases[] = {
        {base, base, 0.0, 0, {0, 100, 0, true}},
        {one, red3, 0.0, 3, {0, 1, 3, true}},
        {one, red3, 0.0, 2, {1, 1, 3, false}},
        {red3, one, 1.0, 2, {1, 1, 3, true}},
        {base, five, 0.05, 0, {5, 100, 5, true}},
        {base, five, 0.04, 0, {5, 100, 5, false}},
        {base, five, 0.0, 4, {5, 100, 5, false}},
        {base, five, 0.0, 5, {0, 100, 5, true}},
        {base, five, nan, 255, {0, 100, 5, false}},
        {filled(1, 1, {0, 0, 0, 0}), filled(1, 1, {255, 255, 255, 255}), 0.0, 255, {0, 1, 255, true}},
        {empty, empty, 0.0, 0, {0, 0, 0, true}},
        {empty, empty, nan, 0, {0, 0, 0, false}},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        auto r = compare(cases[i].expected, cases[i].actual, cases[i].fraction, cases[i].tolerance);
        ASSERT_TRUE(r) << i;
        EXPECT_EQ(*r, cases[i].want) << "case " << i << ": " << r->differing_pixels << " "
                                     << int(r->max_channel_delta);
    }
}

TEST(Compare, SizeMismatchMessagesNameExpectedFirst) {
    // Both images hold 12 pixels and equally long buffers, so only the width and height test can
    // tell them apart.
    auto r = compare(filled(4, 3, {}), filled(3, 4, {}), 1.0, 0);
    EXPECT_THAT(r, AllOf(FailsWith(ErrorCode::IMAGE_SIZE_MISMATCH, "expected 4x3 but got 3x4"),
                         HasHint("the reference was rendered at a different resolution")));

    Rgba8Image malformed = filled(2, 2, {});
    // Cuts the buffer from 16 to 12 bytes but leaves 2x2 in place, which gets past the dimension
    // test and reaches the length test.
    malformed.pixels.resize(12);
    auto d = difference_image(filled(2, 2, {}), malformed);
    ASSERT_THAT(
        d, AllOf(FailsWith(ErrorCode::IMAGE_SIZE_MISMATCH,
                           "images both report 2x2 but their pixel buffers differ in length: 16 vs 12 bytes"),
                 HasHint("one of the images was built with a mismatched or malformed pixel buffer")));
    EXPECT_THAT(d, AllOf(HasNoFile(), HasNoLine(), HasNoAsset()));
    // Compared with itself the short buffer is accepted, as only agreement between the two images
    // is required.
    EXPECT_TRUE(ensure_same_size(malformed, malformed));
}

TEST(Compare, DifferencePictureMarksEveryChangedPixel) {
    // Only the third pixel changes, by one step of alpha (7 to 8), and must turn red. The others
    // become quarter-bright grey, such as 27 / 12 = 2 for the last, and the transparent second
    // pixel comes out opaque black.
    const Rgba8Image expected(4, 1, {255, 255, 255, 255, 0, 0, 0, 0, 100, 50, 30, 7, 9, 9, 9, 9});
    const Rgba8Image actual(4, 1, {255, 255, 255, 255, 0, 0, 0, 0, 100, 50, 30, 8, 9, 9, 9, 9});
    auto d = difference_image(expected, actual);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->width, 4u);
    EXPECT_EQ(d->height, 1u);
    EXPECT_EQ(d->pixels,
              (std::vector<std::uint8_t>{63, 63, 63, 255, 0, 0, 0, 255, 255, 0, 0, 255, 2, 2, 2, 255}));
}

}  // namespace
}  // namespace engine_core
