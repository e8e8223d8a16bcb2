#pragma once
// One UI screen with everything needed to run it: its tree, theme, skin, widget state, the
// rectangle it is laid out in, and what the last drawing registered, so that the next frame's
// input is read against what the user saw.
//
//     Ui ui(root, Theme::dark());                  // or Ui::from_ron(text, theme)
//     ui.viewport = {0, 0, screen.width, screen.height};
//     for (const UiEvent& e : ui.update(frame, input)) ...
//     ui.emit(items);                              // draw items appended, hits rebuilt

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/error.hpp"
#include "engine/ui/emit.hpp"
#include "engine/ui/error.hpp"
#include "engine/ui/events.hpp"
#include "engine/ui/node.hpp"
#include "engine/ui/skin.hpp"
#include "engine/ui/state.hpp"
#include "engine/ui/theme.hpp"

namespace engine_ui {

class Ui {
public:
    Ui(Node root, Theme theme);
    // "UI-RON unlesbar: " and the reader's message when the text is no node tree.
    static engine_core::Result<Ui, UiError> from_ron(std::string_view text, Theme theme);

    // The new tree is drawn by the next `emit`; until then input still meets the old one.
    void set_root(Node node);
    void set_skin(Skin new_skin);
    std::vector<UiEvent> update(const engine_render::UiFrame& frame, const engine_input::InputState& input);
    // Appends the screen's items to `out`. Scroll maxima are taken from every scroll region in
    // `out`, the caller's own included; where a key of the caller's regions is also one of this
    // screen's, this screen's region decides.
    void emit(std::vector<Overlay>& out);

    std::string_view text(std::string_view id) const { return state.text(id); }
    bool checked(std::string_view id) const { return state.checked(id); }
    std::uint32_t slider(std::string_view id) const { return state.slider(id); }
    std::optional<std::string_view> radio(std::string_view group) const { return state.radio_choice(group); }
    std::optional<std::uint32_t> selected_index(std::string_view id) const;
    std::uint32_t active_tab(std::string_view id) const { return state.active_tab(id); }
    void set_text(std::string_view id, std::string_view value) { state.set_text(id, value); }
    void set_checked(std::string_view id, bool value) { state.set_checked(id, value); }
    void set_slider(std::string_view id, std::uint32_t value) { state.set_slider(id, value); }
    void set_selected(std::string_view id, std::uint32_t value) { state.set_selected(id, value); }
    void set_active_tab(std::string_view id, std::uint32_t value) { state.set_active_tab(id, value); }
    void set_radio(std::string_view group, std::string_view choice) { state.set_radio(group, choice); }
    void set_list(std::string_view name, std::vector<DataRow> rows) { state.set_list(name, std::move(rows)); }

    void focus_next();
    void focus_prev();
    // The action of the node with that id in the tree drawn last.
    std::optional<Action> action_for(std::string_view id) const;

    Node root;
    Node expanded;  // the tree drawn last; a copy of the root before the first `emit`
    UiState state;
    std::vector<Hit> hits;
    NodeLookup lookup;
    Skin skin;
    Rect viewport{0, 0, 1280, 720};
    Theme theme;
};

// The per-frame index of an expanded tree: dialog, focus order, slider and picker data. While a
// dialog is open only nodes inside a dialog are focusable.
void collect(const Node& node, UiState& state, NodeLookup& lookup, bool dialog_open, bool inside_dialog);

}  // namespace engine_ui
