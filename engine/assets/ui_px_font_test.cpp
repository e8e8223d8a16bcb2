/*
 * Checks the sheet format through the real writer and sealer: round trips, the empty list and
 * refused input. Damaged payloads are sealed again after the damage, so they pass the unsealing
 * and reach the parser's own checks, where the exact message is compared.
 */
#include "engine/assets/ui_px_font.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "engine/test_support/error_matchers.hpp"

namespace engine_assets {
namespace {

using engine_core::ErrorCode;
using engine_test_support::FailsWith;
using engine_test_support::HasAsset;
using engine_test_support::HasHint;
using ::testing::AllOf;

constexpr std::string_view ASSET = "manrope-px.uifont";

// Builds a sheet 16 cells wide whose pixel bytes depend on position and px, so shifted or swapped
// data shows in a comparison. With px 11 the pixels start 11, 18, 25 and wrap at 256.
UiPxSheet sheet(std::uint32_t px, std::uint32_t cell_w, std::uint32_t height) {
    UiPxSheet s;
    s.px = px;
    s.cell_w = cell_w;
    s.cell_h = height / 32;
    // Advances run from 1 to cell_w and repeat; a cell_w of 1 makes them all 1.
    for (std::uint32_t i = 0; i < 510; ++i) s.advances.push_back(static_cast<std::uint8_t>(i % cell_w + 1));
    std::vector<std::uint8_t> pixels(std::size_t{cell_w} * 16 * height * 4);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 7 + px);
    s.image = engine_core::Rgba8Image(cell_w * 16, height, std::move(pixels));
    return s;
}

// The payload sealed as it stands, so a test can state damaged records byte by byte.
Bytes sealed(const Bytes& payload, std::uint16_t version = UI_PX_FONT_VERSION) {
    return write_sealed(UPX0, version, payload);
}

Bytes sheets_payload(std::span<const UiPxSheet> sheets) {
    return read_sealed(write_ui_px_font(sheets), built_in_key(), UPX0, ErrorCode::IMAGE_DECRYPT_FAILED, ASSET)
        ->payload;
}

auto corrupt_with(std::string_view message) {
    return AllOf(FailsWith(ErrorCode::BAKED_ASSET_CORRUPT, message), HasAsset(ASSET),
                 HasHint("run engine bake again; a baked file is never edited by hand"));
}

TEST(UiPxFont, SheetsRoundTripWithTheCellHeightFromTheImage) {
    // 37 rows is no multiple of 32: the cell height reads back as the quotient.
    const std::vector<UiPxSheet> sheets = {sheet(11, 2, 64), sheet(12, 1, 37)};
    auto back = read_ui_px_font(write_ui_px_font(sheets), ASSET);
    ASSERT_TRUE(back.has_value()) << back.error().to_text();
    ASSERT_EQ(back->size(), 2u);
    // The whole struct is compared here, including the cell height of 64 / 32 = 2 that the file
    // does not carry.
    EXPECT_EQ((*back)[0], sheets[0]);
    EXPECT_EQ((*back)[1].cell_h, 1u);
    EXPECT_EQ((*back)[1].image, sheets[1].image);
    EXPECT_EQ((*back)[1].advances, sheets[1].advances);
}

TEST(UiPxFont, NoSheetsIsTwoZeroBytesAndReadsAsEmpty) {
    EXPECT_EQ(sheets_payload({}), (Bytes{0, 0}));
    auto back = read_ui_px_font(write_ui_px_font({}), ASSET);
    ASSERT_TRUE(back.has_value());
    EXPECT_TRUE(back->empty());
}

TEST(UiPxFont, DamagedFilesAreRefused) {
    const std::vector<UiPxSheet> two = {sheet(11, 1, 32), sheet(12, 1, 32)};
    Bytes whole = sheets_payload(two);
    // The second sheet's pixels start after its header and advances; cut inside them.
    const std::size_t first = 2 + 6 + 510 + 8 + 16 * 32 * 4;
    // Per sheet: three u16 fields (6), 510 advances, two u32 sizes (8) and 2048 pixel bytes. After
    // the 2-byte count this puts first at 2574 and second_pixels at 3098.
    const std::size_t second_pixels = first + 6 + 510 + 8;
    // Ten of the 2048 pixel bytes stay, so the header still reads well and the pixel take is what
    // fails, at offset 3098.
    Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(second_pixels + 10));
    Bytes trailing = whole;
    trailing.push_back(0);
    // Both sides are 2^31, as the expected message shows. Their area is 2^62, one more than the
    // largest the reader lets through.
    Bytes huge = {1, 0, 11, 0, 1, 0, 0, 0, 0, 0, 0, 0x80, 0, 0, 0, 0x80};

    struct Case {
        Bytes file;
        std::string message;
    };
    // The version case carries a valid empty list, so the number alone causes the refusal.
    const std::vector<Case> cases = {
        {sealed({0, 0}, 2), "this file is per-size UI font format version 2, this engine reads 1"},
        {sealed({1}), "the container ends mid-record (wanted 2 bytes at offset 0)"},
        {sealed(cut), fmt::format("the container ends mid-record (wanted {} bytes at offset {})", 16 * 32 * 4,
                                  second_pixels)},
        {sealed(trailing), "the container has 1 trailing bytes"},
        {sealed(huge), "a 2147483648x2147483648 sheet overflows a usize"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_THAT(read_ui_px_font(c.file, ASSET), corrupt_with(c.message));
    }
}

TEST(UiPxFont, AnotherMagicIsADecryptFailure) {
    // Version and payload are valid, so the magic alone is at fault, and the code is the one the
    // reader hands to read_sealed.
    EXPECT_THAT(read_ui_px_font(write_sealed(IMG0, 1, Bytes{0, 0}), ASSET),
                AllOf(FailsWith(ErrorCode::IMAGE_DECRYPT_FAILED), HasAsset(ASSET)));
}

}  // namespace
}  // namespace engine_assets
