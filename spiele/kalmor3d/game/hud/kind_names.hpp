#pragma once
// The display names of the unit and building kinds in the current language (the HUD's selection
// block and build list, the cheat screen). Each name is written in the source as a translation
// call, so `engine loc gather` finds it with its English and German text.

#include "engine/core/locale.hpp"
#include "spiele/kalmor3d/rules/kinds.hpp"

namespace kalmor3d::game {

engine_core::TranslatedText unit_name(const engine_core::Translate& loc, parts::UnitKind kind);
engine_core::TranslatedText building_name(const engine_core::Translate& loc, parts::BuildingKind kind);

}  // namespace kalmor3d::game
