/*
 * Checks the painter from its number helpers up to finished pixels, then whole pictures made by
 * paint. Coverage tests compare sets of painted positions and so ignore the dither, while colour
 * tests either allow two steps of difference or take the expected value from the dithered canvas
 * itself. The picture tests look at properties such as the lowest opaque row or the effect of the
 * direction instead of fixed images.
 */
#include "spiele/kalmor3d/look/painter.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <utility>
#include <vector>

#include "spiele/kalmor3d/look/pictures.hpp"

namespace kalmor3d::look {
namespace {

using Cells = std::set<std::pair<int, int>>;

// Collects positions as column and row whatever their colour, so the dither cannot disturb a
// coverage check.
Cells set_pixels(const Canvas& c) {
    Cells out;
    for (int row = 0; row < c.height(); ++row)
        for (int col = 0; col < c.width(); ++col)
            if (c.at(col, row)) out.insert({col, row});
    return out;
}

TEST(Painter, FloatToIntegerTruncatesMapsNanAndSaturates) {
    // 2147483520 is the largest float below 2^31 and has to pass through unchanged, while 3e9 lies
    // beyond the range and saturates.
    const std::pair<float, std::int32_t> cases[] = {
        {2.9f, 2},
        {-2.9f, -2},
        {std::numeric_limits<float>::quiet_NaN(), 0},
        {3e9f, 2147483647},
        {2147483520.0f, 2147483520},
        {-3e9f, std::numeric_limits<std::int32_t>::min()},
    };
    for (const auto& [in, want] : cases) EXPECT_EQ(to_i32(in), want) << in;
}

TEST(Painter, ShadeDarkensBelowOneAndLightensAboveOne) {
    EXPECT_EQ(shade({10, 128, 255}, 1.0f), (Rgb{10, 128, 255}));
    EXPECT_EQ(shade({0, 0, 0}, 1.16f), (Rgb{35, 35, 35}));
    EXPECT_EQ(shade({255, 100, 0}, 0.6f), (Rgb{153, 60, 0}));
}

TEST(Painter, FaceCoversPixelsWhoseCentreLiesInsideEitherWinding) {
    Canvas a(5, 5, 1), b(5, 5, 1);
    // The corners lie on whole numbers and pixel centres on halves, so a square from 1 to 3 covers
    // exactly the centres 1.5 and 2.5 in both directions.
    a.face({{{1, 1}, {3, 1}, {3, 3}, {1, 3}}}, {100, 100, 100}, 1.0f);
    b.face({{{1, 3}, {3, 3}, {3, 1}, {1, 1}}}, {100, 100, 100}, 1.0f);
    const Cells want{{1, 1}, {2, 1}, {1, 2}, {2, 2}};
    EXPECT_EQ(set_pixels(a), want);
    EXPECT_EQ(set_pixels(b), want);
}

TEST(Painter, DegenerateFacesFillPointsAndTriangles) {
    Canvas point(4, 4, 1);
    point.face({{{1.5f, 1.5f}, {1.5f, 1.5f}, {1.5f, 1.5f}, {1.5f, 1.5f}}}, {1, 2, 3}, 1.0f);
    EXPECT_EQ(set_pixels(point), (Cells{{1, 1}}));

    Canvas off_centre(4, 4, 1);
    // 1.2 - 0.5 is not a whole number, so the point misses the pixel centre and nothing is
    // painted.
    off_centre.face({{{1.2f, 1.2f}, {1.2f, 1.2f}, {1.2f, 1.2f}, {1.2f, 1.2f}}}, {1, 2, 3}, 1.0f);
    EXPECT_TRUE(set_pixels(off_centre).empty());

    // Two equal corners, as at a gable end: the lower-left half of a 4 x 4 square.
    Canvas tri(4, 4, 1);
    tri.face({{{0, 0}, {0, 4}, {4, 4}, {4, 4}}}, {1, 2, 3}, 1.0f);
    Cells want;
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col <= row; ++col) want.insert({col, row});
    EXPECT_EQ(set_pixels(tri), want);
}

TEST(Painter, DitherStaysInsideTheChannelRange) {
    for (const Rgb colour : {Rgb{0, 0, 0}, Rgb{255, 255, 255}}) {
        Canvas c(16, 16, 7);
        c.face({{{0, 0}, {16, 0}, {16, 16}, {0, 16}}}, colour, 1.0f);
        std::set<std::int32_t> seen;
        for (int row = 0; row < 16; ++row) {
            for (int col = 0; col < 16; ++col) {
                const Rgb& p = *c.at(col, row);
                // All three channels get the same offset, so a grey input stays grey.
                EXPECT_EQ(p[0], p[1]);
                EXPECT_EQ(p[1], p[2]);
                seen.insert(p[0]);
            }
        }
        // Offsets run from -2 to 2. On black the negative ones are clamped to 0, which leaves 0, 1
        // and 2; on white the positive ones are clamped to 255.
        if (colour[0] == 0)
            EXPECT_EQ(seen, (std::set<std::int32_t>{0, 1, 2}));
        else
            EXPECT_EQ(seen, (std::set<std::int32_t>{253, 254, 255}));
    }
}

TEST(Painter, PrimitivesOutsideTheCanvasWriteNothing) {
    Canvas c(8, 8, 3);
    Projection pr;
    pr.kx = 4, pr.ky = 2, pr.kz = 8, pr.origin_x = -500, pr.origin_y = -500;
    c.cuboid(pr, 0, 1, 0, 1, 0, 1, {9, 9, 9}, {9, 9, 9});
    c.dome(pr, 0, 0, 1, 0, 1, {9, 9, 9});
    c.sphere(pr, 0, 0, 0, 1, {9, 9, 9});
    c.cylinder(pr, 0, 0, 1, 0, 1, {9, 9, 9});
    // Coordinates far above the integer range saturate, so the first row is 2147483647, the last
    // is clipped to 7 and the loop does not run.
    c.face({{{1e30f, 1e30f}, {2e30f, 1e30f}, {2e30f, 2e30f}, {1e30f, 2e30f}}}, {9, 9, 9}, 1.0f);
    EXPECT_TRUE(set_pixels(c).empty());
}

TEST(Painter, ProjectionRotatesPointsAboutTheCentre) {
    Projection pr;
    pr.kx = 10, pr.ky = 5, pr.kz = 20, pr.origin_x = 50, pr.origin_y = 40;
    EXPECT_EQ(pr.point(1, 0, 0), (std::array<float, 2>{60, 45}));
    EXPECT_EQ(pr.point(0, 0, 1), (std::array<float, 2>{50, 20}));
    pr.rotation = Rotation{1, 0, 0.5f, 0.5f};  // a quarter turn: (1, 0) goes to (1, 1)
    // The point is rotated first and projected afterwards: (1, 1) gives 0 * 10 + 50 across and 2 *
    // 5 + 40 down.
    const auto p = pr.point(1, 0, 0);
    EXPECT_FLOAT_EQ(p[0], 50);
    EXPECT_FLOAT_EQ(p[1], 50);
}

TEST(Painter, CuboidShowsItsRightFrontAndTopFacesShaded) {
    Projection pr;
    pr.kx = 8, pr.ky = 4, pr.kz = 16, pr.origin_x = 16, pr.origin_y = 20;
    Canvas c(32, 32, 0);
    c.cuboid(pr, 0, 1, 0, 1, 0, 0.5f, {200, 100, 50}, {100, 200, 50});
    // Top centre, right face and front face each within the dither of their shading.
    const auto near = [](const Rgb& got, const Rgb& want) {
        for (std::size_t i = 0; i < 3; ++i)
            if (std::abs(got[i] - want[i]) > 2) return false;
        return true;
    };
    // The middle of the top face lands on (16, 16). The middles of the side faces land on (20, 22)
    // and (12, 22); the checks below move one pixel towards the front edge at column 16, which
    // stays on the same face.
    const auto top = pr.point(0.5f, 0.5f, 0.5f);
    EXPECT_TRUE(
        near(*c.at(static_cast<int>(top[0]), static_cast<int>(top[1])), shade({100, 200, 50}, 1.16f)));
    const auto right = pr.point(1, 0.5f, 0.25f);
    EXPECT_TRUE(
        near(*c.at(static_cast<int>(right[0]) - 1, static_cast<int>(right[1])), shade({200, 100, 50}, 0.6f)));
    const auto front = pr.point(0.5f, 1, 0.25f);
    EXPECT_TRUE(near(*c.at(static_cast<int>(front[0]) + 1, static_cast<int>(front[1])),
                     shade({200, 100, 50}, 0.86f)));
}

TEST(Painter, FinishingOutlinesSidesAndBottomAndDarkensTowardsTheFoot) {
    Canvas c(6, 10, 0);                                                 // depth max(10 / 7, 3) = 3
    c.face({{{1, 1}, {5, 1}, {5, 9}, {1, 9}}}, {200, 150, 100}, 1.0f);  // columns 1..4, rows 1..8
    c.sphere(Projection{}, 0, 0, 0, 0.1f, {0, 0, 0});  // nothing: radius under one pixel off-centre
    // Filling the buffer with 7 shows that to_rgba clears pixels that were not painted.
    std::vector<std::uint8_t> out(6 * 10 * 4, 7);
    c.to_rgba(out);
    const auto px = [&](int col, int row) {
        const std::size_t i = (static_cast<std::size_t>(row) * 6 + static_cast<std::size_t>(col)) * 4;
        return std::array<int, 4>{out[i], out[i + 1], out[i + 2], out[i + 3]};
    };
    // Outline and darkened colours are derived from the canvas value, which already holds the
    // dither, so the finishing pass can be compared exactly.
    const auto outline = [&](int col, int row) {
        const Rgb& s = *c.at(col, row);
        return std::array<int, 4>{s[0] / 10 + 16, s[1] / 10 + 18, s[2] / 10 + 22, 255};
    };
    const auto darkened = [&](int col, int row, float a) {
        const Rgb& s = *c.at(col, row);
        return std::array<int, 4>{to_i32(static_cast<float>(s[0]) * a), to_i32(static_cast<float>(s[1]) * a),
                                  to_i32(static_cast<float>(s[2]) * a), 255};
    };
    EXPECT_EQ(px(0, 0), (std::array<int, 4>{0, 0, 0, 0}));
    for (int row = 1; row <= 8; ++row) {
        EXPECT_EQ(px(1, row), outline(1, row)) << row;
        EXPECT_EQ(px(4, row), outline(4, row)) << row;
    }
    for (int col = 1; col <= 4; ++col) EXPECT_EQ(px(col, 8), outline(col, 8)) << col;
    EXPECT_EQ(px(2, 1), darkened(2, 1, 1.0f));  // the top edge gets no outline
    // The shape ends at row 8, so row 9 is the first empty one. Row 5 is four rows above it,
    // beyond the depth of 3, and keeps its colour; row 6 is three above and gets 0.95, row 7 two
    // above and gets 0.9.
    EXPECT_EQ(px(2, 5), darkened(2, 5, 1.0f));
    EXPECT_EQ(px(2, 6), darkened(2, 6, 1.0f - 0.15f * 1.0f / 3.0f));
    EXPECT_EQ(px(3, 7), darkened(3, 7, 1.0f - 0.15f * 2.0f / 3.0f));
}

TEST(Painter, ALonePixelBecomesAnOutlinePixel) {
    Canvas c(3, 3, 0);
    c.face({{{1.5f, 1.5f}, {1.5f, 1.5f}, {1.5f, 1.5f}, {1.5f, 1.5f}}}, {250, 250, 250}, 1.0f);
    std::vector<std::uint8_t> out(3 * 3 * 4);
    c.to_rgba(out);
    const Rgb& s = *c.at(1, 1);
    // Byte offset of column 1, row 1 in an image three pixels wide with four bytes per pixel.
    const std::size_t i = (1 * 3 + 1) * 4;
    EXPECT_EQ(out[i], s[0] / 10 + 16);
    EXPECT_EQ(out[i + 1], s[1] / 10 + 18);
    EXPECT_EQ(out[i + 2], s[2] / 10 + 22);
    EXPECT_EQ(out[i + 3], 255);
}

// --- pictures ---

std::vector<std::uint8_t> picture(std::uint32_t w, std::uint32_t h, const Thing& thing, std::uint32_t dir) {
    // A zero side is counted as one pixel here, while paint receives the zero itself. The fill
    // value 99 is a non-zero alpha, so a pixel that paint leaves alone would look opaque to the
    // tests.
    std::vector<std::uint8_t> out(std::size_t{std::max(w, 1u)} * std::max(h, 1u) * 4, 99);
    paint(*catalog::shipped(), out, w, h, 0x3c70d6, thing, dir);
    return out;
}

// The lowest row holding an opaque pixel.
int lowest_row(const std::vector<std::uint8_t>& rgba, int w) {
    // Stays -1 when no pixel is opaque, so an empty picture fails a check for a minimum row.
    int best = -1;
    for (std::size_t i = 0; i < rgba.size() / 4; ++i)
        if (rgba[i * 4 + 3]) best = std::max(best, static_cast<int>(i) / w);
    return best;
}

TEST(Pictures, AZeroCellIsPaintedAsOnePixel) {
    // With both sides zero the buffer has room for four bytes, one RGBA pixel.
    const auto out = picture(0, 0, UnitKind::Tank, 0);
    EXPECT_EQ(out.size(), 4u);
    EXPECT_EQ(out[3], 255);  // the footprint's centre pixel is the tank's hull
}

TEST(Pictures, UnitsTurnAndBuildingsIgnoreTheDirection) {
    EXPECT_EQ(picture(64, 48, BuildingKind::Radar, 3), picture(64, 48, BuildingKind::Radar, 0));
    const auto ahead = picture(64, 48, UnitKind::Tank, 0);
    const auto behind = picture(64, 48, UnitKind::Tank, 4);
    EXPECT_NE(ahead, behind);
    // The same arguments must give the same bytes, so nothing may carry over from one call to the
    // next.
    EXPECT_EQ(picture(64, 48, UnitKind::Tank, 2), picture(64, 48, UnitKind::Tank, 2));
}

TEST(Pictures, BuildingsStandOnTheCellBottomAndFitInAShortCell) {
    for (const auto kind : parts::ALL_BUILDING_KINDS) {
        // Row 41 or lower means the picture reaches into the last seven of the 48 rows.
        EXPECT_GE(lowest_row(picture(64, 48, kind, 0), 64), 41) << static_cast<int>(kind);
        const auto flat = picture(32, 8, kind, 0);
        std::size_t opaque = 0;
        // Starts at the first alpha byte and steps by whole pixels, so it counts the pixels that
        // are not fully transparent.
        for (std::size_t i = 3; i < flat.size(); i += 4) opaque += flat[i] != 0;
        EXPECT_GT(opaque, 0u) << static_cast<int>(kind);
    }
}

TEST(PicturesDeathTest, KalmorHasNoPaintedPicture) {
    // EXPECT_DEATH runs the call in a child process and matches the text against its error output,
    // so the test also fixes the wording of the message.
    EXPECT_DEATH(picture(8, 8, Kalmor{1, 0}, 0), "Kalmor wird nur gebacken gezeichnet");
}

}  // namespace
}  // namespace kalmor3d::look
