#pragma once
// Image skins: an optional picture per drawn element and state, drawn stretched over the
// element's rectangle in place of the theme's coloured box. Nothing here loads pictures; a
// program that wants skins builds a `Skin` and hands it to the UI, which only lends it to the
// drawing code (a picture is copied only into the draw item that shows it).
//
//     Skin skin;
//     skin.button.normal = SkinImage{2, 1, {{0, 0, 0, 255}, {255, 255, 255, 255}}};
//     const SkinImage* pic = skin.button.for_state(WidgetState::Focused);  // the normal one

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/render/2d/overlay.hpp"
#include "engine/ui/style.hpp"

namespace engine_ui {

struct SkinImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<engine_render::Rgba> pixels;  // rows from the top; the count is not checked here
    bool operator==(const SkinImage&) const = default;
};

struct SkinSet {
    std::optional<SkinImage> normal;  // also stands in for any other state's absent picture
    std::optional<SkinImage> hover;   // Hover and Focused
    std::optional<SkinImage> pressed;
    std::optional<SkinImage> disabled;

    // The state's own picture, else the normal one, else none (then the theme draws).
    const SkinImage* for_state(WidgetState state) const;
    bool operator==(const SkinSet&) const = default;
};

// One set per kind of drawn element. Default-constructed it is the empty skin: everything is
// drawn from the theme.
struct Skin {
    SkinSet button;
    SkinSet checkbox_indicator;
    SkinSet switch_indicator;
    SkinSet radio_indicator;
    SkinSet tooltip;
    SkinSet modal;
    SkinSet progress_track;
    SkinSet progress_fill;
    SkinSet dropdown;
    SkinSet dropdown_option;
    SkinSet tab;
    SkinSet tab_active;
    SkinSet list_row;
    SkinSet list_row_selected;
    SkinSet slider_track;
    SkinSet slider_knob;
    SkinSet field;
    SkinSet scroll_track;
    SkinSet scroll_knob;
    SkinSet scroll_up;
    SkinSet scroll_down;
    bool operator==(const Skin&) const = default;
};

}  // namespace engine_ui
