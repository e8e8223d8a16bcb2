#pragma once
// The player's preferences as the options screen edits them and the settings file stores them:
// scroll speed, the four volumes, the graphics switches and 3D quality, the display choices and
// the game speed, as plain values; and the two window changes a preference asks for, handed out
// once.
//
// Volumes and the particle density are percentages that never exceed 100 and the UI scale never
// exceeds 3 (0 is automatic): whoever writes a value from outside (the settings file, a slider)
// calls `bound`. The scroll speed and the game speed are kept as given; the screens that change
// them bound them.
//
//     prefs.music_volume = slider_value;
//     prefs.bound();

#include <cstdint>
#include <optional>
#include <utility>

#include "engine/settings/records.hpp"

namespace kalmor3d::game {

struct Preferences {
    using Size = std::pair<std::uint32_t, std::uint32_t>;

    // --- camera ---
    // In percent of the engine's edge-scroll speed.
    std::uint32_t edge_scroll_speed = 35;

    // --- audio, in percent ---
    std::uint32_t master_volume = 100;
    std::uint32_t music_volume = 50;
    std::uint32_t effects_volume = 90;
    std::uint32_t speech_volume = 100;

    // --- graphics ---
    bool bloom = true;
    bool lighting = true;
    // The share of soft particles drawn, in percent.
    std::uint32_t particle_density = 100;
    // The 3D view's switches and their preset.
    engine_settings::RenderQualitySettings quality;

    // --- display ---
    // The stored state, for a window that starts so; `toggle_fullscreen` also asks the window.
    bool fullscreen = false;
    // The window size chosen on the options screen, none for the window's own; `choose_resolution`
    // also asks the window for it.
    std::optional<Size> chosen_resolution;
    std::uint32_t ui_scale = 0;
    // In percent of the normal speed.
    std::uint32_t game_speed = 100;
    bool show_groups = true;
    bool show_energy = true;
    bool show_shadows = true;

    // The percentages to at most 100 and the UI scale to at most 3.
    void bound();
    // Every preference back to its default; a full screen is left, which asks the window to
    // toggle, and a window size asked for still goes out.
    void reset();
    // Automatic, 1, 2, 3, and round again.
    void next_ui_scale() { ui_scale = (ui_scale + 1) % 4; }
    // Flips the state and asks the window to follow.
    void toggle_fullscreen();
    // A new choice, which asks the window for that size.
    void choose_resolution(Size size);

    // --- what the window is asked to change, once ---
    bool fullscreen_toggle_requested() const { return fullscreen_toggle_; }
    const std::optional<Size>& resolution_request() const { return resolution_request_; }
    bool take_fullscreen_toggle() { return std::exchange(fullscreen_toggle_, false); }
    std::optional<Size> take_resolution_request() { return std::exchange(resolution_request_, std::nullopt); }

private:
    bool fullscreen_toggle_ = false;
    std::optional<Size> resolution_request_;
};

}  // namespace kalmor3d::game
