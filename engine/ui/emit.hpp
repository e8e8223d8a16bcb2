#pragma once
// Emission: a laid-out tree becomes overlay draw items plus the hit regions through which the
// UI runtime turns the next frame's input into widget changes.
//
//     std::vector<Overlay> items;
//     Laid laid = layout_tree(tree, viewport, theme);
//     Emitted e = emit_tree(tree, laid, state, theme, skin, items);
//     // items: parents before children, an open dropdown's list last; e.hits for next frame
//
// Everything is a function of its arguments; the only lasting effect is the id texts that a
// drawing interns into the `UiState` (node ids, "__anon_" + n for id-less nodes, and the part
// names of lists, dropdowns, tabs, pickers and scroll bars). While a tree holds a Dialog, only
// the dialog's subtree registers hits. Nothing is clipped.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/render/2d/overlay.hpp"
#include "engine/ui/geometry.hpp"
#include "engine/ui/layout.hpp"
#include "engine/ui/node.hpp"
#include "engine/ui/skin.hpp"
#include "engine/ui/state.hpp"
#include "engine/ui/theme.hpp"

namespace engine_ui {

using engine_render::Overlay;

// What activating a hit region does. The alternative's index is the interaction's tag.
namespace interaction {
struct Click {  // a Button or SaveSlot was clicked
    std::uint32_t node = 0;
    bool operator==(const Click&) const = default;
};
struct Toggle {  // flip a Checkbox or Switch
    std::uint32_t node = 0;
    bool operator==(const Toggle&) const = default;
};
struct SelectTab {
    std::uint32_t node = 0;  // the Tabs node
    std::uint32_t index = 0;
    bool operator==(const SelectTab&) const = default;
};
struct ToggleDropdown {  // open a Dropdown, or close the open one
    std::uint32_t node = 0;
    bool operator==(const ToggleDropdown&) const = default;
};
struct ChooseOption {  // an option row of an open Dropdown
    std::uint32_t node = 0;
    std::uint32_t index = 0;
    bool operator==(const ChooseOption&) const = default;
};
struct PickOption {  // step an OptionPicker to `index`
    std::uint32_t node = 0;
    std::uint32_t index = 0;
    bool operator==(const PickOption&) const = default;
};
struct SelectRow {  // a row of a List
    std::uint32_t node = 0;
    std::uint32_t index = 0;
    bool operator==(const SelectRow&) const = default;
};
struct ChooseRadio {
    std::uint32_t group = 0;   // key of the group text
    std::uint32_t choice = 0;  // key of the choice text
    bool operator==(const ChooseRadio&) const = default;
};
struct Scroll {  // wheel scrolling over a ScrollArea
    std::uint32_t area = 0;
    bool operator==(const Scroll&) const = default;
};
struct Focus {  // give a TextInput the focus
    std::uint32_t node = 0;
    bool operator==(const Focus&) const = default;
};
struct Slider {  // dragging along the slider's track
    std::uint32_t node = 0;
    bool operator==(const Slider&) const = default;
};
struct ScrollUp {
    std::uint32_t area = 0;
    bool operator==(const ScrollUp&) const = default;
};
struct ScrollDown {
    std::uint32_t area = 0;
    bool operator==(const ScrollDown&) const = default;
};
struct ScrollKnob {  // dragging the knob scrolls the area
    std::uint32_t area = 0;
    bool operator==(const ScrollKnob&) const = default;
};
}  // namespace interaction

using Interaction =
    std::variant<interaction::Click, interaction::Toggle, interaction::SelectTab, interaction::ToggleDropdown,
                 interaction::ChooseOption, interaction::PickOption, interaction::SelectRow,
                 interaction::ChooseRadio, interaction::Scroll, interaction::Focus, interaction::Slider,
                 interaction::ScrollUp, interaction::ScrollDown, interaction::ScrollKnob>;

// A hit region's key (the id of its HitRect item) and what it does. When several hits share a
// key the runtime applies the first one registered.
struct Hit {
    std::uint32_t key = 0;
    Interaction interaction;
    bool operator==(const Hit&) const = default;
};
struct SliderTrack {
    std::uint32_t key = 0;
    Rect track;
    bool operator==(const SliderTrack&) const = default;
};
struct ScrollTrack {
    std::uint32_t key = 0;
    Rect track;
    std::uint32_t knob_length = 0;
    bool operator==(const ScrollTrack&) const = default;
};

// What an emission hands back, in the order each list was filled.
struct Emitted {
    std::vector<Hit> hits;
    std::vector<SliderTrack> slider_tracks;
    std::vector<ScrollTrack> scroll_tracks;
};

// The context of one emission, built by `emit_tree` and lent to every drawing step.
struct Ctx {
    std::vector<Hit> hits;
    std::vector<SliderTrack> slider_tracks;
    std::vector<ScrollTrack> scroll_tracks;
    std::vector<Overlay> top_layer;  // above everything else: an open dropdown's list
    const Theme& theme;
    const Skin& skin;
    std::vector<Overlay>& out;
    Rect viewport;  // the root's laid rectangle
    std::uint32_t anon_counter = 0;
    bool modal = false;  // the tree holds a Dialog
    bool inert = false;  // hits of the node being drawn are dropped

