// The title screen, and the pause and cheat screens over a match, drawn offscreen in the passes of
// the game window's overlay, as the window shows them.
#include <gtest/gtest.h>

#include "spiele/kalmor3d/game/game_fixture_test.hpp"
#include "spiele/kalmor3d/game/screens/screens.hpp"
#include "spiele/kalmor3d/game/screens/window_overlay_golden_test.hpp"

namespace kalmor3d::game {
namespace {

using ScreenGoldenTest = WindowOverlayGoldenTest;

TEST_F(ScreenGoldenTest, TitleScreenInBothLanguagesWithTheStartButtonUnderThePointer) {
    for (const char* language : {"en", "de"}) {
        Kalmor game;
        ASSERT_TRUE(game.set_language(language));
        // The hovered number is set before drawing, because the drawing turns it into the focused
        // button.
        KalmorTestParts::screen_state(game).hover(100);
        std::vector<engine_render::Overlay> items;
        menu_role(game).menu({800, 480}, items);
        // Each language has its own golden image, title_en and title_de.
        expect_golden(items, 800, 480, std::string("screens/testdata/title_") + language);
    }
}

// A small match under the screens: one base each, a tank of the local player.
HandMatch small_match() {
    // Only side 0 gets a treasury here, and its entity is given no cheat flags, which toggled()
    // reads as off.
    HandMatch m;
    (void)m.world.ecs.insert(m.world.ecs.spawn(), parts::Treasury{0, 4200, 0, 0});
    (void)m.building(0, parts::BuildingKind::Base, 8, 8);
    (void)m.unit(0, parts::UnitKind::Tank, 6, 12);
    (void)m.building(1, parts::BuildingKind::Base, 17, 17);
    return m;
}

TEST_F(ScreenGoldenTest, PauseScreenInBothLanguagesOverTheHudOfAMatch) {
    for (const char* language : {"en", "de"}) {
        Kalmor game;
        ASSERT_TRUE(game.set_language(language));
        // Built anew for each language, so nothing drawn in one pass can carry over into the next.
        HandMatch m = small_match();
        KalmorTestParts::screen_state(game).pause();
        // 110 is PAUSE_RESUME, so the resume button is the one drawn focused.
        KalmorTestParts::screen_state(game).hover(110);
        // An opaque rectangle over the full image comes first, and the overlay is appended on top
        // of it. Its size has to follow the sizes given to overlay and expect_golden.
        std::vector<engine_render::Overlay> items{
            engine_render::overlay::Rect{0, 0, 960, 540, {38, 58, 40, 255}}};
        presentation_role(game).overlay(m.world, {960, 540}, items);
        expect_golden(items, 960, 540, std::string("screens/testdata/pause_") + language);
    }
}

TEST_F(ScreenGoldenTest, CheatScreenInBothLanguagesOverTheHudOfAMatch) {
    for (const char* language : {"en", "de"}) {
        Kalmor game;
        ASSERT_TRUE(game.set_language(language));
        HandMatch m = small_match();
        // The match is left unpaused, because the pause screen would otherwise take the place of
        // the cheat screen.
        KalmorTestParts::cheat(game).set_open(true);
        KalmorTestParts::cheat(game).set_kind(10);
        KalmorTestParts::screen_state(game).hover(305);
        std::vector<engine_render::Overlay> items{
            engine_render::overlay::Rect{0, 0, 1280, 720, {38, 58, 40, 255}}};
        // The HUD and the cheat screen come from this one call, so the image also changes when the
        // HUD does.
        presentation_role(game).overlay(m.world, {1280, 720}, items);
        expect_golden(items, 1280, 720, std::string("screens/testdata/cheat_") + language);
    }
}

}  // namespace
}  // namespace kalmor3d::game
