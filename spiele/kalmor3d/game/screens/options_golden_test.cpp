// Pictures of the options screen over the title and over the pause menu of a match, drawn
// offscreen in the passes of the game window's overlay.
#include <gtest/gtest.h>

#include "spiele/kalmor3d/game/game_fixture_test.hpp"
#include "spiele/kalmor3d/game/input/actions.hpp"
#include "spiele/kalmor3d/game/screens/window_overlay_golden_test.hpp"

namespace kalmor3d::game {
namespace {

using OptionsGolden = WindowOverlayGoldenTest;

TEST_F(OptionsGolden, TheControlsPageOverTheTitleWithARowWaitingForItsKey) {
    Kalmor game;
    KalmorTestParts::screen_state(game).open_title_controls();
    KalmorTestParts::options(game).set_rebind_action(static_cast<std::uint8_t>(Action::Kind::BuildBarracks));
    KalmorTestParts::screen_state(game).hover(203);
    std::vector<engine_render::Overlay> items;
    menu_role(game).menu({760, 660}, items);
    expect_golden(items, 760, 660, "screens/testdata/options_controls");
}

TEST_F(OptionsGolden, TheAudioPageInGermanOverThePausedMatch) {
    Kalmor game;
    ASSERT_TRUE(game.set_language("de"));
    HandMatch m;
    (void)m.world.ecs.insert(m.world.ecs.spawn(), parts::Treasury{0, 4200, 0, 0});
    (void)m.building(0, parts::BuildingKind::Base, 8, 8);
    (void)m.building(1, parts::BuildingKind::Base, 17, 17);
    KalmorTestParts::screen_state(game).pause();
    KalmorTestParts::screen_state(game).open_pause_controls();
    KalmorTestParts::options(game).set_tab(1);
    change_preferences(game, [&](Preferences& prefs) {
        prefs.master_volume = 80;
        prefs.music_volume = 35;
        prefs.effects_volume = 90;
        prefs.speech_volume = 0;
    });
    KalmorTestParts::screen_state(game).hover(184);
    // The smallest common window: the screen stays clear of the HUD's side panel.
    std::vector<engine_render::Overlay> items{
        engine_render::overlay::Rect{0, 0, 1280, 720, {38, 58, 40, 255}}};
    presentation_role(game).overlay(m.world, {1280, 720}, items);
    expect_golden(items, 1280, 720, "screens/testdata/options_audio_de");
}

}  // namespace
}  // namespace kalmor3d::game
