#include "engine/assets/font_bake.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "engine/assets/ui_px_font.hpp"
#include "engine/core/glyph.hpp"
#include "engine/test_support/error_matchers.hpp"

namespace engine_assets {
namespace {

using engine_core::ErrorCode;
using engine_core::Rgba8Image;
using engine_test_support::FailsWith;
using engine_test_support::HasMessage;
using engine_test_support::MessageContains;

// The fonts come from the Debian packages scripts/setup installs.
constexpr const char* DEJAVU_CONDENSED = "/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed.ttf";
constexpr const char* DEJAVU_MONO = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
constexpr const char* MANROPE = "/usr/share/fonts/truetype/manrope/Manrope-SemiBold.ttf";
constexpr const char* JETBRAINS = "/usr/share/fonts/truetype/jetbrains-mono/JetBrainsMono-Regular.ttf";

Bytes read_font(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

std::uint8_t alpha(const Rgba8Image& image, std::uint32_t x, std::uint32_t y) {
    return image.pixels[image.offset(x, y) + 3];
}

// The opaque pixels of one sheet row inside [x0, x1).
std::uint32_t solid_in_row(const Rgba8Image& image, std::uint32_t y, std::uint32_t x0, std::uint32_t x1) {
    std::uint32_t n = 0;
    for (std::uint32_t x = x0; x < x1; ++x) n += alpha(image, x, y) == 255;
    return n;
}

bool cell_is_empty(const Rgba8Image& image, std::uint32_t cell, std::uint32_t cw, std::uint32_t ch) {
    for (std::uint32_t y = 0; y < ch; ++y)
        for (std::uint32_t x = 0; x < cw; ++x)
            if (alpha(image, cell % 16 * cw + x, cell / 16 * ch + y) != 0) return false;
    return true;
}

TEST(CharForCell, IsTheInverseOfGlyphId) {
    const std::vector<std::pair<std::uint32_t, char32_t>> table = {
        {0, U' '}, {94, U'~'}, {95, U'ä'}, {101, U'ß'}, {102, U'¡'}, {509, U'\u04F5'}};
    for (auto [cell, c] : table) EXPECT_EQ(char_for_cell(cell), c) << cell;
    EXPECT_EQ(char_for_cell(510), std::nullopt);
    for (std::uint32_t cell = 0; cell < 510; ++cell)
        EXPECT_EQ(engine_core::glyph_id(*char_for_cell(cell)), cell);
}

TEST(FontBake, ProportionalSheetCarriesTheFacesAdvances) {
    auto sheet = bake_sans_sheet(read_font(DEJAVU_CONDENSED));
    ASSERT_TRUE(sheet.has_value()) << sheet.error().to_text();
    EXPECT_EQ(sheet->image.width, 256u);
    EXPECT_EQ(sheet->image.height, 576u);
    const std::vector<std::uint8_t> head(sheet->advances.begin(), sheet->advances.begin() + 16);
    EXPECT_EQ(head, (std::vector<std::uint8_t>{4, 5, 5, 10, 7, 11, 9, 3, 5, 5, 6, 10, 4, 4, 4, 4}));
    const std::vector<std::uint8_t> letters(sheet->advances.begin() + 65, sheet->advances.begin() + 91);
    EXPECT_EQ(letters, (std::vector<std::uint8_t>{7, 7, 6, 7, 7, 4, 7, 7, 3, 3, 7, 3, 11,
                                                  7, 7, 7, 7, 5, 6, 5, 7, 7, 9, 7, 7, 6}));
    // The space has no outline; cell 511 stays empty and cell 510 is the box.
    EXPECT_TRUE(cell_is_empty(sheet->image, 0, 16, 18));
    EXPECT_TRUE(cell_is_empty(sheet->image, 511, 16, 18));
    EXPECT_EQ(solid_in_row(sheet->image, 558, 224, 240), 16u);
    EXPECT_EQ(solid_in_row(sheet->image, 560, 224, 240), 2u);
    EXPECT_FALSE(cell_is_empty(sheet->image, 33, 16, 18));  // 'A'
}

// The first column of a cell's glyph box that holds an opaque pixel, from the box's left edge.
std::optional<std::uint32_t> first_ink_column(const Rgba8Image& image, std::uint32_t cell,
                                              std::uint32_t pitch_x, std::uint32_t pitch_y,
                                              std::uint32_t margin) {
    const std::uint32_t x0 = cell % 16 * pitch_x + margin, y0 = cell / 16 * pitch_y + margin;
    for (std::uint32_t x = 0; x < pitch_x - 2 * margin; ++x)
        for (std::uint32_t y = 0; y < pitch_y - 2 * margin; ++y)
            if (alpha(image, x0 + x, y0 + y) == 255) return x;
    return std::nullopt;
}

TEST(FontBake, GlyphsStartOneOrTwoPixelsIntoTheirBox) {
    // DejaVu Sans Condensed's H has a left bearing of 1.3 px at scale 15 and 2.5 px at 30; its
    // stem is inked from the origin (1 px in, 2 px in the 2x box) plus the bearing.
    const Bytes font = read_font(DEJAVU_CONDENSED);
    auto sheet = bake_sans_sheet(font);
    auto sheet_2x = bake_sans_sheet_2x(font, false, 0.5f, 0);
    ASSERT_TRUE(sheet.has_value() && sheet_2x.has_value());
    EXPECT_EQ(first_ink_column(sheet->image, 40, 16, 18, 0), 2u);
    EXPECT_EQ(first_ink_column(sheet_2x->image, 40, 34, 38, 1), 4u);
}

TEST(FontBake, MissingCharactersAreRefusedOrBoxed) {
    // JetBrains Mono lacks a few cells of the glyph set.
    const Bytes font = read_font(JETBRAINS);
    auto strict = bake_sans_sheet(font);
    ASSERT_FALSE(strict.has_value());
    EXPECT_THAT(strict, FailsWith(ErrorCode::INVALID_ARGUMENT));
    EXPECT_THAT(strict, MessageContains("den die Schrift nicht mit einem eigenen Umriss deckt (.notdef); er "
                                        "gehoert nicht in den Zeichensatz"));
    auto lenient = bake_manrope_sheet(font);
    ASSERT_TRUE(lenient.has_value());
    ASSERT_FALSE(lenient->missing.empty());
    const std::uint32_t cell = lenient->missing.front();
    EXPECT_THAT(strict,
                HasMessage(fmt::format("Zelle {} haelt den Codepoint {:#06x}, den die Schrift nicht mit "
                                       "einem eigenen Umriss deckt (.notdef); er gehoert nicht in den "
                                       "Zeichensatz",
                                       cell, static_cast<std::uint32_t>(*char_for_cell(cell)))));
    EXPECT_EQ(lenient->advances[cell], 16);
    EXPECT_EQ(solid_in_row(lenient->image, cell / 16 * 18, cell % 16 * 16, cell % 16 * 16 + 16), 16u);
}

TEST(FontBake, UnreadableFontIsAnError) {
    const Bytes junk = {1, 2, 3, 4};
    EXPECT_THAT(bake_font_sheet(junk), FailsWith(ErrorCode::INVALID_ARGUMENT));
    EXPECT_THAT(bake_font_sheet(junk), MessageContains("die TTF-Datei laesst sich nicht lesen: "));
}

TEST(FontBake, MonospacedSheetStaysInsideItsCells) {
    auto sheet = bake_font_sheet(read_font(DEJAVU_MONO));
    ASSERT_TRUE(sheet.has_value()) << sheet.error().to_text();
    EXPECT_EQ(sheet->width, 192u);
    EXPECT_EQ(sheet->height, 576u);
    EXPECT_EQ(solid_in_row(*sheet, 575, 168, 180), 12u);
    EXPECT_TRUE(cell_is_empty(*sheet, 511, 12, 18));
}

TEST(FontBake, DilationWidensStrokesInsideTheBox) {
    const Bytes font = read_font(DEJAVU_CONDENSED);
    auto thin = bake_sans_sheet_2x(font, false, 0.5f, 0);
    auto thick = bake_sans_sheet_2x(font, false, 0.5f, 1);
    ASSERT_TRUE(thin.has_value() && thick.has_value());
    EXPECT_EQ(thin->image.width, 544u);
    EXPECT_EQ(thin->image.height, 1216u);
    EXPECT_EQ(thin->advances, thick->advances);
    // The bar '|' (cell 92) is a vertical stroke: one pass adds one pixel on each side.
    const std::uint32_t x0 = 92 % 16 * 34, y = 92 / 16 * 38 + 18;
    const std::uint32_t before = solid_in_row(thin->image, y, x0, x0 + 34);
    ASSERT_GT(before, 0u);
    EXPECT_EQ(solid_in_row(thick->image, y, x0, x0 + 34), before + 2);
    // The one-pixel frame around every glyph box stays empty.
    for (std::uint32_t x = 0; x < 544; ++x) EXPECT_EQ(alpha(thick->image, x, 0), 0) << x;
}

// The longest run of opaque pixels along a row (`across`) or down a column of one 16 x 18 cell.
std::uint32_t longest_run(const Rgba8Image& image, std::uint32_t cell, bool across) {
    std::uint32_t best = 0;
    for (std::uint32_t line = 0; line < (across ? 18u : 16u); ++line) {
        std::uint32_t run = 0;
        for (std::uint32_t i = 0; i < (across ? 16u : 18u); ++i) {
            const std::uint32_t x = cell % 16 * 16 + (across ? i : line),
                                y = cell / 16 * 18 + (across ? line : i);
            run = alpha(image, x, y) == 255 ? run + 1 : 0;
            best = std::max(best, run);
        }
    }
    return best;
}

// The rows of a cell that hold ink.
std::uint32_t inked_rows(const Rgba8Image& image, std::uint32_t cell) {
    std::uint32_t n = 0;
    for (std::uint32_t y = 0; y < 18; ++y)
        n += solid_in_row(image, cell / 16 * 18 + y, cell % 16 * 16, cell % 16 * 16 + 16) > 0;
    return n;
}

TEST(FontBake, KeepingThinStrokesSavesTheStrokesAThresholdLoses) {
    // At 15 px Manrope's + has a bar and a stem about 0.9 px thick, which straddle two pixels
    // each: no pixel is half covered, so the bar vanishes and the glyph reads as a small angle.
    const Bytes font = read_font(MANROPE);
    auto plain = bake_manrope_sheet(font);
    auto kept = bake_manrope_sheet(font, StrokeRule::KeepThin);
    ASSERT_TRUE(plain.has_value() && kept.has_value());
    const std::uint32_t plus = *engine_core::glyph_id(U'+'), equals = *engine_core::glyph_id(U'=');
    EXPECT_LT(longest_run(plain->image, plus, true), 3u);
    EXPECT_GE(longest_run(kept->image, plus, true), 5u);
    EXPECT_GE(longest_run(kept->image, plus, false), 4u);
    // The two bars of = stay two, not one bar and a gap.
    EXPECT_EQ(inked_rows(kept->image, equals), 2u);
    EXPECT_EQ(kept->advances, plain->advances);
    // Only pixels are added, and glyphs whose strokes all reach the threshold are left alone.
    const Rgba8Image& a = plain->image;
    const Rgba8Image& b = kept->image;
    for (std::size_t i = 3; i < a.pixels.size(); i += 4) {
        if (a.pixels[i] == 255) {
            ASSERT_EQ(b.pixels[i], 255) << "pixel " << i / 4;
        }
    }
    for (char32_t c : {U'H', U'o', U'l', U'M'}) {
        const std::uint32_t cell = *engine_core::glyph_id(c);
        for (std::uint32_t y = 0; y < 18; ++y)
            for (std::uint32_t x = 0; x < 16; ++x)
                EXPECT_EQ(alpha(a, cell % 16 * 16 + x, cell / 16 * 18 + y),
                          alpha(b, cell % 16 * 16 + x, cell / 16 * 18 + y))
                    << "cell " << cell;
    }
}

TEST(UiPxBake, CellSizes) {
    const std::vector<std::tuple<std::uint32_t, bool, std::uint32_t, std::uint32_t>> table = {
        {11, true, 12, 13},  {16, true, 17, 19},  {24, true, 26, 29},
        {11, false, 10, 11}, {14, false, 12, 14}, {24, false, 21, 24}};
    for (auto [px, tall, w, h] : table)
        EXPECT_EQ(ui_px_cell_dims(px, tall), std::make_pair(w, h)) << px << (tall ? " tall" : "");
    EXPECT_EQ(ui_px_cell_width(1), 1u);
}

TEST(UiPxBake, SheetPixelsAreWhiteWithCoverageAlpha) {
    auto sheet = bake_sans_sheet_at(read_font(MANROPE), 11, true, true, 0.5f, 0);
    ASSERT_TRUE(sheet.has_value()) << sheet.error().to_text();
    EXPECT_EQ(sheet->image.width, 192u);
    EXPECT_EQ(sheet->image.height, 416u);
    bool partial = false;
    for (std::size_t i = 0; i < sheet->image.pixels.size(); i += 4) {
        ASSERT_EQ(sheet->image.pixels[i], 255);
        const std::uint8_t a = sheet->image.pixels[i + 3];
        // n solid samples of 16 give (n * 255 + 8) / 16: 0, 16, 32, ..., 128, ..., 255.
        ASSERT_EQ(((a * 16 + 127) / 255 * 255 + 8) / 16, a);
        partial = partial || (a > 0 && a < 255);
    }
    EXPECT_TRUE(partial);
    EXPECT_TRUE(cell_is_empty(sheet->image, 0, 12, 13));
    auto regular = bake_sans_sheet_at(read_font(MANROPE), 11, false, true, 0.5f, 0);
    ASSERT_TRUE(regular.has_value());
    EXPECT_EQ(regular->image.width, 160u);
    EXPECT_EQ(regular->image.height, 352u);
}

// Debian's Manrope lacks a few Latin Extended-A letters, so it bakes with missing cells allowed.
TEST(UiPxBake, FileHoldsTenSizesAndBakesTheSameTwice) {
    const Bytes font = read_font(MANROPE);
    auto first = bake_ui_px_font(font, true, true, 0.5f, 1);
    auto second = bake_ui_px_font(font, true, true, 0.5f, 1);
    ASSERT_TRUE(first.has_value() && second.has_value());
    EXPECT_EQ(first->size(), 7586952u);
    EXPECT_EQ(*first, *second);
    auto sheets = read_ui_px_font(*first, "manrope-px.uifont");
    ASSERT_TRUE(sheets.has_value());
    ASSERT_EQ(sheets->size(), 10u);
    for (std::size_t i = 0; i < 10; ++i) {
        EXPECT_EQ((*sheets)[i].px, UI_PX_SIZES[i]);
        EXPECT_EQ((*sheets)[i].advances.size(), 510u);
        EXPECT_EQ(std::make_pair((*sheets)[i].cell_w, (*sheets)[i].cell_h),
                  ui_px_cell_dims(UI_PX_SIZES[i], true));
    }
    auto regular = bake_ui_px_font(font, false, true, 0.5f, 0);
    ASSERT_TRUE(regular.has_value());
    EXPECT_EQ(regular->size(), 5282952u);
}

}  // namespace
}  // namespace engine_assets
