/*
 * Parses the built-in texts into the localization and the key bindings. Built-in data that does
 * not parse stops the program through fault, while a content copy of the bindings that does not
 * parse gives way to the built-in one.
 */
#include "spiele/kalmor3d/game/texts.hpp"

#include <string>
#include <vector>

#include "engine/core/fault.hpp"
#include "engine/input/bindings_ron.hpp"
#include "spiele/kalmor3d/look/content.hpp"

namespace kalmor3d::game {

engine_core::Localization game_localization() {
    auto en = engine_core::StringTable::from_text("en", english_table_text());
    if (!en) engine_core::fault("eingebettete en-Tabelle muss laden: " + en.error().to_text());
    auto de = engine_core::StringTable::from_text("de", german_table_text());
    if (!de) engine_core::fault("eingebettete de-Tabelle muss laden: " + de.error().to_text());
    std::vector<engine_core::StringTable> tables;
    tables.push_back(std::move(*en));
    tables.push_back(std::move(*de));
    // The base language has to be among the tables passed in, which is why "en" matches the first
    // table's name.
    auto loc = engine_core::Localization::with_base_language(std::move(tables), "en");
    if (!loc) engine_core::fault("eingebettete Lokalisierung muss bauen: " + loc.error().to_text());
    return std::move(*loc);
}

// Tries the given text first and parses the built-in one only when that fails, so the fault below
// concerns built-in data alone.
engine_input::ActionMap controls_from_text(std::string_view text) {
    // A copy that does not read is treated like a missing one: the player keeps working keys.
    if (auto map = engine_input::parse_action_map(text)) return std::move(*map);
    auto builtin = engine_input::parse_action_map(builtin_controls_text());
    if (!builtin)
        engine_core::fault("input/standard.ron ist gueltiges ActionMap-RON: " + builtin.error().to_string());
    return std::move(*builtin);
}

engine_input::ActionMap kalmor_default_controls() {
    // The built-in text is handed over as the substitute for a missing content copy.
    const std::string text = look::content_text("input/standard.ron", builtin_controls_text());
    return controls_from_text(text);
}

}  // namespace kalmor3d::game
