#pragma once
// Income: harvesters drive to the nearest reachable zorvite, take a unit per pulse, drive home
// when full, dock and unload for credits; the field grows back slowly. Also the repair system,
// which turns credits back into building health.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "engine/sim/command.hpp"
#include "engine/sim/events.hpp"
#include "spiele/kalmor3d/rules/catalog_file.hpp"
#include "spiele/kalmor3d/rules/lookups.hpp"

namespace kalmor3d::rules {

using Commands = std::span<const engine_sim::PlayerCommand>;

inline constexpr std::uint32_t CARGO_CAPACITY = 8;
inline constexpr std::uint32_t CREDITS_PER_UNIT = 20;
inline constexpr std::uint32_t DOCKING_TICKS = 12;

void seek_kalmor(World& world, Commands commands, engine_sim::EventLog& log);
void harvest(World& world, Commands commands, engine_sim::EventLog& log);
void unload(World& world, Commands commands, engine_sim::EventLog& log);
void regrow(World& world, Commands commands, engine_sim::EventLog& log);
void repair(World& world, Commands commands, engine_sim::EventLog& log);

std::optional<std::uint32_t> nearest_reachable_kalmor(World& world, const std::vector<std::uint8_t>& field,
                                                      float x, float y);
std::optional<std::uint32_t> unload_point_of(const World& world, PlayerId player, float x, float y);
std::optional<catalog::ExitDir> unload_exit_at(const World& world, PlayerId player, std::uint32_t tile);
std::optional<std::uint32_t> free_tile_near_front(const World& world, std::uint32_t tile,
                                                  catalog::ExitDir exit);
void record_harvest(World& world, PlayerId player, std::uint32_t amount);

}  // namespace kalmor3d::rules
