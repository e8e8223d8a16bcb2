#pragma once
// The colours a theme gives one kind of widget in each of its five states. Plain values inside
// a `Theme`; read and written only as part of a theme text.

#include <cstdint>

#include "engine/render/2d/overlay.hpp"

namespace engine_ui {

// Red, green, blue, alpha; 255 is opaque.
using Colour = engine_render::Rgba;

// The numbering selects the `WidgetStyle` field of the same position. Where several apply, the
// first of Disabled, Pressed, Focused, Hover wins.
enum class WidgetState : std::uint8_t { Normal, Hover, Pressed, Focused, Disabled };

struct StateStyle {
    Colour bg{};      // fill of the element's box
    Colour fg{};      // text and marks drawn on it
    Colour border{};  // its outline
    bool operator==(const StateStyle&) const = default;
};

struct WidgetStyle {
    StateStyle normal;
    StateStyle hover;
    StateStyle pressed;
    StateStyle focused;
    StateStyle disabled;

    // The field of that state; every field is always present, so there is no fallback.
    const StateStyle& operator[](WidgetState state) const {
        switch (state) {
            case WidgetState::Hover:
                return hover;
            case WidgetState::Pressed:
                return pressed;
            case WidgetState::Focused:
                return focused;
            case WidgetState::Disabled:
                return disabled;
            case WidgetState::Normal:
                break;
        }
        return normal;
    }
    bool operator==(const WidgetStyle&) const = default;
};

}  // namespace engine_ui
