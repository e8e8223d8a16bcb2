/*
 * Checks the camera matrices by sending chosen points through them, and the checkerboard by
 * reading single bytes. Points are picked to land on known clip-space positions such as corners,
 * the near and far planes and the view axis.
 */
#include "engine/render/2d/camera.hpp"

#include <gtest/gtest.h>

namespace engine_render {
namespace {

// Treats the point as having w = 1 and leaves the result undivided, so perspective checks divide
// by the fourth component themselves.
std::array<float, 4> apply(const Mat4& m, float x, float y, float z) {
    std::array<float, 4> out{};
    for (int r = 0; r < 4; ++r) out[r] = m[r] * x + m[4 + r] * y + m[8 + r] * z + m[12 + r];
    return out;
}

TEST(Camera, PixelSpaceMapsCornersToClip) {
    EXPECT_EQ(pixel_space_matrix(0, 0), pixel_space_matrix(1, 1));
    const Mat4 m = pixel_space_matrix(800, 600);
    EXPECT_EQ(apply(m, 0, 0, 0), (std::array<float, 4>{-1, 1, 0.5f, 1}));
    EXPECT_EQ(apply(m, 800, 600, 0), (std::array<float, 4>{1, -1, 0.5f, 1}));
    EXPECT_EQ((Camera{Pixels{800, 600}}.view_projection()), m);
}

TEST(Camera, PerspectiveDepthRunsFromNearToFar) {
    Camera c;
    c.projection = Perspective{1.0f, 1.5f, 0.5f, 50.0f};
    c.eye = {1, 2, 3};
    c.target = {1, 2, 0};
    const Mat4 vp = c.view_projection();
    // The eye is at z = 3 looking along -z, so near 0.5 lies at z = 2.5 and far 50 at z = -47.
    const auto near = apply(vp, 1, 2, 2.5f);
    const auto far = apply(vp, 1, 2, -47.0f);
    EXPECT_NEAR(near[2] / near[3], 0.0f, 1e-6);
    EXPECT_NEAR(far[2] / far[3], 1.0f, 1e-5);
    const auto centre = apply(vp, 1, 2, -10.0f);
    EXPECT_NEAR(centre[0], 0.0f, 1e-6);
    EXPECT_NEAR(centre[1], 0.0f, 1e-6);

    Camera o;
    o.projection = Orthographic{2.0f, 2.0f, 1.0f, 11.0f};
    // Half the height is 2 and the aspect 2, so the right edge is at x = 4.
    const auto top_right = apply(o.view_projection(), 4.0f, 2.0f, 0.0f);  // eye at z = 1
    EXPECT_NEAR(top_right[0], 1.0f, 1e-6);
    EXPECT_NEAR(top_right[1], 1.0f, 1e-6);
    EXPECT_NEAR(top_right[2], 0.0f, 1e-6);
}

TEST(Checkerboard, SquaresAndSizes) {
    const auto board = checkerboard_rgba8(256, 8);
    EXPECT_EQ(board.size(), 262'144u);
    EXPECT_EQ(board[0], 235);
    EXPECT_EQ(board[31 * 4], 235);
    // Squares are 256 / 8 = 32 pixels wide, so pixel 32 opens the second one.
    EXPECT_EQ(board[32 * 4], 35);
    EXPECT_EQ(board[(32 * 256 + 32) * 4], 235);
    const auto one = checkerboard_rgba8(10, 0);
    for (std::size_t i = 0; i < one.size(); i += 4) ASSERT_EQ(one[i], 235);
    EXPECT_TRUE(checkerboard_rgba8(0, 4).empty());
    const auto cut = checkerboard_rgba8(10, 3);  // side 3: the last column of squares is cut
    // Pixel 9 falls in column 9 / 3 = 3, which is odd and therefore dark.
    EXPECT_EQ(cut[9 * 4], 35);
}

}  // namespace
}  // namespace engine_render
