#pragma once
// The routines behind the verbs that act on a player's production and buildings: queueing and
// cancelling build orders, rally points, selling, repair, and deploying or packing up the
// construction vehicle.

#include <cstdint>

#include "engine/sim/events.hpp"
#include "spiele/kalmor3d/rules/lookups.hpp"

namespace kalmor3d::rules {

using engine_sim::EventLog;

void enqueue(World& world, PlayerId player, bool is_unit, std::uint8_t kind, EventLog& log);
void cancel_last(World& world, PlayerId player, std::uint32_t post, EventLog& log);
void set_rally(World& world, PlayerId player, std::uint32_t tile, EventLog& log);
void sell_building(World& world, PlayerId player, EntityId building, EventLog& log);
void toggle_repair(World& world, PlayerId player, EntityId building, EventLog& log);
void set_building_rally(World& world, PlayerId player, EntityId building, parts::Rally rally, EventLog& log);
void deploy_at(World& world, PlayerId player, std::uint32_t tile, EventLog& log);
// Whether the player may order the kind now: a producer it owns and the prerequisites.
bool can_build(const World& world, PlayerId player, bool is_unit, std::uint8_t kind);

// Gives a removed building's tiles their old navigation costs back.
void restore_ground(World& world, const parts::Building& building);

}  // namespace kalmor3d::rules
