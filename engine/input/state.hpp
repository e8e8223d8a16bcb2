#pragma once
// Platform-neutral input events and the live input state they fold into.

#include <cstdint>
#include <utility>
#include <variant>
#include <vector>

#include "engine/input/names.hpp"

namespace engine_core {
class ChecksumHasher;
}

namespace engine_input {

namespace event {
struct KeyDown {
    Key key;
    bool operator==(const KeyDown&) const = default;
};
struct KeyUp {
    Key key;
    bool operator==(const KeyUp&) const = default;
};
struct PointerMoved {
    std::int32_t x = 0, y = 0;
    bool operator==(const PointerMoved&) const = default;
};
struct MouseDown {
    MouseButton button;
    bool operator==(const MouseDown&) const = default;
};
struct MouseUp {
    MouseButton button;
    bool operator==(const MouseUp&) const = default;
};
struct Wheel {
    std::int32_t steps = 0;
    bool operator==(const Wheel&) const = default;
};
struct Resized {
    std::uint32_t width = 0, height = 0;
    bool operator==(const Resized&) const = default;
};
struct Text {
    char32_t character = 0;
    bool operator==(const Text&) const = default;
};
struct Edit {
    TextEdit command;
    bool operator==(const Edit&) const = default;
};
struct Touch {
    std::uint64_t id = 0;
    TouchPhase phase = TouchPhase::Started;
    std::int32_t x = 0, y = 0;
    bool operator==(const Touch&) const = default;
};
struct GamepadButton {
    engine_input::GamepadButton button;
    bool pressed = false;
    bool operator==(const GamepadButton&) const = default;
};
struct GamepadAxis {
    engine_input::GamepadAxis axis;
    float value = 0.0f;
    bool operator==(const GamepadAxis&) const = default;
};
}  // namespace event

// The alternative's index is the event's tag.
using InputEvent = std::variant<event::KeyDown, event::KeyUp, event::PointerMoved, event::MouseDown,
                                event::MouseUp, event::Wheel, event::Resized, event::Text, event::Edit,
                                event::Touch, event::GamepadButton, event::GamepadAxis>;

struct InputState {
    std::vector<Key> keys_down;                               // press order, no duplicates
    std::vector<MouseButton> buttons_down;                    // press order, no duplicates
    std::vector<GamepadButton> gamepad_buttons_down;          // press order, no duplicates
    std::vector<std::pair<GamepadAxis, float>> gamepad_axes;  // order of first report
    std::vector<InputEvent> events;                           // since the owner last emptied it
    std::pair<std::int32_t, std::int32_t> pointer{0, 0};

    void apply(const InputEvent& e);
    bool is_down(Key k) const;
    // Whether `k` was held before `events`: the opposite of the first of them that presses or
    // releases it, else its state now. Walking the events from there gives a modifier as it
    // stood at each key event, however many events one frame gathered.
    bool was_down_before_events(Key k) const;
    bool is_button_down(MouseButton b) const;
    bool is_gamepad_button_down(GamepadButton b) const;
    // 0.0 for an axis never reported.
    float gamepad_axis(GamepadAxis a) const;
    // Held keys, held mouse buttons and the pointer; gamepad state and events are not mixed.
    void write_checksum(engine_core::ChecksumHasher& hasher) const;
};

// A raw axis value as a step from -8 to 8, with a dead zone below 0.15; NaN gives 0.
std::int8_t quantize_axis(float value);

}  // namespace engine_input
