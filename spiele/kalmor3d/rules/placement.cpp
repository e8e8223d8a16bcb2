/*
 * Decides where buildings may stand and puts them into the world. Footprints are worked out from a
 * corner tile and the catalog's size, checked against the nav grid's costs, and set to cost 0 once
 * a building stands on them, which is what makes the next placement there fail. Both placing paths
 * run in the same order: check the ground, create the entity, block the tiles, then log. The
 * queue-driven path goes through place_ready_building, which removes the queue entry after a
 * successful placement. Clicks on a tile are turned into unit training by finding the building
 * whose footprint covers it.
 */
#include "spiele/kalmor3d/rules/placement.hpp"

#include <algorithm>

#include "spiele/kalmor3d/rules/catalog.hpp"
#include "spiele/kalmor3d/rules/delivery.hpp"
#include "spiele/kalmor3d/rules/helpers.hpp"
#include "spiele/kalmor3d/rules/production.hpp"

namespace kalmor3d::rules {

// Costs 1 and 2 can carry a building and every other value is refused. That includes 0, the value
// block_footprint writes, so occupied ground needs no separate test.
bool buildable(const engine_sim::NavGrid& grid, std::uint32_t tile) {
    const std::uint8_t c = cost_at(grid, tile);
    return c == 1 || c == 2;
}

// The given tile is the corner with the lowest x and y. On a grid 10 wide, tile 23 with a 2x2 size
// starts at x 3, y 2 and yields 23, 24, 33, 34. A zero width or height gives an empty list, not
// none.
std::optional<std::vector<std::uint32_t>> footprint_tiles(const engine_sim::NavGrid& grid, std::uint32_t tile,
                                                          std::uint32_t width, std::uint32_t height) {
    if (!tile_inside(grid, tile)) return std::nullopt;
    // Held in 64 bits so that adding a 32-bit width or height cannot wrap round and slip past the
    // edge test. A footprint may end exactly at the edge: x 8 with width 2 fits a grid 10 wide.
    const std::uint64_t x0 = tile % grid.width();
    const std::uint64_t y0 = tile / grid.width();
    if (x0 + width > grid.width() || y0 + height > grid.height()) return std::nullopt;
    std::vector<std::uint32_t> out;
    out.reserve(std::size_t{width} * height);
    for (std::uint64_t v = 0; v < height; ++v)
        for (std::uint64_t u = 0; u < width; ++u)
            out.push_back(grid.index(static_cast<std::uint32_t>(x0 + u), static_cast<std::uint32_t>(y0 + v)));
    return out;
}

// The costs come in the same order as footprint_tiles, so byte i belongs to tile i of that list.
std::optional<std::vector<std::uint8_t>> footprint_ground(const engine_sim::NavGrid& grid, std::uint32_t tile,
                                                          std::uint32_t width, std::uint32_t height) {
    const auto tiles = footprint_tiles(grid, tile, width, height);
    if (!tiles) return std::nullopt;
    std::vector<std::uint8_t> out;
    out.reserve(tiles->size());
    for (const auto t : *tiles) out.push_back(cost_at(grid, t));
    return out;
}

bool footprint_buildable(const engine_sim::NavGrid& grid, std::uint32_t tile, std::uint32_t width,
                         std::uint32_t height) {
    const auto tiles = footprint_tiles(grid, tile, width, height);
    // all_of is true for an empty list, so a footprint of zero size counts as buildable as long as
    // its corner is on the grid.
    return tiles &&
           std::all_of(tiles->begin(), tiles->end(), [&](std::uint32_t t) { return buildable(grid, t); });
}

std::vector<std::uint8_t> footprint_cost_uniform(const catalog::Catalog& rows, BuildingKind kind,
                                                 std::uint8_t cost) {
    const auto& bp = rows.building(kind);
    return std::vector<std::uint8_t>(std::size_t{bp.width} * bp.height, cost);
}

// The size is looked up in the catalog by kind each time; the building itself supplies just its
// kind and corner tile.
std::optional<std::vector<std::uint32_t>> building_footprint(const World& world,
                                                             const parts::Building& building) {
    const auto& bp = catalog::of(world).building(building.kind);
    return footprint_tiles(world.nav(), building.tile, bp.width, bp.height);
}

// Distance is measured from the one given tile to each tile of the player's buildings, up to 6
// steps on both axes, so the reach is a square. From x 10, y 10 a building tile at x 16, y 4 is
// close, and one at x 17 is not.
bool near_own_building(const World& world, PlayerId player, std::uint32_t tile) {
    const auto& grid = world.nav();
    if (!tile_inside(grid, tile)) return false;
    const std::int64_t x = tile % grid.width();
    const std::int64_t y = tile / grid.width();
    const auto close = [&](std::uint32_t t) {
        const std::int64_t tx = t % grid.width();
        const std::int64_t ty = t / grid.width();
        return std::llabs(tx - x) <= 6 && std::llabs(ty - y) <= 6;
    };
    for (const auto& [id, b, o] : world.ecs.collect<parts::Building, parts::Owner>()) {
        if (o.player != player) continue;
        if (const auto tiles = building_footprint(world, b)) {
            // A building whose footprint does not fit the grid has no tile list and is judged by
            // its corner tile alone.
            if (std::any_of(tiles->begin(), tiles->end(), close)) return true;
        } else if (close(b.tile)) {
            return true;
        }
    }
    return false;
}

// Reports every cell of the footprint, including those past the edge, so the caller can show which
// ones fail. A corner off the grid gives no cells and leaves both flags false. Funds play no part
// in the result.
PlacementPreview placement_preview(const World& world, PlayerId player, BuildingKind kind,
                                   std::uint32_t tile) {
    PlacementPreview p;
    const auto& grid = world.nav();
    if (!tile_inside(grid, tile)) return p;
    const auto& bp = catalog::of(world).building(kind);
    const std::int64_t x0 = tile % grid.width();
    const std::int64_t y0 = tile / grid.width();
    bool all = true;
    for (std::uint32_t v = 0; v < bp.height; ++v)
        for (std::uint32_t u = 0; u < bp.width; ++u) {
            const std::int64_t x = x0 + u;
            const std::int64_t y = y0 + v;
            // The bounds come first because grid.index must not be asked for a cell outside the
            // grid; && stops before it.
            const bool ok =
                x < grid.width() && y < grid.height() &&
                buildable(grid, grid.index(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)));
            all = all && ok;
            p.cells.push_back({static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), ok});
        }
    p.near = near_own_building(world, player, tile);
    p.valid = footprint_tiles(grid, tile, bp.width, bp.height).has_value() && all && p.near;
    return p;
}

