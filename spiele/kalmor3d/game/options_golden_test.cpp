// Pictures of the options screen over the title and over the pause menu of a match, drawn
// offscreen through the window's overlay passes (boxes and bitmap text, then every sheet font).
#include <gtest/gtest.h>

#include <array>

#include "engine/app/ui_shell.hpp"
#include "engine/render/bitmap_font.hpp"
#include "engine/render/font_sheets.hpp"
#include "engine/test_support/golden.hpp"
#include "engine/test_support/gpu.hpp"
#include "spiele/kalmor3d/game/actions.hpp"
#include "spiele/kalmor3d/game/game_fixture_test.hpp"
#include "spiele/kalmor3d/game/options.hpp"

namespace kalmor3d::game {
namespace {

// Each test fills a list of overlay items and ends with expect_golden, which draws the list into
// an offscreen target and compares the pixels with a stored PNG.
class OptionsGolden : public engine_test_support::HeadlessTest {
protected:
    // The ASSERT lines leave only this helper and not the calling test, so the tests call it as
    // their last step.
    void expect_golden(const std::vector<engine_render::Overlay>& items, std::uint32_t width,
                       std::uint32_t height, const std::string& name) {
        // In the shell's order: bitmap, TTF, Sans, UiSans, Mono, Manrope.
        const std::array<engine_render::SpriteSheet, 6> sheets = {
            engine_render::font_sheet(),
            *engine_render::ttf_font_sheet(),
            *engine_render::sans_font_sheet(),
            *engine_render::plex_sans_font_sheet(),
            *engine_render::jetbrains_mono_font_sheet(),
            *engine_render::manrope_font_sheet(),
        };
        engine_gpu::RenderTarget target = engine_gpu::RenderTarget::new_(ctx(), width, height);
        std::vector<engine_render::SpriteRenderer> fonts;
        // One renderer is made per sheet in array order, so fonts and sheets, passed on side by
        // side below, match index for index.
        for (const auto& sheet : sheets)
            fonts.push_back(*engine_render::SpriteRenderer::new_(ctx(), sheet, target));
        auto text_px = engine_render::OverlayTextPxRenderer::new_(ctx(), target);
        ASSERT_TRUE(text_px) << text_px.error().to_text();
        engine_app::draw_overlay_group(ctx(), target, {fonts, &*text_px, sheets}, items, width, height,
                                       {10, 12, 14}, nullptr, true);
        // The pixels can be read only after the group is drawn; a failed read stops here, before
        // the result is unwrapped for the comparison.
        auto rgba = target.read_rgba8(ctx());
        ASSERT_TRUE(rgba) << rgba.error().to_text();
        EXPECT_TRUE(
            engine_test_support::matches_golden("spiele/kalmor3d/game/testdata/" + name + ".png",
                                                engine_core::Rgba8Image(width, height, std::move(*rgba))));
    }
};

TEST_F(OptionsGolden, TheControlsPageOverTheTitleWithARowWaitingForItsKey) {
    Kalmor game = Kalmor::new_();
    game.title_controls_open = true;
    // The waiting row is named by its action's enum value; 255 is what controls_screen_input
    // writes back when the screen closes.
    game.rebind_action = static_cast<std::uint8_t>(Action::Kind::BuildBarracks);
    game.hovered_action = 203;
    std::vector<engine_render::Overlay> items;
    game.menu({760, 660}, items);
    expect_golden(items, 760, 660, "options_controls");
}

TEST_F(OptionsGolden, TheAudioPageInGermanOverThePausedMatch) {
    Kalmor game = Kalmor::new_();
    // A language that could not be set would give a picture in other words, so the test stops at
    // once.
    ASSERT_TRUE(game.set_language("de"));
    HandMatch m;
    (void)m.world.ecs.insert(m.world.ecs.spawn(), parts::Treasury{0, 4200, 0, 0});
    (void)m.building(0, parts::BuildingKind::Base, 8, 8);
    (void)m.building(1, parts::BuildingKind::Base, 17, 17);
    game.paused = true;
    game.pause_controls_open = true;
    // This picks the audio page; the controls test leaves the tab at its default.
    game.options_tab = 1;
    // Four different values make two swapped sliders show in the picture, and the 0 tries the low
    // end.
    game.set_audio_prefs(80, 35, 90, 0);
    game.hovered_action = 184;
    // The smallest common window: the screen stays clear of the HUD's side panel.
    std::vector<engine_render::Overlay> items{
        engine_render::overlay::Rect{0, 0, 1280, 720, {38, 58, 40, 255}}};
    // The list already holds a rectangle filling the whole window, and the menu's items are added
    // to that same list.
    game.overlay(m.world, {1280, 720}, items);
    expect_golden(items, 1280, 720, "options_audio_de");
}

}  // namespace
}  // namespace kalmor3d::game
