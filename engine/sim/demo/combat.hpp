#pragma once
// The combat half of the skirmish: ready units fire at an enemy within range, projectiles fly
// straight at their target, a close projectile deals damage and vanishes, spent projectiles
// expire, and units without health leave the world.

#include <cstdint>
#include <span>

#include "engine/ecs/entity.hpp"
#include "engine/sim/command.hpp"
#include "engine/sim/events.hpp"
#include "engine/sim/world.hpp"

namespace engine_sim::demo {

inline constexpr float FIRING_RANGE = 4.0f;
inline constexpr float PROJECTILE_SPEED = 6.0f;
inline constexpr std::uint32_t SHOT_COOLDOWN = 25;
inline constexpr std::uint32_t PROJECTILE_LIFETIME = 90;
inline constexpr float HIT_RADIUS = 0.35f;
inline constexpr std::int32_t HIT_DAMAGE = 7;
inline constexpr float MIN_AIM = 1e-4f;

// A projectile at (x, y), unclamped, flying with (vx, vy) at `target`.
EntityId spawn_projectile(World& world, float x, float y, float vx, float vy, EntityId target);
// Removes a live entity with all its components.
void despawn(World& world, EntityId entity);

void advance_cooldowns(World& world, std::span<const PlayerCommand> commands, EventLog& events);
void fire_projectiles(World& world, std::span<const PlayerCommand> commands, EventLog& events);
void resolve_hits(World& world, std::span<const PlayerCommand> commands, EventLog& events);
void expire_lifetimes(World& world, std::span<const PlayerCommand> commands, EventLog& events);
void despawn_dead(World& world, std::span<const PlayerCommand> commands, EventLog& events);

}  // namespace engine_sim::demo

namespace engine_sim::combat {
using demo::advance_cooldowns;
using demo::despawn_dead;
using demo::expire_lifetimes;
using demo::fire_projectiles;
using demo::resolve_hits;
}  // namespace engine_sim::combat
