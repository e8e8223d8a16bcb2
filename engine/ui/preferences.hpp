#pragma once
// The settings screen over the player's preference records: a menu with a graphics, an audio
// and a camera page whose rows edit the fields of the records, and the two steps that move the
// values between the records and a screen's widget state.
//
//     show_preferences(ui.state, settings.graphics, settings.audio, settings.camera);
//     ui.set_root(settings_screen(preferences_menu(), ui.active_tab("settings_tabs"), labels));
//     ... on Clicked "settings_apply":
//     take_preferences(ui.state, settings.graphics, settings.audio, settings.camera);

#include <string_view>

#include "engine/settings/records.hpp"
#include "engine/ui/settings_model.hpp"
#include "engine/ui/state.hpp"

namespace engine_ui {

// The ids of the rows, one per edited field.
namespace pref {
inline constexpr std::string_view FULLSCREEN = "pref_fullscreen";
inline constexpr std::string_view VSYNC = "pref_vsync";
inline constexpr std::string_view QUALITY = "pref_quality";
inline constexpr std::string_view BLOOM = "pref_bloom";
inline constexpr std::string_view LIGHTING = "pref_lighting";
inline constexpr std::string_view PARTICLES = "pref_particles";
inline constexpr std::string_view MASTER = "pref_master";
inline constexpr std::string_view MUSIC = "pref_music";
inline constexpr std::string_view EFFECTS = "pref_effects";
inline constexpr std::string_view SPEECH = "pref_speech";
inline constexpr std::string_view EDGE_SCROLL = "pref_edge_scroll";
}  // namespace pref

// The largest edge-scroll speed the screen offers.
inline constexpr std::uint32_t MAX_EDGE_SCROLL_SPEED = 200;

SettingsMenu preferences_menu();
// Stores every edited field's value in the state under its row's id.
void show_preferences(UiState& state, const engine_settings::GraphicsSettings& graphics,
                      const engine_settings::AudioSettings& audio,
                      const engine_settings::CameraSettings& camera);
// Writes the state's values back. Values the screen cannot produce (a slider beyond its
// maximum, an option index past the last) are limited to the range; fields with no value in
// the state stay as they are. A newly chosen quality preset switches its effects as well.
void take_preferences(const UiState& state, engine_settings::GraphicsSettings& graphics,
                      engine_settings::AudioSettings& audio, engine_settings::CameraSettings& camera);

}  // namespace engine_ui
