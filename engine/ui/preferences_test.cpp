/*
 * Checks that menu, records and widget state agree on the row ids, that values survive a trip
 * through the state, and that input on a live screen reaches the records.
 */
#include "engine/ui/preferences.hpp"

#include <gtest/gtest.h>

#include "engine/ui/menus.hpp"
#include "engine/ui/ui.hpp"

namespace engine_ui {
namespace {

using engine_settings::AudioSettings;
using engine_settings::CameraSettings;
using engine_settings::GraphicsSettings;
using engine_settings::QualityPreset;

TEST(Preferences, EveryRowIdIsOneOfTheMenu) {
    std::vector<std::string> ids;
    for (const SettingsPage& p : preferences_menu().pages)
        for (const SettingDef& d : p.settings) ids.push_back(d.id);
    // Eleven rows and eleven distinct ids, each found below, leave no room for a duplicate or
    // unknown row.
    EXPECT_EQ(ids.size(), 11u);
    for (std::string_view id :
         {pref::FULLSCREEN, pref::VSYNC, pref::QUALITY, pref::BLOOM, pref::LIGHTING, pref::PARTICLES,
          pref::MASTER, pref::MUSIC, pref::EFFECTS, pref::SPEECH, pref::EDGE_SCROLL})
        EXPECT_NE(std::find(ids.begin(), ids.end(), id), ids.end()) << id;
}

TEST(Preferences, RoundTripKeepsTheRecords) {
    GraphicsSettings g;
    g.fullscreen = true;
    g.vsync = engine_settings::VsyncSetting::Immediate;
    g.render_quality.apply_preset(QualityPreset::Medium);
    g.render_quality.bloom = true;  // set by hand; the preset is not re-applied
    g.particle_density = 40;
    AudioSettings a{10, 20, 30, 40};
    CameraSettings c{500};  // beyond the slider, from a hand-edited file
    UiState state;
    show_preferences(state, g, a, c);
    GraphicsSettings g2;
    AudioSettings a2;
    CameraSettings c2;
    // The state carries only the preset, not the bloom switch set by hand. Starting from the same
    // preset keeps take_preferences from applying it again.
    g2.render_quality = g.render_quality;
    // With 500 already in the record the limit is max(200, 500), so the value passes unchanged.
    c2 = c;
    take_preferences(state, g2, a2, c2);
    EXPECT_EQ(g2, g);
    EXPECT_EQ(a2, a);
    EXPECT_EQ(c2, c);
}

TEST(Preferences, ScreenChangesReachTheRecords) {
    GraphicsSettings g;
    AudioSettings a;
    CameraSettings c;
    Ui ui(settings_screen(preferences_menu(), 1, {"OK", "Reset", "Back"}), Theme::dark());
    show_preferences(ui.state, g, a, c);
    std::vector<Overlay> out;
    ui.emit(out);
    ui.state.focus = ui.state.u32_for(pref::MUSIC);
    engine_input::InputState in;
    in.apply(engine_input::event::KeyDown{engine_input::Key::Kind::Right});
    ui.update({}, in);
    ui.set_selected(pref::QUALITY, 0);
    ui.set_slider(pref::MASTER, 1000);  // limited to the range
    take_preferences(ui.state, g, a, c);
    // One Right press moves the focused slider by its step of 5, here from 50.
    EXPECT_EQ(a.music, 55);
    EXPECT_EQ(a.master, 100);
    EXPECT_EQ(g.render_quality.preset, QualityPreset::Low);
    EXPECT_FALSE(g.render_quality.bloom);

    GraphicsSettings untouched;
    // With no stored values, every field is skipped.
    take_preferences(UiState{}, untouched, a, c);
    EXPECT_EQ(untouched, GraphicsSettings{});
}

}  // namespace
}  // namespace engine_ui
