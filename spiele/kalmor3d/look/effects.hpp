#pragma once
// The combat and traffic effects of the 2D view, derived from the world once per simulation tick:
// sparks where a gun fires, sparks, smoke, dust and a crater where something explodes, tracer dots
// along a shot's flight, dust and tracks behind moving units, dust where a unit or building is
// new, puffs at unloading harvesters and the open door of a war factory that has just let a unit
// out. Positions are image pixels of the view; nothing here enters the simulation.
//
// The game object keeps the fields and the carry-over lists between calls and calls `advance`
// every frame; it does nothing until the world's tick has moved on.

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/render/2d/grid.hpp"
#include "engine/sim/world.hpp"
#include "spiele/common/particles.hpp"
#include "spiele/kalmor3d/look/decals.hpp"

namespace kalmor3d::look {

using common::particles::EmitSpec;
using common::particles::ParticleField;

// Where a unit was when it last left a track.
struct TrailPosition {
    std::uint32_t index = 0;   // entity index
    float x = 0.0f, y = 0.0f;  // tiles
    bool operator==(const TrailPosition&) const = default;
};

// A war factory's door, open (and flashing) while the tick is before `open_until`.
struct FactoryDoor {
    std::uint32_t index = 0;  // entity index of the factory
    std::uint64_t open_until = 0;
    bool operator==(const FactoryDoor&) const = default;
};

// Ticks particles and decals by the ticks since `last_tick` (at most 120), emits what the current
// tick calls for with the sheet cell `cell`, and returns the world's tick. A tick at or before
// `last_tick` changes nothing. `trails`, the two seen lists and `doors` are the caller's, kept
// from call to call; both seen lists start empty for a match, so everything present on the first
// call counts as new.
std::uint64_t advance(ParticleField& particles, DecalField& decals, const engine_sim::World& world,
                      const engine_render::IsoView& view, std::uint32_t cell, std::uint64_t last_tick,
                      std::vector<TrailPosition>& trails, std::vector<std::uint32_t>& seen_units,
                      std::vector<std::uint32_t>& seen_buildings, std::vector<FactoryDoor>& doors);

// The bursts of `advance`, drawn with `cell`.
EmitSpec sparks(std::uint32_t count, std::uint32_t cell);
EmitSpec smoke(std::uint32_t count, std::uint32_t cell);
EmitSpec dust(std::uint32_t count, std::uint32_t cell);

// An explosion that started in the current tick, or a shot fired in it (six ticks to go).
bool fresh_combat(const engine_sim::World& world);

struct Shake {
    std::uint32_t duration = 0;  // simulation ticks
    float strength = 0.0f;
    bool operator==(const Shake&) const = default;
};
// None without an explosion starting in the current tick; else 24 ticks at min(n + 3, 8) for n
// explosions.
std::optional<Shake> shake_for(const engine_sim::World& world);

}  // namespace kalmor3d::look
