#include "engine/input/state.hpp"

#include <algorithm>
#include <cmath>

#include "engine/core/checksum.hpp"

namespace engine_input {
namespace {

template <class T>
void press(std::vector<T>& held, const T& v) {
    if (std::find(held.begin(), held.end(), v) == held.end()) held.push_back(v);
}
template <class T>
void release(std::vector<T>& held, const T& v) {
    std::erase(held, v);
}
template <class T>
bool contains(const std::vector<T>& held, const T& v) {
    return std::find(held.begin(), held.end(), v) != held.end();
}

}  // namespace

void InputState::apply(const InputEvent& e) {
    std::visit(
        [this](const auto& ev) {
            using E = std::decay_t<decltype(ev)>;
            if constexpr (std::is_same_v<E, event::KeyDown>) {
                press(keys_down, ev.key);
            } else if constexpr (std::is_same_v<E, event::KeyUp>) {
                release(keys_down, ev.key);
            } else if constexpr (std::is_same_v<E, event::PointerMoved>) {
                pointer = {ev.x, ev.y};
            } else if constexpr (std::is_same_v<E, event::MouseDown>) {
                press(buttons_down, ev.button);
            } else if constexpr (std::is_same_v<E, event::MouseUp>) {
                release(buttons_down, ev.button);
            } else if constexpr (std::is_same_v<E, event::GamepadButton>) {
                if (ev.pressed)
                    press(gamepad_buttons_down, ev.button);
                else
                    release(gamepad_buttons_down, ev.button);
            } else if constexpr (std::is_same_v<E, event::GamepadAxis>) {
                auto it = std::find_if(gamepad_axes.begin(), gamepad_axes.end(),
                                       [&](const auto& p) { return p.first == ev.axis; });
                if (it != gamepad_axes.end())
                    it->second = ev.value;
                else
                    gamepad_axes.emplace_back(ev.axis, ev.value);
            }
        },
        e);
    events.push_back(e);
}

bool InputState::is_down(Key k) const {
    return contains(keys_down, k);
}
bool InputState::was_down_before_events(Key k) const {
    for (const InputEvent& e : events) {
        if (const auto* down = std::get_if<event::KeyDown>(&e); down && down->key == k) return false;
        if (const auto* up = std::get_if<event::KeyUp>(&e); up && up->key == k) return true;
    }
    return is_down(k);
}
bool InputState::is_button_down(MouseButton b) const {
    return contains(buttons_down, b);
}
bool InputState::is_gamepad_button_down(GamepadButton b) const {
    return contains(gamepad_buttons_down, b);
}

float InputState::gamepad_axis(GamepadAxis a) const {
    for (const auto& [axis, value] : gamepad_axes)
        if (axis == a) return value;
    return 0.0f;
}

void InputState::write_checksum(engine_core::ChecksumHasher& hasher) const {
    hasher.write_u32(static_cast<std::uint32_t>(keys_down.size()));
    for (const Key& k : keys_down) hasher.write_u32(k.code());
    hasher.write_u32(static_cast<std::uint32_t>(buttons_down.size()));
    for (MouseButton b : buttons_down) hasher.write_u32(static_cast<std::uint32_t>(b));
    hasher.write_i32(pointer.first);
    hasher.write_i32(pointer.second);
}

std::int8_t quantize_axis(float value) {
    if (std::isnan(value)) return 0;
    const float clamped = std::clamp(value, -1.0f, 1.0f);
    if (std::fabs(clamped) < 0.15f) return 0;
    // std::round goes half away from zero; the clamp keeps the cast defined.
    const float step = std::clamp(std::round(clamped * 8.0f), -128.0f, 127.0f);
    return static_cast<std::int8_t>(step);
}

}  // namespace engine_input
