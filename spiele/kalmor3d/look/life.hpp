#pragma once
// The ambient animation of the 2D view, so a match never stands still: a faint drifting shimmer
// over trees and bushes, glitter on water and forest tiles, lit windows, blinking beacons and a
// pulsing power glow on buildings, and a red flash above a war factory's open door. A pure
// function of its inputs and the tick: no state, no random stream; objects differ by hashes of
// their tile or entity index.
//
// Each function appends translucent square quads of the given main-sheet cell to `out`, tie ids
// continuing the list's length; the caps count every quad already in the list.
#include <cstdint>
#include <span>
#include <vector>

#include "engine/render/2d/grid.hpp"
#include "engine/render/2d/sprite_batch.hpp"
#include "engine/sim/world.hpp"
#include "spiele/kalmor3d/look/effects.hpp"
#include "spiele/kalmor3d/look/props.hpp"

namespace kalmor3d::look {

// Trees and bushes among the props sway; nothing is added once `out` holds 600 quads.
void sway_trees(std::span<const PropInstance> props, const engine_render::IsoView& view, std::uint32_t cell,
                std::uint8_t layer, std::uint64_t tick, std::vector<engine_render::SpriteQuad>& out);

// Windows, beacons and power glow of every building on screen, and the door flash of the war
// factories in `doors` that are still open at `tick`.
void building_glow(const engine_sim::World& world, const engine_render::IsoView& view, std::uint32_t cell,
                   std::uint8_t layer, std::uint64_t tick, std::span<const FactoryDoor> doors,
                   std::vector<engine_render::SpriteQuad>& out);

// About three in five water and tree tiles glitter; nothing is added once `out` holds 900 quads.
// `ground` holds the map's ground kinds row by row, `width` tiles a row.
void water_tree_shimmer(std::span<const std::uint8_t> ground, std::uint32_t width,
                        const engine_render::IsoView& view, std::uint32_t cell, std::uint8_t layer,
                        std::uint64_t tick, std::vector<engine_render::SpriteQuad>& out);

}  // namespace kalmor3d::look
