#include "engine/core/math.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace engine_core {
namespace {

TEST(TrsMatrix, ScalesThenRotatesThenMoves) {
    const Mat4 m = trs_matrix({1, 2, 3}, {0, 0, 0, 1}, {2, 3, 4});
    EXPECT_EQ(m, (Mat4{2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 1, 2, 3, 1}));

    const float h = std::sqrt(0.5f);
    const Mat4 r = trs_matrix({0, 0, 0}, {0, 0, h, h}, {2, 3, 4});
    const float want[16] = {0, 2, 0, 0, -3, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1};
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(r[i], want[i], 1e-6f) << i;

    // The quaternion is used as given, not normalised: (0, 0, 0, 2) is not the identity.
    const Mat4 unnormalised = trs_matrix({}, {1, 0, 0, 2}, {1, 1, 1});
    EXPECT_EQ(unnormalised[5], 1.0f - 2.0f);
    EXPECT_EQ(unnormalised[6], 4.0f);
}

TEST(TrsMatrix, FourthRowOfEachScaledColumnIsTheScaleTimesZero) {
    // -0 and NaN reach the checksum bit for bit, so the zero is a product, not a constant.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Mat4 m = trs_matrix({}, {0, 0, 0, 1}, {-2.0f, nan, 5.0f});
    EXPECT_EQ(m[3], 0.0f);
    EXPECT_TRUE(std::signbit(m[3]));
    EXPECT_TRUE(std::isnan(m[7]));
    EXPECT_EQ(m[11], 0.0f);
    EXPECT_FALSE(std::signbit(m[11]));
    EXPECT_EQ(m[15], 1.0f);
}

TEST(NormalMatrix, InverseTransposeOfUpperLeftPart) {
    const NormalColumns n = normal_matrix_columns(trs_matrix({7, -8, 9}, {0, 0, 0, 1}, {2, 3, 4}));
    EXPECT_EQ(n[0], (std::array<float, 4>{0.5f, 0, 0, 0}));
    EXPECT_EQ(n[1], (std::array<float, 4>{0, 1.0f / 3.0f, 0, 0}));
    EXPECT_EQ(n[2], (std::array<float, 4>{0, 0, 0.25f, 0}));

    // A shear: the normal columns are the inverse transpose, whatever the fourth row says.
    Mat4 shear{1, 0, 0, 5, 1, 1, 0, 6, 0, 0, 1, 7, 0, 0, 0, 1};
    const NormalColumns s = normal_matrix_columns(shear);
    EXPECT_EQ(s[0], (std::array<float, 4>{1, -1, 0, 0}));
    EXPECT_EQ(s[1], (std::array<float, 4>{0, 1, 0, 0}));
    EXPECT_EQ(s[2], (std::array<float, 4>{0, 0, 1, 0}));

    const NormalColumns singular = normal_matrix_columns(Mat4{});
    EXPECT_FALSE(std::isfinite(singular[0][0]));
}

}  // namespace
}  // namespace engine_core
