// The preferences' ranges, their reset, and the window changes they ask for once.
#include "spiele/kalmor3d/game/preferences.hpp"

#include <gtest/gtest.h>

#include <array>

namespace kalmor3d::game {
namespace {

using Size = Preferences::Size;

TEST(Preferences, PercentagesAndTheUiScaleStayInTheirRangeTheSpeedsAsGiven) {
    Preferences prefs;
    prefs.set_volumes(150, 100, 101, 7);
    prefs.set_graphics_switches(false, true, 255);
    prefs.set_ui_scale(7);
    prefs.set_game_speed(1000);
    prefs.set_edge_scroll_speed(900);
    EXPECT_EQ((std::array{prefs.master_volume(), prefs.music_volume(), prefs.effects_volume(),
                          prefs.speech_volume()}),
              (std::array{100u, 100u, 100u, 7u}));
    EXPECT_EQ(prefs.particle_density(), 100u);
    EXPECT_EQ(prefs.ui_scale(), 3u);
    EXPECT_EQ(prefs.game_speed(), 1000u) << "the window bounds the speed it runs at";
    EXPECT_EQ(prefs.edge_scroll_speed(), 900u);
    prefs.next_ui_scale();
    EXPECT_EQ(prefs.ui_scale(), 0u) << "after 3 comes automatic";
}

TEST(Preferences, TheWindowIsAskedOnlyByANewChoiceAndOnce) {
    Preferences prefs;
    prefs.set_fullscreen(true);
    prefs.set_chosen_resolution(Size{1920, 1080});
    EXPECT_FALSE(prefs.take_fullscreen_toggle()) << "a stored state asks for nothing";
    EXPECT_FALSE(prefs.take_resolution_request());

    prefs.toggle_fullscreen();
    prefs.choose_resolution(Size{1600, 900});
    EXPECT_FALSE(prefs.fullscreen());
    EXPECT_EQ(prefs.chosen_resolution(), (Size{1600, 900}));
    EXPECT_TRUE(prefs.take_fullscreen_toggle());
    EXPECT_EQ(prefs.take_resolution_request(), (Size{1600, 900}));
    EXPECT_FALSE(prefs.take_fullscreen_toggle());
    EXPECT_FALSE(prefs.take_resolution_request());
}

TEST(Preferences, AResetLeavesAFullScreenAndKeepsASizeAskedFor) {
    for (const bool fullscreen : {true, false}) {
        Preferences prefs;
        prefs.choose_resolution(Size{1280, 720});
        prefs.set_fullscreen(fullscreen);
        prefs.set_volumes(1, 2, 3, 4);
        prefs.toggle_show_shadows();
        prefs.reset();
        EXPECT_FALSE(prefs.fullscreen());
        EXPECT_FALSE(prefs.chosen_resolution());
        EXPECT_EQ(prefs.music_volume(), 50u);
        EXPECT_TRUE(prefs.show_shadows());
        EXPECT_EQ(prefs.take_fullscreen_toggle(), fullscreen);
        EXPECT_EQ(prefs.take_resolution_request(), (Size{1280, 720}));
    }
}

}  // namespace
}  // namespace kalmor3d::game
