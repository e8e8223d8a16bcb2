/*
 * Describes widgets as plain data: one struct per kind, gathered in the `Widget` variant, whose
 * active alternative says what a node is. Every struct compares by its fields, so two widgets are
 * equal when kind and fields agree, and trees can be compared the same way. A name table runs
 * beside the variant, and `kind_name` joins the two by position.
 */
#pragma once
// The 24 widget kinds and the fields an author fixes for each. What a user changes while a
// screen runs (checks, values, texts, selections) lives in `UiState`, never here.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/render/2d/overlay.hpp"
#include "engine/ui/geometry.hpp"

namespace engine_ui {

// One picture pixel: red, green, blue, alpha, as the overlay's image item takes them.
using Pixel = engine_render::Rgba;

namespace widget {
// Being the first alternative, this is what a default-made `Widget` holds.
struct Container {
    bool operator==(const Container&) const = default;
};
struct Grid {
    std::vector<Track> cols;
    std::vector<Track> rows;
    bool operator==(const Grid&) const = default;
};
struct Label {
    std::string text;
    Align align = Align::Start;
    bool wrap = false;
    bool operator==(const Label&) const = default;
};
// Equality goes through the pixels once the sizes agree, so comparing trees with large pictures
// takes time in proportion to them.
struct Image {
    std::uint32_t source_width = 0;
    std::uint32_t source_height = 0;
    std::vector<Pixel> pixels;
    bool operator==(const Image&) const = default;
};
struct Icon {
    std::uint32_t cell = 0;
    std::uint32_t size = 0;
    bool operator==(const Icon&) const = default;
};
// A default-made one has a `max` of 0, so code that divides by it needs a case for that.
struct Progress {
    std::uint32_t value = 0;
    std::uint32_t max = 0;
    bool operator==(const Progress&) const = default;
};
struct Spacer {
    bool operator==(const Spacer&) const = default;
};
struct Divider {
    bool operator==(const Divider&) const = default;
};
struct Button {
    std::string text;
    bool operator==(const Button&) const = default;
};
struct Checkbox {
    std::string label;
    bool operator==(const Checkbox&) const = default;
};
struct Switch {
    std::string label;
    bool operator==(const Switch&) const = default;
};
// `group` and `choice` are the keys under which the state keeps the one chosen entry of a group;
// radios that belong together must spell `group` alike.
struct Radio {
    std::string group;
    std::string choice;
    std::string label;
    bool operator==(const Radio&) const = default;
};
// Values run from 0 to `max`, both ends included.
struct Slider {
    std::uint32_t max = 0;
    std::uint32_t step = 0;  // 0 steps by 1
    bool operator==(const Slider&) const = default;
};
struct TextInput {
    std::string placeholder;
    bool multiline = false;
    bool operator==(const TextInput&) const = default;
};
struct Dropdown {
    std::vector<std::string> options;
    bool operator==(const Dropdown&) const = default;
};
// A selection is kept in the state as an index into `items`, counted from 0, so reordering the
// items changes what a kept selection points at.
struct List {
    std::vector<std::string> items;
    bool operator==(const List&) const = default;
};
struct Tabs {
    std::vector<std::string> tabs;
    bool operator==(const Tabs&) const = default;
};
struct Tooltip {
    std::string text;
    bool operator==(const Tooltip&) const = default;
};
struct Modal {
    bool operator==(const Modal&) const = default;
};
struct ScrollArea {
    bool operator==(const ScrollArea&) const = default;
};
// With two options, an authored `selected` of 7 therefore shows index 1.
struct OptionPicker {
    std::vector<std::string> options;
    std::uint64_t selected = 0;  // shown while the state holds no choice; limited to the last option
    bool operator==(const OptionPicker&) const = default;
};
struct SaveSlot {
    std::string title;
    std::vector<std::string> lines;
    bool filled = false;
    bool operator==(const SaveSlot&) const = default;
};
struct Panel {
    bool operator==(const Panel&) const = default;
};
// Only the title sits here; the answers are child nodes, which is why `collect` carries
// `inside_dialog` down the tree.
struct Dialog {
    std::string title;
    bool operator==(const Dialog&) const = default;
};
}  // namespace widget

// The alternative's index is the kind's index in WIDGET_KIND_NAMES.
using Widget =
    std::variant<widget::Container, widget::Grid, widget::Label, widget::Image, widget::Icon,
                 widget::Progress, widget::Spacer, widget::Divider, widget::Button, widget::Checkbox,
                 widget::Switch, widget::Radio, widget::Slider, widget::TextInput, widget::Dropdown,
                 widget::List, widget::Tabs, widget::Tooltip, widget::Modal, widget::ScrollArea,
                 widget::OptionPicker, widget::SaveSlot, widget::Panel, widget::Dialog>;

// A new kind goes to the same position here and in `Widget`. Button, for example, is index 8 in
// both.
inline constexpr std::array<std::string_view, 24> WIDGET_KIND_NAMES = {
    "Container", "Grid",     "Label",  "Image",      "Icon",         "Progress",  "Spacer",   "Divider",
    "Button",    "Checkbox", "Switch", "Radio",      "Slider",       "TextInput", "Dropdown", "List",
    "Tabs",      "Tooltip",  "Modal",  "ScrollArea", "OptionPicker", "SaveSlot",  "Panel",    "Dialog"};
// Compares the counts only: a forgotten name stops the build, while two swapped names would pass.
static_assert(std::variant_size_v<Widget> == WIDGET_KIND_NAMES.size());

// The view points at a string literal, so it outlives `w`. The variant must hold a value; one left
// valueless by an exception has an index outside the table.
inline std::string_view kind_name(const Widget& w) {
    return WIDGET_KIND_NAMES[w.index()];
}

}  // namespace engine_ui
