/*
 * Checks the painting function end to end with real files: an image is built in memory, baked to a
 * temporary directory, then painted onto a small grey sheet. The success test compares the four
 * cells pixel by pixel, while the failure test compares the sheet's bytes before and after the
 * call. Both rely on the patterned image and the grey fill having recognisable bytes, so a stray
 * write shows.
 */
#include "engine/app/baked_cell.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/assets/image_bake.hpp"
#include "engine/core/image.hpp"
#include "engine/test_support/error_matchers.hpp"
#include "engine/test_support/temp_dir.hpp"

namespace engine_app {
namespace {

using engine_core::ErrorCode;
using engine_core::Rgba8Image;
using engine_render::SpriteSheet;
using engine_test_support::FailsWith;
using engine_test_support::HasNoAsset;
using engine_test_support::HasNoFile;
using engine_test_support::HasNoHint;
using engine_test_support::HasNoLine;
using engine_test_support::TempDir;
using ::testing::AllOf;

// Every pixel different, so a shifted or flipped copy cannot pass.
Rgba8Image pattern(std::uint32_t size) {
    // Pixels are appended row by row, four bytes each, which is the order the index arithmetic in
    // the paint test expects. At the size of 32 used here, x * 8 peaks at 248 and does not wrap in
    // a byte.
    std::vector<std::uint8_t> px;
    for (std::uint32_t y = 0; y < size; ++y)
        for (std::uint32_t x = 0; x < size; ++x)
            px.insert(px.end(), {static_cast<std::uint8_t>(x * 8), static_cast<std::uint8_t>(y * 8),
                                 static_cast<std::uint8_t>(x ^ y), static_cast<std::uint8_t>(255 - x)});
    return Rgba8Image(size, size, std::move(px));
}

// A 2 x 2 sheet of cells in a colour that is not transparent, so untouched cells show.
SpriteSheet grey_sheet(std::uint32_t cell) {
    SpriteSheet sheet = *SpriteSheet::new_(cell, cell, 2, 2);
    // The fill covers the alpha byte too, so an untouched pixel reads back as 7, 7, 7, 7.
    std::fill(sheet.pixels.begin(), sheet.pixels.end(), std::uint8_t{7});
    return sheet;
}

std::filesystem::path baked(const TempDir& dir, const Rgba8Image& image) {
    const auto bytes = engine_assets::write_baked_image(image);
    // The view is given its length explicitly because baked bytes may contain zeros, which would
    // end a plain C string early. It borrows from bytes, which stays alive until the write
    // returns.
    return dir.write("cell.image",
                     std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

TEST(PaintCellFromBakedImage, PaintsExactlyTheLastCell) {
    TempDir dir("baked-cell");
    const Rgba8Image image = pattern(32);
    SpriteSheet sheet = grey_sheet(32);
    ASSERT_TRUE(paint_cell_from_baked_image(sheet, 3, baked(dir, image)));
    for (std::uint32_t cell = 0; cell < 4; ++cell)
        for (std::uint32_t y = 0; y < 32; ++y)
            for (std::uint32_t x = 0; x < 32; ++x) {
                // Row-major offset of the source pixel, four bytes each: x = 1, y = 2 gives (2 *
                // 32 + 1) * 4 = 260.
                const std::size_t at = (std::size_t{y} * 32 + x) * 4;
                const std::array<std::uint8_t, 4> want =
                    cell == 3 ? std::array<std::uint8_t, 4>{image.pixels[at], image.pixels[at + 1],
                                                            image.pixels[at + 2], image.pixels[at + 3]}
                              : std::array<std::uint8_t, 4>{7, 7, 7, 7};
                ASSERT_EQ(sheet.cell_pixel_rgba(cell, x, y), want) << cell << " " << x << "," << y;
            }
}

TEST(PaintCellFromBakedImage, FailuresLeaveTheSheetUntouched) {
    TempDir dir("baked-cell");
    const auto good = baked(dir, pattern(32));
    const auto png = dir / "plain.png";
    // The PNG has to exist and be readable, so that its refusal further down comes from its
    // content and not from a missing file.
    ASSERT_TRUE(pattern(32).save(png));
    const auto missing = dir / "missing.image";

    struct Case {
        std::uint32_t cell_size;
        std::uint32_t cell;
        std::filesystem::path path;
        ErrorCode code;
        std::string message;
    };
    // In the first row the image fits (32 * 32 * 4 = 4096 bytes), leaving index 4, one past the
    // last cell, as the only reason to fail. The second row has a valid index but cells of the
    // wrong size. The last two fail while reading, before the sheet is involved.
    const Case cases[] = {
        {32, 4, good, ErrorCode::INVALID_ARGUMENT, "cell 4 of 4 takes exactly 4096 bytes, got 4096"},
        {16, 0, good, ErrorCode::INVALID_ARGUMENT, "an image of 32x32 does not fill a cell of 16x16"},
        {32, 0, missing, ErrorCode::IO_READ_FAILED,
         "cannot read baked image " + missing.string() + ": No such file or directory"},
        {32, 0, dir.path(), ErrorCode::IO_READ_FAILED,
         "cannot read baked image " + dir.path().string() + ": Is a directory"},
    };
    for (const Case& c : cases) {
        // A fresh sheet for each case keeps a write made by one from hiding in the next one's
        // starting state.
        SpriteSheet sheet = grey_sheet(c.cell_size);
        const SpriteSheet before = sheet;
        EXPECT_THAT(paint_cell_from_baked_image(sheet, c.cell, c.path), FailsWith(c.code, c.message))
            << c.path;
        EXPECT_EQ(sheet.pixels, before.pixels) << c.path;
    }
    // An unreadable file says nothing more than the message.
    SpriteSheet sheet = grey_sheet(32);
    EXPECT_THAT(
        paint_cell_from_baked_image(sheet, 0, missing),
        AllOf(FailsWith(ErrorCode::IO_READ_FAILED), HasNoHint(), HasNoFile(), HasNoLine(), HasNoAsset()));

    // A plain PNG is refused by the baked-image reader, not as an unreadable file.
    EXPECT_THAT(paint_cell_from_baked_image(sheet, 0, png), FailsWith(ErrorCode::IMAGE_DECRYPT_FAILED));
    // Compared with a newly made sheet, this covers both the missing file and the PNG, since the
    // two calls share one sheet.
    EXPECT_EQ(sheet.pixels, grey_sheet(32).pixels);
}

}  // namespace
}  // namespace engine_app
