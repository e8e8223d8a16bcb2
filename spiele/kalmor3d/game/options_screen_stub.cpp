// Stands in for the options screen until it is built: nothing is drawn, and back or apply close it.
#include "spiele/kalmor3d/game/kalmor.hpp"
#include "spiele/kalmor3d/game/options_screen.hpp"

namespace kalmor3d::game {

void draw_options(const Kalmor&, std::int32_t, std::int32_t, std::vector<engine_render::Overlay>&) {}

bool controls_screen_input(Kalmor& game, std::span<const engine_input::InputEvent>,
                           const engine_render::UiFrame& ui) {
    if (ui.clicked_button != 102 && ui.clicked_button != 184) return false;
    game.rebind_action = 255;
    return true;
}

}  // namespace kalmor3d::game
