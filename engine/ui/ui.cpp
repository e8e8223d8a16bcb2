/*
 * Runs one screen in two alternating steps. `emit` expands the tree, lays it out, draws it and
 * records the hit areas and the `NodeLookup` that belong to that drawing. `update` hands these
 * records and the state to `apply_frame`, so input is judged against what was last drawn. A
 * changed root or skin therefore takes effect with the next `emit`.
 */
#include "engine/ui/ui.hpp"

#include <algorithm>
#include <type_traits>

#include "engine/ui/bind.hpp"
#include "engine/ui/layout.hpp"

namespace engine_ui {
namespace {

// The kinds that can take keyboard focus. A new interactive widget has to be added here, or
// `collect` will not register it.
bool focusable_kind(const Widget& w) {
    return std::holds_alternative<widget::Button>(w) || std::holds_alternative<widget::Checkbox>(w) ||
           std::holds_alternative<widget::Switch>(w) || std::holds_alternative<widget::Radio>(w) ||
           std::holds_alternative<widget::Slider>(w) || std::holds_alternative<widget::TextInput>(w) ||
           std::holds_alternative<widget::Dropdown>(w) || std::holds_alternative<widget::List>(w) ||
           std::holds_alternative<widget::Tabs>(w) || std::holds_alternative<widget::OptionPicker>(w);
}

std::uint32_t scroll_max_of(const engine_render::overlay::ScrollArea& a) {
    // The heights are unsigned, so the comparison keeps a short content from wrapping around: 500
    // in a height of 300 can scroll by 200, 100 in 300 by 0.
    return a.content_height > a.height ? a.content_height - a.height : 0;
}

}  // namespace

// Members are initialised in declaration order, so the class has to declare `root` before
// `expanded`, which copies it.
Ui::Ui(Node root_, Theme theme_) : root(std::move(root_)), expanded(root), theme(theme_) {}

engine_core::Result<Ui, UiError> Ui::from_ron(std::string_view text, Theme theme) {
    Node node = ENGINE_TRY(Node::from_ron(text));
    return Ui(std::move(node), theme);
}

void Ui::set_root(Node node) {
    // `state`, `hits`, `lookup` and `expanded` are left as they are. Values stored under an id
    // carry over to a new tree that uses the same id, and until the next `emit` the other three
    // still describe the old tree.
    root = std::move(node);
}

void Ui::set_skin(Skin new_skin) {
    skin = std::move(new_skin);
}

std::vector<UiEvent> Ui::update(const engine_render::UiFrame& frame, const engine_input::InputState& input) {
    return apply_frame(state, hits, lookup, frame, input);
}

void Ui::emit(std::vector<Overlay>& out) {
    // A tree whose repeat blocks would grow past the expansion bound is drawn unexpanded.
    auto grown = expand_tree(root, state);
    // `root` itself stays unexpanded, so the next call expands it afresh from the state of that
    // moment.
    Node tree = grown ? std::move(*grown) : root;
    const Laid laid = layout_tree(tree, viewport, theme);
    // `out` may already hold the caller's items. The count is taken before `emit_tree` appends,
    // and it separates their scroll areas from this screen's below.
    const std::size_t own_start = out.size();
    Emitted emitted = emit_tree(tree, laid, state, theme, skin, out);
    hits = std::move(emitted.hits);

    // Built from empty, so no entry of a widget that has left the tree survives into the new
    // lookup.
    NodeLookup next;
    collect(tree, state, next, tree.contains_dialog(), false);
    // This screen's regions first, then the caller's for keys this screen has none of, so a
    // foreign region can never change the limit of one of ours.
    for (std::size_t i = own_start; i < out.size(); ++i)
        if (const auto* a = std::get_if<engine_render::overlay::ScrollArea>(&out[i]))
            next.set_scroll_max(a->id, scroll_max_of(*a));
    for (std::size_t i = 0; i < own_start; ++i)
        if (const auto* a = std::get_if<engine_render::overlay::ScrollArea>(&out[i]);
            a && !next.has_scroll_max(a->id))
            next.set_scroll_max(a->id, scroll_max_of(*a));
    for (const SliderTrack& t : emitted.slider_tracks) next.set_slider_track(t.key, t.track);
    for (const ScrollTrack& t : emitted.scroll_tracks) next.set_scroll_track(t.key, t.track, t.knob_length);
    lookup = std::move(next);
    expanded = std::move(tree);
}

std::optional<std::uint32_t> Ui::selected_index(std::string_view id) const {
    const std::uint32_t v = state.selected(id);
    return v == NO_SELECTION ? std::nullopt : std::optional(v);
}

void Ui::focus_next() {
    state.focus = focus_neighbor(lookup.focus_order, state.focus, true);
}

void Ui::focus_prev() {
    state.focus = focus_neighbor(lookup.focus_order, state.focus, false);
}

std::optional<Action> Ui::action_for(std::string_view id) const {
    // Searches the tree of the last `emit`, so nodes that only exist after expansion are found.
    // The result is empty both for an unknown id and for a node without an action.
    const Node* n = expanded.find_by_id(id);
    return n ? n->action : std::nullopt;
}

void collect(const Node& node, UiState& state, NodeLookup& lookup, bool dialog_open, bool inside_dialog) {
    const bool is_dialog = std::holds_alternative<widget::Dialog>(node.widget);
    // If several dialogs have an id, the one visited last is recorded.
    if (is_dialog && node.id) lookup.dialog = state.intern(*node.id);
    // The flag is passed by value: it holds for everything below the dialog and does not leak to
    // its siblings.
    inside_dialog = inside_dialog || is_dialog;
    // While a dialog is open, widgets outside it are left out, so focus cannot move behind it.
    // Widgets without an id are skipped because there is no key to register them under.
    if (node.id && !node.layout.disabled && focusable_kind(node.widget) && (!dialog_open || inside_dialog)) {
        const std::uint32_t key = state.intern(*node.id);
        lookup.mark_focusable(key);
        if (const auto* s = std::get_if<widget::Slider>(&node.widget)) {
            lookup.set_slider_max(key, s->max);
            lookup.set_slider_step(key, s->step);
        } else if (const auto* p = std::get_if<widget::OptionPicker>(&node.widget)) {
            lookup.mark_picker(key, p->options.size(), static_cast<std::size_t>(p->selected));
        }
    }
    for (const Node& child : node.children) collect(child, state, lookup, dialog_open, inside_dialog);
}

}  // namespace engine_ui
