#pragma once
// The built-in skirmish: two teams of units in a 24-unit square arena, reinforced by random
// waves, that walk toward the nearest enemy, stop within firing range, shoot, take damage and
// die. The same tick rate, seed and command stream always give the same world and checksum.

#include <cstdint>
#include <span>

#include "engine/core/error.hpp"
#include "engine/core/time.hpp"
#include "engine/ecs/entity.hpp"
#include "engine/sim/command.hpp"
#include "engine/sim/events.hpp"
#include "engine/sim/schedule.hpp"
#include "engine/sim/world.hpp"

namespace engine_sim::demo {

inline constexpr float ARENA_MIN = -12.0f;
inline constexpr float ARENA_MAX = 12.0f;
inline constexpr float WALK_SPEED = 1.5f;
inline constexpr std::int32_t UNIT_HEALTH = 30;
inline constexpr float STOP_DISTANCE = 4.0f;
inline constexpr float MIN_MOVE = 1e-4f;
inline constexpr std::uint64_t WAVE_INTERVAL = 50;
inline constexpr std::size_t WAVE_CAP = 47;

// The world at tick 0: the nine components registered, three units per team facing each other.
engine_core::Result<World> skirmish(engine_core::TickRate rate, std::uint64_t seed);
// The nine systems in their fixed order.
engine_core::Result<Schedule> schedule();

// A unit at (x, y) clamped to the arena, standing, with full health.
EntityId spawn_unit(World& world, std::uint8_t team, float x, float y);
// Entities holding Health.
std::size_t unit_count(const World& world);

// Per axis into the arena; NaN stays NaN.
float clamp_to_arena(float v);

void apply_commands(World& world, std::span<const PlayerCommand> commands, EventLog& events);
void seek_nearest_enemy(World& world, std::span<const PlayerCommand> commands, EventLog& events);
void spawn_wave(World& world, std::span<const PlayerCommand> commands, EventLog& events);
void integrate_motion(World& world, std::span<const PlayerCommand> commands, EventLog& events);

// The fixed texts with which a broken invariant of the demo stops the program.
inline constexpr const char* INSERT_FAULT =
    "the demo registers nine component types and only inserts into entities it knows are alive, so neither "
    "failure of World::insert can occur here";
inline constexpr const char* REMOVE_FAULT =
    "only entities a query just reported are asked to give up a component";
inline constexpr const char* DESPAWN_FAULT = "only entities a query just reported are despawned here";

}  // namespace engine_sim::demo
