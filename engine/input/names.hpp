#pragma once
// The closed sets of raw inputs. Declaration order matters: it is the sort order of bindings,
// the event tags and the order of label tables; text forms use the variant names.

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace engine_input {

struct Key {
    enum class Kind : std::uint8_t {
        Escape,
        Space,
        Enter,
        Tab,
        Left,
        Right,
        Up,
        Down,
        Control,
        Shift,
        Digit,
        Letter,
        F
    };

    Kind kind = Kind::Escape;
    // The digit or function-key number, or the letter's code point; 0 for the other kinds.
    std::uint32_t payload = 0;

    constexpr Key() = default;
    constexpr Key(Kind k) : kind(k) {}  // NOLINT: unit keys read naturally as Key::Kind::Space
    static constexpr Key digit(std::uint8_t n) { return Key(Kind::Digit, n); }
    static constexpr Key letter(char32_t c) { return Key(Kind::Letter, static_cast<std::uint32_t>(c)); }
    static constexpr Key f(std::uint8_t n) { return Key(Kind::F, n); }

    // Fixed codes mixed into the input checksum; independent of the declaration order.
    std::uint32_t code() const;

    // Variant first, then payload: every Digit before every Letter, letters by code point.
    auto operator<=>(const Key&) const = default;

private:
    constexpr Key(Kind k, std::uint32_t p) : kind(k), payload(p) {}
};

enum class MouseButton : std::uint8_t { Left, Right, Middle };

enum class GamepadButton : std::uint8_t {
    South,
    East,
    North,
    West,
    LeftShoulder,
    RightShoulder,
    Select,
    Start,
    DPadUp,
    DPadDown,
    DPadLeft,
    DPadRight,
};

enum class GamepadAxis : std::uint8_t { LeftX, LeftY, RightX, RightY, LeftTrigger, RightTrigger };

enum class TouchPhase : std::uint8_t { Started, Moved, Ended, Cancelled };

enum class TextEdit : std::uint8_t { Backspace, Delete, Left, Right, Home, End, Submit };

enum class ControllerStyle : std::uint8_t { Lettered, Symbolic, Generic };

// Variant names in declaration order, as written and read in text.
inline constexpr std::array<std::string_view, 13> KEY_NAMES = {
    "Escape", "Space",   "Enter", "Tab",   "Left",   "Right", "Up",
    "Down",   "Control", "Shift", "Digit", "Letter", "F"};
inline constexpr std::array<std::string_view, 3> MOUSE_BUTTON_NAMES = {"Left", "Right", "Middle"};
inline constexpr std::array<std::string_view, 12> GAMEPAD_BUTTON_NAMES = {
    "South",  "East",  "North",  "West",     "LeftShoulder", "RightShoulder",
    "Select", "Start", "DPadUp", "DPadDown", "DPadLeft",     "DPadRight"};
inline constexpr std::array<std::string_view, 6> GAMEPAD_AXIS_NAMES = {
    "LeftX", "LeftY", "RightX", "RightY", "LeftTrigger", "RightTrigger"};
inline constexpr std::array<std::string_view, 4> TOUCH_PHASE_NAMES = {"Started", "Moved", "Ended",
                                                                      "Cancelled"};
inline constexpr std::array<std::string_view, 7> TEXT_EDIT_NAMES = {"Backspace", "Delete", "Left",  "Right",
                                                                    "Home",      "End",    "Submit"};
inline constexpr std::array<std::string_view, 3> CONTROLLER_STYLE_NAMES = {"Lettered", "Symbolic", "Generic"};

template <class Enum, std::size_t N>
constexpr std::string_view name_of(Enum value, const std::array<std::string_view, N>& names) {
    return names[static_cast<std::size_t>(value)];
}

inline std::string_view name_of(MouseButton b) {
    return name_of(b, MOUSE_BUTTON_NAMES);
}
inline std::string_view name_of(GamepadButton b) {
    return name_of(b, GAMEPAD_BUTTON_NAMES);
}
inline std::string_view name_of(GamepadAxis a) {
    return name_of(a, GAMEPAD_AXIS_NAMES);
}

}  // namespace engine_input
