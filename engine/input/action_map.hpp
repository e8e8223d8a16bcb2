#pragma once
// Bindings of raw inputs to action names, kept sorted by input with one binding per input.

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/input/names.hpp"

namespace engine_input {

struct InputState;

enum class AxisDirection : std::uint8_t { Negative, Positive };

struct AxisInput {
    GamepadAxis axis = GamepadAxis::LeftX;
    AxisDirection direction = AxisDirection::Negative;
    auto operator<=>(const AxisInput&) const = default;
};

// Alternatives in input order: every key before every mouse button, and so on.
using RawInput = std::variant<Key, MouseButton, GamepadButton, AxisInput>;

struct Binding {
    RawInput input;
    std::string action;
    bool operator==(const Binding&) const = default;
};

struct ActionMap {
    std::vector<Binding> bindings;

    // Moves the input to the action; other inputs of the action stay.
    void bind(const RawInput& input, std::string action);
    // Gives the action exactly this one input, taking it from any other action.
    void rebind(std::string_view action, const RawInput& input);
    void unbind(const RawInput& input);
    void clear_action(std::string_view action);
    bool is_bound(std::string_view action) const;
    std::optional<std::string_view> action_for(const RawInput& input) const;
    std::vector<RawInput> inputs_for(std::string_view action) const;
    bool is_active(std::string_view action, const InputState& state) const;
    // Sorts by input then action name and keeps one binding per input (the first action name).
    void normalize();

    bool operator==(const ActionMap&) const = default;

private:
    void insert_sorted(const RawInput& input, std::string action);
};

}  // namespace engine_input
