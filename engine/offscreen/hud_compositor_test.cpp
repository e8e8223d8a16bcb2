/*
 * Checks the HUD layers by drawing on a headless graphics device and reading the pixels back. The
 * compositor tests build one from a configurable fake game, draw overlay items, and look at single
 * pixels or at which glyph sheets have been made. The font-step tests call the two standalone text
 * functions on a target prepared in blue, so that untouched pixels can be counted. The scene tests
 * go through whole scene files and compare a shot with the HUD against one without it.
 */
#include "engine/offscreen/hud_compositor.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/offscreen/shot.hpp"
#include "engine/render/2d/camera.hpp"
#include "engine/test_support/error_matchers.hpp"
#include "engine/test_support/gpu.hpp"
#include "engine/test_support/shot_game.hpp"
#include "engine/test_support/temp_dir.hpp"

namespace engine_offscreen {
namespace {

namespace ov = engine_render::overlay;
using engine_core::ErrorCode;
using engine_render::OverlayFont;
using engine_test_support::DEMO_SIMULATION;
using engine_test_support::FailsWith;
using engine_test_support::HasHint;
using engine_test_support::SHOT_GAME_SIMULATION;
using engine_test_support::ShotGame;
using engine_test_support::solid_sheet;
using engine_test_support::TempDir;
using engine_test_support::write_shot_scene;
using ::testing::AllOf;

using Made = std::array<bool, SHEET_FONT_COUNT>;

std::array<std::uint8_t, 4> pixel_of(const std::vector<std::uint8_t>& rgba, std::uint32_t width,
                                     std::uint32_t x, std::uint32_t y) {
    // Rows are stored one after another with four bytes per pixel: at width 16, pixel (8, 8)
    // starts at (8 * 16 + 8) * 4 = 544. There is no range check, so x and y must lie inside the
    // picture.
    const std::size_t i = (std::size_t{y} * width + x) * 4;
    return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
}

class HudCompositorTest : public engine_test_support::HeadlessTest {};

// Lacking a presentation is not an error: the call succeeds and holds an empty optional, which is
// why the result and its value are checked separately.
TEST_F(HudCompositorTest, AGameWithoutPresentationHasNone) {
    ShotGame game;
    game.has_presentation = false;
    auto hud = HudCompositor::new_(ctx(), game, 16, 16);
    ASSERT_TRUE(hud) << hud.error().to_text();
    EXPECT_FALSE(hud->has_value());
}

TEST_F(HudCompositorTest, BuildsAGlyphSheetOnlyForAFontAFrameSetsTextIn) {
    ShotGame game;
    auto hud = HudCompositor::new_(ctx(), game, 64, 32);
    ASSERT_TRUE(hud && *hud);
    HudCompositor& c = **hud;
    // Bitmap text has its own renderer from the start and takes no glyph slot.
    const std::vector<engine_render::Overlay> bitmap_only{
        ov::Text{OverlayFont::Bitmap, 2, 2, 1, {255, 255, 255, 255}, "HP"}};
    ASSERT_TRUE(c.draw_overlay(ctx(), bitmap_only));
    EXPECT_EQ(c.glyphs_made(), (Made{}));
    // Naming a font is not enough to load it. An empty text and an empty button caption yield no
    // glyph quads, so both slots must stay empty.
    const std::vector<engine_render::Overlay> empty_ttf{
        ov::Text{OverlayFont::Ttf, 2, 2, 1, {255, 255, 255, 255}, ""},
        ov::Button{1, 0, 0, 20, 10, "", OverlayFont::Sans}};
    ASSERT_TRUE(c.draw_overlay(ctx(), empty_ttf));
    EXPECT_EQ(c.glyphs_made(), (Made{}));
    const std::vector<engine_render::Overlay> ttf{
        ov::Text{OverlayFont::Ttf, 2, 2, 1, {255, 255, 255, 255}, "Ok"}};
    ASSERT_TRUE(c.draw_overlay(ctx(), ttf));
    // The first entry stands for Ttf; setting text in one font must leave the other four slots
    // alone.
    EXPECT_EQ(c.glyphs_made(), (Made{true, false, false, false, false}));
    auto pixels = c.target().read_rgba8(ctx());
    ASSERT_TRUE(pixels);
    EXPECT_TRUE(std::any_of(pixels->begin(), pixels->end(), [](std::uint8_t b) { return b > 128; }));
}

TEST_F(HudCompositorTest, IconsComeFromTheGamesOwnSheetEvenWithExtraSheets) {
    ShotGame game;
    // A solid green extra sheet makes a mix-up visible: an icon taken from it would turn the
    // centre pixel into 0, 255, 0, 255.
    game.extras = {solid_sheet({0, 255, 0, 255})};
    auto hud = HudCompositor::new_(ctx(), game, 16, 16);
    ASSERT_TRUE(hud && *hud);
    HudCompositor& c = **hud;
    EXPECT_EQ(c.sheets().size(), 2u);
    const std::vector<engine_render::Overlay> icon{ov::Icon{0, 0, 16, 0}};
    ASSERT_TRUE(c.draw_overlay(ctx(), icon));
    auto pixels = c.target().read_rgba8(ctx());
    ASSERT_TRUE(pixels);
    const auto centre = pixel_of(*pixels, 16, 8, 8);
    EXPECT_NE(centre, (std::array<std::uint8_t, 4>{0, 255, 0, 255}));
    // Full alpha shows that something was drawn at the centre, so the inequality above is not met
    // merely by an empty pixel.
    EXPECT_EQ(centre[3], 255);
}

// Each font step draws only its own font's texts, over whatever the target holds: items in the
// other font leave the target as it was, and the step's own text lights pixels without clearing
// the rest.
TEST_F(HudCompositorTest, EachFontStepDrawsItsOwnTextsOverTheTarget) {
    // The target has 96 * 32 = 3072 pixels, the number the blue counts below are measured against.
    constexpr std::uint32_t W = 96, H = 32;
    constexpr std::array<std::uint8_t, 4> BLUE{0, 0, 255, 255};
    using Step =
        engine_core::Result<void> (*)(const engine_gpu::GpuContext&, const engine_gpu::ColorTarget&,
                                      std::span<const engine_render::Overlay>, std::uint32_t, std::uint32_t);
    struct Case {
        const char* name;
        Step step;
        OverlayFont own, other;
    };
    // The two steps are checked with swapped roles: each one's own font is the foreign font of the
    // other.
    const Case cases[] = {
        {"ttf", &draw_ttf_overlay, OverlayFont::Ttf, OverlayFont::Sans},
        {"sans", &draw_sans_overlay, OverlayFont::Sans, OverlayFont::Ttf},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new target per case keeps one font's pixels out of the next case's count.
        engine_gpu::RenderTarget target(ctx(), W, H);
        platform_gpu::CommandEncoder encoder = ctx().device().create_command_encoder();
        // Fills the target with the reference colour without drawing anything. The commands take
        // effect once submitted, so this has to happen before the first read.
        target.begin_clear_pass(encoder, {0, 0, 1, 1});
        ctx().queue().submit(encoder.finish());
        // Reads the target again on each call, so the count reflects the step that has just run. A
        // pixel counts only if all four channels match.
        const auto blue_pixels = [&] {
            auto pixels = target.read_rgba8(ctx());
            EXPECT_TRUE(pixels) << pixels.error().to_text();
            std::size_t n = 0;
            for (std::uint32_t y = 0; y < H; ++y)
                for (std::uint32_t x = 0; x < W; ++x) n += pixel_of(*pixels, W, x, y) == BLUE;
            return n;
        };

        // Neither item belongs to the step under test: one is in the other sheet font, one in the
        // bitmap font. All 3072 pixels must therefore still be blue.
        const std::vector<engine_render::Overlay> others{
            ov::Text{c.other, 2, 2, 1, {255, 255, 255, 255}, "Ok"},
            ov::Text{OverlayFont::Bitmap, 2, 16, 1, {255, 255, 255, 255}, "HP"}};
        ASSERT_TRUE(c.step(ctx(), target, others, W, H));
        EXPECT_EQ(blue_pixels(), std::size_t{W} * H);

        const std::vector<engine_render::Overlay> own{ov::Text{c.own, 2, 2, 1, {255, 255, 255, 255}, "Ok"}};
        ASSERT_TRUE(c.step(ctx(), target, own, W, H));
        auto pixels = target.read_rgba8(ctx());
        ASSERT_TRUE(pixels);
        EXPECT_TRUE(std::any_of(pixels->begin(), pixels->end(), [](std::uint8_t b) { return b > 128; }));
        // Three bounds together prove drawing without clearing: fewer than 3072 blue pixels means
        // the text appeared, more than 1536 means most of the ground survived, and the corner (95,
        // 31), far from the text at (2, 2), must be untouched.
        const std::size_t left = blue_pixels();
        EXPECT_LT(left, std::size_t{W} * H);
        EXPECT_EQ(pixel_of(*pixels, W, W - 1, H - 1), BLUE);
        EXPECT_GT(left, std::size_t{W} * H / 2);
    }
}

TEST(SceneHud, RefusesASceneWithoutGameAndAGameWithoutPresentation) {
    TempDir dir;
    ShotGame game;
    // The scene names a demo, so handing over a game object as well does not help: the scene
    // decides whether there is a game to read.
    const auto demo = write_shot_scene(dir, "d.ron", "d", DEMO_SIMULATION);
    EXPECT_THAT(
        render_scene_hud(demo, {}, std::nullopt, &game, 0),
        AllOf(FailsWith(ErrorCode::INVALID_ARGUMENT,
                        "the scene " + demo.string() + " names no game, and a HUD needs a world to read"),
              HasHint("point render_scene_hud at a scene whose simulation names a game")));
    const auto own = write_shot_scene(dir, "g.ron", "g", SHOT_GAME_SIMULATION);
    // Now the scene does name a game, and the failure moves on to the missing presentation.
    game.has_presentation = false;
    EXPECT_THAT(render_scene_hud(own, {}, std::nullopt, &game, 0),
                FailsWith(ErrorCode::GAME_MISSING, "this game provides no presentation (GamePresentation)"));
}

TEST(SceneHud, DrawsTheHudOverTheScene) {
    TempDir dir;
    ShotGame game;
    // The rectangle covers x and y from 0 to 7, so (4, 4) lies inside it and (40, 40) well
    // outside.
    game.items = {ov::Rect{0, 0, 8, 8, {200, 0, 200, 255}}};
    const auto scene = write_shot_scene(dir, "g.ron", "g", SHOT_GAME_SIMULATION);
    // Both shots use the same scene and frame 0, so any difference between them comes from the
    // HUD.
    auto plain = render_scene(scene, {}, std::nullopt, false, &game, 0);
    auto hud = render_scene_hud(scene, {}, std::nullopt, &game, 0);
    ASSERT_TRUE(plain && hud) << (hud ? "" : hud.error().to_text());
    EXPECT_EQ(pixel_of(hud->pixels, hud->width, 4, 4), (std::array<std::uint8_t, 4>{200, 0, 200, 255}));
    EXPECT_EQ(pixel_of(hud->pixels, hud->width, 40, 40), pixel_of(plain->image.pixels, hud->width, 40, 40));
}

}  // namespace
}  // namespace engine_offscreen
