/*
 * Checks pixel text for the overlay fonts: which baked sheet a requested height selects, how wide
 * a text measures, and which quads a run, a wrapped block or a list of overlay items becomes.
 * Heights up to 24.5 are served by a sheet near that size; above that, one large font is scaled by
 * height over 36. Most expected numbers follow from one of these two paths. Tests that lay out
 * more than once clear the quad vector in between, so counts and indexes refer to the latest
 * layout alone.
 */
#include "engine/render/text/ui_px_fonts.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace engine_render {
namespace {

constexpr Rgba FONT_WHITE{255, 255, 255, 255};

TEST(UiPxFonts, NearestSize) {
    // A height halfway between two sheets goes to the smaller one: 17 gives 16 and 21 gives 20,
    // while 23.01 already gives 24. Zero, negative and NaN heights take the smallest sheet, 11.
    // The 24 sheet serves up to 24.5 inclusive; beyond that the result is empty.
    const std::vector<std::pair<float, std::optional<std::uint32_t>>> table = {
        {24.5f, 24},  {24.51f, std::nullopt},
        {0.0f, 11},   {-3.0f, 11},
        {NAN, 11},    {17.0f, 16},
        {21.0f, 20},  {12.5f, 12},
        {19.0f, 18},  {13.4f, 13},
        {11.0f, 11},  {100.0f, std::nullopt},
        {23.01f, 24},
    };
    for (auto [px, want] : table) EXPECT_EQ(nearest_ui_px_size(px), want) << px;
}

TEST(UiPxFonts, SheetsOfEachFont) {
    for (OverlayFont f : {OverlayFont::UiSans, OverlayFont::Mono, OverlayFont::Manrope,
                          OverlayFont::ManropeBold, OverlayFont::ManropeRegular}) {
        const auto* sheets = sheets_for(f);
        ASSERT_NE(sheets, nullptr);
        EXPECT_EQ(sheets->size(), 10u);
        EXPECT_EQ(ui_px_sheets(f), sheets);
        EXPECT_EQ(ui_px_sheet(f, 13)->px, 13u);
        // This lookup wants an exact size: 17 gives null here, although nearest_ui_px_size maps 17
        // to 16.
        EXPECT_EQ(ui_px_sheet(f, 17), nullptr);
    }
    for (OverlayFont f : {OverlayFont::Bitmap, OverlayFont::Ttf, OverlayFont::Sans})
        EXPECT_EQ(sheets_for(f), nullptr);
    // This font has sheets but no large font, which is why its width at 30 px measures 0 further
    // down.
    EXPECT_FALSE(ui_px_font(OverlayFont::ManropeBold).has_value());
    EXPECT_EQ(ui_px_font(OverlayFont::Manrope)->cell_height, 36u);
}

TEST(UiPxFonts, EveryThreadSeesTheOneDecodedList) {
    std::vector<const void*> seen(4);
    std::vector<std::thread> threads;
    // The vector has its full size before the first thread starts and each thread writes only its
    // own element, so no lock is needed; the joins come before the elements are compared.
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = sheets_for(OverlayFont::ManropeRegular); });
    for (auto& t : threads) t.join();
    for (const void* p : seen) EXPECT_EQ(p, seen[0]);
}

TEST(UiPxFonts, WidthMeasures) {
    const auto* sheet13 = ui_px_sheet(OverlayFont::Manrope, 13);
    // Advances are indexed by glyph, here 32 below the character code: a is 97 and sits at 65, b
    // at 66.
    const std::uint32_t a13 = sheet13->advances[65], b13 = sheet13->advances[66];
    // 13.4 selects the 13 px sheet, and its advances are added as they are, not stretched by 13.4
    // / 13.
    EXPECT_EQ(text_width_px(OverlayFont::Manrope, "ab", 13.4f), a13 + b13);
    // Above the baked sizes: (13 + 13) * 30 / 36 rounded.
    EXPECT_EQ(text_width_px(OverlayFont::Manrope, "ab", 30.0f), 22u);
    EXPECT_EQ(manrope_text_width_px("ab", 30.0f), 22u);
    EXPECT_EQ(text_width_px(OverlayFont::ManropeBold, "ab", 30.0f), 0u);
    EXPECT_EQ(text_width_px(OverlayFont::Sans, "ab", 16.0f), 0u);
    // A character without a glyph takes the sheet's cell width.
    EXPECT_EQ(sans_text_width_px("\u4e00", 16.0f), ui_px_sheet(OverlayFont::UiSans, 16)->cell_w);
}

