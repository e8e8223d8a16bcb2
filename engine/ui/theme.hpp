#pragma once
// The whole look of a UI: six base colours, eight pixel metrics, the font of all UI text, four
// drawing-style choices, capital button labels or not, and the per-state colours of buttons,
// input fields and panels. A small fixed-size value: copy it freely and lend it to layout and
// drawing.
//
//     Theme dark = Theme::dark();                      // the built-in texts, read on every call
//     Theme brand = Theme::from_palette({bg, surface, text, accent, muted, danger});
//     auto t = Theme::from_ron(text);                  // "Theme-RON unlesbar: 3:5: ..." on a fault
//     auto again = Theme::to_ron(*t);                  // 23 fields, LF line ends
//
// The errors are plain strings; callers that need an engine error wrap them themselves.

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/error.hpp"
#include "engine/render/2d/overlay.hpp"
#include "engine/ui/style.hpp"

namespace engine_ui {

// The highlight behind a focused button or a selected entry.
enum class SelectionStyle : std::uint8_t { LeftFade, CenterGlow, Solid, LeftBar };
enum class SliderStyle : std::uint8_t { Wedge, FlatBar, FlatKnob };
enum class ToggleStyle : std::uint8_t { Pill, Checkbox };
// A drop-down field, or previous and next arrows at the picker's ends.
enum class PickerStyle : std::uint8_t { Dropdown, Arrows };

// Six colours from which `Theme::from_palette` derives a whole theme; built in code only.
struct Palette {
    Colour bg{};
    Colour surface{};
    Colour text{};
    Colour accent{};
    Colour muted{};
    Colour danger{};
    bool operator==(const Palette&) const = default;
};

struct Theme {
    Colour bg{};       // background; target of the selection fades
    Colour surface{};  // panels; base of every derived colour
    Colour text{};
    Colour accent{};        // focus borders, the selection highlight, the style role "accent"
    Colour muted{};         // borders and disabled text
    Colour danger{};        // the style role "danger"
    std::uint32_t gap = 0;  // travels with the theme; node gaps come from each node's layout
    std::uint32_t padding = 0;
    engine_render::OverlayFont font = engine_render::OverlayFont::Bitmap;
    std::uint32_t text_scale = 0;  // 0 counts as 1 for line heights and drawn text
    std::uint32_t slider_knob_width = 0;
    std::uint32_t scrollbar_width = 0;
    std::uint32_t scroll_knob_min = 0;
    std::uint32_t field_padding = 0;
    std::uint32_t caret_width = 0;
    // The five fields a text may leave out, at their defaults.
    bool uppercase_labels = true;
    SelectionStyle selection = SelectionStyle::LeftFade;
    SliderStyle slider_style = SliderStyle::Wedge;
    ToggleStyle toggle_style = ToggleStyle::Pill;
    PickerStyle picker_style = PickerStyle::Dropdown;
    WidgetStyle button;
    WidgetStyle field;
    WidgetStyle panel;

    bool operator==(const Theme&) const = default;

    // The built-in themes; their stored texts are in the writer's form. An unreadable one is a
    // fault of the build and stops the program.
    static Theme dark();
    static Theme light();
    // Every other value follows from the six colours by fixed rules; cannot fail.
    static Theme from_palette(const Palette& palette);
    static engine_core::Result<Theme, std::string> from_ron(std::string_view text);
    static engine_core::Result<std::string, std::string> to_ron(const Theme& theme);
};

// The stored texts of the two built-in themes (themes/dark.ron and themes/light.ron, built in).
std::string_view dark_theme_ron();
std::string_view light_theme_ron();

}  // namespace engine_ui
