#pragma once
// The options screen, shown over the title menu and over the pause menu: what it keeps between
// frames, its drawing and the handling of one frame of its input.

#include <cstdint>
#include <span>
#include <vector>

#include "engine/core/locale.hpp"
#include "engine/input/action_map.hpp"
#include "engine/input/state.hpp"
#include "engine/render/2d/overlay.hpp"
#include "engine/render/2d/ui_frame.hpp"
#include "spiele/kalmor3d/game/preferences.hpp"

namespace kalmor3d::game {

class Kalmor;

// What the options screen keeps between frames: the page it shows, how far that page is
// scrolled, and the action waiting for a new key (none while the action is 255 or more).
class OptionsScreen {
public:
    // The page: controls, audio, graphics, display.
    std::uint8_t tab() const { return tab_; }
    void set_tab(std::uint8_t tab) { tab_ = tab; }
    // The page's scroll offset in pixels, as the scroll area last reported it.
    std::uint32_t scroll() const { return scroll_; }
    void set_scroll(std::uint32_t scroll) { scroll_ = scroll; }
    // The action kind waiting for its new key, and its group for the group actions.
    std::uint8_t rebind_action() const { return rebind_action_; }
    void set_rebind_action(std::uint8_t action) { rebind_action_ = action; }
    std::uint8_t rebind_param() const { return rebind_param_; }
    void set_rebind_param(std::uint8_t param) { rebind_param_ = param; }

private:
    std::uint8_t tab_ = 0;
    std::uint32_t scroll_ = 0;
    std::uint8_t rebind_action_ = 255;
    std::uint8_t rebind_param_ = 0;
};

// Draws the screen over the whole screen area.
void draw_options(const Kalmor& game, std::int32_t width, std::int32_t height,
                  std::vector<engine_render::Overlay>& out);

// What the options screen changes as the player works it, lent by the game for one frame: its own
// page state, the preferences, the key bindings and the language.
struct OptionsScreenParts {
    OptionsScreen& screen;
    Preferences& preferences;
    engine_input::ActionMap& controls;
    engine_core::Localization& texts;
};

// Applies one frame; true when the screen is to close (the caller clears its own open flag).
bool controls_screen_input(const OptionsScreenParts& parts, std::span<const engine_input::InputEvent> events,
                           const engine_render::UiFrame& ui);

}  // namespace kalmor3d::game