TEST(UiPxFonts, TrackingAddsPerCharacter) {
    // Half a pixel on each of four characters, the last one included.
    const std::uint32_t plain = text_width_px(OverlayFont::Manrope, "abcd", 16.0f);
    EXPECT_EQ(text_width_px_tracked(OverlayFont::Manrope, "abcd", 16.0f, 0.0f), plain);
    EXPECT_EQ(text_width_px_tracked(OverlayFont::Manrope, "abcd", 16.0f, 0.5f), plain + 2);
    // The sum would be far below zero; the unsigned result stops at 0 instead of wrapping round.
    EXPECT_EQ(text_width_px_tracked(OverlayFont::Manrope, "abcd", 16.0f, -1000.0f), 0u);
}

TEST(UiPxFonts, RunScalesTheCellAndStepsByScaledAdvances) {
    std::vector<TextPxQuad> quads;
    push_sans_run_px(quads, manrope_2x_font(), 10, 5, 18.0f, "ab", {1, 2, 3, 4}, 1.0f);
    ASSERT_EQ(quads.size(), 2u);
    // k is 18 / 36 = 0.5: quads 16 x 18; a advances 13 * 0.5 + 1 = 7.5, rounded to 8.
    EXPECT_EQ(quads[0], (TextPxQuad{10, 5, 16, 18, 65, {1, 2, 3, 4}}));
    // The run starts at 10 and the first step is 8, hence 18.
    EXPECT_EQ(quads[1].x, 18);
    quads.clear();
    // A height of 0 makes the scale 0, yet the quad keeps a height of 1.
    push_sans_run_px(quads, manrope_2x_font(), 0, 0, 0.0f, "\u4e00", FONT_WHITE, 0.0f);
    EXPECT_EQ(quads[0].glyph, 510u);
    EXPECT_EQ(quads[0].height, 1u);
}

TEST(UiPxFonts, BlockWrapsInTheFontsOwnPixels) {
    std::vector<TextPxQuad> quads;
    // At 18 px k is 0.5, so a 10-pixel block wraps at 20 font pixels: ab (26) and cd on lines of their own.
    layout_text_block_px(quads, manrope_2x_font(), 0, 100, 10, 18.0f, "ab cd", FONT_WHITE, 0.0f);
    ASSERT_EQ(quads.size(), 4u);
    // The second line lies one text height down, 100 + 18. That the third quad is already there
    // shows that ab stays whole though it is wider than the block, and the blank at the break
    // leaves no quad.
    EXPECT_EQ(quads[2].y, 118);
    EXPECT_EQ(quads[2].x, 0);
}

TEST(UiPxFonts, ItemsGoToTheirSizedOrLargeRun) {
    // Heights 16.2 and 17 both belong to the 16 px sheet, 30 to the large font, and the UiSans
    // item must be skipped by each Manrope layout. The block stands first so that the order of the
    // output can be told from the order of the list.
    std::vector<Overlay> items;
    items.push_back(overlay::TextBlockPx{OverlayFont::Manrope, 0, 0, 500, 16.2f, FONT_WHITE, 0.0f, "b"});
    items.push_back(overlay::TextPx{OverlayFont::Manrope, 1, 2, 17.0f, FONT_WHITE, 0.0f, "a"});
    items.push_back(overlay::TextPx{OverlayFont::Manrope, 0, 0, 30.0f, FONT_WHITE, 0.0f, "c"});
    items.push_back(overlay::TextPx{OverlayFont::UiSans, 0, 0, 16.0f, FONT_WHITE, 0.0f, "d"});
    const auto sized = sized_ui_px_font(OverlayFont::Manrope, 17.0f);
    ASSERT_TRUE(sized.has_value());
    EXPECT_EQ(sized->first, 16u);
    std::vector<TextPxQuad> quads;
    layout_overlay_text_px_sized(items, OverlayFont::Manrope, 16, sized->second, quads);
    ASSERT_EQ(quads.size(), 2u);
    // TextPx first; drawn one 16-px sheet cell (17 x 19) large.
    EXPECT_EQ(quads[0], (TextPxQuad{1, 2, 17, 19, 65, FONT_WHITE}));
    EXPECT_EQ(quads[1].glyph, 66u);
    quads.clear();
    layout_overlay_text_px_large(items, OverlayFont::Manrope, manrope_2x_font(), quads);
    ASSERT_EQ(quads.size(), 1u);
    EXPECT_EQ(quads[0].height, 30u);
    quads.clear();
    // This layout does not split by size, so it takes all three Manrope items.
    layout_overlay_text_px(items, OverlayFont::Manrope, manrope_2x_font(), quads);
    EXPECT_EQ(quads.size(), 3u);
}

}  // namespace
}  // namespace engine_render
