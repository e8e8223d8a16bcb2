/*
 * Describes the settings rows and carries their values between the preference records and the
 * widget state, with the pref ids as the link in both directions. show_preferences copies the
 * records into the state as they are; take_preferences reads them back, applies the limits and
 * skips what the state does not hold. Enum values travel as option indices, so the order of the
 * names in the menu has to follow the numbering of the enums.
 */
#include "engine/ui/preferences.hpp"

#include <algorithm>
#include <string>

namespace engine_ui {
namespace {

using engine_settings::QualityPreset;
using engine_settings::VsyncSetting;

constexpr std::uint32_t PERCENT = 100;
// These counts must equal the number of names in the matching option lists of preferences_menu.
// They bound an index before it is cast to its enum.
constexpr std::uint32_t VSYNC_COUNT = 3;
constexpr std::uint32_t PRESET_COUNT = 5;

SettingDef toggle(std::string_view id, std::string label) {
    return {std::string(id), std::move(label), setting::Toggle{}};
}
SettingDef slider(std::string_view id, std::string label, std::uint32_t max, std::uint32_t step) {
    return {std::string(id), std::move(label), setting::Slider{max, step}};
}
SettingDef options(std::string_view id, std::string label, std::vector<std::string> names) {
    return {std::string(id), std::move(label), setting::Options{std::move(names), 0}};
}

// Writes the check's value to out. When the id has no key, or the key has no entry among the
// checks, out keeps its old value.
template <class T>
void take_check(const UiState& state, std::string_view id, T& out) {
    if (const auto key = state.u32_for(id))
        for (const auto& [k, v] : state.checks)
            if (k == *key) out = v;
}

// The slider's value limited to `max`, when the state holds one.
template <class T>
void take_slider(const UiState& state, std::string_view id, std::uint32_t max, T& out) {
    // The limit is applied before the cast to the field's type, so max itself must fit T. With max
    // 100, a stored 1000 becomes 100.
    if (const auto key = state.u32_for(id))
        for (const auto& [k, v] : state.sliders)
            if (k == *key) out = static_cast<T>(std::min(v, max));
}

// The selected option index, limited to the last one: index 7 of 3 options gives 2. count must not
// be 0, or count - 1 would wrap.
std::optional<std::uint32_t> chosen(const UiState& state, std::string_view id, std::uint32_t count) {
    const std::uint32_t s = state.selected(id);
    // Must come before the limit, which would turn "nothing selected" into a valid index and
    // overwrite the record.
    if (s == NO_SELECTION) return std::nullopt;
    return std::min(s, count - 1);
}

}  // namespace

SettingsMenu preferences_menu() {
    return {{
        {"Grafik",
         {toggle(pref::FULLSCREEN, "Vollbild"),
          options(pref::VSYNC, "Vertikale Synchronisation", {"An", "Schnell", "Aus"}),
          options(pref::QUALITY, "Qualität", {"Niedrig", "Mittel", "Hoch", "Ultra", "Eigene"}),
          toggle(pref::BLOOM, "Leuchten"), toggle(pref::LIGHTING, "Beleuchtung"),
          slider(pref::PARTICLES, "Partikeldichte", PERCENT, 10)}},
        {"Audio",
         {slider(pref::MASTER, "Gesamtlautstärke", PERCENT, 5), slider(pref::MUSIC, "Musik", PERCENT, 5),
          slider(pref::EFFECTS, "Effekte", PERCENT, 5), slider(pref::SPEECH, "Sprache", PERCENT, 5)}},
        {"Kamera", {slider(pref::EDGE_SCROLL, "Randscrollen", MAX_EDGE_SCROLL_SPEED, 5)}},
    }};
}

void show_preferences(UiState& state, const engine_settings::GraphicsSettings& graphics,
                      const engine_settings::AudioSettings& audio,
                      const engine_settings::CameraSettings& camera) {
    state.set_checked(pref::FULLSCREEN, graphics.fullscreen);
    state.set_selected(pref::VSYNC, static_cast<std::uint32_t>(graphics.vsync));
    state.set_selected(pref::QUALITY, static_cast<std::uint32_t>(graphics.render_quality.preset));
    state.set_checked(pref::BLOOM, graphics.bloom);
    state.set_checked(pref::LIGHTING, graphics.lighting);
    state.set_slider(pref::PARTICLES, graphics.particle_density);
    state.set_slider(pref::MASTER, audio.master);
    state.set_slider(pref::MUSIC, audio.music);
    state.set_slider(pref::EFFECTS, audio.effects);
    state.set_slider(pref::SPEECH, audio.speech);
    // Stored without a limit, so a record value of 500 enters the state as 500 although the slider
    // ends at 200.
    state.set_slider(pref::EDGE_SCROLL, camera.edge_scroll_speed);
}

void take_preferences(const UiState& state, engine_settings::GraphicsSettings& graphics,
                      engine_settings::AudioSettings& audio, engine_settings::CameraSettings& camera) {
    take_check(state, pref::FULLSCREEN, graphics.fullscreen);
    if (const auto v = chosen(state, pref::VSYNC, VSYNC_COUNT))
        graphics.vsync = static_cast<VsyncSetting>(*v);
    if (const auto p = chosen(state, pref::QUALITY, PRESET_COUNT)) {
        const auto preset = static_cast<QualityPreset>(*p);
        // Keeping the preset keeps switches the player set by hand in the file.
        if (preset != graphics.render_quality.preset) graphics.render_quality.apply_preset(preset);
    }
    // graphics.bloom is a field apart from render_quality.bloom, which a preset can switch, so
    // this check does not undo the preset.
    take_check(state, pref::BLOOM, graphics.bloom);
    take_check(state, pref::LIGHTING, graphics.lighting);
    take_slider(state, pref::PARTICLES, PERCENT, graphics.particle_density);
    take_slider(state, pref::MASTER, PERCENT, audio.master);
    take_slider(state, pref::MUSIC, PERCENT, audio.music);
    take_slider(state, pref::EFFECTS, PERCENT, audio.effects);
    take_slider(state, pref::SPEECH, PERCENT, audio.speech);
    // The limit grows to the record's present value, so a speed of 500 survives an untouched
    // screen; with a record at 50 the limit is 200.
    take_slider(state, pref::EDGE_SCROLL, std::max(MAX_EDGE_SCROLL_SPEED, camera.edge_scroll_speed),
                camera.edge_scroll_speed);
}

}  // namespace engine_ui
