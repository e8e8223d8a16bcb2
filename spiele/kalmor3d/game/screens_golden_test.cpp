// The title screen and the pause screen over a match drawn offscreen through the window's overlay
// passes (boxes and bitmap text, pictures, then each font sheet), as the game window shows them.
#include <gtest/gtest.h>

#include <array>

#include "engine/app/ui_shell.hpp"
#include "engine/gpu/target.hpp"
#include "engine/render/bitmap_font.hpp"
#include "engine/render/font_sheets.hpp"
#include "engine/test_support/golden.hpp"
#include "engine/test_support/gpu.hpp"
#include "spiele/kalmor3d/game/game_fixture_test.hpp"
#include "spiele/kalmor3d/game/screens.hpp"

namespace kalmor3d::game {
namespace {

// Draws through the engine's own overlay group function instead of rebuilding its passes, so the
// pictures follow changes made there.
class ScreenGoldenTest : public engine_test_support::HeadlessTest {
protected:
    void expect_golden(const std::vector<engine_render::Overlay>& items, std::uint32_t w, std::uint32_t h,
                       const std::string& name) {
        // The sheets go to the group in this order, bitmap font first, and the renderers below are
        // made in the same order, so that equal indices belong together.
        std::vector<engine_render::SpriteSheet> sheets{engine_render::font_sheet()};
        for (auto load : {engine_render::ttf_font_sheet, engine_render::sans_font_sheet,
                          engine_render::plex_sans_font_sheet, engine_render::jetbrains_mono_font_sheet,
                          engine_render::manrope_font_sheet}) {
            auto sheet = load();
            ASSERT_TRUE(sheet) << sheet.error().to_text();
            sheets.push_back(std::move(*sheet));
        }
        engine_gpu::RenderTarget target = engine_gpu::RenderTarget::new_(ctx(), w, h);
        std::vector<engine_render::SpriteRenderer> fonts;
        for (const auto& sheet : sheets)
            fonts.push_back(*engine_render::SpriteRenderer::new_(ctx(), sheet, target));
        // A separate renderer beside the sheet fonts; the group receives a pointer to it, so it
        // has to live until both draw calls are done.
        auto text_px = engine_render::OverlayTextPxRenderer::new_(ctx(), target);
        ASSERT_TRUE(text_px) << text_px.error().to_text();
        // Cleared first and then drawn over, as the window draws its overlay over the frame: the
        // list's translucent boxes blend with what lies under them.
        const engine_app::OverlayGroupRenderers group{fonts, &*text_px, sheets};
        // The first call has an empty list and true as its last argument, the second has the items
        // and false. Clearing again in the second call would take away the ground that the
        // translucent boxes blend with.
        engine_app::draw_overlay_group(ctx(), target, group, {}, w, h, {0, 0, 0}, nullptr, true);
        engine_app::draw_overlay_group(ctx(), target, group, items, w, h, {0, 0, 0}, nullptr, false);
        auto rgba = target.read_rgba8(ctx());
        ASSERT_TRUE(rgba) << rgba.error().to_text();
        // Adds the testdata folder itself, so callers pass a bare name such as "pause_de".
        EXPECT_TRUE(engine_test_support::matches_golden("spiele/kalmor3d/game/testdata/" + name + ".png",
                                                        engine_core::Rgba8Image(w, h, std::move(*rgba))));
    }
};

// Each language gets a fresh game, so nothing carries over from the first picture to the second.
TEST_F(ScreenGoldenTest, TitleScreenInBothLanguagesWithTheStartButtonUnderThePointer) {
    for (const char* language : {"en", "de"}) {
        Kalmor game = Kalmor::new_();
        ASSERT_TRUE(game.set_language(language));
        // 100 is TITLE_START. The hover is set directly because no input frame runs before the
        // drawing.
        game.hovered_action = 100;
        std::vector<engine_render::Overlay> items;
        game.menu({800, 480}, items);
        // Gives the names title_en and title_de, one golden image for each language.
        expect_golden(items, 800, 480, std::string("title_") + language);
    }
}

// The match is put together by hand with fixed buildings, a unit and a treasury, so the HUD under
// the pause screen shows the same content on every run.
TEST_F(ScreenGoldenTest, PauseScreenInGermanOverTheHudOfAMatch) {
    Kalmor game = Kalmor::new_();
    ASSERT_TRUE(game.set_language("de"));
    HandMatch m;
    (void)m.world.ecs.insert(m.world.ecs.spawn(), parts::Treasury{0, 4200, 0, 0});
    (void)m.building(0, parts::BuildingKind::Base, 8, 8);
    (void)m.unit(0, parts::UnitKind::Tank, 6, 12);
    (void)m.building(1, parts::BuildingKind::Base, 17, 17);
    // Set directly, without a key press, so that the overlay call below draws the paused state.
    game.paused = true;
    game.hovered_action = 110;
    // An opaque rectangle over the full 960 by 540 takes the place of the rendered field. It is
    // first in the list, so HUD and pause screen blend over it.
    std::vector<engine_render::Overlay> items{
        engine_render::overlay::Rect{0, 0, 960, 540, {38, 58, 40, 255}}};
    game.overlay(m.world, {960, 540}, items);
    expect_golden(items, 960, 540, "pause_de");
}

}  // namespace
}  // namespace kalmor3d::game
