#pragma once
// Getting around: ground units along the flow field, hovering aircraft in straight lines, idle
// units pushed apart, and the fixed-wing aircraft's take-off, circling, return and rearming.

#include "spiele/kalmor3d/rules/harvest.hpp"
#include "spiele/kalmor3d/rules/reach.hpp"

namespace kalmor3d::rules {

inline constexpr std::int32_t FLIGHT_ALTITUDE = 48;
inline constexpr std::uint32_t AMMUNITION = 6;

// Moves `from` by at most `step` toward `to`, never past it.
Point step_toward(Point from, Point to, float step);

void move_units(World& world, Commands commands, engine_sim::EventLog& log);
void separate_units(World& world, Commands commands, engine_sim::EventLog& log);
void fly(World& world, Commands commands, engine_sim::EventLog& log);

}  // namespace kalmor3d::rules
