#pragma once
// Small shared routines of the game rules: tiles and points, the player's treasury, the match's
// single resource field and height layer, ownership, and the navigation grid of a new match.
// Tiles are indices x + width * y over the world's navigation grid.

#include <cstdint>
#include <optional>
#include <utility>

#include "engine/ecs/entity.hpp"
#include "engine/sim/nav_grid.hpp"
#include "engine/sim/world.hpp"
#include "spiele/kalmor3d/rules/catalog.hpp"
#include "spiele/kalmor3d/rules/parts.hpp"

namespace engine_assets {
class Terrain;
}

namespace kalmor3d::rules {

using engine_ecs::EntityId;
using engine_sim::World;
using parts::BuildingKind;
using parts::UnitKind;
using PlayerId = std::uint8_t;

// A world coordinate as a tile coordinate: nearest whole number, halves away from zero; none for
// NaN, infinities and results below 0; large values saturate and so fail any bounds test.
std::optional<std::uint32_t> tile_coord(float v);
// The tile of a world point, when it lies on the map.
std::optional<std::uint32_t> tile_of_point(const engine_sim::NavGrid& grid, float x, float y);
// The tile under an entity's position, when it lies on the map.
std::optional<std::uint32_t> tile_of(const World& world, EntityId entity);

bool tile_inside(const engine_sim::NavGrid& grid, std::uint32_t tile);
// 0 for a tile outside the grid, which is therefore blocked.
std::uint8_t cost_at(const engine_sim::NavGrid& grid, std::uint32_t tile);
void set_cost_at(World& world, std::uint32_t tile, std::uint8_t cost);

std::optional<std::pair<EntityId, parts::Treasury>> treasury_of(const World& world, PlayerId player);
std::optional<EntityId> field_entity(const World& world);
std::optional<EntityId> elevation_entity(const World& world);
bool owns(const World& world, PlayerId player, EntityId entity);
bool owns_building(const World& world, PlayerId player, BuildingKind kind);
std::optional<std::pair<float, float>> centre_of(const World& world, std::uint32_t tile);
// One of the catalog lookups the rules offer; nothing in the game calls it yet.
float speed_of(const catalog::Catalog& rows, UnitKind kind);
std::int32_t scale_health(std::int32_t current, std::int32_t old_max, std::int32_t new_max);

engine_sim::NavGrid nav_from_terrain(const engine_assets::Terrain& terrain);

// Saturating money arithmetic on unsigned 32-bit credits.
std::uint32_t add_credits(std::uint32_t credits, std::uint64_t amount);

}  // namespace kalmor3d::rules
