/*
 * Tests the baked font files, the sheets and tables read from them, and the layout that turns text
 * into quads. The data tests compare tables, image sizes and the ink of single cells with fixed
 * values, and damage a copy of a file to see it refused. The layout tests need no GPU: they run
 * short strings through the measuring, wrapping and overlay functions and check cells, positions
 * and order numbers worked out by hand. The last test sends such quads through the sprite renderer
 * and compares the picture with a golden image.
 */
#include "engine/render/text/font_sheets.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/assets/font_bake.hpp"
#include "engine/assets/image_bake.hpp"
#include "engine/core/glyph.hpp"
#include "engine/gpu/target.hpp"
#include "engine/render/2d/camera.hpp"
#include "engine/render/2d/sprite_renderer.hpp"
#include "engine/render/text/font_assets.hpp"
#include "engine/test_support/error_matchers.hpp"
#include "engine/test_support/golden.hpp"
#include "engine/test_support/gpu.hpp"

namespace engine_render {
namespace {

using engine_core::ErrorCode;
using engine_test_support::FailsWith;
using engine_test_support::HasAsset;
using ::testing::AllOf;
using ::testing::ElementsAreArray;

// The tint used where colour does not matter to the check.
constexpr Rgba SHEET_WHITE{255, 255, 255, 255};

// Copies the half-open range from..to, so 16 to 26 yields ten entries; the vector result compares
// directly with the expected lists.
std::vector<std::uint8_t> slice(const AdvanceTable& t, std::size_t from, std::size_t to) {
    return {t.begin() + static_cast<std::ptrdiff_t>(from), t.begin() + static_cast<std::ptrdiff_t>(to)};
}

TEST(FontSheets, AdvanceTablesHoldTheBakedFacesAdvances) {
    using V = std::vector<std::uint8_t>;
    // Round brackets matter here: this is ten entries of 7, the digits of a face whose figures
    // share one width, while braces would make a list of the two numbers 10 and 7.
    const V seven(10, 7);
    struct Row {
        const AdvanceTable& table;
        V head, digits, letters;
        std::uint8_t least, most;
    };
    // Each row lists the advances of the first sixteen glyphs from the space on, the ten digits,
    // the letters a to z, and then the smallest and largest advance of the whole table.
    const std::vector<Row> rows = {
        {SANS_ADVANCES,
         {4, 5, 5, 10, 7, 11, 9, 3, 5, 5, 6, 10, 4, 4, 4, 4},
         seven,
         {7, 7, 6, 7, 7, 4, 7, 7, 3, 3, 7, 3, 11, 7, 7, 7, 7, 5, 6, 5, 7, 7, 9, 7, 7, 6},
         3,
         13},
        {PLEX_SANS_ADVANCES,
         {3, 3, 5, 8, 7, 11, 8, 3, 4, 4, 5, 7, 3, 5, 3, 4},
         seven,
         {6, 7, 6, 7, 6, 4, 6, 7, 3, 3, 6, 3, 10, 7, 6, 7, 7, 4, 6, 4, 7, 6, 9, 6, 6, 5},
         3,
         12},
        {MANROPE_ADVANCES,
         {2, 4, 5, 10, 7, 10, 7, 3, 5, 5, 5, 6, 3, 5, 3, 5},
         {7, 5, 6, 6, 7, 6, 7, 6, 7, 7},
         {6, 7, 6, 7, 7, 4, 7, 7, 3, 3, 6, 3, 10, 7, 7, 7, 7, 4, 6, 5, 7, 6, 9, 6, 6, 6},
         2,
         16},
        {MANROPE_2X_ADVANCES,
         {4, 8, 10, 20, 14, 20, 15, 5, 10, 10, 10, 13, 6, 9, 6, 9},
         {14, 9, 13, 13, 13, 13, 14, 11, 13, 14},
         {13, 13, 12, 13, 13, 8, 13, 14, 6, 6, 12, 6, 19, 14, 13, 13, 13, 8, 12, 9, 14, 12, 17, 12, 12, 12},
         4,
         32},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(slice(r.table, 0, 16), r.head);
        // Glyph indices follow ASCII from the space at 0, so '0' (48) is 48 - 32 = 16 and 'a' (97)
        // is 65. A change to the glyph order shows up here as shifted lists.
        EXPECT_EQ(slice(r.table, 16, 26), r.digits);
        EXPECT_EQ(slice(r.table, 65, 91), r.letters);
        // The extremes run over all 510 entries and so also notice a change outside the three
        // slices, if it goes beyond the known range.
        EXPECT_EQ(*std::min_element(r.table.begin(), r.table.end()), r.least);
        EXPECT_EQ(*std::max_element(r.table.begin(), r.table.end()), r.most);
    }
    EXPECT_EQ(*std::min_element(PLEX_SANS_2X_ADVANCES.begin(), PLEX_SANS_2X_ADVANCES.end()), 5);
    EXPECT_EQ(*std::max_element(PLEX_SANS_2X_ADVANCES.begin(), PLEX_SANS_2X_ADVANCES.end()), 24);
    // Every glyph JetBrains Mono has advances 14; the few it lacks are boxes of the full cell.
    for (std::size_t g = 0; g < 510; ++g)
        EXPECT_TRUE(JETBRAINS_MONO_2X_ADVANCES[g] == 14 || JETBRAINS_MONO_2X_ADVANCES[g] == 32) << g;
    // The remaining 510 - 498 = 12 entries are the boxes of width 32.
    EXPECT_EQ(std::count(JETBRAINS_MONO_2X_ADVANCES.begin(), JETBRAINS_MONO_2X_ADVANCES.end(), 14), 498);
}

TEST(FontSheets, EmbeddedImagesHaveTheirSheetGeometry) {
    // Pairs the raw image reader with the sheet builder of the same face, so that a cell size
    // passed wrongly to the builder is noticed against the image it cuts up.
    struct Case {
        SheetImage (*read)();
        std::uint32_t w, h;
        engine_core::Result<SpriteSheet> (*sheet)();
        std::uint32_t cw, ch;
    };
    // The image size is the cell size times 16 columns and 32 rows: 12 x 16 = 192 and 18 x 32 =
    // 576, or 34 x 16 = 544 and 38 x 32 = 1216.
    const std::vector<Case> cases = {
        {ttf_font_sheet_image, 192, 576, ttf_font_sheet, 12, 18},
        {jetbrains_mono_font_sheet_image, 192, 576, jetbrains_mono_font_sheet, 12, 18},
        {sans_font_sheet_image, 256, 576, sans_font_sheet, 16, 18},
        {manrope_font_sheet_image, 256, 576, manrope_font_sheet, 16, 18},
        {plex_sans_font_sheet_image, 256, 576, plex_sans_font_sheet, 16, 18},
        {manrope_2x_font_sheet_image, 544, 1216, manrope_2x_font_sheet, 34, 38},
        {plex_sans_2x_font_sheet_image, 544, 1216, plex_sans_2x_font_sheet, 34, 38},
        {jetbrains_mono_2x_font_sheet_image, 544, 1216, jetbrains_mono_2x_font_sheet, 34, 38},
    };
    for (const Case& c : cases) {
        auto image = c.read();
        // ASSERT leaves the test at a failed read; the lines after it dereference the result and
        // need a value.
        ASSERT_TRUE(image.has_value()) << image.error().to_text();
        EXPECT_EQ(image->width, c.w);
        EXPECT_EQ(image->height, c.h);
        auto sheet = c.sheet();
        ASSERT_TRUE(sheet.has_value()) << sheet.error().to_text();
        EXPECT_EQ(sheet->cell_width, c.cw);
        EXPECT_EQ(sheet->cell_height, c.ch);
        // 512 cells hold the 510 glyphs, the replacement at 510, and one more cell at the end.
        EXPECT_EQ(sheet->cell_count(), 512u);
    }
    // An image file is 22 bytes longer than its pixels at four bytes each: 192 x 576 x 4 = 442368,
    // and the file has 442390. A new cell size or sheet layout therefore changes these numbers
    // too.
    const std::vector<std::pair<std::string_view, std::size_t>> sizes = {
        {"dejavu-mono.image", 442390},
        {"jetbrains-mono.image", 442390},
        {"dejavu-sans.image", 589846},
        {"manrope.image", 589846},
        {"plex-sans.image", 589846},
        {"manrope-2x.image", 2646038},
        {"plex-sans-2x.image", 2646038},
        {"jetbrains-mono-2x.image", 2646038},
        {"manrope-px.uifont", 7586952},
        {"manrope-bold-px.uifont", 7586952},
        {"manrope-regular-px.uifont", 7586952},
        {"plex-sans-px.uifont", 5282952},
        {"jetbrains-mono-px.uifont", 5282952}};
    // A name that is not embedded gives an empty span, so a renamed file fails here with size 0
    // against the expected one.
    for (auto [name, bytes] : sizes) EXPECT_EQ(embedded_font_file(name).size(), bytes) << name;
}

TEST(FontSheets, EmbeddedPerSizeFilesHoldTheTenSizes) {
    struct Case {
        PxSheets (*read)();
        // Handed to ui_px_cell_dims, which bases the expected cell size on it; the three Manrope
        // weights set it, the other two faces do not.
        bool tall;
    };
    const std::vector<Case> cases = {{manrope_px_sheets, true},
                                     {manrope_bold_px_sheets, true},
                                     {manrope_regular_px_sheets, true},
                                     {plex_sans_px_sheets, false},
                                     {jetbrains_mono_px_sheets, false}};
    for (const Case& c : cases) {
        auto sheets = c.read();
        ASSERT_TRUE(sheets.has_value()) << sheets.error().to_text();
        // The loop below indexes ten sheets, so a shorter list has to end the test here.
        ASSERT_EQ(sheets->size(), 10u);
        for (std::size_t i = 0; i < 10; ++i) {
            const auto& s = (*sheets)[i];
            // Compared by position, so the sheets must come in the order of UI_PX_SIZES and not
            // merely cover the same sizes.
            EXPECT_EQ(s.px, engine_assets::UI_PX_SIZES[i]);
            // The length sans_px_font insists on; a table of any other length would stop the
            // program there.
            EXPECT_EQ(s.advances.size(), 510u);
            EXPECT_EQ(std::make_pair(s.cell_w, s.cell_h), engine_assets::ui_px_cell_dims(s.px, c.tall));
        }
    }
}

// The opaque pixels of one cell of a sheet image (a pixel counts when its alpha is at least half).
struct CellInk {
    std::uint32_t w = 0, h = 0;
    // One flag per pixel, row after row, so pixel (x, y) is at y * w + x.
    std::vector<bool> ink;
    bool at(std::uint32_t x, std::uint32_t y) const { return ink[std::size_t{y} * w + x]; }
    bool any() const { return std::find(ink.begin(), ink.end(), true) != ink.end(); }
    // The longest run of ink along a row (`across`) or down a column.
    std::uint32_t longest_run(bool across) const {
        // The counter grows on ink, falls to 0 at a gap and starts anew with each line. A row of
        // ink, ink, gap, ink, ink, ink counts 1, 2, 0, 1, 2, 3 and gives 3. `across` swaps the
        // roles of the two loops: rows are the lines when it is true, columns when it is false.
        std::uint32_t best = 0;
        for (std::uint32_t line = 0; line < (across ? h : w); ++line) {
            std::uint32_t run = 0;
            for (std::uint32_t i = 0; i < (across ? w : h); ++i) {
                run = (across ? at(i, line) : at(line, i)) ? run + 1 : 0;
                best = std::max(best, run);
            }
        }
        return best;
    }
};

CellInk cell_ink(const engine_core::Rgba8Image& image, std::uint32_t cw, std::uint32_t ch,
                 std::uint32_t cell) {
    CellInk out{cw, ch, std::vector<bool>(std::size_t{cw} * ch)};
    // Cells fill the sheet row by row. Cell 66 is in column 66 % 16 = 2 and row 66 / 16 = 4, so
    // with 16 x 18 cells its corner lies at (32, 72).
    const std::uint32_t x0 = cell % 16 * cw, y0 = cell / 16 * ch;
    // The + 3 picks the alpha byte of the four-byte pixel; colour is ignored, as the glyph shape
    // is in the alpha.
    for (std::uint32_t y = 0; y < ch; ++y)
        for (std::uint32_t x = 0; x < cw; ++x)
            out.ink[std::size_t{y} * cw + x] = image.pixels[image.offset(x0 + x, y0 + y) + 3] >= 128;
    return out;
}

struct SheetCase {
    const char* name;
    SheetImage (*read)();
    std::uint32_t cw, ch;
};
// The cell sizes must match those the sheet functions use, since cell_ink cuts the raw image
// itself and would otherwise read across neighbouring cells.
const SheetCase SHEETS[] = {
    {"dejavu-mono", ttf_font_sheet_image, 12, 18},
    {"jetbrains-mono", jetbrains_mono_font_sheet_image, 12, 18},
    {"dejavu-sans", sans_font_sheet_image, 16, 18},
    {"manrope", manrope_font_sheet_image, 16, 18},
    {"plex-sans", plex_sans_font_sheet_image, 16, 18},
    {"manrope-2x", manrope_2x_font_sheet_image, 34, 38},
    {"plex-sans-2x", plex_sans_2x_font_sheet_image, 34, 38},
    {"jetbrains-mono-2x", jetbrains_mono_2x_font_sheet_image, 34, 38},
};

// Thin strokes fall below the coverage threshold at the small size: the + of Manrope lost its bar
// and most of its stem and drew as a small angle.
TEST(FontSheets, EveryGlyphOfEverySheetHasInkAndThePlusBothItsStrokes) {
    // The lookup is dereferenced unchecked, which relies on '+' having a glyph; in the ASCII order
    // of the indices it is 43 - 32 = 11.
    const std::uint32_t plus = *engine_core::glyph_id(U'+');
    for (const SheetCase& c : SHEETS) {
        const auto image = c.read();
        ASSERT_TRUE(image.has_value()) << image.error().to_text();
        // The space is the one cell that must stay blank; ink in it would show between words.
        EXPECT_FALSE(cell_ink(*image, c.cw, c.ch, 0).any()) << c.name << ": the space";
        // Runs up to and including 510, so the replacement cell must be visible too; cell 511 is
        // not looked at.
        for (std::uint32_t cell = 1; cell <= 510; ++cell)
            EXPECT_TRUE(cell_ink(*image, c.cw, c.ch, cell).any())
                << c.name << ": cell " << cell << " is empty";
        const CellInk p = cell_ink(*image, c.cw, c.ch, plus);
        // The sheets with 34-pixel cells are drawn at twice the size, so the shortest stroke
        // accepted doubles from 3 to 6 pixels.
        const std::uint32_t stroke = c.cw > 16 ? 6 : 3;
        EXPECT_GE(p.longest_run(true), stroke) << c.name << ": the bar of +";
        EXPECT_GE(p.longest_run(false), stroke) << c.name << ": the stem of +";
    }
}

// Every cell of the Manrope sheet twice enlarged on a dark ground, for looking at.
engine_core::Rgba8Image glyph_contact_sheet(const engine_core::Rgba8Image& sheet, std::uint32_t cw,
                                            std::uint32_t ch) {
    constexpr std::uint32_t SCALE = 2, GAP = 2;
    // The pitch is an enlarged cell plus one gap, and the extra GAP below closes the far edge. For
    // 16 x 18 cells the pitch is 34 x 38 and the picture 16 * 34 + 2 = 546 by 32 * 38 + 2 = 1218.
    const std::uint32_t pitch_x = cw * SCALE + GAP, pitch_y = ch * SCALE + GAP;
    const std::uint32_t w = 16 * pitch_x + GAP, h = 32 * pitch_y + GAP;
    std::vector<std::uint8_t> px;
    px.reserve(std::size_t{w} * h * 4);
    // Fills the whole picture with the opaque gap colour first. The cells then overwrite red,
    // green and blue only, so the alpha of 255 set here remains.
    for (std::uint32_t i = 0; i < w * h; ++i) px.insert(px.end(), {40, 46, 60, 255});
    for (std::uint32_t cell = 0; cell < 512; ++cell) {
        const std::uint32_t ox = GAP + cell % 16 * pitch_x, oy = GAP + cell / 16 * pitch_y;
        for (std::uint32_t y = 0; y < ch * SCALE; ++y)
            for (std::uint32_t x = 0; x < cw * SCALE; ++x) {
                // Dividing by SCALE repeats each source pixel in a 2 x 2 block without smoothing,
                // so single pixels stay countable.
                const std::uint8_t a =
                    sheet.pixels[sheet.offset(cell % 16 * cw + x / SCALE, cell / 16 * ch + y / SCALE) + 3];
                // Maps alpha 0 to the dark 24 and 255 to white; 128 gives 24 + 231 * 128 / 255 =
                // 139. Even an empty cell thus stands out from the gaps. The arithmetic is done in
                // int and fits a byte again at the end.
                const std::uint8_t v = static_cast<std::uint8_t>(24 + (255 - 24) * a / 255);
                const std::size_t at = (std::size_t{oy + y} * w + ox + x) * 4;
                px[at] = px[at + 1] = px[at + 2] = v;
            }
    }
    return engine_core::Rgba8Image(w, h, std::move(px));
}

TEST(FontSheets, ManropeContactSheetMatchesItsGoldenImage) {
    const auto image = manrope_font_sheet_image();
    ASSERT_TRUE(image.has_value()) << image.error().to_text();
    // The 16 x 18 passed here has to be the cell size of this sheet, and a changed scale, gap or
    // colour in glyph_contact_sheet calls for a new golden image just as a changed glyph does.
    EXPECT_TRUE(engine_test_support::matches_golden("engine/render/text/testdata/manrope_sheet_glyphs.png",
                                                    glyph_contact_sheet(*image, 16, 18)));
}

TEST(FontSheets, AChangedByteIsRefusedNamingTheFile) {
    for (std::string_view name : {"manrope.image", "plex-sans-px.uifont"}) {
        const auto bytes = embedded_font_file(name);
        // The embedded bytes are constant, so the damage is done to a copy.
        std::vector<std::uint8_t> copy(bytes.begin(), bytes.end());
        // Flipping a bit with XOR changes the byte whatever its value was, which writing a fixed
        // value would not ensure. The middle of the file lies well away from its start.
        copy[copy.size() / 2] ^= 0x40;
        // The two formats have their own readers. Both must name the file in the error; the error
        // code is checked for the per-size format alone.
        if (name.ends_with(".image"))
            EXPECT_THAT(engine_assets::read_baked_image(copy, name), HasAsset(std::string(name)));
        else
            EXPECT_THAT(engine_assets::read_ui_px_font(copy, name),
                        AllOf(FailsWith(ErrorCode::BAKED_ASSET_CORRUPT), HasAsset(std::string(name))));
    }
}

TEST(FontSheets, WidthsSumTheTable) {
    // 'A' is 8 and 'b' 7 wide, 15 together: doubled at scale 2, unchanged at scale 0, which counts
    // as 1.
    EXPECT_EQ(sans_text_width("Ab", 2), 30u);
    EXPECT_EQ(sans_text_width("Ab", 0), 15u);
    // A character without a glyph counts 16, the space 3.
    EXPECT_EQ(plex_sans_text_width("\u4e00 ", 1), 19u);
    // 'a' is 6 wide in Manrope, so two make 12.
    EXPECT_EQ(manrope_text_width("aa", 1), 12u);
}

TEST(FontSheets, RunStepsByAdvancesTimesScale) {
    std::vector<SpriteQuad> quads;
    // Starts at 5 and not 0 to show that the run counts on from the caller's number: three
    // characters take 5, 6 and 7 and leave 8.
    std::uint32_t order = 5;
    // The first cell of 100 stands for a face that follows others in a shared cell numbering; each
    // drawn cell must be moved by it, the replacement included.
    push_sans_run(quads, order, 100, SANS_FONT, 10, 20, 2, "A\u4e00b", SHEET_WHITE);
    ASSERT_EQ(quads.size(), 3u);
    EXPECT_EQ(order, 8u);
    // 'A' advances 8, the missing glyph the cell width 16.
    EXPECT_EQ(quads[0].x, 10);
    EXPECT_EQ(quads[1].x, 10 + 2 * 8);
    EXPECT_EQ(quads[2].x, 10 + 2 * 8 + 2 * 16);
    EXPECT_EQ(quads[1].cell, 100u + 510u);
    EXPECT_EQ(quads[2].cell, 100u + 66u);
    // The quad is the whole cell times the scale, 16 * 2 by 18 * 2, whatever the glyph's own
    // advance.
    EXPECT_EQ(quads[0].width, 32u);
    EXPECT_EQ(quads[0].height, 36u);
    EXPECT_EQ(quads[0].key.layer, 1);
    EXPECT_EQ(quads[0].key.tie, 5u);
}

TEST(FontSheets, GlyphsPastAShortAdvanceTableDrawTheReplacementCell) {
    // A face whose table covers fewer glyphs than the sheet: 'b' (66) lies past it and must not
    // reach a cell of another face's glyphs.
    const std::array<std::uint8_t, 40> advances{};
    // Built directly, because sans_px_font would stop the program on 40 entries. The font refers
    // to the array above, which must live until the run is laid out.
    const SansFont short_face{advances, 16, 18};
    std::vector<SpriteQuad> quads;
    std::uint32_t order = 0;
    push_sans_run(quads, order, 0, short_face, 0, 0, 1, "b", SHEET_WHITE);
    ASSERT_EQ(quads.size(), 1u);
    EXPECT_EQ(quads[0].cell, 510u);
}

TEST(FontSheets, ProportionalWrap) {
    using L = std::vector<std::string>;
    // ab is 14, the space 4, cd 13: 31 in all.
    EXPECT_EQ(wrap_lines_proportional("ab cd", 20, SANS_FONT), (L{"ab", "cd"}));
    // The limit is met exactly, so both words stay on one line; at 20 above, the 31 pixels did not
    // fit.
    EXPECT_EQ(wrap_lines_proportional("ab cd", 31, SANS_FONT), (L{"ab cd"}));
    // The long word is wider than the limit of 1 but is not broken up; the next word simply starts
    // a new line.
    EXPECT_EQ(wrap_lines_proportional("abcdefgh x", 1, SANS_FONT), (L{"abcdefgh", "x"}));
    // A width of 0 is taken as 1, and the empty paragraph between the two line feeds stays as an
    // empty line.
    EXPECT_EQ(wrap_lines_proportional("ab\n\ncd", 0, SANS_FONT), (L{"ab", "", "cd"}));
    // An empty word after a line adds a space when it fits, else starts an empty line.
    EXPECT_EQ(wrap_lines_proportional("ab  cd", 100, SANS_FONT), (L{"ab  cd"}));
    // The trailing space leaves an empty word behind "ab". The word fills all 14 pixels, so the 4
    // of the space do not fit and an empty line follows.
    EXPECT_EQ(wrap_lines_proportional("ab ", 14, SANS_FONT), (L{"ab", ""}));
}

TEST(FontSheets, TextBlockWrapsInUnscaledPixels) {
    std::vector<SpriteQuad> quads;
    std::uint32_t order = 0;
    // 40 pixels at scale 2 leave 20 unscaled, too few for the 31 of "ab cd". Comparing with 40
    // itself would keep one line and give five quads, the space included.
    layout_text_block_sans(quads, order, 0, SANS_FONT, 5, 7, 40, 2, "ab cd", SHEET_WHITE);
    ASSERT_EQ(quads.size(), 4u);
    // The third quad is 'c', the start of the second line: the pen is back at the left edge and
    // one line height of 18 * 2 = 36 lower.
    EXPECT_EQ(quads[2].x, 5);
    EXPECT_EQ(quads[2].y, 7 + 36);
}

TEST(FontSheets, OverlayPassRunsTextThenButtonsThenBlocks) {
    // The items are listed against the drawing order, block first and text last, so that a pass
    // which merely followed the list would fail. The Sans item must leave no quad at all.
    std::vector<Overlay> items;
    items.push_back(overlay::TextBlock{OverlayFont::Manrope, 0, 100, 200, 1, SHEET_WHITE, "c"});
    items.push_back(overlay::Button{1, 10, 20, 50, 30, "aa", OverlayFont::Manrope});
    items.push_back(overlay::Text{OverlayFont::Sans, 0, 0, 1, SHEET_WHITE, "other font"});
    items.push_back(overlay::Text{OverlayFont::Manrope, 3, 4, 0, {1, 2, 3, 4}, "b"});
    std::vector<SpriteQuad> quads;
    layout_overlay_sans(items, OverlayFont::Manrope, MANROPE_FONT, 0, quads);
    // One quad for the text "b", two for the label "aa" and one for the block "c"; the text's
    // scale of 0 draws as 1.
    ASSERT_EQ(quads.size(), 4u);
    EXPECT_EQ(quads[0].cell, 66u);
    EXPECT_EQ(quads[0].tint, (Rgba{1, 2, 3, 4}));
    // The label "aa" is 12 wide: (50 - 12) / 2 = 19 in, (30 - 18) / 2 = 6 down.
    EXPECT_EQ(quads[1].x, 10 + 19);
    EXPECT_EQ(quads[1].y, 20 + 6);
    EXPECT_EQ(quads[3].cell, 67u);
    // The numbers run through all three kinds without a break, since one counter serves the whole
    // pass.
    for (std::uint32_t i = 0; i < 4; ++i) EXPECT_EQ(quads[i].key.tie, i);
}

// GoogleTest runs suites whose names end in DeathTest before the others, and EXPECT_DEATH runs the
// call in a child process, so the stop does not end the test program.
TEST(FontSheetsDeathTest, AnAdvanceTableOfTheWrongLengthStops) {
    const std::vector<std::uint8_t> short_table(509, 5);
    EXPECT_DEATH(sans_px_font(10, 11, short_table),
                 "a per-size advance table must carry one entry per glyph \\(510\\), got 509");
}

class FontSheetsGpuTest : public engine_test_support::HeadlessTest {};

TEST_F(FontSheetsGpuTest, SansTextMatchesItsGoldenImage) {
    // Both the renderer and the batch get this one list, so the cell numbers in the quads mean the
    // same to each.
    const std::vector<SpriteSheet> sheets = {sans_font_sheet().value()};
    // The items are spaced so that none covers another: the text ends at 4 + 18 = 22, the doubled
    // one at 24 + 36 = 60, the button at 64 + 26 = 90, and the block starts at 96. Umlauts,
    // Cyrillic and Greek take the picture beyond the ASCII glyphs.
    std::vector<Overlay> items;
    items.push_back(overlay::Text{OverlayFont::Sans, 6, 4, 1, {240, 200, 90, 255}, "Kalmor: Größe 1200 ÄÖÜ"});
    items.push_back(overlay::Text{OverlayFont::Sans, 6, 24, 2, SHEET_WHITE, "Bauhof bereit"});
    items.push_back(overlay::Button{1, 6, 64, 120, 26, "Bauen", OverlayFont::Sans});
    items.push_back(
        overlay::TextBlock{OverlayFont::Sans,
                           6,
                           96,
                           200,
                           1,
                           {170, 210, 240, 255},
                           "Вперёд, Ωμέγα! Die Kraftwerke liefern zu wenig Strom für alle Fabriken."});
    // 220 x 150 appears again in the batch, the matrix and the image read back; all four have to
    // change together.
    engine_gpu::RenderTarget target = engine_gpu::RenderTarget(ctx(), 220, 150);
    SpriteRenderer r = SpriteRenderer::new_multi(ctx(), sheets, target).value();
    std::vector<SpriteQuad> quads;
    // With a single sheet its cells start at 0, so the glyph index is the cell number itself.
    layout_overlay_sans(items, OverlayFont::Sans, SANS_FONT, 0, quads);
    SpriteBatch batch = SpriteBatch::build_multi(std::move(quads), sheets, 220, 150, true);
    // Set before drawing, because the glyph shape is in the alpha of the sheet and must blend with
    // the ground around it.
    batch.blend = BlendMode::Alpha;
    r.draw(ctx(), target, pixel_space_matrix(220, 150), batch, {0, 0, 0});
    auto rgba = target.read_rgba8(ctx());
    ASSERT_TRUE(rgba) << rgba.error().to_text();
    EXPECT_TRUE(engine_test_support::matches_golden("engine/render/text/testdata/sans_sheet_text.png",
                                                    engine_core::Rgba8Image(220, 150, std::move(*rgba))));
}

}  // namespace
}  // namespace engine_render
