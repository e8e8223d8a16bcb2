/*
 * Answers the spatial and queue questions that the decision code asks: where a building fits,
 * which enemy building is nearest, which scout is free, which harvester needs a new field tile,
 * and whether a production post is taken. Each function scans the world afresh and changes
 * nothing. Where several candidates are equally good, the lower entity id or tile index wins, or a
 * fixed scan order decides, so the answer does not hang on the order in which entities are stored.
 * An empty optional means that no candidate was found.
 */
#include "spiele/kalmor3d/rules/ai_search.hpp"

#include <cmath>
#include <cstdlib>
#include <deque>
#include <limits>
#include <vector>

#include "spiele/kalmor3d/rules/helpers.hpp"
#include "spiele/kalmor3d/rules/placement.hpp"

namespace kalmor3d::ai {

namespace {

// One flag per tile: some unit stands there (its position rounded to a tile).
std::vector<std::uint8_t> unit_tiles(const World& world) {
    const auto& grid = world.nav();
    std::vector<std::uint8_t> taken(grid.cell_count(), 0);
    // A unit whose position yields no tile marks nothing.
    for (const auto& [id, u, pos] : world.ecs.collect<parts::Unit, parts::Position>())
        if (const auto t = rules::tile_of_point(grid, pos.x, pos.y); t && *t < taken.size()) taken[*t] = 1;
    return taken;
}

// Tiles beyond the flags count as free, so an empty vector covers nothing.
bool covers_unit(const std::vector<std::uint8_t>& taken, const std::vector<std::uint32_t>& tiles) {
    for (const auto t : tiles)
        if (t < taken.size() && taken[t] != 0) return true;
    return false;
}

}  // namespace

// Searches square rings around centre, from radius 1 to 10, and returns the first tile that
// passes, so nearer rings win. Within a ring it goes row by row from the lowest y and x. The
// centre itself is not tried. The cheap grid checks come before the ones that look at buildings
// and units.
std::optional<std::uint32_t> buildable_tile_near(const World& world, std::uint32_t centre,
                                                 std::uint32_t width, std::uint32_t height, bool near,
                                                 PlayerId player, bool clear_of_units) {
    const auto& grid = world.nav();
    if (!rules::tile_inside(grid, centre)) return std::nullopt;
    const std::vector<std::uint8_t> taken = clear_of_units ? unit_tiles(world) : std::vector<std::uint8_t>{};
    // Signed 64-bit coordinates let cx + dx fall below zero and be rejected by the bounds check
    // instead of wrapping.
    const std::int64_t cx = centre % grid.width();
    const std::int64_t cy = centre / grid.width();
    for (std::int64_t r = 1; r <= 10; ++r)
        for (std::int64_t dy = -r; dy <= r; ++dy)
            for (std::int64_t dx = -r; dx <= r; ++dx) {
                // Keeps only the border of the square: at r = 2 the offset (1, 1) is skipped
                // because r = 1 has already tried it.
                if (std::llabs(dy) != r && std::llabs(dx) != r) continue;
                const std::int64_t x = cx + dx;
                const std::int64_t y = cy + dy;
                if (y < 0 || y >= grid.height() || x < 0 || x >= grid.width()) continue;
                const std::uint32_t tile =
                    grid.index(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
                if (!rules::footprint_buildable(grid, tile, width, height)) continue;
                // Tests the anchor tile alone, not the whole footprint.
                if (near && !rules::near_own_building(world, player, tile)) continue;
                // The dereference relies on footprint_buildable having accepted the same tile and
                // size just before.
                if (clear_of_units && covers_unit(taken, *rules::footprint_tiles(grid, tile, width, height)))
                    continue;
                return tile;
            }
    return std::nullopt;
}

// Finds the building nearest to from among those owned by someone else; unowned ones are ignored.
// If from is off the grid, distances are measured from the corner (0, 0).
std::optional<std::uint32_t> enemy_target(const World& world, PlayerId player, std::uint32_t from) {
    const auto& grid = world.nav();
    float fx = 0;
    float fy = 0;
    if (rules::tile_inside(grid, from)) {
        fx = static_cast<float>(from % grid.width());
        fy = static_cast<float>(from / grid.width());
    }
    std::optional<std::pair<EntityId, std::uint32_t>> best;
    float best_d = 0;
    for (const auto& [id, b] : world.ecs.collect<parts::Building>()) {
        const auto* owner = world.ecs.get<parts::Owner>(id);
        if (owner == nullptr || owner->player == player || !rules::tile_inside(grid, b.tile)) continue;
        const float d = rules::length(static_cast<float>(b.tile % grid.width()) - fx,
                                      static_cast<float>(b.tile / grid.width()) - fy);
        // At equal distance the lower id wins, which keeps the choice independent of collection
        // order.
        if (!best || d < best_d || (d == best_d && id < best->first)) {
            best = std::pair{id, b.tile};
            best_d = d;
        }
    }
    if (!best) return std::nullopt;
    return best->second;
}

// Takes the lowest id among scouts whose Order has no goal. A scout without an Order component is
// not found.
std::optional<EntityId> idle_scout(const World& world, PlayerId player) {
    std::optional<EntityId> best;
    for (const auto& [id, u, o, order] : world.ecs.collect<parts::Unit, parts::Owner, parts::Order>())
        if (u.kind == parts::UnitKind::Scout && o.player == player && !order.goal && (!best || id < *best))
            best = id;
    return best;
}

namespace {
std::int64_t round_coord(float v) {
    // NaN and values outside the 32-bit range are handled before the cast, which would be
    // undefined for NaN or for a value too large for the integer type. Halves round away from
    // zero, so 2.5 gives 3.
    if (std::isnan(v)) return 0;
    const double r = std::round(double{v});
    if (r > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    if (r < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int64_t>(r);
}
}  // namespace

// Picks the lowest-id harvester that is still travelling to a field tile which has run empty, then
// searches outwards from its position for the closest tile with something left. Returns that
// harvester with its new tile, or nothing if either part fails.
std::optional<std::pair<EntityId, std::uint32_t>> stuck_harvester(const World& world, PlayerId player) {
    const auto field_id = rules::field_entity(world);
    if (!field_id) return std::nullopt;
    const auto& field = *world.ecs.get<parts::Field>(*field_id);
    const auto& grid = world.nav();
    const auto amount_at = [&](std::uint32_t t) -> std::uint8_t {
        // Tiles beyond the amount array read as empty.
        return t < field.amount.size() ? field.amount[t] : 0;
    };

    std::optional<std::pair<EntityId, parts::Position>> stuck;
    for (const auto& [id, u, pos] : world.ecs.collect<parts::Unit, parts::Position>()) {
        if (u.kind != parts::UnitKind::Harvester || !rules::owns(world, player, id)) continue;
        const auto* cargo = world.ecs.get<parts::Cargo>(id);
        const auto* order = world.ecs.get<parts::Order>(id);
        // Leaves alone harvesters that carry more than 7, are already heading home or have no
        // goal.
        if (cargo == nullptr || cargo->amount > 7 || cargo->heading_home || order == nullptr || !order->goal)
            continue;
        const std::uint32_t g = *order->goal;
        if (amount_at(g) != 0 || !rules::tile_inside(grid, g)) continue;
        const float d = rules::length(pos.x - static_cast<float>(g % grid.width()),
                                      pos.y - static_cast<float>(g / grid.width()));
        // Written as a negation so that a NaN distance is skipped as well. A harvester within 3
        // tiles of its goal is left to arrive.
        if (!(d > 3.0f)) continue;
        if (!stuck || id < stuck->first) stuck = std::pair{id, pos};
    }
    if (!stuck) return std::nullopt;
    const std::int64_t sx = round_coord(stuck->second.x);
    const std::int64_t sy = round_coord(stuck->second.y);
    if (sx < 0 || sy < 0 || sx >= grid.width() || sy >= grid.height()) return std::nullopt;

    const std::uint32_t w = grid.width();
    // Breadth-first search over the four direct neighbours. Every step counts 1 whatever the
    // tile's cost, so dist is a number of steps, not travel time.
    std::vector<std::uint8_t> visited(grid.cell_count(), 0);
    std::vector<std::uint32_t> dist(grid.cell_count(), 0);
    std::deque<std::uint32_t> queue;
    const std::uint32_t start = grid.index(static_cast<std::uint32_t>(sx), static_cast<std::uint32_t>(sy));
    visited[start] = 1;
    queue.push_back(start);
    std::optional<std::uint32_t> best;
    while (!queue.empty()) {
        const std::uint32_t t = queue.front();
        queue.pop_front();
        // Tiles leave the queue in order of distance, so the search may stop at the first one
        // farther than best. Those at the same distance must still be seen for the tie-break: if
        // tiles 120 and 80 both lie 5 steps away, 80 wins.
        if (best && dist[t] > dist[*best]) break;
        if (amount_at(t) > 0 && (!best || dist[t] < dist[*best] || (dist[t] == dist[*best] && t < *best)))
            best = t;
        const std::int64_t x = t % w;
        const std::int64_t y = t / w;
        const std::int64_t nx[4] = {x + 1, x - 1, x, x};
        const std::int64_t ny[4] = {y, y, y + 1, y - 1};
        for (int k = 0; k < 4; ++k) {
            if (nx[k] < 0 || ny[k] < 0 || nx[k] >= w || ny[k] >= grid.height()) continue;
            const std::uint32_t n =
                grid.index(static_cast<std::uint32_t>(nx[k]), static_cast<std::uint32_t>(ny[k]));
            // Cost 0 marks a tile the search does not enter. Tiles are flagged when queued, not
            // when taken out, so none is queued twice.
            if (visited[n] != 0 || grid.costs()[n] == 0) continue;
            visited[n] = 1;
            dist[n] = dist[t] + 1;
            queue.push_back(n);
        }
    }
    if (!best) return std::nullopt;
    return std::pair{stuck->first, *best};
}

// A post counts as busy as soon as one queue entry names it, whether or not that entry is
// finished. A side without a treasury or a queue has no busy posts.
bool post_busy(const World& world, PlayerId player, std::uint8_t post) {
    const auto t = rules::treasury_of(world, player);
    const auto* queue = t ? world.ecs.get<parts::ProductionQueue>(t->first) : nullptr;
    if (queue == nullptr) return false;
    for (const auto& e : queue->entries)
        if (e.post == post) return true;
    return false;
}

}  // namespace kalmor3d::ai
