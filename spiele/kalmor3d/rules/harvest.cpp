/*
 * Runs the work cycle of the harvesters, and also regrows the field and repairs damaged entities.
 * An idle harvester gets a kalmor tile as its goal, loads there one piece at a time, and is marked
 * as heading home when it is full or finds nothing more to reach. From then on unload takes over:
 * it sends the unit to the nearest dock, holds it there for some ticks and credits the load. The
 * steps share no call order of their own but hand over through the parts, above all heading_home
 * in Cargo, the goal in Order and the presence of Docking. Each step runs on its own tick
 * interval, except unload, which works on every call.
 */
#include "spiele/kalmor3d/rules/harvest.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "spiele/kalmor3d/rules/catalog.hpp"
#include "spiele/kalmor3d/rules/delivery.hpp"
#include "spiele/kalmor3d/rules/helpers.hpp"
#include "spiele/kalmor3d/rules/placement.hpp"

namespace kalmor3d::rules {

namespace {

// Both dock lookups below share this test, so a tile that unload_point_of returns is also found by
// unload_exit_at.
bool is_dock(BuildingKind k) {
    return k == BuildingKind::Base || k == BuildingKind::Refinery;
}

// Rows are numbered downwards, so north is -1 in y and south is +1.
std::array<std::int32_t, 2> direction(catalog::ExitDir exit) {
    switch (exit) {
        case catalog::ExitDir::Nord:
            return {0, -1};
        case catalog::ExitDir::Ost:
            return {1, 0};
        case catalog::ExitDir::Sued:
            return {0, 1};
        case catalog::ExitDir::West:
            return {-1, 0};
    }
    // Reached only by a value outside the four directions; south is also the fallback that unload
    // uses.
    return {0, 1};
}

}  // namespace

// Ranks the field tiles by squared distance and returns the first one with a path. The key drops
// its fraction, so squared distances of 2.25 and 2.89 both count as 2 and the smaller tile number
// decides. The path itself is thrown away; the caller only sets a goal.
std::optional<std::uint32_t> nearest_reachable_kalmor(World& world, const std::vector<std::uint8_t>& field,
                                                      float x, float y) {
    const auto start = tile_of_point(world.nav(), x, y);
    if (!start) return std::nullopt;
    const auto& grid = world.nav();
    std::vector<std::pair<std::uint32_t, std::uint32_t>> candidates;  // (key, tile)
    // The field and the grid may differ in length, and the loop reads both with the same index.
    const std::uint32_t n =
        std::min<std::uint32_t>(grid.cell_count(), static_cast<std::uint32_t>(field.size()));
    for (std::uint32_t t = 0; t < n; ++t) {
        if (field[t] == 0 || grid.costs()[t] == 0) continue;
        const float dx = static_cast<float>(t % grid.width()) - x;
        const float dy = static_cast<float>(t / grid.width()) - y;
        const float key = dx * dx + dy * dy;
        // Converting a float that does not fit the integer is undefined, so large keys are clamped
        // first.
        candidates.emplace_back(key >= 4294967295.0f ? 4294967295u : static_cast<std::uint32_t>(key), t);
    }
    std::sort(candidates.begin(), candidates.end());
    std::vector<std::uint32_t> path;
    // Path searches are the costly part, so at most the 16 best candidates are tried. If all of
    // them fail, the answer is none, even if a tile further down the list could be reached.
    const std::size_t tries = std::min<std::size_t>(candidates.size(), 16);
    for (std::size_t i = 0; i < tries; ++i)
        if (world.find_path(*start, candidates[i].second, path)) return candidates[i].second;
    return std::nullopt;
}

// Every 30 ticks this gives a goal to harvesters that have room, no goal and no order to go home.
void seek_kalmor(World& world, Commands, engine_sim::EventLog& log) {
    if (world.tick % 30 != 0) return;
    const auto field_id = field_entity(world);
    if (!field_id) return;
    // This is a copy, because the search below takes the world as mutable and should not depend on
    // a reference into one of its parts.
    const std::vector<std::uint8_t> field = world.ecs.get<parts::Field>(*field_id)->amount;
    for (const auto& [id, unit] : world.ecs.collect<parts::Unit>()) {
        if (unit.kind != UnitKind::Harvester) continue;
        const auto* cargo = world.ecs.get<parts::Cargo>(id);
        const auto* order = world.ecs.get<parts::Order>(id);
        const auto* pos = world.ecs.get<parts::Position>(id);
        if (cargo == nullptr || cargo->amount > 7 || cargo->heading_home || order == nullptr || order->goal)
            continue;
        if (pos == nullptr) continue;
        // A harvester already standing on kalmor stays there; harvest loads it without a goal.
        if (const auto here = tile_of_point(world.nav(), pos->x, pos->y);
            here && *here < field.size() && field[*here] > 0)
            continue;
        const auto target = nearest_reachable_kalmor(world, field, pos->x, pos->y);
        if (target) {
            world.ecs.get_mut<parts::Order>(id)->goal = *target;
            log.push("tasked", owner_of(world, id), id, std::nullopt, *target);
        } else if (cargo->amount > 0) {
            // Nothing is within reach, so a part load is brought home. An empty harvester just
            // waits and is looked at again 30 ticks later.
            world.ecs.get_mut<parts::Cargo>(id)->heading_home = true;
        }
    }
}

// Moves one piece every 12 ticks from the tile under a harvester into its cargo. The goal is not
// checked, so a unit that is only passing over kalmor loads as well.
void harvest(World& world, Commands, engine_sim::EventLog& log) {
    if (world.tick % 12 != 0) return;
    const auto field_id = field_entity(world);
    if (!field_id) return;
    for (const auto& [id, unit, pos] : world.ecs.collect<parts::Unit, parts::Position>()) {
        if (unit.kind != UnitKind::Harvester) continue;
        auto* cargo = world.ecs.get_mut<parts::Cargo>(id);
        const auto tile = tile_of_point(world.nav(), pos.x, pos.y);
        if (cargo == nullptr || cargo->amount > 7 || cargo->heading_home || !tile) continue;
        // The amount is read afresh for each harvester. If two stand on a tile holding 1, the
        // first takes it and the second finds 0, so the decrement cannot go below zero.
        auto* field = world.ecs.get_mut<parts::Field>(*field_id);
        if (*tile >= field->amount.size() || field->amount[*tile] == 0) continue;
        --field->amount[*tile];
        cargo = world.ecs.get_mut<parts::Cargo>(id);
        ++cargo->amount;
        // This flag ends loading and searching for the unit and makes unload pick it up.
        if (cargo->amount >= CARGO_CAPACITY) cargo->heading_home = true;
        log.push("harvested", owner_of(world, id), id, std::nullopt, 1);
    }
}

// Raises only the harvested total and leaves the credits alone; a player without a treasury is
// passed over.
void record_harvest(World& world, PlayerId player, std::uint32_t amount) {
    if (const auto t = treasury_of(world, player)) {
        auto* tr = world.ecs.get_mut<parts::Treasury>(t->first);
        tr->harvested = add_credits(tr->harvested, amount);
    }
}

// Compares every footprint tile of the player's docks, not just the building corners, so a
// harvester heads for the side nearest to it. The result lies under a building, so callers still
// need a free tile next to it.
std::optional<std::uint32_t> unload_point_of(const World& world, PlayerId player, float x, float y) {
    const auto& grid = world.nav();
    std::optional<std::uint32_t> best;
    float best_d = 0;
    for (const auto& [id, b, o] : world.ecs.collect<parts::Building, parts::Owner>()) {
        if (o.player != player || !is_dock(b.kind)) continue;
        const auto tiles = building_footprint(world, b);
        if (!tiles) continue;
        for (const auto t : *tiles) {
            const float d =
                length(static_cast<float>(t % grid.width()) - x, static_cast<float>(t / grid.width()) - y);
            // Equal distances go to the smaller tile number, which keeps the result independent of
            // the order in which buildings are visited.
            if (!best || d < best_d || (d == best_d && t < *best)) {
                best = t;
                best_d = d;
            }
        }
    }
    return best;
}

// Finds the own dock that covers the tile and reads its exit side from the catalog of this match.
// There is none if the tile is not part of such a dock.
std::optional<catalog::ExitDir> unload_exit_at(const World& world, PlayerId player, std::uint32_t tile) {
    for (const auto& [id, b, o] : world.ecs.collect<parts::Building, parts::Owner>()) {
        if (o.player != player || !is_dock(b.kind)) continue;
        const auto tiles = building_footprint(world, b);
        if (tiles && std::find(tiles->begin(), tiles->end(), tile) != tiles->end())
            return catalog::of(world).building(b.kind).exit;
    }
    return std::nullopt;
}

// Walks rings 1 to 5 like free_tile_near, but starts each ring on the exit side. A nearer ring
// still wins over a better side. Around (10, 10) with a south exit the order begins (10, 11), (9,
// 11), (11, 11), (9, 10), (11, 10).
std::optional<std::uint32_t> free_tile_near_front(const World& world, std::uint32_t tile,
                                                  catalog::ExitDir exit) {
    const auto& grid = world.nav();
    if (!tile_inside(grid, tile)) return std::nullopt;
    const auto [fx, fy] = direction(exit);
    // Signed 64-bit values let a ring reach past the left or top edge as a negative number, which
    // the bounds check then drops; unsigned ones would wrap.
    const std::int64_t x0 = tile % grid.width();
    const std::int64_t y0 = tile / grid.width();
    for (std::int32_t r = 1; r <= 5; ++r) {
        struct Offset {
            std::int32_t dx, dy;
        };
        std::vector<Offset> ring;
        for (std::int32_t dy = -r; dy <= r; ++dy)
            for (std::int32_t dx = -r; dx <= r; ++dx)
                if (std::max(std::abs(dx), std::abs(dy)) == r) ring.push_back({dx, dy});
        // First comes the distance towards the exit, then the smaller sideways offset, then a
        // fixed side for mirrored tiles. The two values together identify an offset, so no two
        // tiles in a ring tie.
        std::stable_sort(ring.begin(), ring.end(), [&](const Offset& a, const Offset& b) {
            const std::int32_t da = a.dx * fx + a.dy * fy;
            const std::int32_t db = b.dx * fx + b.dy * fy;
            if (da != db) return da > db;
            const std::int32_t ca = a.dx * fy - a.dy * fx;
            const std::int32_t cb = b.dx * fy - b.dy * fx;
            if (std::abs(ca) != std::abs(cb)) return std::abs(ca) < std::abs(cb);
            return ca < cb;
        });
        for (const auto& o : ring) {
            const std::int64_t x = x0 + o.dx;
            const std::int64_t y = y0 + o.dy;
            if (x < 0 || y < 0 || x >= grid.width() || y >= grid.height()) continue;
            const std::uint32_t t = grid.index(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
            // Only the ground cost decides; other units on the tile are not considered.
            if (grid.costs()[t] != 0) return t;
        }
    }
    return std::nullopt;
}

// The first loop finishes units that are already docked, the second docks new arrivals. In this
// order a fresh Docking is not counted down in the call that created it.
void unload(World& world, Commands, engine_sim::EventLog& log) {
    const auto& grid = world.nav();
    for (const auto& [id, docking, cargo] : world.ecs.collect<parts::Docking, parts::Cargo>()) {
        const auto owner = owner_of(world, id);
        if (!owner) continue;
        // Started at 3, the counter goes to 2, then to 1, and the third call unloads.
        if (docking.ticks >= 2) {
            world.ecs.get_mut<parts::Docking>(id)->ticks = docking.ticks - 1;
            continue;
        }
        // Kept before the cargo is reset, because the credits, the total and the event all need
        // it.
        const std::uint32_t amount = cargo.amount;
        *world.ecs.get_mut<parts::Cargo>(id) = parts::Cargo{};
        (void)world.ecs.remove<parts::Docking>(id);
        // While docked the unit stands in front of the exit; now it moves to the tile that was
        // chosen when it docked.
        if (tile_inside(grid, docking.rest))
            if (auto* pos = world.ecs.get_mut<parts::Position>(id))
                *pos = {static_cast<float>(docking.rest % grid.width()),
                        static_cast<float>(docking.rest / grid.width())};
        if (const auto t = treasury_of(world, *owner)) {
            auto* tr = world.ecs.get_mut<parts::Treasury>(t->first);
            // The product is formed in 64 bits, so it cannot overflow before add_credits sees it.
            tr->credits = add_credits(tr->credits, std::uint64_t{CREDITS_PER_UNIT} * amount);
            tr->harvested = add_credits(tr->harvested, amount);
        }
        log.push("unloaded", *owner, id, std::nullopt, amount);
    }

    for (const auto& [id, cargo, pos] : world.ecs.collect<parts::Cargo, parts::Position>()) {
        if (!cargo.heading_home || world.ecs.get<parts::Docking>(id) != nullptr) continue;
        const auto owner = owner_of(world, id);
        if (!owner) continue;
        const auto dock = unload_point_of(world, *owner, pos.x, pos.y);
        if (!dock || !tile_inside(grid, *dock)) continue;
        const auto exit = unload_exit_at(world, *owner, *dock).value_or(catalog::ExitDir::Sued);
        const float dx = static_cast<float>(*dock % grid.width());
        const float dy = static_cast<float>(*dock / grid.width());
        const auto beside = free_tile_near(world, *dock);
        // The limit of 1.6 accepts a diagonal neighbour of the dock tile at 1.41, but not a tile
        // two steps away.
        bool at_dock = length(pos.x - dx, pos.y - dy) <= 1.6f;
        // The nearest free tile can lie several rings out when the dock is built in. A unit that
        // has reached it can get no closer, so arriving there counts too.
        if (!at_dock && beside && tile_inside(grid, *beside))
            at_dock = length(pos.x - static_cast<float>(*beside % grid.width()),
                             pos.y - static_cast<float>(*beside / grid.width())) <= 0.25f;
        if (at_dock) {
            // Without any free tile nearby the unit rests on the dock tile itself.
            const std::uint32_t rest = beside.value_or(*dock);
            if (const auto front = free_tile_near_front(world, *dock, exit);
                front && tile_inside(grid, *front))
                *world.ecs.get_mut<parts::Position>(id) = {static_cast<float>(*front % grid.width()),
                                                           static_cast<float>(*front / grid.width())};
            // The goal is cleared so that the unit does not drive off while docked, and so that
            // seek_kalmor sees it as idle after unloading.
            if (auto* order = world.ecs.get_mut<parts::Order>(id)) order->goal.reset();
            (void)world.ecs.insert(id, parts::Docking{DOCKING_TICKS, rest});
            log.push("docked", *owner, id, std::nullopt, cargo.amount);
        } else if (auto* order = world.ecs.get_mut<parts::Order>(id);
                   order != nullptr && !order->goal && beside) {
            // Set only when there is no goal yet, so an order already under way is finished first.
            order->goal = *beside;
        }
    }
}

// Every 1200 ticks, but not at tick 0, tiles holding 1 to 11 grow by one, up to 12. An emptied
// tile stays empty, so a field eaten down to nothing does not return.
void regrow(World& world, Commands, engine_sim::EventLog&) {
    if (world.tick == 0 || world.tick % 1200 != 0) return;
    const auto field_id = field_entity(world);
    if (!field_id) return;
    for (auto& a : world.ecs.get_mut<parts::Field>(*field_id)->amount)
        if (a >= 1 && a <= 11) ++a;
}

// Every 15 ticks each marked entity gains up to 5 health at one credit per point. The marker goes
// away when the health is full, the money runs out, or the entity has no health or owner.
void repair(World& world, Commands, engine_sim::EventLog& log) {
    if (world.tick % 15 != 0) return;
    for (const auto& [id, marker] : world.ecs.collect<parts::Repairing>()) {
        const auto* h = world.ecs.get<parts::Health>(id);
        const auto owner = owner_of(world, id);
        if (h == nullptr || !owner) {
            (void)world.ecs.remove<parts::Repairing>(id);
            continue;
        }
        const auto say = [&](engine_sim::StaticText word, std::uint64_t value) {
            log.push(word, *owner, id, std::nullopt, value);
        };
        // Something already at full health is reported as repaired without being charged.
        if (h->current >= h->max) {
            (void)world.ecs.remove<parts::Repairing>(id);
            say("repaired", 0);
            continue;
        }
        // Computed in 64 bits so that the subtraction cannot overflow. At 97 of 100 the step is 3
        // and costs 3 credits.
        const std::int64_t missing = std::int64_t{h->max} - h->current;
        const auto step = static_cast<std::uint32_t>(std::min<std::int64_t>(missing, 5));
        const auto t = treasury_of(world, *owner);
        // The whole step must be affordable: with 4 credits and a step of 5 the repair stops
        // rather than doing a part, and it does not resume by itself.
        if (!t || t->second.credits < step) {
            (void)world.ecs.remove<parts::Repairing>(id);
            say("repair-stopped", 0);
            continue;
        }
        world.ecs.get_mut<parts::Treasury>(t->first)->credits -= step;
        auto* health = world.ecs.get_mut<parts::Health>(id);
        health->current += static_cast<std::int32_t>(step);
        say("repair-step", step);
        // Checked in the same pass, so the final step and the finished message arrive together
        // instead of 15 ticks apart.
        if (health->current >= health->max) {
            (void)world.ecs.remove<parts::Repairing>(id);
            say("repaired", 0);
        }
    }
}

}  // namespace kalmor3d::rules
