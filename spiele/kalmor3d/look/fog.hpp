#pragma once
// Fog of war of the local player (player 0): what its units and buildings see now and what it has
// ever seen, the fog quads over the rest of the 2D view and the minimap of the HUD. Presentation
// only: the simulation and the computer players never look at it.
#include <cstdint>
#include <span>
#include <vector>

#include "engine/assets/terrain.hpp"
#include "engine/render/2d/grid.hpp"
#include "engine/render/2d/sprite_batch.hpp"
#include "engine/sim/world.hpp"

namespace kalmor3d::look {

// Rebuilds `visible` and adds to `explored`; both hold width x height bytes.
void update_sight(const engine_sim::World& world, std::uint32_t width, std::uint32_t height,
                  std::span<std::uint8_t> visible, std::span<std::uint8_t> explored);

// One tinted white rectangle per tile not seen now: dim where explored, nearly black elsewhere.
void fog_quads(const engine_render::IsoView& view, std::uint8_t layer, std::uint32_t first,
               std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> visible,
               std::span<const std::uint8_t> explored, std::vector<engine_render::SpriteQuad>& out);

// One RGBA8 pixel per tile, row after row.
std::vector<std::uint8_t> minimap_pixels(const engine_assets::Terrain& terrain,
                                         const engine_sim::World& world,
                                         std::span<const std::uint8_t> visible,
                                         std::span<const std::uint8_t> explored);
// The same from the map's ground bytes; tiles without a byte stay transparent.
std::vector<std::uint8_t> minimap_pixels(std::span<const std::uint8_t> ground, std::uint32_t width,
                                         std::uint32_t height, const engine_sim::World& world,
                                         std::span<const std::uint8_t> visible,
                                         std::span<const std::uint8_t> explored);

}  // namespace kalmor3d::look
