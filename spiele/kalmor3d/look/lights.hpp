#pragma once
// The point lights of the 2D view of a match: muzzle glow of shots in flight, the glow of fresh
// explosions, a faint green over the harvestable resource and the lit windows, beacons and power
// glow of buildings. A pure function of the world, its step and the view; nothing is kept between
// frames and nothing touches the simulation.
#include <cstdint>
#include <vector>

#include "engine/render/2d/grid.hpp"
#include "engine/render/2d/lighting.hpp"
#include "engine/sim/world.hpp"
#include "spiele/kalmor3d/rules/kinds.hpp"

namespace kalmor3d::look {

// Whether the warning beacon of the building with entity index `index` is lit at `tick`: 18
// steps of every 70, each building at its own offset.
bool beacon_lit(std::uint32_t index, std::uint64_t tick);
// Base, war factory, radar and the two turrets carry a beacon.
bool has_beacon(parts::BuildingKind kind);
// The phase, 0 to 2 pi, that spreads the waves of buildings apart by entity index.
float building_phase(std::uint32_t index);

// Appends the window, beacon and power lights of the first 10 buildings on screen.
void building_lights(const engine_sim::World& world, const engine_render::IsoView& view, std::uint64_t tick,
                     std::vector<engine_render::Light>& out);

// Shots, explosions, at most 12 resource tiles and the building lights, in that order; no
// occluders and an ambient of (0.97, 0.97, 1.0).
engine_render::Lighting lighting(const engine_sim::World& world, const engine_render::IsoView& view);

}  // namespace kalmor3d::look
