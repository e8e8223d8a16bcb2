/*
 * Builds the name tables from which the RON readers match keys, buttons and axes. Each is made
 * once, on first use, and shared by reference.
 */
#include "engine/input/names_ron.hpp"

#include "engine/input/names.hpp"

namespace engine_input {

platform_ron::EnumSpec input_enum_spec(std::string name, std::span<const std::string_view> names) {
    // Copies the names, so the span need only live during the call. Their order must be that of
    // the enumerators, since readers turn an index into a value.
    platform_ron::EnumSpec spec{std::move(name), std::vector<std::string>(names.begin(), names.end())};
    spec.plain_identifier_error = true;
    return spec;
}

const platform_ron::EnumSpec& key_spec() {
    static const platform_ron::EnumSpec spec = input_enum_spec("Key", KEY_NAMES);
    return spec;
}
const platform_ron::EnumSpec& mouse_button_spec() {
    static const platform_ron::EnumSpec spec = input_enum_spec("MouseButton", MOUSE_BUTTON_NAMES);
    return spec;
}
const platform_ron::EnumSpec& gamepad_button_spec() {
    static const platform_ron::EnumSpec spec = input_enum_spec("GamepadButton", GAMEPAD_BUTTON_NAMES);
    return spec;
}
const platform_ron::EnumSpec& gamepad_axis_spec() {
    static const platform_ron::EnumSpec spec = input_enum_spec("GamepadAxis", GAMEPAD_AXIS_NAMES);
    return spec;
}

}  // namespace engine_input
