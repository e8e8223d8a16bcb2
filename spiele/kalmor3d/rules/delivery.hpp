#pragma once
// New units enter the world here, and the tile searches decide where: in front of a producing
// building's exit side, or on the nearest free tiles in square rings around a tile.

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/sim/events.hpp"
#include "spiele/kalmor3d/rules/catalog_file.hpp"
#include "spiele/kalmor3d/rules/lookups.hpp"

namespace kalmor3d::rules {

using engine_sim::EventLog;

std::optional<std::uint32_t> exit_tile(const engine_sim::NavGrid& grid, std::uint32_t tile,
                                       std::uint32_t width, std::uint32_t height, catalog::ExitDir exit);
std::optional<std::uint32_t> exit_tile_of(const World& world, const parts::Building& building);
// Rings 1 to 5, each from the top row down and left to right; never the tile itself.
std::optional<std::uint32_t> free_tile_near(const World& world, std::uint32_t tile);
// Exactly `count` tiles in the same walk, or none.
std::optional<std::vector<std::uint32_t>> free_tiles_near(const World& world, std::uint32_t tile,
                                                          std::uint32_t count);
std::optional<std::uint32_t> base_tile_of(const World& world, PlayerId player);

// Whether the store takes every component that a new unit of the kind is given.
bool takes_unit(const World& world, UnitKind kind);
// A unit already paid for: counted as produced, answered with "trained".
std::optional<EntityId> spawn_finished_unit(World& world, PlayerId player, UnitKind kind, float x, float y,
                                            EventLog& log);
// A unit bought now at its catalog price.
std::optional<EntityId> train_unit(World& world, PlayerId player, UnitKind kind, float x, float y,
                                   EventLog& log);

}  // namespace kalmor3d::rules
