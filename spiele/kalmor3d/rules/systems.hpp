#pragma once
// The game's systems in their run order. The names are part of engine state (the schedule is
// keyed by them) and the order decides every world a match passes through, so neither ever
// changes; a new system takes its place in the one list in `systems.cpp`.

#include "engine/core/error.hpp"
#include "engine/sim/schedule.hpp"

namespace kalmor3d::systems {

// A fresh schedule of the game's systems.
engine_core::Result<engine_sim::Schedule> schedule();

}  // namespace kalmor3d::systems
