#pragma once
// The game's screens as UI documents: the documents read once from the UI files and kept, as
// text and parsed, the menu theme every screen is drawn with, and the renderer that fills a
// document's texts, binds its nodes to action numbers and draws it over the whole screen.
//
//     render_ui_screen(game, w, h, out, pause_document(),
//                      {{"titel", "PAUSE"}}, {{"weiter", 110}});   // a click on "weiter" reports 110
//
// A document that cannot be read or is not UTF-8 stops the program at its first use; one that
// does not parse draws nothing.

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/pack/error.hpp"
#include "engine/render/2d/overlay.hpp"
#include "engine/ui/geometry.hpp"
#include "engine/ui/layout.hpp"
#include "engine/ui/node.hpp"
#include "engine/ui/state.hpp"
#include "engine/ui/theme.hpp"

namespace kalmor3d::game {

class Kalmor;

// (node id, text) and (node id, action number), in the order they are applied.
using LabelList = std::vector<std::pair<std::string, std::string>>;
using ActionList = std::vector<std::pair<std::string, std::uint32_t>>;

// The text of a mandatory document as one read gave it; stops the program when the read failed or
// the bytes are not UTF-8.
std::string ui_document_from(const engine_pack::PackResult<std::vector<std::uint8_t>>& read,
                             std::string_view name);
// The whole document `name`, read through a fresh `ui_fs`.
std::string load_ui_ron(std::string_view name);

// The retained documents; the first call of each reads it.
const std::string& title_ron();
const std::string& options_ron();
const std::string& pause_ron();
const std::string& cheat_ron();

// A screen document's tree, or none when the text does not parse.
std::optional<engine_ui::Node> parse_screen(std::string_view document);
// The retained documents parsed, on the first call of each; a screen draws a copy of its tree.
const std::optional<engine_ui::Node>& title_document();
const std::optional<engine_ui::Node>& pause_document();
const std::optional<engine_ui::Node>& cheat_document();

// The built-in fallback: the palette of the dark theme, every other value derived from it.
engine_ui::Theme basis_theme();
// The theme one read of "theme.ron" gives: the file's, else the fallback (one line on `err` when
// the file is unusable, none when it is absent); any other read failure stops the program.
engine_ui::Theme menu_theme_from(const engine_pack::PackResult<std::vector<std::uint8_t>>& read,
                                 std::ostream& err);
// The process-wide menu theme, built on first use.
const engine_ui::Theme& menu_theme();

// Sets the text of every Label or Button with that id that lies outside another match.
void set_label(engine_ui::Node& node, std::string_view id, std::string_view text);

// The shared tail of every screen: the list's ids interned, the first node bound to `hovered`
// focused, the tree laid out in `area` with the menu theme and emitted without a skin, and the
// items appended to `out`, buttons and hit rectangles (and with `widgets` also sliders and scroll
// areas) of a listed node reporting its action number; the first pair of a node decides. Buttons
// and hit rectangles of other nodes report their interned id plus `unbound_offset`.
void emit_bound_screen(const engine_ui::Node& tree, engine_ui::UiState& state, engine_ui::Rect area,
                       const ActionList& actions, std::optional<std::uint32_t> hovered, bool widgets,
                       std::uint32_t unbound_offset, std::vector<engine_render::Overlay>& out);
// The same over `laid`, the tree's layout in the screen area with the menu theme, made before by
// a screen that keeps it while its tree and the area stay.
void emit_laid_screen(const engine_ui::Node& tree, const engine_ui::Laid& laid, engine_ui::UiState& state,
                      const ActionList& actions, std::optional<std::uint32_t> hovered, bool widgets,
                      std::uint32_t unbound_offset, std::vector<engine_render::Overlay>& out);

// Draws one screen document over the whole screen, its labels set and its nodes bound; none
// draws nothing.
void render_ui_screen(const Kalmor& game, std::int32_t width, std::int32_t height,
                      std::vector<engine_render::Overlay>& out,
                      const std::optional<engine_ui::Node>& document, const LabelList& labels,
                      const ActionList& actions);

// The pause menu's buttons.
inline constexpr std::uint32_t PAUSE_RESUME = 110;
inline constexpr std::uint32_t PAUSE_OPTIONS = 111;
inline constexpr std::uint32_t PAUSE_QUIT = 112;

// The pause screen from "pause.ron" in the current language.
void draw_pause_screen(const Kalmor& game, std::int32_t width, std::int32_t height,
                       std::vector<engine_render::Overlay>& out);

}  // namespace kalmor3d::game
