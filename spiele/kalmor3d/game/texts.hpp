#pragma once
// The game's data built into the program: the two language tables, the default key bindings and
// the built-in map, each the unchanged bytes of its file in the source tree.

#include <string_view>

#include "engine/core/locale.hpp"
#include "engine/input/action_map.hpp"

namespace kalmor3d::game {

// "key = value" tables of the same 143 keys under "kalmor3d.".
std::string_view english_table_text();
std::string_view german_table_text();
// "input/standard.ron".
std::string_view builtin_controls_text();
// The terrain text of "scenes/maps/kalmor-96x96-2p-seed481516.map".
std::string_view builtin_map_text();

inline constexpr std::string_view DEFAULT_MAP_NAME = "kalmor-96x96-2p-seed481516";

// The two tables with English as base and current language. A table that does not parse is a
// broken build and stops the program.
engine_core::Localization game_localization();

// The bindings of a content copy of "input/standard.ron" when one is valid UTF-8 and reads as an
// `ActionMap`, else the built-in ones (which always read).
engine_input::ActionMap controls_from_text(std::string_view text);
engine_input::ActionMap kalmor_default_controls();

}  // namespace kalmor3d::game
