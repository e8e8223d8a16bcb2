#pragma once
// Turns a game's table of named systems into the simulation core's schedule, in table order.

#include <span>

#include "engine/core/error.hpp"
#include "engine/sim/schedule.hpp"
#include "engine/sim/static_text.hpp"

namespace common::schedule {

struct SystemEntry {
    engine_sim::StaticText name;
    engine_sim::SystemFn system;
};

// The first refused name ends the build; its error comes back unchanged.
engine_core::Result<engine_sim::Schedule> build_schedule(std::span<const SystemEntry> systems);

}  // namespace common::schedule
