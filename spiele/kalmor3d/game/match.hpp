#pragma once
// What a running match reports, read from its world alone: the outcome and each side's tallies.

#include <vector>

#include "engine/app/game.hpp"

namespace kalmor3d::game {

// Won by the one side that still has a building or a construction vehicle, drawn when no side has.
engine_app::Outcome match_outcome(const engine_app::World& world);
// Both sides in order: the live entities, and the tallies "units", "buildings", "credits",
// "harvested" and "produced".
std::vector<engine_app::SideReport> side_reports(const engine_app::World& world);

}  // namespace kalmor3d::game
