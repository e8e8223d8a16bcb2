/*
 * Pins the grid conversions to exact pixel values, mostly on 64 by 32 tiles where the arithmetic
 * can be followed by hand. The cases cover the size rules, forward and inverse conversions, ties,
 * zoom and parallax clamping.
 */
#include "engine/render/2d/grid.hpp"

#include <gtest/gtest.h>

namespace engine_render {
namespace {

using Tile = std::optional<std::pair<std::uint32_t, std::uint32_t>>;

// EXPECT_DEATH runs the call in a child process and matches the text on its stderr, so a fault has
// to end the process and print its message.
TEST(IsoGrid, PixelRulesPerKind) {
    EXPECT_NO_FATAL_FAILURE(IsoGrid::with_kind(GridKind::Iso, 64, 32));
    // This size breaks the two-to-one rule as well; the expected text shows that the height is
    // checked first.
    EXPECT_DEATH(IsoGrid::with_kind(GridKind::Iso, 64, 30), "a tile height must be a multiple of four");
    EXPECT_DEATH(IsoGrid::with_kind(GridKind::Iso, 60, 32), "the projection is two to one");
    EXPECT_DEATH(IsoGrid::with_kind(GridKind::Ortho, 33, 32),
                 "orthogonal tile's width and height must both be even");
    EXPECT_DEATH(IsoGrid::with_kind(GridKind::Hex, 64, 30), "quarter tile is a whole pixel");
    EXPECT_DEATH(IsoGrid::with_kind(GridKind::Hex, 63, 32), "a hex tile's width must be even");
    EXPECT_DEATH(IsoView::with_zoom(IsoGrid::new_(64, 32), 10, 10, 0, 0, 0), "a zoom is at least one");
}

TEST(IsoGrid, CentresFeetAndPicking) {
    const IsoGrid g = IsoGrid::new_(64, 32);
    EXPECT_EQ(g.center(0, 0), std::pair(0, 0));
    EXPECT_EQ(g.center(1, 0), std::pair(32, 16));
    EXPECT_EQ(g.center(0, 1), std::pair(-32, 16));
    EXPECT_EQ(g.tile_foot(0, 0), std::pair(0, 16));
    EXPECT_EQ(g.tile_at_world(32.0f, 16.0f), Tile(std::pair(1u, 0u)));
    // Here b is -20 / 16 = -1.25, so both coordinates come to -0.625 and round to -1, outside the
    // grid.
    EXPECT_EQ(g.tile_at_world(0.0f, -20.0f), std::nullopt);
    // The grid has no far edge, so a distant column is returned as it is.
    EXPECT_EQ(g.tile_at_world(32.0f * 500, 16.0f * 500), Tile(std::pair(500u, 0u)));

    const IsoGrid hex = IsoGrid::with_kind(GridKind::Hex, 64, 32);
    EXPECT_EQ(hex.center(0, 1), std::pair(32, 24));
    EXPECT_EQ(hex.center(0, -1), std::pair(32, -24));  // -1 counts as odd
    // Equidistant from (0,0) and (1,0), with row -1 skipped: the lower column wins.
    EXPECT_EQ(hex.tile_at_world(32.0f, -24.0f), Tile(std::pair(0u, 0u)));
    // Centre (32, 24) is 24 pixels away, while the two nearest centres of row 0 are 32 away.
    EXPECT_EQ(hex.tile_at_world(32.0f, 0.0f), Tile(std::pair(0u, 1u)));
    // Equidistant from (0,0) and (0,1) (centres (0,0) and (32,24)): the lower row wins.
    EXPECT_EQ(hex.tile_at_world(16.0f, 12.0f), Tile(std::pair(0u, 0u)));
}

TEST(IsoView, ImageConversionsMeetOnTheSamePixel) {
    const IsoView v = IsoView::with_zoom(IsoGrid::new_(64, 32), 960, 540, 0, 0, 1);
    EXPECT_EQ(v.tile_center_on_image(0, 0), std::pair(480, 270));
    EXPECT_EQ(v.tile_at(480, 270), Tile(std::pair(0u, 0u)));
    // 286 is the centre's 270 plus half a tile.
    EXPECT_EQ(v.tile_at_foot(480, 286), Tile(std::pair(0u, 0u)));
    // One tile along the column axis moves (32, 16), and point_on_image below makes the trip back.
    EXPECT_EQ(v.tile_fract_at(480 + 32, 270 + 16), std::pair(1.0f, 0.0f));
    EXPECT_EQ(v.point_on_image(1.0f, 0.0f), std::pair(512, 286));
    EXPECT_TRUE(v.is_in_view(0, 0, 0));
    EXPECT_FALSE(v.is_in_view(480, 0, 0));
    EXPECT_TRUE(v.is_in_view(480, 0, 1));

    const IsoView panned = IsoView::with_zoom_offset(IsoGrid::new_(64, 32), 960, 540, 2, 1, 1, 0.5f, -3.0f);
    EXPECT_EQ(panned.camera_center(), std::pair(32, 48));
    EXPECT_EQ(panned.to_image(32, 48), std::pair(480, 273));  // 479.5 rounds away from zero
}

TEST(IsoView, ZoomAndCellRects) {
    IsoGrid g = IsoGrid::new_(64, 32);
    const IsoView plain = IsoView::with_zoom(g, 960, 540, 0, 0, 1);
    const auto r = plain.cell_rect_on_image(0, 0);
    EXPECT_EQ(r[2] - r[0], 64);
    EXPECT_EQ(r[3] - r[1], 48);
    EXPECT_EQ(r[3], 286);  // ends at the foot
    g.tall_cells = true;
    const IsoView tall = IsoView::with_zoom(g, 960, 540, 0, 0, 2);
    EXPECT_TRUE(tall.grid.tall_cells);
    EXPECT_EQ(tall.grid.tile_width, 128u);
    const auto t = tall.cell_rect_on_image(0, 0);
    // Zoom 2 makes the tile 64 high, and a tall cell adds twice that.
    EXPECT_EQ(t[3] - t[1], 64 + 128);
}

TEST(Parallax, DepthScalesTheOffset) {
    EXPECT_EQ(parallax_offset(100, -50, 1, 4), std::pair(75, -37));
    // Zero depths are treated as one, so depth 0 keeps the full offset without a division by zero.
    EXPECT_EQ(parallax_offset(100, -50, 0, 0), std::pair(100, -50));
    EXPECT_EQ(parallax_offset(100, -50, 1, 1), std::pair(0, 0));
    EXPECT_EQ(parallax_offset(100, -50, 9, 4), std::pair(0, 0));
    EXPECT_EQ(parallax_offset(100, -50, -3, 4), std::pair(100, -50));
}

}  // namespace
}  // namespace engine_render