namespace {

// The entity with its components; none (and nothing left behind) when the store refuses one.
std::optional<EntityId> make_building(World& world, PlayerId player, BuildingKind kind, std::uint32_t tile,
                                      const std::vector<std::uint8_t>& ground) {
    const auto& bp = catalog::of(world).building(kind);
    const std::uint32_t width = world.nav().width();
    const EntityId id = world.ecs.spawn();
    parts::Building b{kind, tile, cost_at(world.nav(), tile), ground};
    // The chain stops at the first refused component, and the despawn below then removes the
    // half-built entity with whatever was already attached.
    bool ok = attach(world, id,
                     parts::Position{static_cast<float>(tile % width), static_cast<float>(tile / width)}) &&
              attach(world, id, parts::Owner{player}) &&
              attach(world, id, parts::Health{bp.health, bp.health}) && attach(world, id, std::move(b));
    // Just kinds with a weapon in the catalog get a Cooldown, so its presence marks a building
    // that can fire.
    if (ok && bp.weapon) ok = attach(world, id, parts::Cooldown{});
    if (!ok) {
        (void)world.ecs.despawn(id);
        return std::nullopt;
    }
    return id;
}

void block_footprint(World& world, const std::vector<std::uint32_t>& tiles) {
    for (const auto t : tiles)
        if (cost_at(world.nav(), t) != 0) set_cost_at(world, t, 0);
}

}  // namespace

// Buys and places in one step. A kind with cost 0 skips the nearness rule, the payment and the
// production count, so it can be the player's first building.
std::optional<EntityId> place_building(World& world, PlayerId player, BuildingKind kind, std::uint32_t tile,
                                       EventLog& log) {
    const auto& bp = catalog::of(world).building(kind);
    const auto tiles = footprint_tiles(world.nav(), tile, bp.width, bp.height);
    if (!tiles || !footprint_buildable(world.nav(), tile, bp.width, bp.height)) return std::nullopt;
    if (bp.cost != 0 && (!near_own_building(world, player, tile) || !can_pay(world, player, bp.cost)))
        return std::nullopt;
    // The dereference relies on the check above: footprint_tiles succeeded with the same
    // arguments, so footprint_ground has a value too.
    const auto id =
        make_building(world, player, kind, tile, *footprint_ground(world.nav(), tile, bp.width, bp.height));
    if (!id) return std::nullopt;
    // Payment comes after the entity exists, so a refused component costs nothing. If spend fails,
    // despawning is enough to undo the attempt, because the grid has not been touched yet.
    if (bp.cost != 0 && !spend(world, player, bp.cost)) {
        (void)world.ecs.despawn(*id);
        return std::nullopt;
    }
    block_footprint(world, *tiles);
    if (bp.cost != 0) count_produced(world, player);
    log.push("built", player, *id, std::nullopt, static_cast<std::uint8_t>(kind));
    return id;
}

