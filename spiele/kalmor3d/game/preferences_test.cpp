// The preferences' ranges, their reset, and the window changes they ask for once.
#include "spiele/kalmor3d/game/preferences.hpp"

#include <gtest/gtest.h>

#include <array>

namespace kalmor3d::game {
namespace {

using Size = Preferences::Size;

TEST(Preferences, PercentagesAndTheUiScaleStayInTheirRangeTheSpeedsAsGiven) {
    Preferences prefs;
    // 150, 101 and 255 lie above the limit, 100 lies on it and 7 below, so both sides and the edge
    // of the clamp are tried.
    prefs.master_volume = 150;
    prefs.music_volume = 100;
    prefs.effects_volume = 101;
    prefs.speech_volume = 7;
    prefs.particle_density = 255;
    prefs.ui_scale = 7;
    // Both speeds are far above 100, so a clamp that wrongly took them in would show.
    prefs.game_speed = 1000;
    prefs.edge_scroll_speed = 900;
    prefs.bound();
    EXPECT_EQ(
        (std::array{prefs.master_volume, prefs.music_volume, prefs.effects_volume, prefs.speech_volume}),
        (std::array{100u, 100u, 100u, 7u}));
    EXPECT_EQ(prefs.particle_density, 100u);
    EXPECT_EQ(prefs.ui_scale, 3u);
    EXPECT_EQ(prefs.game_speed, 1000u) << "the window bounds the speed it runs at";
    EXPECT_EQ(prefs.edge_scroll_speed, 900u);
    // bound has just cut the scale from 7 to 3, and (3 + 1) % 4 gives 0.
    prefs.next_ui_scale();
    EXPECT_EQ(prefs.ui_scale, 0u) << "after 3 comes automatic";
}

TEST(Preferences, TheWindowIsAskedOnlyByANewChoiceAndOnce) {
    Preferences prefs;
    // Fields written directly, as loaded settings would be, leave the private requests unset.
    prefs.fullscreen = true;
    prefs.chosen_resolution = Size{1920, 1080};
    EXPECT_FALSE(prefs.take_fullscreen_toggle()) << "a stored state asks for nothing";
    EXPECT_FALSE(prefs.take_resolution_request());

    // The state was true, so the flip leaves full screen.
    prefs.toggle_fullscreen();
    prefs.choose_resolution(Size{1600, 900});
    EXPECT_FALSE(prefs.fullscreen);
    EXPECT_EQ(prefs.chosen_resolution, (Size{1600, 900}));
    EXPECT_TRUE(prefs.take_fullscreen_toggle());
    EXPECT_EQ(prefs.take_resolution_request(), (Size{1600, 900}));
    // The first take left false and none behind, so a second one finds nothing.
    EXPECT_FALSE(prefs.take_fullscreen_toggle());
    EXPECT_FALSE(prefs.take_resolution_request());
}

TEST(Preferences, AResetLeavesAFullScreenAndKeepsASizeAskedFor) {
    // Only the pass that starts in full screen may end with a toggle request.
    for (const bool fullscreen : {true, false}) {
        Preferences prefs;
        prefs.choose_resolution(Size{1280, 720});
        prefs.fullscreen = fullscreen;
        prefs.master_volume = 1;
        prefs.music_volume = 2;
        prefs.effects_volume = 3;
        prefs.speech_volume = 4;
        prefs.show_shadows = !prefs.show_shadows;
        prefs.reset();
        EXPECT_FALSE(prefs.fullscreen);
        // The stored choice is gone while the request for the same size survives, since the two
        // are separate fields.
        EXPECT_FALSE(prefs.chosen_resolution);
        EXPECT_EQ(prefs.music_volume, 50u);
        EXPECT_TRUE(prefs.show_shadows);
        EXPECT_EQ(prefs.take_fullscreen_toggle(), fullscreen);
        EXPECT_EQ(prefs.take_resolution_request(), (Size{1280, 720}));
    }
}

}  // namespace
}  // namespace kalmor3d::game
