#pragma once
// What the shells hand to the producers of overlays and to the game's input handling: the size
// of the drawing area, and the resolved UI of one frame (what the frame's pointer and keys did
// to the overlay drawn last).

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace engine_render {

struct Screen {
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    bool operator==(const Screen&) const = default;
};

// A new frame has nothing resolved and nothing captured.
struct UiFrame {
    std::optional<std::pair<std::string, std::string>> action;  // action name, argument
    std::optional<std::uint32_t> clicked_button;
    std::optional<std::uint32_t> focused;
    std::optional<std::uint32_t> hovered;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> slider;  // id, value
    std::optional<std::pair<std::uint32_t, std::uint32_t>> scroll;  // id, offset
    // A left press of this frame landed on a UI element, so the game must not take it as well.
    bool captured = false;

    bool operator==(const UiFrame&) const = default;
};

}  // namespace engine_render
