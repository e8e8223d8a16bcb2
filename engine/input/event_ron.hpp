#pragma once
// Readers of input events and the small input enumerations in RON. No file of the system holds
// them; tools and tests that script input read them by the same rules as the key bindings.

#include <string_view>

#include "engine/input/state.hpp"
#include "platform/ron/error.hpp"

namespace platform_ron {
class Reader;
}  // namespace platform_ron

namespace engine_input {

// What a message says was expected when a value of another kind stands in the type's place.
inline constexpr std::string_view INPUT_EVENT_EXPECTED = "enum InputEvent";
inline constexpr std::string_view TOUCH_PHASE_EXPECTED = "enum TouchPhase";
inline constexpr std::string_view TEXT_EDIT_EXPECTED = "enum TextEdit";
inline constexpr std::string_view CONTROLLER_STYLE_EXPECTED = "enum ControllerStyle";
inline constexpr std::string_view FIELD_IDENTIFIER_EXPECTED = "field identifier";

engine_core::Result<TouchPhase, platform_ron::Error> read_touch_phase(platform_ron::Reader& r);
engine_core::Result<TextEdit, platform_ron::Error> read_text_edit(platform_ron::Reader& r);
engine_core::Result<ControllerStyle, platform_ron::Error> read_controller_style(platform_ron::Reader& r);
// A variant name, then its payload: KeyDown(Letter('w')), Wheel(-2), Text('é'), Edit(Home),
// PointerMoved(x: 3, y: 4), Touch(id: 1, phase: Moved, x: 0, y: 0), GamepadAxis(axis: LeftX, value: 0.5).
engine_core::Result<InputEvent, platform_ron::Error> read_input_event(platform_ron::Reader& r);

}  // namespace engine_input
