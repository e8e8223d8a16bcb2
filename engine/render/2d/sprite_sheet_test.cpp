/*
 * Pins down the sheet's size limits, cell layout, error texts and texture coordinates. Small
 * sheets are painted or appended to and then read back through the pixel lookup or the raw bytes,
 * so a wrong offset shows up as a wrong colour. Rejected input is checked by its message, and
 * broken preconditions by the death of the process.
 */
#include "engine/render/2d/sprite_sheet.hpp"

#include <gtest/gtest.h>

#include "engine/core/image.hpp"
#include "engine/test_support/error_matchers.hpp"

namespace engine_render {
namespace {

using engine_test_support::FailsWith;
using engine_test_support::HasHint;
using engine_test_support::HasMessage;
using engine_test_support::HintThat;
using ::testing::AllOf;

using engine_core::ErrorCode;

TEST(SpriteSheet, SizeChecksAndTheByteLimit) {
    const SpriteSheet one = SpriteSheet::new_(1, 1, 1, 1).value();
    EXPECT_EQ(one.pixels, std::vector<std::uint8_t>(4, 0));
    auto zero = SpriteSheet::new_(5, 5, 0, 5);
    EXPECT_THAT(
        zero,
        FailsWith(ErrorCode::INVALID_DIMENSIONS,
                  "a sprite sheet needs at least one cell of at least one pixel, got 0x5 cells of 5x5"));
    // Exactly 268435456 bytes, the largest size accepted; the two-cell sheet below needs twice
    // that.
    EXPECT_TRUE(SpriteSheet::new_(8192, 8192, 1, 1));
    auto big = SpriteSheet::new_(8192, 8192, 2, 1);
    ASSERT_THAT(big, HasMessage("a sheet of 2x1 cells of 8192x8192 is larger than the 268435456 byte limit"));
    EXPECT_THAT(big, HintThat(::testing::_));
    // The product leaves 64 bits at the second factor, so this takes the overflow branch rather
    // than the plain comparison with the limit.
    auto overflow = SpriteSheet::new_(0xffffffffu, 0xffffffffu, 0xffffffffu, 0xffffffffu);
    EXPECT_THAT(overflow, FailsWith(ErrorCode::INVALID_DIMENSIONS));
}

// A default sheet is the sheet `new_` makes for one cell of one pixel, so painting it and
// appending it keep to its bytes.
TEST(SpriteSheet, TheDefaultSheetIsOneTransparentPixel) {
    SpriteSheet s;
    const SpriteSheet one = SpriteSheet::new_(1, 1, 1, 1).value();
    EXPECT_EQ(s.pixels, one.pixels);
    ASSERT_TRUE(s.paint_cell(0, std::vector<std::uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(s.cell_pixel_rgba(0, 0, 0), (std::array<std::uint8_t, 4>{1, 2, 3, 4}));
    // The sheet held one cell, so the appended one gets index 1.
    EXPECT_EQ(s.append(SpriteSheet{}).value(), 1u);
    EXPECT_EQ(s.pixels, (std::vector<std::uint8_t>{1, 2, 3, 4, 0, 0, 0, 0}));
}

TEST(SpriteSheet, PaintCellTouchesOnlyItsCell) {
    SpriteSheet s = SpriteSheet::new_(2, 2, 3, 2).value();
    // Four opaque red pixels, 16 bytes, which is one 2x2 cell.
    const std::vector<std::uint8_t> red = {255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255};
    // Cell 4 is the middle of the bottom row. Cells 3 and 5 share its pixel rows, so a row copied
    // too wide or too far along would colour one of them.
    ASSERT_TRUE(s.paint_cell(4, red));
    EXPECT_EQ(s.cell_pixel_rgba(4, 1, 1), (std::array<std::uint8_t, 4>{255, 0, 0, 255}));
    for (std::uint32_t cell : {3u, 5u})
        for (std::uint32_t y = 0; y < 2; ++y)
            for (std::uint32_t x = 0; x < 2; ++x)
                EXPECT_EQ(s.cell_pixel_rgba(cell, x, y), (std::array<std::uint8_t, 4>{0, 0, 0, 0}));
    ASSERT_TRUE(s.paint_cell(5, red));
    // The byte count is right here and only the index is wrong, hence the message with 16 twice.
    auto out_of_range = s.paint_cell(6, red);
    EXPECT_THAT(out_of_range, HasMessage("cell 6 of 6 takes exactly 16 bytes, got 16"));
    auto short_bytes = s.paint_cell(0, std::span(red).first(15));
    EXPECT_THAT(short_bytes, HasMessage("cell 0 of 6 takes exactly 16 bytes, got 15"));
    // The same bad index that paint_cell reports as an error is fatal in the lookup.
    EXPECT_DEATH(s.cell_pixel_rgba(6, 0, 0), "cell 6 is out of range for a sheet of 6 cells");
    // The expected text is a regular expression, so its parentheses are escaped.
    EXPECT_DEATH(s.cell_pixel_rgba(0, 2, 0), "pixel \\(2, 0\\) is outside a 2x2 cell");
}

TEST(SpriteSheet, AppendAndUv) {
    SpriteSheet a = SpriteSheet::new_(4, 4, 3, 5).value();
    const SpriteSheet b = SpriteSheet::new_(4, 4, 3, 2).value();
    EXPECT_EQ(a.append(b).value(), 15u);
    EXPECT_EQ(a.rows, 7u);
    // 4 bytes times a width of 3 * 4 pixels times a height of 7 * 4 pixels.
    EXPECT_EQ(a.pixels.size(), 4u * 12 * 28);
    const SpriteSheet c = SpriteSheet::new_(4, 4, 2, 2).value();
    const auto before = a.pixels.size();
    EXPECT_THAT(a.append(c),
                HasMessage("a sheet of 2x2 cells of 4x4 cannot be appended to one of 3 columns of 4x4"));
    // A refused append must leave the bytes as they were in number.
    EXPECT_EQ(a.pixels.size(), before);

    EXPECT_EQ(SpriteSheet::new_(8, 8, 1, 1).value().cell_uv(0), (std::array<float, 4>{0, 0, 1, 1}));
    // These fractions are exact in binary floating point, so plain equality works.
    EXPECT_EQ(SpriteSheet::new_(8, 8, 4, 2).value().cell_uv(7), (std::array<float, 4>{0.75f, 0.5f, 1, 1}));
}

TEST(SpriteSheet, AppendingASheetToItselfRepeatsItsCells) {
    SpriteSheet s = SpriteSheet::new_(2, 1, 2, 2).value();
    for (std::uint32_t cell = 0; cell < 4; ++cell) {
        // Gives the four cells the values 10, 20, 30 and 40, so a swapped or repeated cell is
        // noticed.
        const auto v = static_cast<std::uint8_t>(10 * (cell + 1));
        ASSERT_TRUE(s.paint_cell(cell, std::vector<std::uint8_t>(8, v)));
    }
    // Copied first, because the append changes s.pixels itself.
    const std::vector<std::uint8_t> original = s.pixels;
    EXPECT_EQ(s.append(s).value(), 4u);
    EXPECT_EQ(s.rows, 4u);
    std::vector<std::uint8_t> twice = original;
    twice.insert(twice.end(), original.begin(), original.end());
    EXPECT_EQ(s.pixels, twice);
    // Each cell's repeat lies 4 indices later, after the two original rows of two.
    for (std::uint32_t cell = 0; cell < 4; ++cell)
        EXPECT_EQ(s.cell_pixel_rgba(cell + 4, 1, 0), s.cell_pixel_rgba(cell, 1, 0)) << cell;
}

TEST(SpriteSheet, FromImagesChecksSizes) {
    engine_core::Rgba8Image image(4, 2, std::vector<std::uint8_t>(4 * 2 * 4, 7));
    const SpriteSheet s = SpriteSheet::from_full_image(2, 2, 2, 1, image).value();
    // The last pixel of the last cell, which is the bottom right corner of the 4x2 image.
    EXPECT_EQ(s.cell_pixel_rgba(1, 1, 1), (std::array<std::uint8_t, 4>{7, 7, 7, 7}));
    engine_core::Rgba8Image narrow(3, 2, std::vector<std::uint8_t>(3 * 2 * 4, 0));
    EXPECT_THAT(SpriteSheet::from_full_image(2, 2, 2, 1, narrow),
                HasMessage("an image of 3x2 does not fill a sheet of 2x1 cells of 2x2"));
    SpriteSheet cells = SpriteSheet::new_(2, 2, 2, 1).value();
    // The image fits the whole sheet but not one cell, so the size check answers with its hint
    // before any byte count is compared.
    auto wrong = cells.paint_cell_from_image(0, image);
    EXPECT_THAT(wrong,
                AllOf(HasMessage("an image of 4x2 does not fill a cell of 2x2"),
                      HasHint("bake the source at the sheet's cell size, or choose a matching cell size")));
}

}  // namespace
}  // namespace engine_render
