#pragma once
// The player's preferences as the options screen edits them and the settings file stores them:
// scroll speed, the four volumes, the graphics switches and 3D quality, the display choices and
// the game speed; and the two window changes a preference asks for, handed out once.
//
// Volumes and the particle density are percentages that never exceed 100 and the UI scale never
// exceeds 3 (0 is automatic); the scroll speed and the game speed are kept as given, and the
// screens that change them bound them.

#include <cstdint>
#include <optional>
#include <utility>

#include "engine/settings/records.hpp"

namespace kalmor3d::game {

class Preferences {
public:
    using Size = std::pair<std::uint32_t, std::uint32_t>;

    // Every preference back to its default; a full screen is left, which asks the window to
    // toggle, and a window size asked for still goes out.
    void reset();

    // --- camera ---
    // In percent of the engine's edge-scroll speed.
    std::uint32_t edge_scroll_speed() const { return edge_scroll_speed_; }
    void set_edge_scroll_speed(std::uint32_t speed) { edge_scroll_speed_ = speed; }

    // --- audio ---
    std::uint32_t master_volume() const { return master_volume_; }
    std::uint32_t music_volume() const { return music_volume_; }
    std::uint32_t effects_volume() const { return effects_volume_; }
    std::uint32_t speech_volume() const { return speech_volume_; }
    void set_volumes(std::uint32_t master, std::uint32_t music, std::uint32_t effects, std::uint32_t speech);
    void set_master_volume(std::uint32_t v);
    void set_music_volume(std::uint32_t v);
    void set_effects_volume(std::uint32_t v);
    void set_speech_volume(std::uint32_t v);

    // --- graphics ---
    bool bloom() const { return bloom_; }
    bool lighting() const { return lighting_; }
    // The share of soft particles drawn.
    std::uint32_t particle_density() const { return particle_density_; }
    void set_graphics_switches(bool bloom, bool lighting, std::uint32_t particle_density);
    void toggle_bloom() { bloom_ = !bloom_; }
    void toggle_lighting() { lighting_ = !lighting_; }
    void set_particle_density(std::uint32_t density);
    // The 3D view's switches and their preset.
    const engine_settings::RenderQualitySettings& quality() const { return quality_; }
    void set_quality(const engine_settings::RenderQualitySettings& quality) { quality_ = quality; }

    // --- display ---
    bool fullscreen() const { return fullscreen_; }
    // The stored state, for a window that starts so; asks for no change.
    void set_fullscreen(bool on) { fullscreen_ = on; }
    // Flips the state and asks the window to follow.
    void toggle_fullscreen();
    // The window size chosen on the options screen, none for the window's own.
    const std::optional<Size>& chosen_resolution() const { return chosen_resolution_; }
    // The stored choice; asks for no change.
    void set_chosen_resolution(std::optional<Size> size) { chosen_resolution_ = size; }
    // A new choice, which asks the window for that size.
    void choose_resolution(Size size);
    std::uint32_t ui_scale() const { return ui_scale_; }
    void set_ui_scale(std::uint32_t scale);
    // Automatic, 1, 2, 3, and round again.
    void next_ui_scale() { ui_scale_ = (ui_scale_ + 1) % 4; }
    // In percent of the normal speed.
    std::uint32_t game_speed() const { return game_speed_; }
    void set_game_speed(std::uint32_t speed) { game_speed_ = speed; }
    bool show_groups() const { return show_groups_; }
    bool show_energy() const { return show_energy_; }
    bool show_shadows() const { return show_shadows_; }
    void toggle_show_groups() { show_groups_ = !show_groups_; }
    void toggle_show_energy() { show_energy_ = !show_energy_; }
    void toggle_show_shadows() { show_shadows_ = !show_shadows_; }

    // --- what the window is asked to change, once ---
    bool fullscreen_toggle_requested() const { return fullscreen_toggle_; }
    const std::optional<Size>& resolution_request() const { return resolution_request_; }
    bool take_fullscreen_toggle() { return std::exchange(fullscreen_toggle_, false); }
    std::optional<Size> take_resolution_request() { return std::exchange(resolution_request_, std::nullopt); }

private:
    std::uint32_t edge_scroll_speed_ = 35;
    std::uint32_t master_volume_ = 100;
    std::uint32_t music_volume_ = 50;
    std::uint32_t effects_volume_ = 90;
    std::uint32_t speech_volume_ = 100;
    std::uint32_t particle_density_ = 100;
    bool bloom_ = true;
    bool lighting_ = true;
    engine_settings::RenderQualitySettings quality_;
    bool fullscreen_ = false;
    std::optional<Size> chosen_resolution_;
    std::uint32_t ui_scale_ = 0;
    std::uint32_t game_speed_ = 100;
    bool show_groups_ = true;
    bool show_energy_ = true;
    bool show_shadows_ = true;
    bool fullscreen_toggle_ = false;
    std::optional<Size> resolution_request_;
};

}  // namespace kalmor3d::game
