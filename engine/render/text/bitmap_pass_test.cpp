/*
 * Pins down the quads the bitmap pass makes from an overlay list, by exact position, size, cell
 * and tint. Most tests build a list, send it through pass(), which also checks the order numbers,
 * and compare the result reduced by shapes() or tints(). BatchDrawsInListOrder goes one step
 * further and reads the quads back from a built SpriteBatch. The GPU test draws the list from
 * hud() twice, with and without a hovered button, and compares the pixels with golden images.
 * Expected numbers are written out by hand, so a change of layout has to be repeated here.
 */
#include "engine/render/text/bitmap_pass.hpp"

#include <gtest/gtest.h>

#include "engine/gpu/target.hpp"
#include "engine/render/2d/camera.hpp"
#include "engine/render/2d/shapes.hpp"
#include "engine/render/2d/sprite_renderer.hpp"
#include "engine/render/text/bitmap_font.hpp"
#include "engine/render/text/controller_glyphs.hpp"
#include "engine/test_support/golden.hpp"
#include "engine/test_support/gpu.hpp"

namespace engine_render {
namespace {

// The tint that leaves a cell's own colours as they are; the tests expect it on button labels,
// bars and inline icons, which carry no colour of their own in the list.
constexpr Rgba PASS_WHITE{255, 255, 255, 255};
constexpr Rgba RED{200, 40, 40, 255};

// x, y, width, height, cell and layer of a quad, for comparing in one line.
struct Q {
    // Member order matters: shapes() and the expected lists fill Q by position, so swapping two
    // members would silently change what every literal means.
    std::int32_t x, y;
    std::uint32_t w, h, cell;
    std::uint8_t layer;
    bool operator==(const Q&) const = default;
};
// Lets a failed EXPECT_EQ print quads readably. The layer is cast to int because a std::uint8_t
// would go to the stream as a character.
std::ostream& operator<<(std::ostream& os, const Q& q) {
    return os << "(" << q.x << ", " << q.y << ", " << q.w << "x" << q.h << " cell " << q.cell << " layer "
              << int(q.layer) << ")";
}

// Lays out with first cell 0, so the cells in the result are plain font cells. Without a second
// argument no button is hovered.
std::vector<SpriteQuad> pass(const std::vector<Overlay>& items, std::optional<std::uint32_t> hovered = {}) {
    std::vector<SpriteQuad> out;
    layout_overlay_hovered(items, 0, hovered, out);
    // Holds for every list that goes through here: the first quad has tie 0 and each next one adds
    // 1, across item borders too. List order rests on this number.
    for (std::uint32_t i = 0; i < out.size(); ++i)
        EXPECT_EQ(out[i].key.tie, i) << "order numbers count every quad";
    return out;
}

// Drops tint and tie, so a test can compare geometry alone and check colours separately through
// tints().
std::vector<Q> shapes(const std::vector<SpriteQuad>& quads) {
    std::vector<Q> out;
    for (const SpriteQuad& q : quads) out.push_back({q.x, q.y, q.width, q.height, q.cell, q.key.layer});
    return out;
}

// Keeps the quad order, so index n here and index n in shapes() speak of the same quad.
std::vector<Rgba> tints(const std::vector<SpriteQuad>& quads) {
    std::vector<Rgba> out;
    for (const SpriteQuad& q : quads) out.push_back(q.tint);
    return out;
}

// Short name for the cell behind all plain boxes, to keep the expected tables narrow.
constexpr std::uint32_t W = WHITE_CELL;

// The label is at scale 2, 12 by 16 per character. "OK" is 24 wide, so it starts at 10 + (100 -
// 24) / 2 = 48, and at 20 + (30 - 16) / 2 = 27 downwards. The fill lies one pixel inside the face,
// and the band covers the top two rows of the fill.
TEST(BitmapPass, ButtonsDrawFaceFillBandAndACentredLabel) {
    const auto quads = pass({overlay::Button{4, 10, 20, 100, 30, "OK", OverlayFont::Bitmap}});
    const std::uint32_t o = glyph_index(U'O'), k = glyph_index(U'K');
    EXPECT_EQ(shapes(quads), (std::vector<Q>{{10, 20, 100, 30, W, 0},
                                             {11, 21, 98, 28, W, 0},
                                             {11, 21, 98, 2, W, 0},
                                             {48, 27, 12, 16, o, 0},
                                             {60, 27, 12, 16, k, 0}}));
    // Face, fill, band, then one tint per letter.
    EXPECT_EQ(
        tints(quads),
        (std::vector<Rgba>{{44, 54, 61, 255}, {31, 38, 44, 255}, {61, 74, 83, 255}, PASS_WHITE, PASS_WHITE}));

    // Hovered, in a font of another pass: hovered colours and no label here.
    const auto hovered = pass({overlay::Button{4, 0, 0, 50, 20, "OK", OverlayFont::Manrope}}, 4);
    // Each hovered colour is the normal one plus 40 per channel, for example 44 to 84. Exactly
    // three tints also proves that the Manrope label left no quad.
    EXPECT_EQ(tints(hovered),
              (std::vector<Rgba>{{84, 94, 101, 255}, {71, 78, 84, 255}, {101, 114, 123, 255}}));
    // Hovered id 5 does not match button 4, so the face keeps its normal colour.
    EXPECT_EQ(tints(pass({overlay::Button{4, 0, 0, 50, 20, "", OverlayFont::Bitmap}}, 5))[0],
              (Rgba{44, 54, 61, 255}));

    // Two pixels wide: the face alone, the label still laid out from the button's x.
    EXPECT_EQ(shapes(pass({overlay::Button{1, 10, 0, 2, 20, "A", OverlayFont::Bitmap}})),
              (std::vector<Q>{{10, 0, 2, 20, W, 0}, {10, 2, 12, 16, glyph_index(U'A'), 0}}));
}

// The knob is 14 wide and travels over the remaining 100 - 14 = 86 pixels: 50 of 100 gives x = 43.
// The filled part ends at the knob's middle, 43 + 7 = 50. Order is track, filled part, four
// borders, knob, knob highlight.
TEST(BitmapPass, SliderKnobFollowsTheValue) {
    struct Case {
        std::uint32_t value, max;
        std::vector<Q> want;
    };
    // In the second case 7 of 1 is held at the full travel: the knob stands at 86 and the filled
    // part is 86 + 7 = 93 wide.
    const Case cases[] = {
        {50,
         100,
         {{0, 10, 100, 10, W, 0},
          {0, 10, 50, 10, W, 0},
          {0, 10, 100, 1, W, 0},
          {0, 19, 100, 1, W, 0},
          {0, 10, 1, 10, W, 0},
          {99, 10, 1, 10, W, 0},
          {43, 8, 14, 14, W, 0},
          {44, 9, 12, 2, W, 0}}},
        // max 0 counts as 1; a value above max puts the knob at the right end.
        {7,
         0,
         {{0, 10, 100, 10, W, 0},
          {0, 10, 93, 10, W, 0},
          {0, 10, 100, 1, W, 0},
          {0, 19, 100, 1, W, 0},
          {0, 10, 1, 10, W, 0},
          {99, 10, 1, 10, W, 0},
          {86, 8, 14, 14, W, 0},
          {87, 9, 12, 2, W, 0}}},
    };
    for (const Case& c : cases) {
        const auto quads = pass({overlay::Slider{0, 1, 0, 10, 100, 10, c.value, c.max}});
        EXPECT_EQ(shapes(quads), c.want) << c.value << " of " << c.max;
        // Index 6 is the knob, after track, filled part and four borders.
        EXPECT_EQ(tints(quads)[6], (Rgba{120, 140, 160, 255}));
    }
    // The same slider with a first member of 1 instead of 0 leaves no quads in this pass at all.
    EXPECT_TRUE(pass({overlay::Slider{1, 1, 0, 10, 100, 10, 5, 10}}).empty());
    // A flat slider: only the borders it has and a knob of the least width.
    EXPECT_EQ(shapes(pass({overlay::Slider{0, 1, 5, 5, 0, 0, 0, 0}})),
              (std::vector<Q>{{5, 3, 6, 4, W, 0}, {6, 4, 4, 2, W, 0}}));
}

// Text starts 3 pixels inside the field, and 60 - 2 * 3 = 54 leaves room for nine characters of 6
// pixels. The caret position 20 lies beyond both the visible part and the text, yet the caret
// stays at 13 + 9 * 6 = 67, directly after the last character shown.
TEST(BitmapPass, TextFieldShowsWhatFitsAndTheCaret) {
    const auto quads = pass({overlay::TextField{true, 2, 10, 20, 60, 16, 20, "Kommandant Ada"}});
    // Border, inner fill, nine characters at scale 1 from y + 4, the caret after the ninth.
    ASSERT_EQ(quads.size(), 2u + 9u + 1u);
    // Indexes 0 and 1 are the boxes, 2 to 10 the characters and 11 the caret; the size assertion
    // above stops the test before any of them could be out of range.
    EXPECT_EQ(shapes(quads)[0], (Q{10, 20, 60, 16, W, 0}));
    EXPECT_EQ(shapes(quads)[1], (Q{11, 21, 58, 14, W, 0}));
    EXPECT_EQ(shapes(quads)[2], (Q{13, 24, 6, 8, glyph_index(U'K'), 0}));
    EXPECT_EQ(shapes(quads)[10], (Q{61, 24, 6, 8, glyph_index(U'n'), 0}));
    EXPECT_EQ(shapes(quads)[11], (Q{67, 24, 1, 8, W, 0}));
    EXPECT_EQ(tints(quads)[0], (Rgba{120, 160, 200, 255}));
    EXPECT_EQ(tints(quads)[2], (Rgba{230, 230, 230, 255}));
    EXPECT_EQ(tints(quads)[11], (Rgba{220, 220, 220, 255}));

    // Not focused: no caret; a field 30 high draws its text at scale 3, five characters wide.
    const auto tall = pass({overlay::TextField{false, 2, 0, 0, 100, 30, 1, "ab"}});
    // Border, fill and two letters; a caret would be the fifth quad.
    ASSERT_EQ(tall.size(), 4u);
    EXPECT_EQ(tints(tall)[0], (Rgba{61, 74, 83, 255}));
    // The second letter starts at 3 + 3 * 6 = 21, and the 24 high text is centred at (30 - 24) / 2
    // = 3.
    EXPECT_EQ(shapes(tall)[3], (Q{21, 3, 18, 24, glyph_index(U'b'), 0}));
}

// The bar is 4 wide at the right edge, 40 - 4 = 36. Its length is height * height / content, held
// between 4 and the area's height.
TEST(BitmapPass, ScrollBarLengthAndPosition) {
    struct Case {
        std::uint32_t height, offset, content;
        Q want;
    };
    // Content shorter than the area gives a bar of full height. 100 * 100 / 10000 = 1 is raised to
    // 4. For content 400 the length is 25 and the greatest offset 300, which puts the bar at 100 -
    // 25 = 75; offset 9999 is held at 300 and gives the same quad.
    const Case cases[] = {
        {200, 0, 100, {36, 0, 4, 200, W, 0}},
        {100, 0, 10000, {36, 0, 4, 4, W, 0}},
        {100, 300, 400, {36, 75, 4, 25, W, 0}},
        {100, 9999, 400, {36, 75, 4, 25, W, 0}},
    };
    for (const Case& c : cases) {
        const auto quads = pass({overlay::ScrollArea{1, 0, 0, 40, c.height, c.offset, c.content}});
        ASSERT_EQ(quads.size(), 2u);
        EXPECT_EQ(shapes(quads)[0], (Q{0, 0, 40, c.height, W, 0}));
        EXPECT_EQ(shapes(quads)[1], c.want) << c.height << " " << c.offset << " " << c.content;
        EXPECT_EQ(tints(quads), (std::vector<Rgba>{{20, 22, 28, 255}, {70, 82, 94, 255}}));
    }
}

// At scale 2 the text moves the cursor 12 to the right, from 5 to 17, and the icon of size 16
// moves it on to 33. The icon of size 0 neither draws nor moves it. "é" takes one replacement cell
// although it is two bytes in UTF-8.
TEST(BitmapPass, RichTextRunsIconsAndTextOnOneCursor) {
    overlay::RichText r{5, 6, 2, {}};
    r.spans.push_back({overlay::RichSpan::Text{"a", RED}});
    r.spans.push_back({overlay::RichSpan::Icon{600, 0}});
    r.spans.push_back({overlay::RichSpan::Icon{600, 16}});
    r.spans.push_back({overlay::RichSpan::Text{"é", PASS_WHITE}});
    const auto quads = pass({r});
    EXPECT_EQ(shapes(quads), (std::vector<Q>{{5, 6, 12, 16, glyph_index(U'a'), 0},
                                             {17, 6, 16, 16, 600, 0},
                                             {33, 6, 12, 16, REPLACEMENT_CELL, 0}}));
    // Text takes the colour of its span, the icon stays white.
    EXPECT_EQ(tints(quads), (std::vector<Rgba>{RED, PASS_WHITE, PASS_WHITE}));
}

// Ten items leave five quads. The block is 6 wide, so "a b" breaks at the space and "b" lands one
// line down at y = 8. The text with scale 0 is drawn as scale 1. Empty text, text in other fonts,
// hit areas, icons and nine-slice frames add nothing.
TEST(BitmapPass, ItemsKeepListOrderAndOtherKindsStayOut) {
    const std::vector<Overlay> items = {
        overlay::TextBlock{OverlayFont::Bitmap, 0, 0, 6, 1, PASS_WHITE, "a b"},
        overlay::Text{OverlayFont::Bitmap, 0, 0, 0, PASS_WHITE, "t"},
        overlay::Text{OverlayFont::Ttf, 0, 0, 1, PASS_WHITE, "ttf"},
        overlay::Text{OverlayFont::Bitmap, 0, 0, 1, PASS_WHITE, ""},
        overlay::Rect{1, 1, 2, 2, RED},
        overlay::Bar{3, 3, 4, 4},
        overlay::HitRect{9, 0, 0, 50, 50},
        overlay::Icon{0, 0, 16, 2},
        overlay::NineSlice{0, 0, 20, 20, 4, 0},
        overlay::TextBlock{OverlayFont::Mono, 0, 0, 100, 1, PASS_WHITE, "mono"},
    };
    const auto quads = pass(items);
    EXPECT_EQ(shapes(quads), (std::vector<Q>{{0, 0, 6, 8, glyph_index(U'a'), 0},
                                             {0, 8, 6, 8, glyph_index(U'b'), 0},
                                             {0, 0, 6, 8, glyph_index(U't'), 0},
                                             {1, 1, 2, 2, W, 0},
                                             {3, 3, 4, 4, BAR_CELL, 0}}));
    // Quad 4 is the bar.
    EXPECT_EQ(tints(quads)[4], PASS_WHITE);

    // The first cell moves every cell of the pass except inline icons.
    std::vector<SpriteQuad> moved;
    // layout_overlay takes no hovered id; the first cell 1000 is added to glyph and bar cells
    // alike.
    layout_overlay(items, 1000, moved);
    EXPECT_EQ(moved[4].cell, 1000 + BAR_CELL);
    EXPECT_EQ(moved[2].cell, 1000 + glyph_index(U't'));
}

// Positions close to the largest std::int32_t plus sizes at the largest std::uint32_t: a sum that
// wrapped would show up as a negative coordinate.
TEST(BitmapPass, AbsurdSizesPinInsteadOfWrapping) {
    const std::uint32_t huge = 4'294'967'295u;
    const auto quads = pass({overlay::Slider{0, 1, 2'147'483'000, 0, huge, huge, huge, huge},
                             overlay::ScrollArea{1, 0, 0, huge, huge, huge, huge},
                             overlay::Button{1, 2'147'483'000, 0, huge, huge, "x", OverlayFont::Bitmap}});
    // The lower bound for y is -2 because a slider's knob starts two pixels above its track, and
    // this track is at y = 0.
    for (const SpriteQuad& q : quads) {
        EXPECT_GE(std::int64_t{q.x}, 0);
        EXPECT_GE(std::int64_t{q.y}, -2);
    }
    // The knob is one pixel row taller than a u32 can say: pinned, not wrapped to 3.
    EXPECT_EQ(quads[6].height, huge);
}

// A panel drawn after a HUD text covers it; a label stays above its own button.
TEST(BitmapPass, BatchDrawsInListOrder) {
    // All three overlap at the origin, so only the order of the quads decides what is seen.
    const std::vector<Overlay> items = {overlay::Text{OverlayFont::Bitmap, 0, 0, 1, PASS_WHITE, "x"},
                                        overlay::Rect{0, 0, 10, 10, RED},
                                        overlay::Button{1, 0, 0, 20, 20, "y", OverlayFont::Bitmap}};
    const SpriteSheet sheet = font_sheet();
    const SpriteBatch batch = SpriteBatch::build(pass(items), sheet, 20, 20, true);
    std::vector<std::uint32_t> cells;
    for (const SpriteQuad& q : batch.quads) cells.push_back(q.cell);
    // One glyph, the rectangle, then the button's face, fill and band, and its label last: four
    // white cells between two letters.
    EXPECT_EQ(cells, (std::vector<std::uint32_t>{glyph_index(U'x'), W, W, W, W, glyph_index(U'y')}));
}

// A HUD of every widget of the pass, frames and icons.
std::vector<Overlay> hud() {
    // The golden images depend on every number and string below; changing one means new images.
    std::vector<Overlay> items = round_rect(4, 4, 232, 152, 6, {26, 30, 40, 255}, Rgba{90, 110, 140, 255});
    items.push_back(overlay::Bar{8, 8, 224, 12});
    items.push_back(
        overlay::Text{OverlayFont::Bitmap, 12, 10, 1, {240, 200, 90, 255}, "Credits: 1200 Kalmor"});
    items.push_back(overlay::TextBlock{
        OverlayFont::Bitmap, 12, 26, 120, 1, {200, 220, 240, 255}, "Bauhof bereit. Größe über alles!"});
    items.push_back(overlay::Button{1, 12, 52, 80, 22, "Bauen", OverlayFont::Bitmap});
    // The button with id 2 is the one the GPU test hovers.
    items.push_back(overlay::Button{2, 100, 52, 80, 22, "Stopp", OverlayFont::Bitmap});
    items.push_back(overlay::Slider{0, 3, 14, 88, 100, 8, 30, 100});
    items.push_back(overlay::TextField{true, 4, 12, 104, 90, 16, 6, "Spieler"});
    items.push_back(overlay::ScrollArea{5, 200, 26, 28, 110, 40, 300});
    items.push_back(overlay::HitRect{6, 0, 0, 240, 160});
    // In the style 0 controller sheet cell 0 is the A in its ring and cell 9 the R1 shoulder.
    items.push_back(overlay::Icon{128, 82, 24, 0});
    items.push_back(overlay::Icon{156, 82, 24, 9});
    items.push_back(overlay::NineSlice{124, 112, 70, 40, 4, 0});
    overlay::RichText rich{12, 128, 1, {}};
    rich.spans.push_back({overlay::RichSpan::Text{"Taste ", PASS_WHITE}});
    // An icon inside rich text belongs to the bitmap pass, so its cell is one of the font sheet,
    // unlike the two icons above.
    rich.spans.push_back({overlay::RichSpan::Icon{WHITE_CELL, 8}});
    rich.spans.push_back({overlay::RichSpan::Text{" drücken", {120, 220, 120, 255}}});
    items.push_back(std::move(rich));
    return items;
}

// The base class supplies ctx(), the GPU context used by every call below.
class BitmapPassGpuTest : public engine_test_support::HeadlessTest {};

TEST_F(BitmapPassGpuTest, HudMatchesItsGoldenImageInOneDrawOfTheBitmapPass) {
    const std::vector<Overlay> items = hud();
    // The order is a contract with the sheet numbers set further down: font 0, controller glyphs
    // 1, nine-slice frames 2.
    const std::vector<SpriteSheet> sheets = {font_sheet(), controller_glyph_sheet(0), nine_slice_sheet(4)};
    engine_gpu::RenderTarget target = engine_gpu::RenderTarget(ctx(), 240, 160);
    SpriteRenderer r = SpriteRenderer::new_multi(ctx(), sheets, target).value();
    const Mat4 pixels = pixel_space_matrix(240, 160);
    for (bool hovered : {false, true}) {
        std::vector<SpriteQuad> bitmap;
        // Both rounds use the same items; only the hovered id differs, so the two images may
        // differ only in the button "Stopp".
        layout_overlay_hovered(items, 0, hovered ? std::optional<std::uint32_t>(2) : std::nullopt, bitmap);
        SpriteBatch text = SpriteBatch::build_multi(std::move(bitmap), sheets, 240, 160, true);
        text.blend = BlendMode::Alpha;
        // The whole bitmap pass is one run over one sheet: one draw call.
        ASSERT_EQ(text.runs.size(), 1u);
        // Has to come before the two overlay draws, which add to the picture already in the
        // target.
        r.draw(ctx(), target, pixels, text, {0, 0, 0});
        // Icons and nine-slice frames are passes of their own over their own sheets.
        std::vector<SpriteQuad> icons, frames;
        // These lists are filled separately and each quad is then pointed at its sheet, because a
        // cell number alone does not say which sheet it counts in.
        layout_icons(items, icons);
        layout_nine_slice(items, frames);
        for (SpriteQuad& q : icons) q.sheet = 1;
        for (SpriteQuad& q : frames) q.sheet = 2;
        r.draw_overlay(ctx(), target, pixels,
                       SpriteBatch::build_multi(std::move(icons), sheets, 240, 160, true));
        r.draw_overlay(ctx(), target, pixels,
                       SpriteBatch::build_multi(std::move(frames), sheets, 240, 160, true));
        // Read back inside the loop, before the next round draws over the same target.
        auto rgba = target.read_rgba8(ctx());
        ASSERT_TRUE(rgba) << rgba.error().to_text();
        const char* golden = hovered ? "engine/render/text/testdata/overlay_hud_hovered.png"
                                     : "engine/render/text/testdata/overlay_hud.png";
        EXPECT_TRUE(
            engine_test_support::matches_golden(golden, engine_core::Rgba8Image(240, 160, std::move(*rgba))));
    }
}

}  // namespace
}  // namespace engine_render
