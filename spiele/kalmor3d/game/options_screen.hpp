#pragma once
// The options screen, shown over the title menu and over the pause menu: its drawing and the
// handling of one frame of its input.

#include <cstdint>
#include <span>
#include <vector>

#include "engine/input/state.hpp"
#include "engine/render/2d/overlay.hpp"
#include "engine/render/2d/ui_frame.hpp"

namespace kalmor3d::game {

class Kalmor;

// Draws the screen over the whole screen area.
void draw_options(const Kalmor& game, std::int32_t width, std::int32_t height,
                  std::vector<engine_render::Overlay>& out);

// Applies one frame; true when the screen is to close (the caller clears its own open flag).
bool controls_screen_input(Kalmor& game, std::span<const engine_input::InputEvent> events,
                           const engine_render::UiFrame& ui);

}  // namespace kalmor3d::game
