#pragma once
// The game's fifteen systems in their run order. The names are part of engine state (the
// schedule is keyed by them) and the order decides every world a match passes through, so
// neither ever changes.

#include <array>

#include "engine/core/error.hpp"
#include "engine/sim/schedule.hpp"
#include "spiele/common/schedule.hpp"

namespace kalmor3d::systems {

extern const std::array<common::schedule::SystemEntry, 15> SYSTEMS;

// A fresh schedule over `SYSTEMS`.
engine_core::Result<engine_sim::Schedule> schedule();

}  // namespace kalmor3d::systems
