#pragma once
// Fighting: weapon cooldowns, target choice and chasing, salvos and shots, damage with splash,
// and the removal of the dead, who leave explosions and give their tiles back.

#include "spiele/kalmor3d/rules/harvest.hpp"

namespace kalmor3d::rules {

// Ticks from firing to the shot's landing, counting the tick it is fired in.
inline constexpr std::uint32_t SHOT_TICKS = 6;
// From this many candidates on, target choice goes through the combat grid.
inline constexpr std::size_t COMBAT_GRID_MIN = 128;

void advance_cooldowns(World& world, Commands commands, engine_sim::EventLog& log);
void fire(World& world, Commands commands, engine_sim::EventLog& log);
void resolve_shots(World& world, Commands commands, engine_sim::EventLog& log);
void remove_dead(World& world, Commands commands, engine_sim::EventLog& log);

// Percent of the warhead against the entity's armour times the base damage, at least 1; 64-bit
// intermediates, saturating.
std::int32_t damage_against(const World& world, EntityId target, parts::Warhead warhead, std::int32_t base);

}  // namespace kalmor3d::rules
