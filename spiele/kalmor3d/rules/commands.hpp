#pragma once
// The first system of a tick: every player command, in list order, routed to its routine and
// answered with outcome words. A refused command leaves the world as it was.

#include <span>

#include "engine/sim/command.hpp"
#include "engine/sim/events.hpp"
#include "engine/sim/world.hpp"

namespace kalmor3d::rules {

void apply_commands(engine_sim::World& world, std::span<const engine_sim::PlayerCommand> commands,
                    engine_sim::EventLog& log);
void apply_one(engine_sim::World& world, const engine_sim::PlayerCommand& command, engine_sim::EventLog& log);

}  // namespace kalmor3d::rules
