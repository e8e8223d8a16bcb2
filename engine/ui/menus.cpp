/*
 * Turns titles, entries and setting definitions into Node trees returned by value; nothing here
 * draws, handles input or keeps state between calls. Small helpers wrap a widget in a Node and set
 * its size, alignment or disabled flag, and the screen functions compose them from the inside out.
 * Arguments taken by value are moved down into the tree, while those taken by const reference are
 * copied from and stay usable. The ids set on the way link a tree to its events, so renaming one
 * also means changing the code that compares against it.
 */
#include "engine/ui/menus.hpp"

#include <algorithm>
#include <type_traits>

namespace engine_ui {
namespace {

// Node has to stay copyable: braced child lists, as in list_frame, pass through a
// std::initializer_list, whose elements the vector copies.
Node make(Widget w, std::vector<Node> kids = {}) {
    Node n;
    n.widget = std::move(w);
    n.children = std::move(kids);
    return n;
}

// The widget's own alignment stays Start; with_align changes the node's layout alignment instead,
// which is a separate field.
Node label(std::string text) {
    return make(widget::Label{std::move(text), Align::Start, false});
}

Node button(std::string id, std::string text) {
    return make(widget::Button{std::move(text)}).with_id(std::move(id));
}

// Changes the node in place and needs an lvalue, so a temporary must be given a name before it can
// be grown.
Node& grow_w(Node& n) {
    n.layout.sizing.width = Size::grow(1);
    return n;
}
Node& grow_wh(Node& n) {
    n.layout.sizing.width = Size::grow(1);
    n.layout.sizing.height = Size::grow(1);
    return n;
}

// Takes and returns the node by value, unlike grow_w, so that it can wrap a temporary and be
// nested, as in disabled(with_align(label(...), ...)).
Node with_align(Node n, Align a) {
    n.layout.align = a;
    return n;
}

Node disabled(Node n) {
    n.layout.disabled = true;
    return n;
}

Node grown_label(std::string text) {
    Node n = label(std::move(text));
    grow_w(n);
    return n;
}

// A row of two ends: the label left, the control right.
Node spread_row(std::vector<Node> kids) {
    Node n = make(widget::Container{}, std::move(kids));
    n.layout.dir = Dir::Row;
    n.layout.justify = Justify::SpaceBetween;
    n.layout.align = Align::Center;
    n.layout.gap = 12;
    // SpaceBetween needs spare width to put between the two children, hence the full-width row.
    grow_w(n);
    return n;
}

// Buttons at the right end of a full-width row.
Node button_row(std::vector<Node> buttons) {
    Node n = make(widget::Container{}, std::move(buttons));
    n.layout.dir = Dir::Row;
    n.layout.justify = Justify::End;
    n.layout.align = Align::Center;
    n.layout.gap = 12;
    grow_w(n);
    return n;
}

Node titled_panel(std::string title) {
    // The title is child 0, so the row for entry i that a caller appends ends up at index i + 1.
    Node n = make(widget::Panel{}, {grown_label(std::move(title))});
    n.layout.gap = 8;
    n.layout.padding = 8;
    return n;
}

Node control_of(const SettingKind& kind) {
    // The visit covers each alternative of the variant. The last branch has no type test: a new
    // kind with a `binding` member would become a button without notice, one without it would fail
    // to compile.
    return std::visit(
        [](const auto& k) {
            using T = std::decay_t<decltype(k)>;
            // The branches not taken are discarded at compile time, which is why each may read
            // fields that only its own alternative has, such as k.max or k.options. A plain `if`
            // would not compile.
            if constexpr (std::is_same_v<T, setting::Toggle>)
                return make(widget::Switch{""});
            else if constexpr (std::is_same_v<T, setting::Slider>)
                return make(widget::Slider{k.max, k.step});
            else if constexpr (std::is_same_v<T, setting::Options>)
                return make(widget::OptionPicker{k.options, k.selected});
            else
                return make(widget::Button{k.binding});
        },
        kind);
}

// The frame every list screen shares: title, scrolling entries, then the buttons if any.
Node list_frame(std::string title, std::string scroll_id, std::vector<Node> rows, std::vector<Node> buttons) {
    Node scroll = make(widget::ScrollArea{}, std::move(rows)).with_id(std::move(scroll_id));
    // The scroll area is the one child that grows in height, so it takes what the title and the
    // buttons leave over.
    grow_wh(scroll);
    scroll.layout.gap = 8;
    scroll.layout.padding = 8;
    Node n = make(widget::Container{}, {grown_label(std::move(title)), std::move(scroll)});
    grow_wh(n);
    n.layout.gap = 12;
    n.layout.padding = 12;
    // With no buttons the row is left out altogether: the frame then has two children instead of
    // three, and callers must not index a button row.
    if (!buttons.empty()) n.children.push_back(button_row(std::move(buttons)));
    return n;
}

Node dialog_children_to(std::string id, std::string title, std::string message, std::vector<Node> buttons) {
    // The title goes into the dialog widget itself, so the message is child 0 and the button row
    // child 1.
    return Node::dialog(std::move(id), std::move(title),
                        {grown_label(std::move(message)), button_row(std::move(buttons))});
}

}  // namespace

// ---- building blocks and simple screens ----

Node menu_button(MenuItem item) {
    Node n = button(std::move(item.id), std::move(item.label));
    grow_w(n);
    return n;
}

Node vertical_menu(std::string title, std::vector<MenuItem> items) {
    // Without items the panel holds just its title; otherwise the button for item i is child i +
    // 1.
    Node n = make(widget::Panel{}, {label(std::move(title))});
    n.layout.sizing.width = Size::fixed(420);
    n.layout.gap = 8;
    n.layout.padding = 8;
    n.layout.align = Align::Start;
    for (MenuItem& item : items) n.children.push_back(menu_button(std::move(item)));
    return n;
}

Node clickable_row(std::string id, std::string title, std::string detail) {
    // A list row is a save slot widget with a single detail line, marked as filled: "Pass" with
    // "schwer" gives SaveSlot{"Pass", {"schwer"}, true}.
    Node n = make(widget::SaveSlot{std::move(title), {std::move(detail)}, true}).with_id(std::move(id));
    grow_w(n);
    return n;
}

Node title_screen(std::string title, std::vector<MenuItem> items, std::string footer) {
    Node heading = with_align(label(std::move(title)), Align::Center);
    heading.style = "accent";
    Node buttons = make(widget::Container{});
    // menu_button grows to its parent's width, so this fixed width is what keeps the buttons from
    // stretching across the screen.
    buttons.layout.sizing.width = Size::fixed(420);
    buttons.layout.gap = 8;
    buttons.layout.align = Align::Start;
    for (MenuItem& item : items) buttons.children.push_back(menu_button(std::move(item)));
    Node n = make(widget::Container{}, {std::move(heading), std::move(buttons),
                                        disabled(with_align(label(std::move(footer)), Align::Center))});
    grow_wh(n);
    n.layout.gap = 16;
    n.layout.padding = 24;
    n.layout.justify = Justify::Center;
    n.layout.align = Align::Center;
    return n;
}

Node pause_menu(std::string title, std::vector<MenuItem> items) {
    // The outer container fills the screen merely to centre the menu; the panel inside equals what
    // vertical_menu returns for the same arguments.
    Node n = make(widget::Container{}, {vertical_menu(std::move(title), std::move(items))});
    grow_wh(n);
    n.layout.justify = Justify::Center;
    n.layout.align = Align::Center;
    return n;
}

Node loading_screen(std::uint32_t done, std::uint32_t total, std::string text) {
    // Keeps the maximum of the bar above zero. 5 of 0 becomes 1 of 1, 0 of 0 becomes 0 of 1, and 7
    // of 4 is cut to 4 of 4 by the min below.
    const std::uint32_t t = total == 0 ? 1 : total;
    Node bar = make(widget::Progress{std::min(done, t), t});
    grow_w(bar);
    bar.layout.sizing.height = Size::fixed(24);
    Node n = make(widget::Container{}, {label(std::move(text)), std::move(bar)});
    grow_wh(n);
    n.layout.gap = 12;
    n.layout.padding = 24;
    n.layout.justify = Justify::Center;
    return n;
}

// The intro and credits screens are built in code directly: the same trees a template with a
// repeat block would expand to, without a text to parse.
Node intro_screen(const std::vector<std::string>& lines, std::string skip) {
    Node n = make(widget::Container{});
    grow_wh(n);
    n.layout.gap = 12;
    n.layout.padding = 24;
    n.layout.justify = Justify::Center;
    n.layout.align = Align::Center;
    for (const std::string& line : lines) n.children.push_back(with_align(label(line), Align::Center));
    // The skip hint is the last child, and the only one when there are no lines.
    n.children.push_back(disabled(with_align(label(std::move(skip)), Align::Center)));
    return n;
}

Node credits_screen(const std::vector<CreditsSection>& sections) {
    Node n = make(widget::ScrollArea{}).with_id("credits_scroll");
    grow_wh(n);
    n.layout.gap = 4;
    n.layout.padding = 8;
    // Headings and lines become siblings in one flat list. A section without lines still adds its
    // heading, so {"Code", {}} and {"Kunst", {"Anna", "Ben"}} give four children.
    for (const CreditsSection& s : sections) {
        Node heading = grown_label(s.heading);
        heading.style = "accent";
        n.children.push_back(std::move(heading));
        for (const std::string& line : s.lines) n.children.push_back(grown_label(line));
    }
    return n;
}

// ---- settings screens ----

Node settings_row(std::string id, std::string text, const SettingKind& kind) {
    // The control gets a copy of the id because the row below takes the string itself; moving it
    // here would leave the row without its id.
    Node control = control_of(kind).with_id(id);
    // One fixed width for every kind of control keeps them in a column across the rows.
    control.layout.sizing.width = Size::fixed(340);
    Node n = spread_row({with_align(label(std::move(text)), Align::Start), std::move(control)})
                 .with_id(std::move(id));
    n.style = "selection-row";
    return n;
}

Node settings_screen(const SettingsMenu& menu, std::size_t page, const std::array<std::string, 3>& labels) {
    // `page` selects the rows further down; the tab widget is given the titles alone.
    Node tabs = make(widget::Tabs{page_titles(menu)}).with_id("settings_tabs");
    grow_w(tabs);
    Node rows = make(widget::Panel{});
    grow_wh(rows);
    rows.layout.gap = 8;
    rows.layout.padding = 8;
    // With no pages, size() - 1 would wrap around to the largest size_t and the index would run
    // past the end, so the panel stays empty instead. With three pages, page 9 is reduced to index
    // 2.
    if (!menu.pages.empty())
        for (const SettingDef& def : menu.pages[std::min(page, menu.pages.size() - 1)].settings)
            rows.children.push_back(settings_row(def.id, def.label, def.kind));
    Node n = make(widget::Container{},
                  {std::move(tabs), std::move(rows),
                   button_row({button("settings_apply", labels[0]), button("settings_reset", labels[1]),
                               button("settings_back", labels[2])})});
    grow_wh(n);
    n.layout.gap = 12;
    n.layout.padding = 12;
    return n;
}

Node rebind_list(std::string title, std::vector<RebindEntry> entries) {
    Node n = titled_panel(std::move(title));
    // The vector is this function's own copy, so its strings can be moved out. Each row holds the
    // label at index 0 and the binding button, which carries the entry's id, at index 1.
    for (RebindEntry& e : entries) {
        Node b = button(std::move(e.id), std::move(e.binding));
        b.layout.sizing.width = Size::fixed(240);
        if (e.highlight) b.style = "accent";
        n.children.push_back(spread_row({label(std::move(e.label)), std::move(b)}));
    }
    return n;
}

Node input_guide(std::string title, std::vector<GuideEntry> entries) {
    Node n = titled_panel(std::move(title));
    for (GuideEntry& e : entries) {
        // The same 24 goes into the widget and into both fixed sides; change them together.
        Node icon = make(widget::Icon{e.cell, 24});
        icon.layout.sizing.width = Size::fixed(24);
        icon.layout.sizing.height = Size::fixed(24);
        n.children.push_back(spread_row({label(std::move(e.label)), std::move(icon)}));
    }
    return n;
}

// ---- list screens and dialogs ----

Node choice_screen(std::string title, const std::vector<ChoiceEntry>& entries, std::string confirm_id,
                   std::string back_id, std::string confirm_text, std::string back_text) {
    std::vector<Node> rows;
    // Rows keep the order of the entries, so an entry's index is also its child index in the
    // scroll area.
    for (const ChoiceEntry& e : entries) rows.push_back(clickable_row(e.id, e.title, e.detail));
    return list_frame(std::move(title), "choice_scroll", std::move(rows),
                      {button(std::move(confirm_id), std::move(confirm_text)),
                       button(std::move(back_id), std::move(back_text))});
}

Node level_select(std::string title, const std::vector<ChoiceEntry>& entries, std::string confirm_text,
                  std::string back_text) {
    // Only the button ids differ from character_select; the scroll area is "choice_scroll" in
    // both.
    return choice_screen(std::move(title), entries, "level_confirm", "level_back", std::move(confirm_text),
                         std::move(back_text));
}

Node character_select(std::string title, const std::vector<ChoiceEntry>& entries, std::string confirm_text,
                      std::string back_text) {
    return choice_screen(std::move(title), entries, "select_confirm", "select_back", std::move(confirm_text),
                         std::move(back_text));
}

Node multiplayer_screen(std::string title, const std::vector<ServerEntry>& servers,
                        const std::array<std::string, 3>& labels) {
    std::vector<Node> rows;
    // Row ids come from the caller and share the event stream with the three fixed button ids
    // below, so a server must not use one of those.
    for (const ServerEntry& s : servers) rows.push_back(clickable_row(s.id, s.title, s.detail));
    return list_frame(
        std::move(title), "mp_server_scroll", std::move(rows),
        {button("mp_host", labels[0]), button("mp_join", labels[1]), button("mp_back", labels[2])});
}

Node save_load_screen(std::string title, const std::vector<SaveSlotData>& slots, bool loading) {
    std::vector<Node> rows;
    for (const SaveSlotData& s : slots) {
        // Built directly rather than through clickable_row, since a slot can have several lines
        // and its real filled state.
        Node slot = make(widget::SaveSlot{s.title, s.lines, s.filled}).with_id(s.id);
        grow_w(slot);
        // A filled slot stays enabled in both modes; an empty one is enabled only when saving.
        slot.layout.disabled = loading && !s.filled;
        rows.push_back(std::move(slot));
    }
    return list_frame(std::move(title), "save_load_scroll", std::move(rows), {});
}

// The dialogs are built in code: the trees their templates would give once filled in.
Node overwrite_dialog(std::string title, const std::array<std::string, 3>& texts) {
    // The array type fixes the number of texts, so these indices are in range; initializers left
    // out by a caller become empty strings.
    return dialog_children_to("overwrite_dialog", std::move(title), texts[0],
                              {button("confirm_overwrite", texts[1]), button("cancel_overwrite", texts[2])});
}

Node rebind_conflict_dialog(std::string title, const std::array<std::string, 4>& texts) {
    return dialog_children_to("rebind_conflict", std::move(title), texts[0],
                              {button("rebind_keep", texts[1]), button("rebind_replace", texts[2]),
                               button("rebind_cancel", texts[3])});
}

}  // namespace engine_ui
