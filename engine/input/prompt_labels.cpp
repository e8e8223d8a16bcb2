#include "engine/input/prompt_labels.hpp"

#include <array>

namespace engine_input {
namespace {

// Indexed by GamepadButton; the D-pad has no styled labels.
constexpr std::array<std::string_view, 12> GENERIC = {"Button 1", "Button 2",   "Button 4",   "Button 3",
                                                      "L1",       "R1",         "Select",     "Start",
                                                      "D-Pad Up", "D-Pad Down", "D-Pad Left", "D-Pad Right"};
constexpr std::array<std::string_view, 8> LETTERED = {"A", "B", "Y", "X", "LB", "RB", "View", "Menu"};
constexpr std::array<std::string_view, 8> SYMBOLIC = {"Cross", "Circle", "Triangle", "Square",
                                                      "L1",    "R1",     "Share",    "Options"};

std::string_view axis_label(const AxisInput& a, ControllerStyle style) {
    const bool negative = a.direction == AxisDirection::Negative;
    switch (a.axis) {
        case GamepadAxis::LeftX:
            return negative ? "Left Stick Left" : "Left Stick Right";
        case GamepadAxis::LeftY:
            return negative ? "Left Stick Up" : "Left Stick Down";
        case GamepadAxis::RightX:
            return negative ? "Right Stick Left" : "Right Stick Right";
        case GamepadAxis::RightY:
            return negative ? "Right Stick Up" : "Right Stick Down";
        case GamepadAxis::LeftTrigger:
            return style == ControllerStyle::Lettered ? "LT" : "L2";
        case GamepadAxis::RightTrigger:
            return style == ControllerStyle::Lettered ? "RT" : "R2";
    }
    return "";
}

}  // namespace

std::string_view glyph_label(GamepadButton button, ControllerStyle style) {
    const auto i = static_cast<std::size_t>(button);
    if (i < LETTERED.size()) {
        if (style == ControllerStyle::Lettered) return LETTERED[i];
        if (style == ControllerStyle::Symbolic) return SYMBOLIC[i];
    }
    return GENERIC[i];
}

std::optional<std::string_view> input_label(const RawInput& input, ControllerStyle style) {
    if (const auto* b = std::get_if<GamepadButton>(&input)) return glyph_label(*b, style);
    if (const auto* a = std::get_if<AxisInput>(&input)) return axis_label(*a, style);
    return std::nullopt;
}

std::optional<std::string_view> action_glyph(const ActionMap& map, std::string_view action,
                                             ControllerStyle style) {
    const std::vector<RawInput> inputs = map.inputs_for(action);
    for (const RawInput& in : inputs)
        if (const auto* b = std::get_if<GamepadButton>(&in)) return glyph_label(*b, style);
    for (const RawInput& in : inputs)
        if (const auto* a = std::get_if<AxisInput>(&in)) return axis_label(*a, style);
    return std::nullopt;
}

}  // namespace engine_input
