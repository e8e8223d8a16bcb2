// The options screen drawn from its document: the rows of the shown page become the data rows of
// the document's repeat block, and every control reports its row's action number.
#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/ui/bind.hpp"
#include "engine/ui/node.hpp"
#include "engine/ui/state.hpp"
#include "spiele/kalmor3d/game/kalmor.hpp"
#include "spiele/kalmor3d/game/screens/options.hpp"
#include "spiele/kalmor3d/game/screens/screens.hpp"

namespace kalmor3d::game {

namespace {

// The template of the row's control in the document.
std::string art_of(const OptKind& kind) {
    if (std::holds_alternative<opt::Toggle>(kind)) return "toggle";
    if (std::holds_alternative<opt::Choice>(kind)) return "picker";
    if (const auto* s = std::get_if<opt::Slider>(&kind))
        return s->max == 200 ? "slider_tempo" : s->max == 400 ? "slider_speed" : "slider_p100";
    return "keybind";
}

engine_ui::DataRow data_row(const OptRow& row) {
    engine_ui::DataRow out = engine_ui::row({{"art", art_of(row.kind)}, {"label", row.label}});
    if (const auto* c = std::get_if<opt::Choice>(&row.kind)) {
        std::string joined;
        for (std::size_t i = 0; i < c->choices.size(); ++i) {
            if (i != 0) joined += '\n';
            joined += c->choices[i];
        }
        engine_ui::row_set(out, "opts", joined);
    }
    if (const auto* k = std::get_if<opt::KeyBind>(&row.kind)) engine_ui::row_set(out, "bound", k->text);
    return out;
}

// The control's widget state as the row shows it; a key binding shows its text only.
void show_value(engine_ui::UiState& state, const std::string& id, const OptKind& kind) {
    if (const auto* t = std::get_if<opt::Toggle>(&kind)) state.set_checked(id, t->on);
    if (const auto* s = std::get_if<opt::Slider>(&kind)) state.set_slider(id, s->value);
    if (const auto* c = std::get_if<opt::Choice>(&kind)) state.set_selected(id, c->selected);
}

// The screen's document, parsed on the first draw and kept: its text is read once per process
// and never changes, and parsing its 52 KB again was most of every frame. None when it does not
// parse, which draws nothing, as before.
const std::optional<engine_ui::Node>& options_document() {
    static const std::optional<engine_ui::Node> document = []() -> std::optional<engine_ui::Node> {
        auto parsed = engine_ui::Node::from_ron(options_ron());
        if (!parsed) return std::nullopt;
        return std::move(*parsed);
    }();
    return document;
}

// The document as a frame shows it: the captions filled in and the page's rows expanded. Kept
// from the frame before (one per drawing thread), since only another language or other rows (a
// page switch, a new key's text) change it, and copying the whole tree was most of a frame.
struct ShownTree {
    engine_ui::DataRow captions;
    std::vector<engine_ui::DataRow> rows;
    std::optional<engine_ui::Node> tree;  // none when the rows do not expand
};

const engine_ui::Node* shown_tree(const engine_ui::Node& document, engine_ui::DataRow captions,
                                  std::vector<engine_ui::DataRow> rows) {
    thread_local std::optional<ShownTree> shown;
    if (!shown || shown->captions != captions || shown->rows != rows) {
        engine_ui::Node root = document;
        engine_ui::fill_placeholders(root, captions);
        engine_ui::UiState lists;
        lists.set_list("opt.zeilen", rows);
        auto expanded = engine_ui::expand_tree(root, lists);
        shown = ShownTree{std::move(captions), std::move(rows),
                          expanded ? std::optional(std::move(*expanded)) : std::nullopt};
    }
    return shown->tree ? &*shown->tree : nullptr;
}

}  // namespace

void draw_options(const Kalmor& game, std::int32_t width, std::int32_t height,
                  std::vector<engine_render::Overlay>& out) {
    const auto* texts = &game.localization;
    const std::vector<OptRow> rows = options_rows(game, game.options().tab(), *texts,
                                                  std::pair{static_cast<std::uint32_t>(std::max(width, 0)),
                                                            static_cast<std::uint32_t>(std::max(height, 0))});
    const auto& document = options_document();
    if (!document) return;

    engine_ui::DataRow captions;
    for (const char* name :
         {"tab_controls", "tab_audio", "tab_graphics", "tab_display", "apply", "reset", "back"})
        engine_ui::row_set(captions, name, texts->t(std::string("kalmor3d.options.") + name).view());
    std::vector<engine_ui::DataRow> data;
    data.reserve(rows.size());
    for (const OptRow& row : rows) data.push_back(data_row(row));
    const engine_ui::Node* tree = shown_tree(*document, std::move(captions), std::move(data));
    if (!tree) return;

    engine_ui::UiState state;
    state.set_active_tab("opt_tabs", game.options().tab());
    state.set_scroll("opt_scroll", static_cast<std::int32_t>(std::min<std::uint32_t>(
                                       game.options().scroll(), std::numeric_limits<std::int32_t>::max())));

    ActionList actions = {{"opt_tabs__tab_0", opt_action::FIRST_TAB},
                          {"opt_tabs__tab_1", opt_action::FIRST_TAB + 1},
                          {"opt_tabs__tab_2", opt_action::FIRST_TAB + 2},
                          {"opt_tabs__tab_3", opt_action::FIRST_TAB + 3},
                          {"opt_apply", opt_action::APPLY},
                          {"opt_reset", opt_action::RESET},
                          {"opt_back", opt_action::BACK},
                          {"opt_scroll", opt_action::FIRST_SCROLL + game.options().tab()}};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        std::string id = "opt_ctl__" + std::to_string(i);
        show_value(state, id, rows[i].kind);
        actions.emplace_back(std::move(id), rows[i].id);
    }
    const engine_ui::Rect area{0, 0, static_cast<std::uint32_t>(std::max(width, 0)),
                               static_cast<std::uint32_t>(std::max(height, 0))};
    emit_bound_screen(*tree, state, area, actions, game.screen_state().hovered(), true, 0, out);
}

}  // namespace kalmor3d::game
