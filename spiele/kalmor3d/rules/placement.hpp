#pragma once
// Where a building may stand, the placement preview under the build cursor, putting buildings
// into the world (bought now or paid through the queue), the "place" verb, and what a click on
// one of the player's own buildings means.

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/sim/events.hpp"
#include "spiele/kalmor3d/rules/lookups.hpp"

namespace kalmor3d::rules {

using engine_sim::EventLog;

struct PreviewCell {
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool buildable = false;
    bool operator==(const PreviewCell&) const = default;
};

struct PlacementPreview {
    std::vector<PreviewCell> cells;
    bool valid = false;
    bool near = false;
};

bool buildable(const engine_sim::NavGrid& grid, std::uint32_t tile);
// Row by row from the top; none when the tile is off the grid or the rectangle runs past an edge.
std::optional<std::vector<std::uint32_t>> footprint_tiles(const engine_sim::NavGrid& grid, std::uint32_t tile,
                                                          std::uint32_t width, std::uint32_t height);
std::optional<std::vector<std::uint8_t>> footprint_ground(const engine_sim::NavGrid& grid, std::uint32_t tile,
                                                          std::uint32_t width, std::uint32_t height);
bool footprint_buildable(const engine_sim::NavGrid& grid, std::uint32_t tile, std::uint32_t width,
                         std::uint32_t height);
// One cost byte for every tile of the kind's footprint; nothing in the game calls it yet.
std::vector<std::uint8_t> footprint_cost_uniform(const catalog::Catalog& rows, BuildingKind kind,
                                                 std::uint8_t cost);
// The footprint of a placed building on the world's grid, or none.
std::optional<std::vector<std::uint32_t>> building_footprint(const World& world,
                                                             const parts::Building& building);
bool near_own_building(const World& world, PlayerId player, std::uint32_t tile);

PlacementPreview placement_preview(const World& world, PlayerId player, BuildingKind kind,
                                   std::uint32_t tile);
std::optional<EntityId> place_building(World& world, PlayerId player, BuildingKind kind, std::uint32_t tile,
                                       EventLog& log);
std::optional<EntityId> ground_finished_building(World& world, PlayerId player, BuildingKind kind,
                                                 std::uint32_t tile, bool demand_near, EventLog& log);
std::optional<EntityId> place_finished_building(World& world, PlayerId player, BuildingKind kind,
                                                std::uint32_t tile, EventLog& log);
std::optional<EntityId> place_finished_building_anywhere(World& world, PlayerId player, BuildingKind kind,
                                                         std::uint32_t tile, EventLog& log);
void place_ready_building(World& world, PlayerId player, std::uint32_t tile, EventLog& log);
void order_from_tile(World& world, PlayerId player, std::uint32_t tile, EventLog& log);

}  // namespace kalmor3d::rules
