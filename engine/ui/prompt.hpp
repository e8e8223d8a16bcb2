#pragma once
// Small node trees that show which controller button performs an action: a text chip with the
// button's label, an image chip with its glyph, and a row that puts a chip beside a text.
//
//     Node row = row_with_chip(button_image_chip(GamepadButton::South, style, {255, 255, 255, 255}),
//                              "Bestaetigen");

#include <cstdint>
#include <optional>
#include <string>

#include "engine/input/action_map.hpp"
#include "engine/ui/node.hpp"

namespace engine_ui {

// A frame holding the button's label for the style.
Node button_chip(engine_input::GamepadButton button, engine_input::ControllerStyle style);
// One 24 x 24 glyph cell: transparent pixels stay fully transparent, all others take the tint.
Node glyph_image(std::uint8_t cell, engine_input::ControllerStyle style, Pixel tint);
std::uint8_t glyph_cell_of(engine_input::GamepadButton button);
Node button_image_chip(engine_input::GamepadButton button, engine_input::ControllerStyle style, Pixel tint);
// Only gamepad buttons have a chip.
std::optional<Node> input_image_chip(const engine_input::RawInput& input, engine_input::ControllerStyle style,
                                     Pixel tint);
Node row_with_chip(Node content, std::string text);

}  // namespace engine_ui