    void register_(std::uint32_t key, Interaction what);
    // The node's key: its id interned, else a fresh "__anon_" + counter text. Interns even while
    // inert.
    std::uint32_t id(UiState& state, const std::optional<std::string>& node_id);
};

// ---- primitives: each appends to the list it is given ----

// The left-fade highlight draws one item per pixel column; columns past this many, wider than
// any target drawn into, are left out so an absurd row width cannot exhaust memory.
inline constexpr std::uint32_t MAX_SELECTION_COLUMNS = 16384;

// The danger colour for the style "danger", the accent colour for "accent", else none.
std::optional<Colour> role_color(Colour accent, Colour danger, const std::optional<std::string>& style);
// The role colour unless disabled, else `fallback`.
Colour themed_bg(Colour accent, Colour danger, const Node& node, Colour fallback, WidgetState state);
Colour switch_track_color(const Theme& theme, const Node& node, bool checked, bool disabled);
// A box with a one-pixel border: one item when too small or when both colours are equal.
void push_box(std::vector<Overlay>& out, Rect r, Colour fill, Colour border);
void box_or_skin(std::vector<Overlay>& out, const SkinSet& set, WidgetState state, Rect r, Colour fill,
                 Colour border);
void fill_or_skin(std::vector<Overlay>& out, const SkinSet& set, WidgetState state, Rect r, Colour colour);
// Without a picture: a plain fill, or with `highlight` a box outlined 64 steps lighter.
void indicator_or_skin(std::vector<Overlay>& out, const SkinSet& set, WidgetState state, Rect r,
                       Colour colour, bool highlight);
void push_skin_image(std::vector<Overlay>& out, Rect r, const SkinImage& image);
// The highlight in the theme's selection style; returns the colour for the row's text.
Colour push_selection(std::vector<Overlay>& out, Rect row, const Theme& theme);
// Text 6 pixels from the left edge, centred vertically.
void push_left_label(std::vector<Overlay>& out, std::uint32_t scale, engine_render::OverlayFont font, Rect r,
                     std::string_view text, Colour colour);
void push_centered_label(std::vector<Overlay>& out, std::uint32_t scale, engine_render::OverlayFont font,
                         Rect r, std::string_view text, Colour colour);

// ---- drawing ----

// Draws one node (never its children) at `r` and registers its hits. Scroll areas are drawn by
// the walk.
void emit_node(Ctx& ctx, const Node& node, Rect r, UiState& state);
// Draws `node` and its subtree, `shift` pixels lower (the scroll offsets around it).
void walk(Ctx& ctx, const Node& node, const Laid& laid, UiState& state, std::int32_t shift,
          bool inside_dialog);
void emit_scroll_area(Ctx& ctx, const Node& node, const Laid& laid, UiState& state, std::int32_t shift,
                      bool inside_dialog);
// One emission: the tree's items are appended to `out` (items already there stay in front),
// the open dropdown's list after them.
Emitted emit_tree(const Node& root, const Laid& laid, UiState& state, const Theme& theme, const Skin& skin,
                  std::vector<Overlay>& out);

}  // namespace engine_ui
