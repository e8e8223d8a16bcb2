/*
 * Checks the bitmap font from the glyph bits up to the overlay pass. The first tests compare glyph
 * rows with the painted sheet and look for glyphs that could be confused, and a contact sheet
 * compares the whole font with a stored picture. The rest lay out short texts and check the
 * resulting quads for cell, position, size and order number, with expected values worked out by
 * hand from the font metrics. A change to a metric or a glyph therefore shows up in several tests
 * at once.
 */
#include "engine/render/text/bitmap_font.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <string_view>

#include "engine/core/image.hpp"
#include "engine/test_support/golden.hpp"

namespace engine_render {
namespace {

constexpr Rgba WHITE{255, 255, 255, 255};
constexpr Rgba GOLD{230, 200, 90, 255};

TEST(BitmapFont, ShownGlyphsAreBitForBit) {
    struct Case {
        char32_t c;
        GlyphRows rows;
    };
    // In the A, 0x1C lights columns 1 to 3 and 0x22 lights columns 0 and 4, which leaves column 5
    // free as the gap to the next glyph.
    const Case cases[] = {
        {U' ', {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {U'!', {0x08, 0x08, 0x08, 0x08, 0x08, 0x00, 0x08, 0x00}},
        {U'A', {0x1C, 0x22, 0x22, 0x3E, 0x22, 0x22, 0x22, 0x00}},
        {U'a', {0x00, 0x00, 0x1C, 0x02, 0x1E, 0x22, 0x1E, 0x00}},
        {U'g', {0x00, 0x1E, 0x22, 0x22, 0x1E, 0x02, 0x1C, 0x00}},
        {U'ä', {0x28, 0x00, 0x1C, 0x02, 0x1E, 0x22, 0x1E, 0x00}},
        {U'Ä', {0x28, 0x1C, 0x22, 0x3E, 0x22, 0x22, 0x22, 0x00}},
        {U'ß', {0x18, 0x24, 0x24, 0x2C, 0x24, 0x24, 0x28, 0x00}},
    };
    const SpriteSheet sheet = font_sheet();
    for (const Case& c : cases) {
        const std::uint32_t index = glyph_index(c.c);
        // This has to be an ASSERT: the next line indexes the glyph array, and an EXPECT would
        // carry on and read past its end.
        ASSERT_LT(index, BITMAP_GLYPH_COUNT);
        EXPECT_EQ(BITMAP_GLYPHS[index], c.rows) << "glyph " << index;
        for (std::uint32_t y = 0; y < 8; ++y)
            for (std::uint32_t x = 0; x < 6; ++x) {
                // Uses the bit order of paint_bitmap, so a mirrored or shifted glyph in the sheet
                // fails here even if its rows are right.
                const bool set = (c.rows[y] >> (5 - x)) & 1u;
                EXPECT_EQ(sheet.cell_pixel_rgba(index, x, y), (set ? WHITE : Rgba{0, 0, 0, 0}))
                    << "glyph " << index << " pixel " << x << "," << y;
            }
    }
}

TEST(BitmapFont, SheetHoldsTheSpecialCellsAndNothingElse) {
    const SpriteSheet sheet = font_sheet();
    // 16 columns of 6 pixels are 96, 33 rows of 8 pixels are 264.
    EXPECT_EQ(sheet.sheet_width(), 96u);
    EXPECT_EQ(sheet.sheet_height(), 264u);
    for (std::uint32_t y = 0; y < 8; ++y)
        for (std::uint32_t x = 0; x < 6; ++x) {
            const bool rim = x == 0 || x == 5 || y == 0 || y == 7;
            EXPECT_EQ(sheet.cell_pixel_rgba(REPLACEMENT_CELL, x, y), (rim ? WHITE : Rgba{0, 0, 0, 0}));
            EXPECT_EQ(sheet.cell_pixel_rgba(BAR_CELL, x, y), (Rgba{12, 14, 20, 255}));
            EXPECT_EQ(sheet.cell_pixel_rgba(WHITE_CELL, x, y), WHITE);
            // The samples sit at the edges of the unused ranges: 102 follows the last glyph, 509
            // precedes the replacement box, 513 follows the white cell and 527 is the last of the
            // 528 cells.
            for (std::uint32_t empty : {102u, 300u, 509u, 513u, 527u})
                EXPECT_EQ(sheet.cell_pixel_rgba(empty, x, y)[3], 0) << "cell " << empty;
        }
}

// The designed glyphs keep the spacing column and row free, and no two of them look alike.
TEST(BitmapFont, GlyphsKeepTheirSpacingAndAreDistinct) {
    std::set<GlyphRows> seen;
    for (std::size_t g = 0; g < BITMAP_GLYPH_COUNT; ++g) {
        const GlyphRows& rows = BITMAP_GLYPHS[g];
        EXPECT_EQ(rows[7], 0) << "glyph " << g;
        // The mask 0xC1 covers bit 0, the spacing column at the right, and bits 6 and 7, which lie
        // outside the six pixels and would be lost in painting.
        for (std::uint8_t r : rows) EXPECT_EQ(r & 0xC1, 0) << "glyph " << g;
        // insert reports false in `second` when the same rows are already in the set.
        EXPECT_TRUE(seen.insert(rows).second) << "glyph " << g << " repeats an earlier one";
    }
}

// The rows of a glyph without the empty rows above and below its ink.
std::vector<std::uint8_t> inked_rows(const GlyphRows& rows) {
    // A glyph without ink gives an empty vector, which the prefix comparison in the next test
    // would find at the top of every glyph.
    std::vector<std::uint8_t> out(rows.begin(), rows.end());
    while (!out.empty() && out.back() == 0) out.pop_back();
    while (!out.empty() && out.front() == 0) out.erase(out.begin());
    return out;
}

// A small letter drawn as the upper rows of another letter or digit reads as that one set a row
// lower: the p that was the P without its last row, "SPeichern".
TEST(BitmapFont, NoSmallLetterIsTheTopOfAnotherLetterOrDigit) {
    // The order matters: the small letters a to z must stay the first 26 characters, because the
    // loop below takes its candidates from there.
    const std::u32string letters_and_digits =
        U"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789äöüÄÖÜß";
    for (char32_t small : std::u32string_view(letters_and_digits).substr(0, 26)) {
        const std::vector<std::uint8_t> mine = inked_rows(BITMAP_GLYPHS[glyph_index(small)]);
        for (char32_t other : letters_and_digits) {
            // A letter is trivially the top of itself.
            if (other == small) continue;
            const std::vector<std::uint8_t> theirs = inked_rows(BITMAP_GLYPHS[glyph_index(other)]);
            // The size test must come first, since std::equal reads as many rows from `theirs` as
            // `mine` has. Equal sizes count too, so two letters that differ only in their height
            // on the line also fail.
            EXPECT_FALSE(theirs.size() >= mine.size() && std::equal(mine.begin(), mine.end(), theirs.begin()))
                << "the small " << static_cast<char>(small) << " is the top of glyph " << glyph_index(other);
        }
    }
}

// Every glyph cell, then the replacement box, the bar and the white cell, three times enlarged on a
// dark ground, and below them a few lines of running text twice enlarged, for looking at.
engine_core::Rgba8Image contact_sheet() {
    // Cells lie 22 by 28 pixels apart. The 102 glyphs and 3 special cells make 105, which fill 7
    // rows of 16; ROWS is set by hand and must grow once there are more than 112, or the cells run
    // into the text.
    constexpr std::uint32_t SCALE = 3, PITCH_X = 6 * SCALE + 4, PITCH_Y = 8 * SCALE + 4, COLUMNS = 16,
                            ROWS = 7, TEXT_SCALE = 2;
    constexpr std::u32string_view SAMPLES[] = {U"Right click orders, digits recall groups",
                                               U"Speichern? Ja. Quay, jetty, pygmy, query",
                                               U"Gruppe 9: 99 Panzer, Geschütz, Größe"};
    const SpriteSheet sheet = font_sheet();
    std::vector<std::uint32_t> cells;
    for (std::uint32_t g = 0; g < BITMAP_GLYPH_COUNT; ++g) cells.push_back(g);
    cells.insert(cells.end(), {REPLACEMENT_CELL, BAR_CELL, WHITE_CELL});
    std::size_t longest = 0;
    // The samples are UTF-32, so size() counts characters and an umlaut is one of them.
    for (std::u32string_view sample : SAMPLES) longest = std::max(longest, sample.size());
    // The text starts at 7 x 28 + 8 = 204 and its lines are 18 pixels apart.
    const std::uint32_t text_top = ROWS * PITCH_Y + 8, line = 8 * TEXT_SCALE + 2;
    // The wider part decides: the grid needs 16 x 22 + 2 = 354 pixels, the longest sample of 40
    // characters needs 8 + 480 = 488.
    const std::uint32_t w = std::max<std::uint32_t>(COLUMNS * PITCH_X + 2,
                                                    8 + static_cast<std::uint32_t>(longest) * 6 * TEXT_SCALE);
    const std::uint32_t h = text_top + static_cast<std::uint32_t>(std::size(SAMPLES)) * line + 4;
    std::vector<std::uint8_t> px;
    for (std::uint32_t i = 0; i < w * h; ++i) px.insert(px.end(), {40, 46, 60, 255});
    // Copies one cell with its top left corner at (ox, oy). Nothing is clipped, so the whole
    // enlarged cell must lie inside the image.
    const auto paint = [&](std::uint32_t cell, std::uint32_t ox, std::uint32_t oy, std::uint32_t scale,
                           Rgba ground) {
        for (std::uint32_t y = 0; y < 8 * scale; ++y)
            for (std::uint32_t x = 0; x < 6 * scale; ++x) {
                // Integer division repeats each source pixel scale times in both directions, which
                // keeps the edges sharp.
                const Rgba p = sheet.cell_pixel_rgba(cell, x / scale, y / scale);
                // Replacing instead of blending is enough, because the sheet's pixels have an
                // alpha of either 0 or 255.
                const Rgba shown = p[3] == 0 ? ground : p;
                std::copy(shown.begin(), shown.end(), &px[((oy + y) * w + ox + x) * 4]);
            }
    };
    for (std::size_t i = 0; i < cells.size(); ++i)
        paint(cells[i], 4 + static_cast<std::uint32_t>(i % COLUMNS) * PITCH_X,
              4 + static_cast<std::uint32_t>(i / COLUMNS) * PITCH_Y, SCALE, Rgba{24, 27, 36, 255});
    // These cells come straight from glyph_index without the replacement rule of push_glyph_run,
    // so the samples should keep to characters that the bitmap font has.
    for (std::size_t l = 0; l < std::size(SAMPLES); ++l)
        for (std::size_t i = 0; i < SAMPLES[l].size(); ++i)
            paint(glyph_index(SAMPLES[l][i]), 4 + static_cast<std::uint32_t>(i) * 6 * TEXT_SCALE,
                  text_top + static_cast<std::uint32_t>(l) * line, TEXT_SCALE, Rgba{40, 46, 60, 255});
    return engine_core::Rgba8Image(w, h, std::move(px));
}

// The sample lines and the layout constants are part of the picture too, so changing them affects
// this comparison even if no glyph changed.
TEST(BitmapFont, ContactSheetOfEveryGlyphMatchesItsGoldenImage) {
    EXPECT_TRUE(engine_test_support::matches_golden("engine/render/text/testdata/bitmap_font_glyphs.png",
                                                    contact_sheet()));
}

TEST(GlyphRun, MapsCharactersToCellsAndAdvancesByTheScaledAdvance) {
    std::vector<SpriteQuad> quads;
    // Starting at 5 shows that the run counts on from the caller's value instead of resetting it;
    // three characters take it to 8.
    std::uint32_t order = 5;
    push_glyph_run(quads, order, 1000, BITMAP_FONT, 10, 20, 3, "Hé\n", GOLD);
    ASSERT_EQ(quads.size(), 3u);
    EXPECT_EQ(order, 8u);
    // é has a glyph id past the bitmap font's 102; a line feed has none at all.
    EXPECT_EQ(quads[0].cell, 1040u);
    // First cell 1000 plus the replacement cell 510.
    EXPECT_EQ(quads[1].cell, 1510u);
    EXPECT_EQ(quads[2].cell, 1510u);
    for (std::size_t i = 0; i < quads.size(); ++i) {
        const SpriteQuad& q = quads[i];
        // The advance of 6 at scale 3 moves each character 18 pixels on, and the replaced ones
        // take up the same space.
        EXPECT_EQ(q.x, 10 + 18 * static_cast<std::int32_t>(i));
        EXPECT_EQ(q.y, 20);
        EXPECT_EQ(q.width, 18u);
        EXPECT_EQ(q.height, 24u);
        EXPECT_EQ(q.tint, GOLD);
        EXPECT_EQ(q.key, (SortKey{0, 0, 1, 5 + static_cast<std::uint32_t>(i)}));
        EXPECT_TRUE(q.transform.is_identity());
        EXPECT_EQ(q.sheet, 0);
        EXPECT_FALSE(q.id);
    }
}

TEST(GlyphRun, ScaleZeroIsScaleOneAndEmptyTextAddsNothing) {
    std::vector<SpriteQuad> zero, one;
    layout_line(MONO_FONT, 0, 3, 4, 0, "ab", WHITE, zero);
    // Comparing whole quads covers size, position and sort key in one go.
    layout_line(MONO_FONT, 0, 3, 4, 1, "ab", WHITE, one);
    EXPECT_EQ(zero, one);
    ASSERT_EQ(one.size(), 2u);
    // Mono cells are 12 wide but advance by 8.
    EXPECT_EQ(one[1].x, 11);
    EXPECT_EQ(one[1].width, 12u);
    EXPECT_EQ(one[1].cell, glyph_index(U'b'));
    std::vector<SpriteQuad> none;
    layout_line(BITMAP_FONT, 0, 0, 0, 1, "", WHITE, none);
    EXPECT_TRUE(none.empty());
}

TEST(GlyphRun, FarPositionsPinInsteadOfWrapping) {
    std::vector<SpriteQuad> quads;
    // One cell is 6 x 4,000,000,000 pixels wide, more than 32 bits hold, and adding it to x passes
    // the signed limit; both results must stop at the largest value.
    layout_line(BITMAP_FONT, 0, 2'147'483'000, 0, 4'000'000'000u, "ab", WHITE, quads);
    ASSERT_EQ(quads.size(), 2u);
    EXPECT_EQ(quads[1].x, 2'147'483'647);
    EXPECT_EQ(quads[0].width, 4'294'967'295u);
}

TEST(WrapLines, WrapsWholeWordsByCharacterCount) {
    using Lines = std::vector<std::string>;
    struct Case {
        const char* text;
        std::uint32_t width, advance;
        Lines want;
    };
    // Width 30 at advance 6 gives 5 characters, exactly "aa bb"; width 29 gives only 4 and forces
    // the break. A word longer than the line gets a line of its own and sticks out.
    const Case cases[] = {
        {"aa bb cc", 30, 6, {"aa bb", "cc"}},
        {"aa bb cc", 29, 6, {"aa", "bb", "cc"}},
        {"", 30, 6, {""}},
        {"a\nb", 30, 6, {"a", "b"}},
        {"a\n", 30, 6, {"a", ""}},
        {" a", 30, 6, {"a"}},
        {"abcdefgh", 18, 6, {"abcdefgh"}},
        {"ab abcdefgh c", 18, 6, {"ab", "abcdefgh", "c"}},
        // Spaces inside and at the end of a line stay.
        {"a  b ", 60, 6, {"a  b "}},
        // Width below one advance, or an advance of 0, still fits one character per line.
        {"a b", 2, 6, {"a", "b"}},
        {"a b", 2, 0, {"a", "b"}},
        // Characters, not bytes, are counted.
        {"äöü ÄÖÜ", 42, 6, {"äöü ÄÖÜ"}},
        {"äöü ÄÖÜ", 36, 6, {"äöü", "ÄÖÜ"}},
    };
    for (const Case& c : cases) EXPECT_EQ(wrap_lines(c.text, c.width, c.advance), c.want) << c.text;
}

TEST(TextBlock, StacksWrappedLinesByTheScaledCellHeight) {
    std::vector<SpriteQuad> quads;
    std::uint32_t order = 0;
    layout_text_block(quads, order, 0, BITMAP_FONT, 5, 7, 120, 2, "Die Einheit ist bereit", WHITE);
    // Ten characters of 12 pixels a line: "Die", "Einheit", "ist bereit" (exactly full).
    std::vector<std::pair<std::int32_t, std::size_t>> rows;
    // Counts quads per line by watching y change, which relies on the lines being pushed one after
    // another.
    for (const SpriteQuad& q : quads) {
        if (rows.empty() || rows.back().first != q.y) rows.emplace_back(q.y, 0);
        ++rows.back().second;
        EXPECT_EQ(q.height, 16u);
    }
    // Lines are 8 x 2 = 16 pixels apart from y = 7. The 22 characters give 20 quads, because the
    // two spaces at the breaks are dropped while the one inside "ist bereit" gets a quad.
    EXPECT_EQ(rows, (std::vector<std::pair<std::int32_t, std::size_t>>{{7, 3}, {23, 7}, {39, 10}}));
    EXPECT_EQ(order, quads.size());
    EXPECT_EQ(quads.back().key.tie, quads.size() - 1);
}

TEST(SheetFontPass, DrawsItsFontsTextsThenLabelsThenBlocks) {
    // The block comes first and the text after the button on purpose, so that the pass has to sort
    // them by kind and cannot just follow the list.
    const std::vector<Overlay> items = {
        overlay::TextBlock{OverlayFont::Mono, 0, 100, 400, 1, GOLD, "x"},
        overlay::Button{7, 10, 20, 100, 30, "OK", OverlayFont::Mono},
        overlay::Text{OverlayFont::Mono, 1, 2, 0, GOLD, "t"},
        overlay::Text{OverlayFont::Ttf, 1, 2, 1, GOLD, "other font"},
        overlay::Text{OverlayFont::Bitmap, 1, 2, 1, GOLD, "bitmap"},
        overlay::Button{8, 0, 0, 10, 10, "much too long", OverlayFont::Sans},
    };
    std::vector<SpriteQuad> quads;
    layout_overlay_ttf(items, OverlayFont::Mono, MONO_FONT, 0, quads);
    // One for "t", two for "OK" and one for "x"; the items in Ttf, Bitmap and Sans add nothing to
    // a Mono pass.
    ASSERT_EQ(quads.size(), 4u);
    EXPECT_EQ(quads[0].x, 1);
    EXPECT_EQ(quads[0].cell, glyph_index(U't'));
    // Centred on 2 x 12 pixels although the glyphs advance by 8: (100 - 24) / 2, (30 - 18) / 2.
    EXPECT_EQ(quads[1].x, 48);
    // The button's y of 20 plus (30 - 18) / 2 = 6.
    EXPECT_EQ(quads[1].y, 26);
    EXPECT_EQ(quads[2].x, 56);
    EXPECT_EQ(quads[1].tint, WHITE);
    EXPECT_EQ(quads[3].y, 100);
    // A single counter runs through all three stages, so the numbers have no gap or restart.
    for (std::uint32_t i = 0; i < quads.size(); ++i) EXPECT_EQ(quads[i].key.tie, i);
}

TEST(SheetFontPass, LabelWiderThanItsButtonStartsAtTheLeftEdge) {
    // Nine characters measure 108 pixels against a width of 30, and the 18 pixel cell is taller
    // than the button's 10. Both offsets stop at 0, where a plain subtraction would go negative or
    // wrap.
    const std::vector<Overlay> items = {overlay::Button{1, 10, 20, 30, 10, "Abbrechen", OverlayFont::Ttf}};
    std::vector<SpriteQuad> quads;
    layout_overlay_ttf(items, OverlayFont::Ttf, TTF_FONT, 0, quads);
    ASSERT_EQ(quads.size(), 9u);
    EXPECT_EQ(quads[0].x, 10);
    EXPECT_EQ(quads[0].y, 20);
}

}  // namespace
}  // namespace engine_render
