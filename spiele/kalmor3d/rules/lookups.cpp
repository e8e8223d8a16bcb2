/*
 * Answers the rules' everyday questions about the world by looking them up afresh, with no cache
 * of its own. World points become tiles by rounding, so a tile's centre lies on whole coordinates
 * and centre_of undoes tile_of_point. Singletons and treasuries are found by walking the entities,
 * and an absent one comes back as an empty optional. Arithmetic on credits and health is done in
 * 64 bits and clamped. The start grid of a match is derived here from its terrain.
 */
#include "spiele/kalmor3d/rules/lookups.hpp"

#include <cmath>
#include <limits>
#include <vector>

#include "engine/assets/terrain.hpp"
#include "engine/core/fault.hpp"
#include "spiele/kalmor3d/rules/catalog.hpp"

namespace kalmor3d::rules {

std::optional<std::uint32_t> tile_coord(float v) {
    if (!std::isfinite(v)) return std::nullopt;
    // With halves rounded away from zero, -0.4 becomes tile 0 while -0.5 becomes -1 and is
    // refused; the map's edge thus lies half a tile beyond the first centres.
    const float r = std::round(v);
    if (r < 0.0f) return std::nullopt;
    // This is the largest float below 2^32. Anything above it would not fit the integer, and such
    // a cast is undefined.
    if (r > 4294967040.0f) return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(r);
}

std::optional<std::uint32_t> tile_of_point(const engine_sim::NavGrid& grid, float x, float y) {
    const auto tx = tile_coord(x);
    const auto ty = tile_coord(y);
    if (!tx || !ty || !grid.inside(*tx, *ty)) return std::nullopt;
    return grid.index(*tx, *ty);
}

std::optional<std::uint32_t> tile_of(const World& world, EntityId entity) {
    const auto* pos = world.ecs.get<parts::Position>(entity);
    if (pos == nullptr) return std::nullopt;
    return tile_of_point(world.nav(), pos->x, pos->y);
}

bool tile_inside(const engine_sim::NavGrid& grid, std::uint32_t tile) {
    return tile < grid.cell_count();
}

std::uint8_t cost_at(const engine_sim::NavGrid& grid, std::uint32_t tile) {
    return tile_inside(grid, tile) ? grid.costs()[tile] : 0;
}

void set_cost_at(World& world, std::uint32_t tile, std::uint8_t cost) {
    const auto& grid = world.nav();
    if (!tile_inside(grid, tile)) return;
    // Splits the index into column and row: on a grid 32 wide, tile 70 is column 6 of row 2.
    world.set_nav_cost(tile % grid.width(), tile / grid.width(), cost);
}

// The treasury comes back as a copy, good for reading only. To change it, fetch the component
// again through the returned id, as count_produced does.
std::optional<std::pair<EntityId, parts::Treasury>> treasury_of(const World& world, PlayerId player) {
    for (const auto& [id, t] : world.ecs.collect<parts::Treasury>())
        if (t.player == player) return std::pair{id, t};
    return std::nullopt;
}

namespace {
// Takes the first live entity that carries the component, so the answer is unambiguous only while
// a single entity holds it.
template <class T>
std::optional<EntityId> first_holder(const World& world) {
    for (const EntityId id : world.ecs.live_entities())
        if (world.ecs.get<T>(id) != nullptr) return id;
    return std::nullopt;
}
}  // namespace

std::optional<EntityId> field_entity(const World& world) {
    return first_holder<parts::Field>(world);
}
std::optional<EntityId> elevation_entity(const World& world) {
    return first_holder<parts::Heights>(world);
}

bool owns(const World& world, PlayerId player, EntityId entity) {
    if (!world.ecs.is_alive(entity)) return false;
    const auto* owner = world.ecs.get<parts::Owner>(entity);
    return owner != nullptr && owner->player == player;
}

bool owns_building(const World& world, PlayerId player, BuildingKind kind) {
    for (const auto& [id, b, o] : world.ecs.collect<parts::Building, parts::Owner>())
        if (b.kind == kind && o.player == player) return true;
    return false;
}

std::optional<std::pair<float, float>> centre_of(const World& world, std::uint32_t tile) {
    const auto& grid = world.nav();
    if (!tile_inside(grid, tile)) return std::nullopt;
    return std::pair{static_cast<float>(tile % grid.width()), static_cast<float>(tile / grid.width())};
}

float speed_of(const catalog::Catalog& rows, UnitKind kind) {
    return rows.unit(kind).speed;
}

// Keeps the share of health when the maximum changes: 50 of 100 with a new maximum of 150 gives
// 75. The product is taken in 64 bits before dividing, so it cannot overflow. The result is at
// least 1, even for a current health of 0, and an old maximum below 1 counts as 1.
std::int32_t scale_health(std::int32_t current, std::int32_t old_max, std::int32_t new_max) {
    const std::int64_t divisor = old_max < 1 ? 1 : old_max;
    const std::int64_t scaled = std::int64_t{current} * new_max / divisor;
    if (scaled < 1) return 1;
    if (scaled > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(scaled);
}

namespace {
// Higher is slower to cross and 0 is blocked, the same meaning cost_at gives to tiles outside the
// grid.
std::uint8_t ground_cost(engine_assets::Ground g) {
    using engine_assets::Ground;
    switch (g) {
        case Ground::Earth:
        case Ground::Sand:
            return 2;
        case Ground::Rubble:
            return 3;
        case Ground::Road:
            return 1;
        case Ground::Cliff:
        case Ground::Water:
        case Ground::Tree:
            return 0;
    }
    // Reached only by a value that names no enumerator; such ground is blocked.
    return 0;
}
}  // namespace

engine_sim::NavGrid nav_from_terrain(const engine_assets::Terrain& terrain) {
    // The fill value is only a start: the loop below overwrites each tile with its ground's cost.
    auto grid = engine_sim::NavGrid::filled(terrain.width(), terrain.height(), 1);
    if (!grid) engine_core::fault("a loaded terrain has at least one tile in each direction");
    const auto ground = terrain.ground();
    for (std::uint32_t y = 0; y < terrain.height(); ++y)
        for (std::uint32_t x = 0; x < terrain.width(); ++x)
            grid->set_cost(x, y, ground_cost(ground[grid->index(x, y)]));
    // Flat terrain leaves the grid without tiers. Otherwise both lists are filled row by row, so
    // that their positions agree with the grid's index x + width * y.
    if (terrain.tiers()) {
        std::vector<std::int8_t> levels;
        std::vector<std::uint8_t> ramps;
        levels.reserve(grid->cell_count());
        ramps.reserve(grid->cell_count());
        for (std::uint32_t y = 0; y < terrain.height(); ++y)
            for (std::uint32_t x = 0; x < terrain.width(); ++x) {
                levels.push_back(static_cast<std::int8_t>(terrain.level_at(x, y)));
                ramps.push_back(terrain.ramp_at(x, y));
            }
        grid->set_tiers(std::move(levels), std::move(ramps));
    }
    return std::move(*grid);
}

// The sum is formed in 64 bits and held at the 32-bit maximum, so a rich player's credits stop
// there instead of wrapping round to a small number.
std::uint32_t add_credits(std::uint32_t credits, std::uint64_t amount) {
    const std::uint64_t sum = std::uint64_t{credits} + amount;
    return sum > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                           : static_cast<std::uint32_t>(sum);
}

}  // namespace kalmor3d::rules
