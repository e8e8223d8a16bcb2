/*
 * Checks the controller glyphs pixel by pixel, mostly as rows written with '#' and '.'. Cells come
 * from controller_glyph_cell, and only_letter together with minus separates a stamped letter from
 * the frame around it. The last two tests check the sheet's layout against single cells and all
 * styles against one golden image.
 */
#include "engine/render/text/controller_glyphs.hpp"

#include <gtest/gtest.h>

#include <string>

#include "engine/core/image.hpp"
#include "engine/render/text/bitmap_font.hpp"
#include "engine/test_support/golden.hpp"

namespace engine_render {
namespace {

// Painted and unpainted pixels; the first test shows that no third value occurs, which lets on()
// compare with ON alone.
constexpr Rgba ON{255, 255, 255, 255};
constexpr Rgba OFF{0, 0, 0, 0};

using Cell = std::vector<Rgba>;

// Has no range check; x and y must be 0 to 23.
bool on(const Cell& cell, std::int32_t x, std::int32_t y) {
    return cell[static_cast<std::size_t>(y * 24 + x)] == ON;
}

// The painted pixels of one row as a string of '#' and '.'.
std::string row(const Cell& cell, std::int32_t y) {
    std::string out;
    for (std::int32_t x = 0; x < 24; ++x) out += on(cell, x, y) ? '#' : '.';
    return out;
}

// Clears in a whatever b has painted. It serves two proofs: a glyph minus its letter leaves the
// bare frame, and a letter minus the glyph leaves nothing if the whole letter is in the glyph.
Cell minus(Cell a, const Cell& b) {
    for (std::size_t i = 0; i < a.size(); ++i)
        if (b[i] == ON) a[i] = OFF;
    return a;
}

// Stamps into a cleared buffer, so the result holds the letter and nothing else, at the same place
// as in a real glyph.
Cell only_letter(char32_t c, std::int32_t column) {
    std::array<std::uint8_t, CONTROLLER_GLYPH_BYTES> buffer{};
    stamp_bitmap_glyph(buffer, column, c);
    Cell out(576);
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = {buffer[i * 4], buffer[i * 4 + 1], buffer[i * 4 + 2], buffer[i * 4 + 3]};
    return out;
}

TEST(ControllerGlyphs, CellsAreOpaqueWhiteOnTransparent) {
    for (std::uint8_t style = 0; style < 3; ++style)
        for (std::uint8_t index = 0; index < CONTROLLER_GLYPH_COUNT; ++index) {
            const Cell cell = controller_glyph_cell(index, style);
            ASSERT_EQ(cell.size(), 576u);
            std::size_t painted = 0;
            for (const Rgba& p : cell) {
                EXPECT_TRUE(p == ON || p == OFF);
                painted += p == ON;
            }
            // Catches an index that draws nothing or almost nothing. The plus, for example, has 13
            // + 13 - 1 = 25 pixels.
            EXPECT_GT(painted, 20u) << int(index) << " in style " << int(style);
        }
    // The first index past the last glyph.
    const Cell past = controller_glyph_cell(14, 0);
    EXPECT_EQ(std::count(past.begin(), past.end(), OFF), 576);
}

TEST(ControllerGlyphs, TheRingIsSharedAndTouchesRowsThreeAndTwentyOne) {
    const Cell ring = controller_glyph_cell(1, 1);
    // Only (12, 3) lies within the outer radius: 9 * 9 = 81, while its neighbours have 82. In row
    // 12 the distances 7 to 9 give columns 3 to 5 and 19 to 21.
    EXPECT_EQ(row(ring, 3), "............#...........");
    EXPECT_EQ(row(ring, 21), "............#...........");
    EXPECT_EQ(row(ring, 2), std::string(24, '.'));
    EXPECT_EQ(row(ring, 12), "...###.............###..");
    // Style 0's south button is that ring with an A stamped at column 9.
    EXPECT_EQ(minus(controller_glyph_cell(0, 0), only_letter(U'A', 9)), ring);
}

TEST(ControllerGlyphs, EachStyleDrawsItsOwnFaceButtons) {
    // East button: B in a ring, the ring alone, B in a double square.
    EXPECT_EQ(minus(controller_glyph_cell(1, 0), only_letter(U'B', 9)), controller_glyph_cell(1, 1));
    // Shows that the letter is really there, as the line above would also hold for a glyph without
    // it.
    EXPECT_NE(controller_glyph_cell(1, 0), controller_glyph_cell(1, 1));
    const Cell generic = minus(controller_glyph_cell(1, 2), only_letter(U'B', 9));
    // The outer square spans 4 to 20 without its corners. Row 5 shows its two sides and the top of
    // the inner square, row 12 both pairs of sides.
    EXPECT_EQ(row(generic, 4), ".....###############....");
    EXPECT_EQ(row(generic, 5), "....#.#############.#...");
    EXPECT_EQ(row(generic, 12), "....##.............##...");
    // Shape set: a cross two pixels wide, a double square, a triangle outline with a flat base.
    const Cell cross = controller_glyph_cell(0, 1);
    EXPECT_EQ(row(cross, 6), "......##.........##.....");
    // One pixel per arm in the last row, two in the rows above it.
    EXPECT_EQ(row(cross, 18), "......#...........#.....");
    const Cell square = controller_glyph_cell(2, 1);
    EXPECT_EQ(row(square, 5), "......#############.....");
    EXPECT_EQ(row(square, 6), ".....#.###########.#....");
    const Cell triangle = controller_glyph_cell(3, 1);
    EXPECT_EQ(row(triangle, 4), "............#...........");
    EXPECT_EQ(row(triangle, 18), ".....###############....");
    // Letters come from the bitmap font: X and Y in styles 0 and 2.
    for (std::uint8_t style : {0, 2}) {
        // The letter minus the glyph is empty, so every pixel of the letter is present, whatever
        // frame surrounds it.
        EXPECT_EQ(minus(only_letter(U'X', 9), controller_glyph_cell(2, style)), Cell(576, OFF));
        EXPECT_EQ(minus(only_letter(U'Y', 9), controller_glyph_cell(3, style)), Cell(576, OFF));
    }
}

// Shoulders and triggers, 8 to 11, are the same in all three styles. The arrows, start and select
// gain a frame in style 2 and are otherwise equal.
TEST(ControllerGlyphs, ShouldersTriggersAndArrowsLookAlikeInEveryStyleButTheFrame) {
    for (std::uint8_t index = 8; index < 12; ++index) {
        EXPECT_EQ(controller_glyph_cell(index, 0), controller_glyph_cell(index, 1));
        EXPECT_EQ(controller_glyph_cell(index, 0), controller_glyph_cell(index, 2));
    }
    const Cell l2 = controller_glyph_cell(10, 0);
    // Index 10 is "L2": L at column 6 and the digit right after it at column 12.
    EXPECT_EQ(minus(only_letter(U'L', 6), l2), Cell(576, OFF));
    EXPECT_EQ(minus(only_letter(U'2', 12), l2), Cell(576, OFF));
    // The frame spans columns 2 to 21; without its corners the top row runs from 3 to 20.
    EXPECT_EQ(row(l2, 7), "...##################...");
    for (std::uint8_t index = 4; index < 14; ++index)
        EXPECT_EQ(controller_glyph_cell(index, 0), controller_glyph_cell(index, 1));
    for (std::uint8_t index : {4, 5, 6, 7, 12, 13}) {
        const Cell framed = controller_glyph_cell(index, 2);
        // The style 2 frame is the outermost thing drawn: row 2 is its top side from 3 to 21, and
        // row 1 is still empty.
        EXPECT_EQ(row(framed, 2), "...###################..") << int(index);
        EXPECT_EQ(row(framed, 1), std::string(24, '.'));
    }
}

// Corners and edges count as inside, so the tip is one pixel and the base row reaches both
// corners. The up arrow has its tip in row 5 and its base in row 16, columns 5 to 19.
TEST(ControllerGlyphs, ArrowsFillTheirTrianglesEdgesIncluded) {
    const Cell up = controller_glyph_cell(4, 0);
    EXPECT_EQ(row(up, 4), std::string(24, '.'));
    EXPECT_EQ(row(up, 5), "............#...........");
    EXPECT_EQ(row(up, 16), ".....###############....");
    EXPECT_EQ(row(up, 17), std::string(24, '.'));
    const Cell right = controller_glyph_cell(7, 0);
    // The tip is at column 19, the base at column 8, so the middle row has 12 pixels.
    EXPECT_EQ(row(right, 12), "........############....");
    EXPECT_EQ(row(right, 5), "........#...............");
    // Start: three bars; select: a plus.
    EXPECT_EQ(row(controller_glyph_cell(12, 0), 12), ".......###########......");
    EXPECT_EQ(row(controller_glyph_cell(13, 0), 12), "......#############.....");
    EXPECT_EQ(row(controller_glyph_cell(13, 0), 6), "............#...........");
}

// Compares placement and not the drawing, since both sides use the same painter. It would also
// notice pixels left over from the glyph before, and it holds cells 14 and 15 to being empty.
TEST(ControllerGlyphs, SheetHoldsTheFourteenGlyphsInOrder) {
    for (std::uint8_t style = 0; style < 3; ++style) {
        const SpriteSheet sheet = controller_glyph_sheet(style);
        // 16 columns of 24 pixels.
        EXPECT_EQ(sheet.sheet_width(), 384u);
        EXPECT_EQ(sheet.sheet_height(), 24u);
        for (std::uint32_t n = 0; n < 16; ++n) {
            const Cell want =
                n < 14 ? controller_glyph_cell(static_cast<std::uint8_t>(n), style) : Cell(576, OFF);
            for (std::uint32_t y = 0; y < 24; ++y)
                for (std::uint32_t x = 0; x < 24; ++x)
                    ASSERT_EQ(sheet.cell_pixel_rgba(n, x, y), want[y * 24 + x]) << "cell " << n;
        }
    }
}

// The three sheets one below the other, doubled, on a dark ground, for looking at.
TEST(ControllerGlyphs, SheetsOfAllStylesMatchTheirGoldenImage) {
    // Each glyph takes 24 pixels plus 2 of margin, doubled to 52: the image is 728 by 156.
    const std::uint32_t w = 14 * 26 * 2, h = 3 * 26 * 2;
    std::vector<std::uint8_t> px;
    for (std::uint32_t i = 0; i < w * h; ++i) px.insert(px.end(), {30, 34, 44, 255});
    for (std::uint8_t style = 0; style < 3; ++style)
        for (std::uint8_t index = 0; index < 14; ++index) {
            const Cell cell = controller_glyph_cell(index, style);
            for (std::uint32_t y = 0; y < 48; ++y)
                for (std::uint32_t x = 0; x < 48; ++x) {
                    // Halving the coordinates doubles each pixel. Unpainted pixels get their own
                    // dark colour, which makes the cell's extent visible against the ground.
                    const Rgba p = cell[(y / 2) * 24 + x / 2] == ON ? ON : Rgba{18, 20, 28, 255};
                    // The 2 is the margin at the left and top. The lowest row written is 2 * 52 +
                    // 2 + 47 = 153, inside the 156 rows.
                    const std::size_t at = ((style * 52u + 2 + y) * w + index * 52u + 2 + x) * 4;
                    std::copy(p.begin(), p.end(), &px[at]);
                }
        }
    EXPECT_TRUE(engine_test_support::matches_golden("engine/render/text/testdata/controller_glyphs.png",
                                                    engine_core::Rgba8Image(w, h, std::move(px))));
}

}  // namespace
}  // namespace engine_render
