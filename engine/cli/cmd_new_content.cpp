#include "engine/cli/cmd_new_templates.hpp"

// The content files of the RTS and menu starters.
namespace engine_cli::cmd_new::templates {

const std::string_view RTS_CONTROLS =
    R"~(// The default key bindings as data. Each binding maps a raw input to an action name that the
// game's commands looks up. The editor's input panel edits this file; run_game passes it on as
// the default controls and saves rebindings into the settings file beside the program.
ActionMap(
    bindings: [
        Binding(
            input: Key(Up),
            action: "kamera_hoch",
        ),
        Binding(
            input: Key(Down),
            action: "kamera_runter",
        ),
        Binding(
            input: Key(Left),
            action: "kamera_links",
        ),
        Binding(
            input: Key(Right),
            action: "kamera_rechts",
        ),
        Binding(
            input: Key(Space),
            action: "auswahl_stop",
        ),
    ],
)
)~";

const std::string_view MENU_TITLE = R"~(Node(
    id: None,
    widget: Container,
    layout: Layout(
        dir: Column,
        gap: 16,
        padding: 24,
        justify: Center,
        align: Center,
        sizing: Sizing(
            width: Grow(1),
            height: Grow(1),
            min_w: 0,
            min_h: 0,
            max_w: 0,
            max_h: 0,
        ),
        anchor: Flow,
        disabled: false,
        col: 0,
        col_span: 0,
        row: 0,
        row_span: 0,
    ),
    style: None,
    children: [
        Node(
            id: Some("titel"),
            widget: Label(
                text: "__TYPE__",
                align: Center,
                wrap: false,
            ),
            layout: Layout(
                dir: Column,
                gap: 0,
                padding: 0,
                justify: Start,
                align: Center,
                sizing: Sizing(
                    width: Auto,
                    height: Auto,
                    min_w: 0,
                    min_h: 0,
                    max_w: 0,
                    max_h: 0,
                ),
                anchor: Flow,
                disabled: false,
                col: 0,
                col_span: 0,
                row: 0,
                row_span: 0,
            ),
            style: Some("accent"),
            children: [],
        ),
        Node(
            id: Some("start"),
            widget: Button(
                text: "Start",
            ),
            layout: Layout(
                dir: Column,
                gap: 0,
                padding: 0,
                justify: Start,
                align: Center,
                sizing: Sizing(
                    width: Fixed(220),
                    height: Auto,
                    min_w: 0,
                    min_h: 0,
                    max_w: 0,
                    max_h: 0,
                ),
                anchor: Flow,
                disabled: false,
                col: 0,
                col_span: 0,
                row: 0,
                row_span: 0,
            ),
            style: None,
            children: [],
        ),
    ],
)
)~";

const std::string_view MENU_THEME = R"~(Theme(
    bg: (18, 20, 24, 255),
    surface: (30, 34, 40, 255),
    text: (230, 232, 236, 255),
    accent: (88, 201, 119, 255),
    muted: (120, 126, 136, 255),
    danger: (220, 80, 76, 255),
    gap: 8,
    padding: 10,
    font: Bitmap,
    text_scale: 2,
    slider_knob_width: 12,
    scrollbar_width: 14,
    scroll_knob_min: 6,
    field_padding: 3,
    caret_width: 2,
    uppercase_labels: true,
    selection: LeftFade,
    slider_style: Wedge,
    toggle_style: Pill,
    picker_style: Dropdown,
    button: WidgetStyle(
        normal: StateStyle(
            bg: (46, 49, 55, 255),
            fg: (230, 232, 236, 255),
            border: (120, 126, 136, 255),
        ),
        hover: StateStyle(
            bg: (66, 69, 75, 255),
            fg: (230, 232, 236, 255),
            border: (120, 126, 136, 255),
        ),
        pressed: StateStyle(
            bg: (38, 41, 47, 255),
            fg: (230, 232, 236, 255),
            border: (120, 126, 136, 255),
        ),
        focused: StateStyle(
            bg: (66, 69, 75, 255),
            fg: (230, 232, 236, 255),
            border: (88, 201, 119, 255),
        ),
        disabled: StateStyle(
            bg: (24, 27, 32, 255),
            fg: (120, 126, 136, 255),
            border: (120, 126, 136, 255),
        ),
    ),
    field: WidgetStyle(
        normal: StateStyle(
            bg: (190, 192, 196, 255),
            fg: (18, 20, 24, 255),
            border: (120, 126, 136, 255),
        ),
        hover: StateStyle(
            bg: (206, 208, 212, 255),
            fg: (18, 20, 24, 255),
            border: (120, 126, 136, 255),
        ),
        pressed: StateStyle(
            bg: (190, 192, 196, 255),
            fg: (18, 20, 24, 255),
            border: (120, 126, 136, 255),
        ),
        focused: StateStyle(
            bg: (190, 192, 196, 255),
            fg: (18, 20, 24, 255),
            border: (88, 201, 119, 255),
        ),
        disabled: StateStyle(
            bg: (24, 27, 32, 255),
            fg: (120, 126, 136, 255),
            border: (120, 126, 136, 255),
        ),
    ),
    panel: WidgetStyle(
        normal: StateStyle(
            bg: (30, 34, 40, 255),
            fg: (230, 232, 236, 255),
            border: (120, 126, 136, 255),
        ),
        hover: StateStyle(
            bg: (30, 34, 40, 255),
            fg: (230, 232, 236, 255),
            border: (120, 126, 136, 255),
        ),
        pressed: StateStyle(
            bg: (30, 34, 40, 255),
            fg: (230, 232, 236, 255),
            border: (120, 126, 136, 255),
        ),
        focused: StateStyle(
            bg: (30, 34, 40, 255),
            fg: (230, 232, 236, 255),
            border: (120, 126, 136, 255),
        ),
        disabled: StateStyle(
            bg: (30, 34, 40, 255),
            fg: (230, 232, 236, 255),
            border: (120, 126, 136, 255),
        ),
    ),
)
)~";

}  // namespace engine_cli::cmd_new::templates
