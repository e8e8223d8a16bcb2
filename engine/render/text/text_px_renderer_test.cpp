/*
 * Checks the smooth text renderer from its pure helpers up to rendered pixels. The first two tests
 * need no GPU and compare mip levels and glyph vertices with values worked out by hand. The others
 * take a device from the headless fixture and render into small off-screen targets, checking the
 * order of the runs, the case with nothing to draw, the growth of the vertex buffer and a golden
 * image of the five fonts.
 */
#include "engine/render/text/text_px_renderer.hpp"

#include <gtest/gtest.h>

#include "engine/gpu/target.hpp"
#include "engine/render/2d/camera.hpp"
#include "engine/test_support/golden.hpp"
#include "engine/test_support/gpu.hpp"

namespace engine_render {
namespace {

using engine_core::Rgba8Image;

TEST(TextMipChain, AlphaWeightsTheColourAndQuartersTheAlphaSum) {
    // One opaque red texel among three transparent green ones: the colour stays red.
    const Rgba8Image image(2, 2, {255, 0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0});
    const auto levels = text_mip_chain(image);
    ASSERT_EQ(levels.size(), 1u);
    // The colour sum is red 1.0 over an alpha sum of 1.0, hence 255. Alpha is 1.0 / 4 = 0.25,
    // which rounds from 63.75 to 64. A plain mean would have given dark green-tinted red.
    EXPECT_EQ(levels[0].pixels, (std::vector<std::uint8_t>{255, 0, 0, 64}));
    // All transparent gives black; an odd width repeats its last column.
    const Rgba8Image clear(3, 1, std::vector<std::uint8_t>(12, 0));
    const auto clear_levels = text_mip_chain(clear);
    ASSERT_EQ(clear_levels.size(), 1u);
    EXPECT_EQ(clear_levels[0].width, 1u);
    EXPECT_EQ(clear_levels[0].pixels, (std::vector<std::uint8_t>{0, 0, 0, 0}));
    // An image that is already 1 x 1 has no level below it, so the chain is empty and the texture
    // keeps its single level.
    EXPECT_TRUE(text_mip_chain(Rgba8Image(1, 1, {1, 2, 3, 4})).empty());
    // 544 x 1216 halves down to 1 x 1 in ten levels (1216 down to 1 takes ten halvings).
    EXPECT_EQ(text_mip_chain(Rgba8Image(544, 1216, std::vector<std::uint8_t>(544 * 1216 * 4, 255))).size(),
              10u);
}

TEST(TextGlyphVertices, SampleTheGlyphBoxOfTheCell) {
    // The expected edges are in texels; the loop divides them by the atlas size before comparing.
    struct Case {
        TextAtlas atlas;
        float left, top, right, bottom;
    };
    // Margin and inset keep their defaults of 0 and columns its default of 16, as in the atlas of
    // a per-size sheet.
    TextAtlas sized;
    sized.width = 192, sized.height = 448, sized.pitch_x = 12, sized.pitch_y = 14, sized.glyph_w = 12;
    sized.glyph_h = 14;
    TextAtlas large;
    large.width = 544, large.height = 1216, large.pitch_x = 34, large.pitch_y = 38, large.glyph_w = 32;
    large.glyph_h = 36, large.margin = 1, large.inset = 0.5f;
    // Glyph 17 is in column 1, row 1. The first atlas gives 12 to 24 across and 14 to 28 down. In
    // the second the box starts at 34 + 1 = 35 and 38 + 1 = 39, and the inset takes half a texel
    // off all four sides.
    const std::vector<Case> cases = {{sized, 12, 14, 24, 28}, {large, 35.5f, 39.5f, 66.5f, 74.5f}};
    for (const Case& c : cases) {
        std::vector<SpriteVertex> v;
        push_glyph_vertices(c.atlas, {10, 20, 5, 6, 17, {255, 0, 51, 255}}, v);
        ASSERT_EQ(v.size(), 6u);
        // Vertex 0 is the top left corner, 2 the bottom right and 5 the bottom left, so these
        // checks also pin the order in which the corners are pushed.
        EXPECT_FLOAT_EQ(v[0].uv[0], c.left / c.atlas.width);
        EXPECT_FLOAT_EQ(v[0].uv[1], c.top / c.atlas.height);
        EXPECT_FLOAT_EQ(v[2].uv[0], c.right / c.atlas.width);
        EXPECT_FLOAT_EQ(v[2].uv[1], c.bottom / c.atlas.height);
        // The quad is 5 x 6 at (10, 20), so its far corner is at (15, 26) whichever atlas it
        // samples.
        EXPECT_EQ(v[2].position[0], 15.0f);
        EXPECT_EQ(v[2].position[1], 26.0f);
        EXPECT_EQ(v[5].position[0], 10.0f);
        EXPECT_EQ(v[5].position[1], 26.0f);
        // Blue 51 of 255 is 0.2: the tint is scaled to 0..1 and not multiplied by alpha.
        EXPECT_FLOAT_EQ(v[0].tint[2], 0.2f);
    }
}

class TextPxRendererTest : public engine_test_support::HeadlessTest {};

// One item of n characters at 16 px, a baked size, so a single Sized run takes it and yields n
// quads.
std::vector<Overlay> glyphs(std::size_t n, OverlayFont font = OverlayFont::UiSans) {
    return {overlay::TextPx{font, 0, 0, 16.0f, {255, 255, 255, 255}, 0.0f, std::string(n, 'x')}};
}

TEST_F(TextPxRendererTest, RunsFollowTheFixedOrder) {
    engine_gpu::RenderTarget target = engine_gpu::RenderTarget(ctx(), 8, 8);
    auto r = OverlayTextPxRenderer::new_(ctx(), target);
    ASSERT_TRUE(r.has_value()) << r.error().to_text();
    const auto& runs = r->runs();
    // Three Large runs and ten baked sizes for each of five fonts: 3 + 5 * 10 = 53. A new size or
    // font changes this count and the indices below.
    ASSERT_EQ(runs.size(), 53u);
    EXPECT_EQ(runs[0].overlay_font, OverlayFont::UiSans);
    EXPECT_EQ(runs[1].overlay_font, OverlayFont::Manrope);
    EXPECT_EQ(runs[2].overlay_font, OverlayFont::Mono);
    EXPECT_EQ(runs[2].kind, RunKind::Large);
    EXPECT_EQ(runs[2].atlas.inset, 0.5f);
    EXPECT_EQ(runs[3].kind, RunKind::Sized);
    EXPECT_EQ(runs[3].px, 11u);
    // The last run is the last font of the setup loop at its largest size.
    EXPECT_EQ(runs[52].overlay_font, OverlayFont::ManropeRegular);
    EXPECT_EQ(runs[52].px, 24u);
    EXPECT_EQ(runs[52].atlas.pitch_x, 26u);
}

TEST_F(TextPxRendererTest, NothingCoveredLeavesTheTargetAlone) {
    engine_gpu::RenderTarget target = engine_gpu::RenderTarget(ctx(), 64, 32);
    auto r = OverlayTextPxRenderer::new_(ctx(), target);
    ASSERT_TRUE(r.has_value());
    const auto before = target.read_rgba8(ctx());
    std::vector<Overlay> items;
    // These three fonts have neither per-size sheets nor a run, so their items must be passed over
    // even at a size that is baked for others.
    for (OverlayFont f : {OverlayFont::Bitmap, OverlayFont::Ttf, OverlayFont::Sans})
        items.push_back(overlay::TextPx{f, 0, 0, 16.0f, {255, 255, 255, 255}, 0.0f, "Kalmor"});
    // Bold and Regular have no 2x sheet: their large text is no run's.
    items.push_back(
        overlay::TextPx{OverlayFont::ManropeBold, 0, 0, 30.0f, {255, 255, 255, 255}, 0.0f, "Kalmor"});
    r->draw_overlay(ctx(), target, pixel_space_matrix(64, 32), items);
    // A capacity of 0 shows that the call returned before it created a vertex buffer, and the
    // equal pixels below show that the target was not touched.
    EXPECT_EQ(r->vertex_capacity(), 0u);
    EXPECT_EQ(target.read_rgba8(ctx()), before);
}

TEST_F(TextPxRendererTest, VertexBufferGrowsOnlyWhenAFrameNeedsMore) {
    engine_gpu::RenderTarget target = engine_gpu::RenderTarget(ctx(), 16, 16);
    auto r = OverlayTextPxRenderer::new_(ctx(), target);
    ASSERT_TRUE(r.has_value());
    const Mat4 m = pixel_space_matrix(16, 16);
    r->draw_overlay(ctx(), target, m, glyphs(100));
    // 100 glyphs of six vertices at 36 bytes each. The exact figure also pins the vertex layout.
    EXPECT_EQ(r->vertex_capacity(), 600u * 36);
    r->draw_overlay(ctx(), target, m, glyphs(200));
    EXPECT_EQ(r->vertex_capacity(), 1200u * 36);
    // The smaller frame must fit in the buffer that is there, so the capacity stays at the larger
    // value.
    r->draw_overlay(ctx(), target, m, glyphs(100));
    EXPECT_EQ(r->vertex_capacity(), 1200u * 36);
}

TEST_F(TextPxRendererTest, UiFontsMatchTheirGoldenImage) {
    constexpr std::uint32_t WIDTH = 420, HEIGHT = 300;
    engine_gpu::RenderTarget target = engine_gpu::RenderTarget(ctx(), WIDTH, HEIGHT);
    auto r = OverlayTextPxRenderer::new_(ctx(), target);
    ASSERT_TRUE(r.has_value());
    const std::pair<OverlayFont, const char*> fonts[] = {{OverlayFont::UiSans, "UiSans"},
                                                         {OverlayFont::Mono, "Mono"},
                                                         {OverlayFont::Manrope, "Manrope"},
                                                         {OverlayFont::ManropeBold, "ManropeBold"},
                                                         {OverlayFont::ManropeRegular, "ManropeRegular"}};
    std::vector<Overlay> items;
    std::int32_t y = 4;
    for (const auto& [font, name] : fonts) {
        std::int32_t x = 6;
        // The smallest baked size, one from the middle and the largest, so all three go through
        // Sized runs.
        for (float px : {11.0f, 16.0f, 24.0f}) {
            // The larger samples mix accented Latin, Greek and Cyrillic letters to cover glyphs
            // beyond ASCII.
            const std::string text = px == 11.0f ? std::string(name) : "Größe Ωμ Жд";
            items.push_back(overlay::TextPx{font, x, y, px, {235, 235, 240, 255}, 0.0f, text});
            // The next sample is placed by the measured width, so a change in text_width_px shifts
            // the picture as well.
            x += static_cast<std::int32_t>(text_width_px(font, text, px)) + 12;
        }
        y += 30;
    }
    // At 48 px this is the one item that takes the scaled 2x sheet with its mip levels.
    items.push_back(
        overlay::TextPx{OverlayFont::UiSans, 6, y + 4, 48.0f, {250, 210, 110, 255}, 0.0f, "Kalmor 48"});
    items.push_back(
        overlay::TextBlockPx{OverlayFont::Manrope,
                             6,
                             y + 64,
                             400,
                             13.0f,
                             {150, 200, 240, 255},
                             0.5f,
                             "Die Kraftwerke liefern zu wenig Strom: baue ein weiteres, bevor die "
                             "Fabriken stillstehen."});
    // The background is cleared and submitted first, because draw_overlay submits work of its own
    // and blends over what it finds.
    platform_gpu::CommandEncoder encoder = ctx().device().create_command_encoder("clear");
    target.begin_clear_pass(encoder, {0.06, 0.07, 0.1, 1.0});
    ctx().queue().submit(encoder.finish());
    r->draw_overlay(ctx(), target, pixel_space_matrix(WIDTH, HEIGHT), items);
    auto rgba = target.read_rgba8(ctx());
    ASSERT_TRUE(rgba) << rgba.error().to_text();
    EXPECT_TRUE(engine_test_support::matches_golden("engine/render/text/testdata/smooth_text.png",
                                                    Rgba8Image(WIDTH, HEIGHT, std::move(*rgba))));
}

}  // namespace
}  // namespace engine_render