// Takes no money and counts the building as produced whatever its cost. demand_near decides
// whether the nearness rule applies.
std::optional<EntityId> ground_finished_building(World& world, PlayerId player, BuildingKind kind,
                                                 std::uint32_t tile, bool demand_near, EventLog& log) {
    const auto& bp = catalog::of(world).building(kind);
    const auto tiles = footprint_tiles(world.nav(), tile, bp.width, bp.height);
    if (!tiles || !footprint_buildable(world.nav(), tile, bp.width, bp.height)) return std::nullopt;
    if (demand_near && !near_own_building(world, player, tile)) return std::nullopt;
    const auto id =
        make_building(world, player, kind, tile, *footprint_ground(world.nav(), tile, bp.width, bp.height));
    if (!id) return std::nullopt;
    block_footprint(world, *tiles);
    count_produced(world, player);
    log.push("built", player, *id, std::nullopt, static_cast<std::uint8_t>(kind));
    if (kind == BuildingKind::Refinery) {
        // The search runs after the footprint is blocked, so it sees the grid with the refinery in
        // place. Without a free tile the refinery still stands, but no harvester comes with it.
        if (const auto spot = free_tile_near(world, tile)) {
            const std::uint32_t width = world.nav().width();
            spawn_finished_unit(world, player, UnitKind::Harvester, static_cast<float>(*spot % width),
                                static_cast<float>(*spot / width), log);
        }
    }
    return id;
}

std::optional<EntityId> place_finished_building(World& world, PlayerId player, BuildingKind kind,
                                                std::uint32_t tile, EventLog& log) {
    return ground_finished_building(world, player, kind, tile, true, log);
}

std::optional<EntityId> place_finished_building_anywhere(World& world, PlayerId player, BuildingKind kind,
                                                         std::uint32_t tile, EventLog& log) {
    return ground_finished_building(world, player, kind, tile, false, log);
}

// Tries the first queue entry with post 0 and no later one, so a finished building behind an
// unfinished entry has to wait. Each refusal is logged with the tile as its last value.
void place_ready_building(World& world, PlayerId player, std::uint32_t tile, EventLog& log) {
    const auto say = [&](engine_sim::StaticText word) {
        log.push(word, player, std::nullopt, std::nullopt, tile);
    };
    const auto t = treasury_of(world, player);
    if (!t) return say("refused");
    const auto* queue = world.ecs.get<parts::ProductionQueue>(t->first);
    if (queue == nullptr) return say("refused");
    const auto it = std::find_if(queue->entries.begin(), queue->entries.end(),
                                 [](const parts::QueueEntry& e) { return e.post == 0; });
    if (it == queue->entries.end()) return say("nothing-ready");
    const bool finished = it->progress >= queue_blueprint(catalog::of(world), it->kind).build_time;
    const auto* kind = std::get_if<BuildingKind>(&it->kind);
    // The entry can hold something other than a building. When finished it is refused here; while
    // unfinished it reads as nothing ready.
    if (kind == nullptr) return finished ? say("refused") : say("nothing-ready");
    if (!finished) return say("nothing-ready");
    // Kept as an index because placing attaches components to the store, and the queue is fetched
    // afresh afterwards; the index can be applied to that new pointer.
    const auto index = it - queue->entries.begin();
    const bool ground_ok = buildable(world.nav(), tile);
    const bool near = near_own_building(world, player, tile);
    if (place_finished_building(world, player, *kind, tile, log)) {
        auto* q = world.ecs.get_mut<parts::ProductionQueue>(t->first);
        q->entries.erase(q->entries.begin() + index);
        return;
    }
    // These tests look at the corner tile alone. If it is buildable and near but another footprint
    // tile is blocked, the answer is the plain "refused".
    if (!ground_ok) return say("refused-ground");
    if (!near) return say("refused-too-far");
    say("refused");
}

// The first building covering the tile is taken whoever owns it, and ownership is checked
// afterwards, so a foreign building is refused with its id in the log.
void order_from_tile(World& world, PlayerId player, std::uint32_t tile, EventLog& log) {
    std::optional<std::pair<EntityId, parts::Building>> hit;
    for (const auto& [id, b] : world.ecs.collect<parts::Building>()) {
        const auto tiles = building_footprint(world, b);
        if (tiles && std::find(tiles->begin(), tiles->end(), tile) != tiles->end()) {
            hit = std::pair{id, b};
            break;
        }
    }
    if (!hit) return log.push("refused", player, std::nullopt, std::nullopt, tile);
    const EntityId building = hit->first;
    if (!owns(world, player, building)) return log.push("refused", player, building, std::nullopt, tile);
    const auto spot = free_tile_near(world, tile);
    if (!spot) return log.push("refused", player, building, std::nullopt, tile);
    UnitKind kind = UnitKind::Harvester;
    switch (hit->second.kind) {
        case BuildingKind::Base:
        case BuildingKind::Refinery:
            kind = UnitKind::Harvester;
            break;
        case BuildingKind::Barracks:
            kind = UnitKind::Rifleman;
            break;
        default:
            return log.push("refused", player, building, std::nullopt, tile);
    }
    const std::uint32_t width = world.nav().width();
    // The last logged value is the unit kind here, whereas the refusals above put the tile there.
    if (!train_unit(world, player, kind, static_cast<float>(*spot % width), static_cast<float>(*spot / width),
                    log))
        log.push("refused-funds", player, building, std::nullopt, static_cast<std::uint8_t>(kind));
}

}  // namespace kalmor3d::rules
