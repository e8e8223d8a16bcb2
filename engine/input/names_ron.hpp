#pragma once
// The RON enum descriptions of the input names, shared by the key-binding and event readers.
// Input names answer a number in place of a name with "Expected identifier".

#include <span>
#include <string>
#include <string_view>

#include "platform/ron/reader.hpp"

namespace engine_input {

platform_ron::EnumSpec input_enum_spec(std::string name, std::span<const std::string_view> names);

const platform_ron::EnumSpec& key_spec();
const platform_ron::EnumSpec& mouse_button_spec();
const platform_ron::EnumSpec& gamepad_button_spec();
const platform_ron::EnumSpec& gamepad_axis_spec();

}  // namespace engine_input
