// The options screen drawn from its document: the rows of the shown page become the data rows of
// the document's repeat block, and every control reports its row's action number.
#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/ui/bind.hpp"
#include "engine/ui/layout.hpp"
#include "engine/ui/node.hpp"
#include "engine/ui/state.hpp"
#include "spiele/kalmor3d/game/kalmor.hpp"
#include "spiele/kalmor3d/game/screens/options.hpp"
#include "spiele/kalmor3d/game/screens/screens.hpp"

namespace kalmor3d::game {

namespace {

// The placeholders of the document's fixed captions, each filled from "kalmor3d.options.<name>".
constexpr std::array<const char*, 7> CAPTIONS{"tab_controls", "tab_audio", "tab_graphics", "tab_display",
                                              "apply",        "reset",     "back"};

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

// Whether two rows put the same into the tree and the action list: their action, template, label,
// choices or key text (a value, a switch's state or a slider's position, lives in the frame's
// widget state).
bool shown_alike(const OptRow& a, const OptRow& b) {
    if (a.id != b.id || a.label != b.label || a.kind.index() != b.kind.index()) return false;
    if (const auto* s = std::get_if<opt::Slider>(&a.kind)) return s->max == std::get<opt::Slider>(b.kind).max;
    if (const auto* c = std::get_if<opt::Choice>(&a.kind))
        return c->choices == std::get<opt::Choice>(b.kind).choices;
    if (const auto* k = std::get_if<opt::KeyBind>(&a.kind))
        return k->text == std::get<opt::KeyBind>(b.kind).text;
    return true;
}

// The document as a frame shows it, the captions filled in and the page's rows expanded, its
// layout in the screen area, and the action of each control. Kept from the frame before (one per drawing
// thread), since only another language, other rows (a page switch, a new key's text) or another area change
// it, and copying the whole tree was most of a frame.
struct ShownTree {
    std::vector<std::string> captions;
    std::uint8_t tab = 0;
    std::vector<OptRow> rows;
    std::optional<engine_ui::Node> tree;  // none when the rows do not expand
    engine_ui::Rect area;
    engine_ui::Laid laid;
    ActionList actions;  // the fixed controls' first, then one per row
};

constexpr std::size_t FIXED_ACTIONS = 8;

ActionList actions_of(std::uint8_t tab, const std::vector<OptRow>& rows) {
    ActionList actions = {{"opt_tabs__tab_0", opt_action::FIRST_TAB},
                          {"opt_tabs__tab_1", opt_action::FIRST_TAB + 1},
                          {"opt_tabs__tab_2", opt_action::FIRST_TAB + 2},
                          {"opt_tabs__tab_3", opt_action::FIRST_TAB + 3},
                          {"opt_apply", opt_action::APPLY},
                          {"opt_reset", opt_action::RESET},
                          {"opt_back", opt_action::BACK},
                          {"opt_scroll", opt_action::FIRST_SCROLL + tab}};
    for (std::size_t i = 0; i < rows.size(); ++i)
        actions.emplace_back("opt_ctl__" + std::to_string(i), rows[i].id);
    return actions;
}

const ShownTree* shown_tree(const engine_ui::Node& document, std::vector<std::string> captions,
                            std::uint8_t tab, const std::vector<OptRow>& rows, engine_ui::Rect area) {
    thread_local std::optional<ShownTree> shown;
    const bool same = shown && shown->tab == tab && shown->captions == captions &&
                      std::ranges::equal(shown->rows, rows, shown_alike);
    if (!same) {
        engine_ui::Node root = document;
        engine_ui::DataRow filled;
        for (std::size_t i = 0; i < CAPTIONS.size(); ++i)
            engine_ui::row_set(filled, CAPTIONS[i], captions[i]);
        engine_ui::fill_placeholders(root, filled);
        std::vector<engine_ui::DataRow> data;
        data.reserve(rows.size());
        for (const OptRow& row : rows) data.push_back(data_row(row));
        engine_ui::UiState lists;
        lists.set_list("opt.zeilen", std::move(data));
        auto expanded = engine_ui::expand_tree(root, lists);
        shown = ShownTree{std::move(captions),
                          tab,
                          rows,
                          expanded ? std::optional(std::move(*expanded)) : std::nullopt,
                          area,
                          {},
                          actions_of(tab, rows)};
        if (shown->tree) shown->laid = engine_ui::layout_tree(*shown->tree, area, menu_theme());
    } else if (shown->area != area && shown->tree) {
        shown->area = area;
        shown->laid = engine_ui::layout_tree(*shown->tree, area, menu_theme());
    }
    return shown->tree ? &*shown : nullptr;
}

}  // namespace

void draw_options(const Kalmor& game, std::int32_t width, std::int32_t height,
                  std::vector<engine_render::Overlay>& out) {
    const auto* texts = &game.localization();
    const std::vector<OptRow> rows = options_rows(game, game.options().tab(), *texts);
    const auto& document = options_document();
    if (!document) return;

    std::vector<std::string> captions;
    captions.reserve(CAPTIONS.size());
    for (const char* name : CAPTIONS)
        captions.push_back(texts->t(std::string("kalmor3d.options.") + name).str());
    const engine_ui::Rect area{0, 0, static_cast<std::uint32_t>(std::max(width, 0)),
                               static_cast<std::uint32_t>(std::max(height, 0))};
    const ShownTree* shown = shown_tree(*document, std::move(captions), game.options().tab(), rows, area);
    if (!shown) return;

    engine_ui::UiState state;
    state.set_active_tab("opt_tabs", game.options().tab());
    state.set_scroll("opt_scroll", static_cast<std::int32_t>(std::min<std::uint32_t>(
                                       game.options().scroll(), std::numeric_limits<std::int32_t>::max())));

    for (std::size_t i = 0; i < rows.size(); ++i)
        show_value(state, shown->actions[FIXED_ACTIONS + i].first, rows[i].kind);
    emit_laid_screen(*shown->tree, shown->laid, state, shown->actions, game.screen_state().hovered(), true, 0,
                     out);
}

}  // namespace kalmor3d::game
