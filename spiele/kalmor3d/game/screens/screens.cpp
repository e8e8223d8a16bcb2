/*
 * Turns the screen documents into overlay items that report the game's own action numbers. A
 * document is read and checked as text, parsed into a tree and kept, and each draw works on a copy
 * of that tree. Drawing runs through render_ui_screen, emit_bound_screen and emit_laid_screen:
 * labels are set before the layout is made, the layout is emitted with the same theme, and the ids
 * of the emitted items are replaced last. The retained texts, trees and theme are shared by the
 * whole process and stay as the first use found them.
 */
#include "spiele/kalmor3d/game/screens/screens.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <iostream>
#include <variant>

#include "engine/core/fault.hpp"
#include "engine/core/text.hpp"
#include "engine/ui/emit.hpp"
#include "engine/ui/layout.hpp"
#include "engine/ui/skin.hpp"
#include "spiele/kalmor3d/game/kalmor.hpp"
#include "spiele/kalmor3d/game/screens/ui_files.hpp"

namespace kalmor3d::game {

namespace {

namespace ov = engine_render::overlay;
using engine_render::Overlay;

// The view borrows the vector's bytes, so the vector must outlive it.
std::string_view as_text(const std::vector<std::uint8_t>& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The actions by the state's key of their id, in the list's order (the first of an id counts).
using BoundKeys = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

// A linear search that stops at the first match: with the pairs (5, 100), (6, 7), (5, 55) the key
// 5 gives 100 and 55 is never reached.
std::optional<std::uint32_t> bound_number(const BoundKeys& keys, std::uint32_t key) {
    for (const auto& [id, number] : keys)
        if (id == key) return number;
    return std::nullopt;
}

}  // namespace

std::string ui_document_from(const engine_pack::PackResult<std::vector<std::uint8_t>>& read,
                             std::string_view name) {
    // The result is dereferenced right after this check, which relies on the fault not returning.
    if (!read)
        engine_core::fault(
            fmt::format("kalmor3d: Pflicht-UI-RON {} nicht ladbar ({}): ohne sie bleibt der "
                        "Bildschirm leer",
                        name, read.error().message));
    const std::string_view text = as_text(*read);
    // Checked before the copy, so that no caller hands the parser bytes that are not UTF-8.
    if (!engine_core::is_valid_utf8(text))
        engine_core::fault(fmt::format("kalmor3d: Pflicht-UI-RON {} ist kein gueltiges UTF-8", name));
    return std::string(text);
}

std::string load_ui_ron(std::string_view name) {
    // The read result is a temporary that lives to the end of this expression; the returned string
    // is its own copy.
    return ui_document_from(ui_fs().read(name), name);
}

// The read happens once per process.
const std::string& title_ron() {
    // Filled on the first call and constant afterwards, so an asset base set later no longer
    // changes this text. The returned reference stays valid while the process runs.
    static const std::string text = load_ui_ron("title.ron");
    return text;
}
const std::string& options_ron() {
    static const std::string text = load_ui_ron("options.ron");
    return text;
}
const std::string& pause_ron() {
    static const std::string text = load_ui_ron("pause.ron");
    return text;
}
const std::string& cheat_ron() {
    static const std::string text = load_ui_ron("cheat.ron");
    return text;
}

std::optional<engine_ui::Node> parse_screen(std::string_view document) {
    auto tree = engine_ui::Node::from_ron(document);
    // The parser's error is dropped here; callers learn only that there is no tree.
    if (!tree) return std::nullopt;
    return std::move(*tree);
}

// Parsed on the first draw and kept: parsing a document again was most of every frame.
const std::optional<engine_ui::Node>& title_document() {
    // An empty result is kept as well, so a document that does not parse is not tried again and
    // its screen stays blank.
    static const std::optional<engine_ui::Node> tree = parse_screen(title_ron());
    return tree;
}
const std::optional<engine_ui::Node>& pause_document() {
    static const std::optional<engine_ui::Node> tree = parse_screen(pause_ron());
    return tree;
}
const std::optional<engine_ui::Node>& cheat_document() {
    static const std::optional<engine_ui::Node> tree = parse_screen(cheat_ron());
    return tree;
}

engine_ui::Theme basis_theme() {
    const engine_ui::Theme dark = engine_ui::Theme::dark();
    return engine_ui::Theme::from_palette(
        {dark.bg, dark.surface, dark.text, dark.accent, dark.muted, dark.danger});
}

engine_ui::Theme menu_theme_from(const engine_pack::PackResult<std::vector<std::uint8_t>>& read,
                                 std::ostream& err) {
    if (!read) {
        // The theme file is optional, so its absence is the one read error that does not end the
        // program.
        if (read.error().code == engine_core::ErrorCode::ENTITY_NOT_FOUND) return basis_theme();
        engine_core::fault(fmt::format("kalmor3d: theme.ron nicht ladbar ({}): {}",
                                       engine_core::variant_name(read.error().code), read.error().message));
    }
    const std::string_view text = as_text(*read);
    // Text that is not UTF-8 and text that does not parse both fall through to the same warning
    // below.
    if (engine_core::is_valid_utf8(text))
        if (auto theme = engine_ui::Theme::from_ron(text)) return *theme;
    err << "kalmor3d: theme.ron nicht lesbar, nutze das Basis-Theme\n";
    return basis_theme();
}

const engine_ui::Theme& menu_theme() {
    static const engine_ui::Theme theme = menu_theme_from(ui_fs().read("theme.ron"), std::cerr);
    return theme;
}

void set_label(engine_ui::Node& node, std::string_view id, std::string_view text) {
    // A match ends the descent even when its widget is neither a label nor a button. A node
    // without an id never matches, not even an empty search id.
    if (node.id && *node.id == id) {
        if (auto* label = std::get_if<engine_ui::widget::Label>(&node.widget))
            label->text = std::string(text);
        else if (auto* button = std::get_if<engine_ui::widget::Button>(&node.widget))
            button->text = std::string(text);
        return;
    }
    // Siblings are still searched after a match, so the same id in separate branches is set in
    // each of them.
    for (engine_ui::Node& child : node.children) set_label(child, id, text);
}

void emit_bound_screen(const engine_ui::Node& tree, engine_ui::UiState& state, engine_ui::Rect area,
                       const ActionList& actions, std::optional<std::uint32_t> hovered, bool widgets,
                       std::uint32_t unbound_offset, std::vector<Overlay>& out) {
    // The layout must use the theme that the emission uses, or sizes and drawing would not agree.
    emit_laid_screen(tree, engine_ui::layout_tree(tree, area, menu_theme()), state, actions, hovered, widgets,
                     unbound_offset, out);
}

void emit_laid_screen(const engine_ui::Node& tree, const engine_ui::Laid& laid, engine_ui::UiState& state,
                      const ActionList& actions, std::optional<std::uint32_t> hovered, bool widgets,
                      std::uint32_t unbound_offset, std::vector<Overlay>& out) {
    // Interned once, so that matching an item against the actions compares numbers, not ids.
    BoundKeys keys;
    keys.reserve(actions.size());
    // Must be the state that is passed to emit_tree, because the emitted items carry ids interned
    // there.
    for (const auto& entry : actions) keys.emplace_back(state.intern(entry.first), entry.second);
    if (hovered) {
        // The pointer's target arrives as an action number and is turned back into a node id: 110
        // with the pair ("weiter", 110) focuses "weiter". A number that is not in the list leaves
        // the focus as the caller set it.
        const auto first = std::ranges::find(actions, *hovered, &ActionList::value_type::second);
        if (first != actions.end()) state.focus = state.intern(first->first);
    }
    const engine_ui::Theme& theme = menu_theme();
    const engine_ui::Skin skin;
    std::vector<Overlay> items;
    // Emitted into a local list, so the rebinding below cannot touch items that `out` already
    // holds.
    engine_ui::emit_tree(tree, laid, state, theme, skin, items);

    // A listed node takes its action number, another one is shifted: interned id 3 with an offset
    // of 1000 reports 1003.
    const auto rebind = [&](std::uint32_t& id) {
        if (const auto number = bound_number(keys, id))
            id = *number;
        else
            id += unbound_offset;
    };
    // Unlike buttons, an unlisted slider or scroll area keeps its interned id without the offset.
    const auto rebind_widget = [&](std::uint32_t& id) {
        if (const auto number = bound_number(keys, id)) id = *number;
    };
    out.reserve(out.size() + items.size());
    for (Overlay& item : items) {
        // Items of other kinds, and sliders and scroll areas while `widgets` is off, pass
        // unchanged and keep their place in the drawing order.
        if (auto* hit = std::get_if<ov::HitRect>(&item))
            rebind(hit->id);
        else if (auto* button = std::get_if<ov::Button>(&item))
            rebind(button->id);
        else if (auto* slider = std::get_if<ov::Slider>(&item); slider && widgets)
            rebind_widget(slider->id);
        else if (auto* scroll = std::get_if<ov::ScrollArea>(&item); scroll && widgets)
            rebind_widget(scroll->id);
        out.push_back(std::move(item));
    }
}

void render_ui_screen(const Kalmor& game, std::int32_t width, std::int32_t height, std::vector<Overlay>& out,
                      const std::optional<engine_ui::Node>& document, const LabelList& labels,
                      const ActionList& actions) {
    if (!document) return;
    // The retained tree is shared, so the labels go into a copy and do not leak into later draws.
    engine_ui::Node tree = *document;
    for (const auto& [id, text] : labels) set_label(tree, id, text);
    // A new state for each draw: the focus comes from the hovered button alone.
    engine_ui::UiState state;
    // Clamped before the cast, since a width of -1 would become 4294967295.
    const engine_ui::Rect area{0, 0, static_cast<std::uint32_t>(std::max(width, 0)),
                               static_cast<std::uint32_t>(std::max(height, 0))};
    emit_bound_screen(tree, state, area, actions, game.screen_state().hovered(), false, 0, out);
}

void draw_pause_screen(const Kalmor& game, std::int32_t width, std::int32_t height,
                       std::vector<Overlay>& out) {
    LabelList labels;
    {
        // Looked up on each draw, so a change of language shows in the next frame.
        const auto* texts = &game.localization();
        for (const auto& [id, key] : {std::pair{"titel", "kalmor3d.menu.pause_title"},
                                      std::pair{"weiter", "kalmor3d.menu.pause_resume"},
                                      std::pair{"optionen", "kalmor3d.menu.pause_options"},
                                      std::pair{"beenden", "kalmor3d.menu.pause_quit"}})
            labels.emplace_back(id, texts->t(key).str());
    }
    // "titel" gets a text but no number, as it is not a button of the menu.
    render_ui_screen(game, width, height, out, pause_document(), labels,
                     {{"weiter", PAUSE_RESUME}, {"optionen", PAUSE_OPTIONS}, {"beenden", PAUSE_QUIT}});
}

}  // namespace kalmor3d::game
