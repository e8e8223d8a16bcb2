#include "spiele/kalmor3d/game/preferences.hpp"

#include <algorithm>

namespace kalmor3d::game {

void Preferences::reset() {
    const bool toggle = fullscreen_toggle_ || fullscreen_;
    const std::optional<Size> request = resolution_request_;
    *this = Preferences{};
    fullscreen_toggle_ = toggle;
    resolution_request_ = request;
}

void Preferences::set_volumes(std::uint32_t master, std::uint32_t music, std::uint32_t effects,
                              std::uint32_t speech) {
    set_master_volume(master);
    set_music_volume(music);
    set_effects_volume(effects);
    set_speech_volume(speech);
}

void Preferences::set_master_volume(std::uint32_t v) {
    master_volume_ = std::min(v, 100u);
}

void Preferences::set_music_volume(std::uint32_t v) {
    music_volume_ = std::min(v, 100u);
}

void Preferences::set_effects_volume(std::uint32_t v) {
    effects_volume_ = std::min(v, 100u);
}

void Preferences::set_speech_volume(std::uint32_t v) {
    speech_volume_ = std::min(v, 100u);
}

void Preferences::set_graphics_switches(bool bloom, bool lighting, std::uint32_t particle_density) {
    bloom_ = bloom;
    lighting_ = lighting;
    set_particle_density(particle_density);
}

void Preferences::set_particle_density(std::uint32_t density) {
    particle_density_ = std::min(density, 100u);
}

void Preferences::toggle_fullscreen() {
    fullscreen_ = !fullscreen_;
    fullscreen_toggle_ = true;
}

void Preferences::choose_resolution(Size size) {
    chosen_resolution_ = size;
    resolution_request_ = size;
}

void Preferences::set_ui_scale(std::uint32_t scale) {
    ui_scale_ = std::min(scale, 3u);
}

}  // namespace kalmor3d::game
