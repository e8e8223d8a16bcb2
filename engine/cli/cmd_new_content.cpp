/*
 * Supplies the content that the RTS and menu starters add to a new project: key bindings, a title
 * menu and a colour theme. The first two are fixed texts that run in cmd_new passes through fill,
 * so placeholders work in them. The theme is generated by the engine's own writer when it is asked
 * for and goes to disk unfilled.
 */
#include "engine/cli/cmd_new_templates.hpp"

#include "engine/core/fault.hpp"
#include "engine/ui/theme.hpp"

// The content files of the RTS and menu starters.
namespace engine_cli::cmd_new::templates {

// A const at namespace scope is local to its source file unless an earlier declaration says
// extern, so the include of the templates header has to stay. The raw string ends only at its
// tilde delimiter, so quotes and brackets can stand in the text as they are, and the comment lines
// at its top become part of the written file.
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

// A column that fills the screen area it is given and centres its children, the title above the
// start button. The label's placeholder becomes the type name, so a game called mein_spiel shows
// Mein_spiel.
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

// Takes six colours of the dark theme and lets from_palette build a theme from them. They are
// passed by position, so their order has to match the palette's members; a swap would compile and
// exchange colours.
std::string menu_theme() {
    const engine_ui::Theme dark = engine_ui::Theme::dark();
    const engine_ui::Theme basis = engine_ui::Theme::from_palette(
        {dark.bg, dark.surface, dark.text, dark.accent, dark.muted, dark.danger});
    auto text = engine_ui::Theme::to_ron(basis);
    // Built-in colours and fixed field names leave the writer nothing to refuse.
    if (!text) engine_core::fault("the basis theme could not be written: " + text.error());
    // Reads the result unchecked, so it relies on the fault call above not returning. The move
    // hands the string out without a copy.
    return std::move(*text);
}

}  // namespace engine_cli::cmd_new::templates
