/*
 * Carries out a player's orders on production and buildings, and answers whether a kind may be
 * ordered at all. Orders on the production queue reach it through the player's treasury entity,
 * which holds both the credits and the queue. Orders on a building check ownership first, and the
 * ones that remove a building also put back the navigation costs its tiles had before. Deploying
 * goes both ways between base and construction vehicle, so it saves ground costs in one direction
 * and restores them in the other. The commands return nothing: a refusal is an event in the log,
 * whose last number is a kind, a post, a tile or a refund depending on the command.
 */
#include "spiele/kalmor3d/rules/building_commands.hpp"

#include <algorithm>

#include "spiele/kalmor3d/rules/ai_search.hpp"
#include "spiele/kalmor3d/rules/catalog.hpp"
#include "spiele/kalmor3d/rules/delivery.hpp"
#include "spiele/kalmor3d/rules/helpers.hpp"
#include "spiele/kalmor3d/rules/placement.hpp"

namespace kalmor3d::rules {

namespace {

// The same number means a unit or a building depending on is_unit, so the two must travel
// together. A number without a catalog row ends in a fault, not in a refusal.
const catalog::Blueprint& blueprint_of(const World& world, bool is_unit, std::uint8_t kind) {
    const catalog::Catalog& rows = catalog::of(world);
    return is_unit ? rows.unit(static_cast<UnitKind>(kind)) : rows.building(static_cast<BuildingKind>(kind));
}

// Every prerequisite must be a building the player owns. One that names a unit can't be met here,
// so a row listing one stays closed; an empty list holds.
bool prerequisites_hold(const World& world, PlayerId player, const catalog::Blueprint& bp) {
    for (const auto& id : bp.prerequisites) {
        if (!id.is_building()) return false;
        if (!owns_building(world, player, static_cast<BuildingKind>(id.index))) return false;
    }
    return true;
}

// Returns null when the player has no treasury or its entity has no queue. When the result is not
// null, entity is set, and callers may use it to reach the treasury as well.
parts::ProductionQueue* queue_of(World& world, PlayerId player, std::optional<EntityId>& entity) {
    const auto t = treasury_of(world, player);
    if (!t) return nullptr;
    entity = t->first;
    return world.ecs.get_mut<parts::ProductionQueue>(t->first);
}

// Current and maximum health as a fraction for scale_health. An entity without health counts as
// undamaged, and the maximum is raised to at least 1 so the denominator is never zero or negative.
std::pair<std::int32_t, std::int32_t> health_ratio(const World& world, EntityId id) {
    const auto* h = world.ecs.get<parts::Health>(id);
    if (h == nullptr) return {1, 1};
    return {h->current, std::max(h->max, 1)};
}

}  // namespace

// Costs are paired with tiles by position, so they must have been saved in the order the footprint
// lists its tiles. The shorter list sets the limit: with 9 tiles and 4 saved costs, only the first
// 4 tiles change. If no footprint can be worked out, just the anchor tile gets its single saved
// cost back.
void restore_ground(World& world, const parts::Building& building) {
    if (const auto tiles = building_footprint(world, building)) {
        const std::size_t n = std::min(tiles->size(), building.footprint_cost.size());
        for (std::size_t i = 0; i < n; ++i) set_cost_at(world, (*tiles)[i], building.footprint_cost[i]);
    } else {
        set_cost_at(world, building.tile, building.ground_cost);
    }
}

// Adds an order at the back of the player's queue without touching the credits. All checks come
// before the push, so a refused order leaves the queue as it was.
void enqueue(World& world, PlayerId player, bool is_unit, std::uint8_t kind, EventLog& log) {
    const auto& bp = blueprint_of(world, is_unit, kind);
    if (!prerequisites_hold(world, player, bp))
        return log.push("wrong-building", player, std::nullopt, std::nullopt, kind);
    std::optional<EntityId> entity;
    auto* queue = queue_of(world, player, entity);
    if (queue == nullptr) return log.push("refused", player, std::nullopt, std::nullopt, kind);
    // The post is the category's number, so buildings, infantry, vehicles and aircraft share one
    // list but are counted apart.
    const auto post = static_cast<std::uint8_t>(bp.category);
    const auto held = std::count_if(queue->entries.begin(), queue->entries.end(),
                                    [&](const parts::QueueEntry& e) { return e.post == post; });
    // The limit is per post: a tenth infantry order is refused while a vehicle order still goes
    // in.
    if (held >= 9) return log.push("queue-full", player, std::nullopt, std::nullopt, post);
    parts::QueueKind what = is_unit ? parts::QueueKind{static_cast<UnitKind>(kind)}
                                    : parts::QueueKind{static_cast<BuildingKind>(kind)};
    queue->entries.push_back({post, what, 0, 0, 0});
    log.push("queued", player, std::nullopt, std::nullopt, kind);
}

// Takes back the newest order of one post and returns what was already paid for it. Orders of
// other posts keep their places.
void cancel_last(World& world, PlayerId player, std::uint32_t post, EventLog& log) {
    const auto say = [&](engine_sim::StaticText word) {
        log.push(word, player, std::nullopt, std::nullopt, post);
    };
    // Posts are category numbers 0 to 3, so 4 and above name no category.
    if (post >= 4) return say("wrong-target");
    std::optional<EntityId> entity;
    auto* queue = queue_of(world, player, entity);
    if (queue == nullptr) return say("refused");
    const auto it = std::find_if(queue->entries.rbegin(), queue->entries.rend(),
                                 [&](const parts::QueueEntry& e) { return e.post == post; });
    if (it == queue->entries.rend()) return say("refused");
    // Read before the erase, which invalidates the iterator.
    const std::uint32_t paid = it->paid;
    // A reverse iterator's base lies one element past the one it refers to, hence the step before
    // the conversion. For entries A, B, C with a match on B, next refers to A and its base is B,
    // the element to erase.
    queue->entries.erase(std::next(it).base());
    if (paid > 0) {
        auto* tr = world.ecs.get_mut<parts::Treasury>(*entity);
        tr->credits = add_credits(tr->credits, paid);
    }
    say("cancelled");
}

void set_rally(World& world, PlayerId player, std::uint32_t tile, EventLog& log) {
    const auto say = [&](engine_sim::StaticText word) {
        log.push(word, player, std::nullopt, std::nullopt, tile);
    };
    if (!tile_inside(world.nav(), tile)) return say("refused");
    std::optional<EntityId> entity;
    auto* queue = queue_of(world, player, entity);
    if (queue == nullptr) return say("refused");
    // One rally tile for the whole queue; set_building_rally stores one on a single building
    // instead.
    queue->rally = tile;
    say("rally");
}

void sell_building(World& world, PlayerId player, EntityId building, EventLog& log) {
    const auto* b = world.ecs.get<parts::Building>(building);
    if (!owns(world, player, building) || b == nullptr)
        return log.push("refused", player, building, std::nullopt, 0);
    // A copy, because the despawn below takes the component away and restore_ground still needs
    // its tile and saved costs.
    const parts::Building sold = *b;
    // Half the catalog price, rounded down and computed in 64 bits so that cost × 50 can't wrap. A
    // cost of 25 refunds 12, a cost of 1 refunds nothing. Damage does not lower it.
    const std::uint32_t refund =
        static_cast<std::uint32_t>(std::uint64_t{catalog::of(world).building(sold.kind).cost} * 50 / 100);
    if (refund >= 1) {
        // Without a treasury the sale still goes through; the credits are simply not booked.
        if (const auto t = treasury_of(world, player)) {
            auto* tr = world.ecs.get_mut<parts::Treasury>(t->first);
            tr->credits = add_credits(tr->credits, refund);
        }
    }
    log.push("sold", player, building, std::nullopt, refund);
    (void)world.ecs.despawn(building);
    restore_ground(world, sold);
}

// The presence of the Repairing component is the whole switch; nothing is healed or charged here.
void toggle_repair(World& world, PlayerId player, EntityId building, EventLog& log) {
    if (!owns(world, player, building) || world.ecs.get<parts::Building>(building) == nullptr)
        return log.push("refused", player, building, std::nullopt, 0);
    if (world.ecs.get<parts::Repairing>(building) != nullptr) {
        (void)world.ecs.remove<parts::Repairing>(building);
        return log.push("repair-off", player, building, std::nullopt, 0);
    }
    (void)world.ecs.insert(building, parts::Repairing{});
    log.push("repair-on", player, building, std::nullopt, 0);
}

void set_building_rally(World& world, PlayerId player, EntityId building, parts::Rally rally, EventLog& log) {
    // Ownership is tested before the kind, so another player's building gives "refused" and only
    // an own building that produces no units gives "wrong-target".
    if (!owns(world, player, building)) return log.push("refused", player, building, std::nullopt, 0);
    const auto* b = world.ecs.get<parts::Building>(building);
    if (b == nullptr || !catalog::of(world).produces_units(b->kind))
        return log.push("wrong-target", player, building, std::nullopt, 0);
    if (!world.ecs.insert(building, std::move(rally)))
        return log.push("refused", player, building, std::nullopt, 0);
    log.push("rally", player, building, std::nullopt, 0);
}

// Packing is tried before deploying, so a tile inside an own base always means the base, even with
// a vehicle on it. If neither is found there, the order is refused.
void deploy_at(World& world, PlayerId player, std::uint32_t tile, EventLog& log) {
    const auto& grid = world.nav();
    const catalog::Catalog& rows = catalog::of(world);
    const auto& base_bp = rows.building(BuildingKind::Base);
    const auto& mcv_bp = rows.unit(UnitKind::Mcv);

    // Pack up a base whose footprint holds the tile.
    for (const auto& [id, b, o] : world.ecs.collect<parts::Building, parts::Owner>()) {
        if (b.kind != BuildingKind::Base || o.player != player) continue;
        const auto tiles = footprint_tiles(grid, b.tile, base_bp.width, base_bp.height);
        if (!tiles || std::find(tiles->begin(), tiles->end(), tile) == tiles->end()) continue;
        const auto [current, max] = health_ratio(world, id);
        if (!tile_inside(grid, b.tile)) return log.push("refused", player, id, std::nullopt, tile);
        const std::int32_t health = scale_health(current, max, mcv_bp.health);
        // A vehicle the store would refuse leaves the base standing.
        if (!takes_unit(world, UnitKind::Mcv))
            return log.push("refused", player, std::nullopt, std::nullopt, tile);
        // The base goes first, so the vehicle may take its place in the store.
        (void)world.ecs.despawn(id);
        restore_ground(world, b);
        const std::uint32_t width = grid.width();
        // Tiles are numbered row by row: on a grid 64 wide, tile 200 becomes x = 8, y = 3.
        const auto mcv = spawn_finished_unit(world, player, UnitKind::Mcv, static_cast<float>(b.tile % width),
                                             static_cast<float>(b.tile / width), log);
        if (!mcv) return log.push("refused", player, std::nullopt, std::nullopt, tile);
        // Carries the base's damage over by replacing the health the vehicle was spawned with.
        world.ecs.get_mut<parts::Health>(*mcv)->current = health;
        return;
    }

    // Deploy a vehicle standing on the tile.
    std::optional<EntityId> mcv;
    // With several own vehicles on the tile, the first one collected is taken.
    for (const auto& [id, u, o, pos] : world.ecs.collect<parts::Unit, parts::Owner, parts::Position>()) {
        if (u.kind == UnitKind::Mcv && o.player == player && tile_of_point(grid, pos.x, pos.y) == tile) {
            mcv = id;
            break;
        }
    }
    if (!mcv) return log.push("refused", player, std::nullopt, std::nullopt, tile);
    const auto [current, max] = health_ratio(world, *mcv);
    std::optional<std::uint32_t> anchor;
    // The vehicle's own tile needs its own test because the search starts at the first ring and
    // leaves out the centre. The final false lets a site through even if units stand on it.
    if (footprint_buildable(grid, tile, base_bp.width, base_bp.height))
        anchor = tile;
    else
        anchor = ai::buildable_tile_near(world, tile, base_bp.width, base_bp.height, false, player, false);
    if (!anchor || !tile_inside(grid, *anchor)) return log.push("refused", player, *mcv, std::nullopt, tile);
    // The old costs have to be read before the loop at the end overwrites them with 0; they are
    // stored in the building, and restore_ground reads them when it is sold or packed up.
    const std::uint8_t ground = cost_at(grid, *anchor);
    const auto tiles = footprint_tiles(grid, *anchor, base_bp.width, base_bp.height)
                           .value_or(std::vector<std::uint32_t>{*anchor});
    std::vector<std::uint8_t> saved;
    for (const auto t : tiles) saved.push_back(cost_at(grid, t));
    const std::int32_t health = scale_health(current, max, base_bp.health);

    // A base the store would refuse leaves the vehicle where it was.
    if (!registered<parts::Position, parts::Owner, parts::Health, parts::Building>(world))
        return log.push("refused", player, std::nullopt, std::nullopt, tile);
    // The vehicle goes first, so the base may take its place in the store.
    (void)world.ecs.despawn(*mcv);
    const EntityId base = world.ecs.spawn();
    const std::uint32_t width = grid.width();
    // The first attach that fails stops the chain. The half-made entity is then removed, and no
    // tile cost has changed yet.
    const bool ok =
        attach(world, base,
               parts::Position{static_cast<float>(*anchor % width), static_cast<float>(*anchor / width)}) &&
        attach(world, base, parts::Owner{player}) &&
        attach(world, base, parts::Health{health, base_bp.health}) &&
        attach(world, base, parts::Building{BuildingKind::Base, *anchor, ground, saved});
    if (!ok) {
        (void)world.ecs.despawn(base);
        return log.push("refused", player, std::nullopt, std::nullopt, tile);
    }
    for (const auto t : tiles) set_cost_at(world, t, 0);
    log.push("built", player, base, std::nullopt, 0);
}

// One owned producer out of the list is enough, while prerequisites must all be owned. A row with
// no producers skips the first test.
bool can_build(const World& world, PlayerId player, bool is_unit, std::uint8_t kind) {
    const auto& bp = blueprint_of(world, is_unit, kind);
    if (!bp.producers.empty() && std::none_of(bp.producers.begin(), bp.producers.end(), [&](BuildingKind k) {
            return owns_building(world, player, k);
        }))
        return false;
    return prerequisites_hold(world, player, bp);
}

}  // namespace kalmor3d::rules
