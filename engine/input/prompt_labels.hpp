#pragma once
// Short English labels for controller prompts, following the player's own bindings.

#include <optional>
#include <string_view>

#include "engine/input/action_map.hpp"

namespace engine_input {

std::string_view glyph_label(GamepadButton button, ControllerStyle style);
// A label for gamepad buttons and axes; keys and mouse buttons have none.
std::optional<std::string_view> input_label(const RawInput& input, ControllerStyle style);
// The first bound gamepad button wins over any axis binding, wherever it stands in the map.
std::optional<std::string_view> action_glyph(const ActionMap& map, std::string_view action,
                                             ControllerStyle style);

}  // namespace engine_input
