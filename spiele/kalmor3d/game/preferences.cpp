/*
 * Clamps the stored values and records window changes as requests that stay set until the take
 * methods hand them out.
 */
#include "spiele/kalmor3d/game/preferences.hpp"

#include <algorithm>

namespace kalmor3d::game {

void Preferences::bound() {
    for (std::uint32_t* percent :
         {&master_volume, &music_volume, &effects_volume, &speech_volume, &particle_density})
        *percent = std::min(*percent, 100u);
    ui_scale = std::min(ui_scale, 3u);
}

void Preferences::reset() {
    // Both requests are saved first because assigning a fresh Preferences also clears them; a full
    // screen being left adds a toggle.
    const bool toggle = fullscreen_toggle_ || fullscreen;
    const std::optional<Size> request = resolution_request_;
    *this = Preferences{};
    fullscreen_toggle_ = toggle;
    resolution_request_ = request;
}

void Preferences::toggle_fullscreen() {
    fullscreen = !fullscreen;
    fullscreen_toggle_ = true;
}

void Preferences::choose_resolution(Size size) {
    chosen_resolution = size;
    resolution_request_ = size;
}

}  // namespace kalmor3d::game
