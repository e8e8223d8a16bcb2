/*
 * Finds the tiles where new units appear and makes the units with their components. exit_tile
 * looks in front of a building's exit side, and exit_tile_of falls back to the rings around its
 * anchor tile. The searches judge a tile by its ground cost alone, so a tile where a unit stands
 * still counts as free. Both spawn functions build through make_unit, which leaves no entity
 * behind when it fails; train_unit also takes the cost from the treasury.
 */
#include "spiele/kalmor3d/rules/delivery.hpp"

#include <cstdlib>

#include "spiele/kalmor3d/rules/catalog.hpp"
#include "spiele/kalmor3d/rules/helpers.hpp"

namespace kalmor3d::rules {

namespace {

// Signed coordinates let the searches step over the left or top edge, and this test catches that
// before the cast to unsigned. Cost 0 means blocked.
bool is_free(const engine_sim::NavGrid& grid, std::int64_t x, std::int64_t y) {
    if (x < 0 || y < 0 || x >= grid.width() || y >= grid.height()) return false;
    return grid.costs()[grid.index(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y))] != 0;
}

// The coordinates must be inside the grid, since a negative one would wrap in the cast. Callers
// ask is_free first.
std::uint32_t index_of(const engine_sim::NavGrid& grid, std::int64_t x, std::int64_t y) {
    return grid.index(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
}

// Walks ring positions in search order until `take` says stop.
template <class F>
void walk_rings(const engine_sim::NavGrid& grid, std::uint32_t tile, F&& take) {
    const std::int64_t x0 = tile % grid.width();
    const std::int64_t y0 = tile / grid.width();
    for (std::int64_t r = 1; r <= 5; ++r)
        for (std::int64_t dy = -r; dy <= r; ++dy)
            for (std::int64_t dx = -r; dx <= r; ++dx) {
                // Keeps the outline of the square, as its inside belonged to smaller rings. For r
                // = 2 that leaves 16 of 25 positions, from the top left row by row. The start tile
                // itself is not offered.
                if (std::max(std::llabs(dx), std::llabs(dy)) != r) continue;
                if (is_free(grid, x0 + dx, y0 + dy) && take(index_of(grid, x0 + dx, y0 + dy))) return;
            }
}

std::optional<EntityId> make_unit(World& world, PlayerId player, UnitKind kind, float x, float y) {
    const auto& bp = catalog::of(world).unit(kind);
    const EntityId id = world.ecs.spawn();
    // The chain stops at the first component that cannot be attached. takes_unit lists the same
    // types, so a change here has to be made there too.
    bool ok = attach(world, id, parts::Position{x, y}) && attach(world, id, parts::Owner{player}) &&
              attach(world, id, parts::Health{bp.health, bp.health}) &&
              attach(world, id, parts::Unit{kind}) && attach(world, id, parts::Order{}) &&
              attach(world, id, parts::Cooldown{});
    if (ok && kind == UnitKind::Harvester) ok = attach(world, id, parts::Cargo{});
    if (ok && (kind == UnitKind::Gunship || kind == UnitKind::Airplane)) {
        parts::Flight f;
        f.profile = kind == UnitKind::Gunship ? parts::FlightProfile::Hover : parts::FlightProfile::FixedWing;
        f.phase = parts::FlightPhase::Launching;
        f.ammo = 6;
        ok = attach(world, id, f);
    }
    // Removes the half-built entity, so a failed call leaves no unit with missing parts.
    if (!ok) {
        (void)world.ecs.despawn(id);
        return std::nullopt;
    }
    return id;
}

}  // namespace

std::optional<std::uint32_t> exit_tile(const engine_sim::NavGrid& grid, std::uint32_t tile,
                                       std::uint32_t width, std::uint32_t height, catalog::ExitDir exit) {
    using catalog::ExitDir;
    if (!tile_inside(grid, tile)) return std::nullopt;
    const std::int64_t x0 = tile % grid.width();
    const std::int64_t y0 = tile / grid.width();
    // The side the unit leaves by: its length is the width for north and south exits and the
    // height for the other two.
    const std::int64_t side = exit == ExitDir::Nord || exit == ExitDir::Sued ? width : height;
    std::vector<std::int64_t> offsets;
    const std::int64_t m = side / 2;
    // Lists the positions along that side from the middle outwards: 1, 0, 2 for a side of 3, and
    // 2, 1, 3, 0 for a side of 4. For k = 0 both candidates are the same, which the search for
    // duplicates catches.
    for (std::int64_t k = 0; k <= side; ++k) {
        for (const std::int64_t o : {m - k, m + k}) {
            if (o < 0 || o >= side) continue;
            if (std::find(offsets.begin(), offsets.end(), o) == offsets.end()) offsets.push_back(o);
        }
    }
    // The whole row next to the building is tried before the one behind it, up to six tiles out.
    for (std::int64_t d = 1; d <= 6; ++d)
        for (const std::int64_t o : offsets) {
            std::int64_t x = 0;
            std::int64_t y = 0;
            switch (exit) {
                case ExitDir::Nord:
                    x = x0 + o, y = y0 - d;
                    break;
                case ExitDir::Sued:
                    // The anchor is the top left tile, so the height less one leads to the last
                    // row. With a height of 2, d = 1 gives y0 + 2, the first row below.
                    x = x0 + o, y = y0 + std::int64_t{height} - 1 + d;
                    break;
                case ExitDir::West:
                    x = x0 - d, y = y0 + o;
                    break;
                case ExitDir::Ost:
                    x = x0 + std::int64_t{width} - 1 + d, y = y0 + o;
                    break;
            }
            if (is_free(grid, x, y)) return index_of(grid, x, y);
        }
    return std::nullopt;
}

std::optional<std::uint32_t> exit_tile_of(const World& world, const parts::Building& building) {
    const auto& bp = catalog::of(world).building(building.kind);
    if (auto t = exit_tile(world.nav(), building.tile, bp.width, bp.height, bp.exit)) return t;
    return free_tile_near(world, building.tile);
}

std::optional<std::uint32_t> free_tile_near(const World& world, std::uint32_t tile) {
    if (!tile_inside(world.nav(), tile)) return std::nullopt;
    std::optional<std::uint32_t> found;
    walk_rings(world.nav(), tile, [&](std::uint32_t t) {
        found = t;
        return true;
    });
    return found;
}

std::optional<std::vector<std::uint32_t>> free_tiles_near(const World& world, std::uint32_t tile,
                                                          std::uint32_t count) {
    if (!tile_inside(world.nav(), tile)) return std::nullopt;
    std::vector<std::uint32_t> found;
    walk_rings(world.nav(), tile, [&](std::uint32_t t) {
        found.push_back(t);
        return found.size() >= count;
    });
    // Fewer tiles than asked for count as failure. The caller gets no partial list.
    if (found.size() < count) return std::nullopt;
    return found;
}

std::optional<std::uint32_t> base_tile_of(const World& world, PlayerId player) {
    std::optional<std::uint32_t> best;
    // With several bases the smallest tile index wins, so the result does not depend on the order
    // of the collection.
    for (const auto& [id, b, o] : world.ecs.collect<parts::Building, parts::Owner>())
        if (o.player == player && b.kind == BuildingKind::Base && (!best || b.tile < *best)) best = b.tile;
    return best;
}

// The components make_unit gives.
bool takes_unit(const World& world, UnitKind kind) {
    // Asks which types are registered and changes nothing, so a caller can find out whether a unit
    // can be made before giving something up for it.
    if (!registered<parts::Position, parts::Owner, parts::Health, parts::Unit, parts::Order, parts::Cooldown>(
            world))
        return false;
    if (kind == UnitKind::Harvester) return registered<parts::Cargo>(world);
    if (kind == UnitKind::Gunship || kind == UnitKind::Airplane) return registered<parts::Flight>(world);
    return true;
}

std::optional<EntityId> spawn_finished_unit(World& world, PlayerId player, UnitKind kind, float x, float y,
                                            EventLog& log) {
    const auto id = make_unit(world, player, kind, x, y);
    if (!id) return std::nullopt;
    count_produced(world, player);
    log.push("trained", player, *id, std::nullopt, static_cast<std::uint8_t>(kind));
    return id;
}

std::optional<EntityId> train_unit(World& world, PlayerId player, UnitKind kind, float x, float y,
                                   EventLog& log) {
    const std::uint32_t cost = catalog::of(world).unit(kind).cost;
    // A free unit skips the treasury, so it can be trained for a player who has none.
    if (cost != 0) {
        const auto t = treasury_of(world, player);
        if (!t || t->second.credits < cost) return std::nullopt;
    }
    const auto id = make_unit(world, player, kind, x, y);
    if (!id) return std::nullopt;
    if (cost != 0) {
        const auto t = treasury_of(world, player);
        auto* tr = t ? world.ecs.get_mut<parts::Treasury>(t->first) : nullptr;
        // The unit exists by now, so it is removed again if it cannot be paid for. The check also
        // keeps the subtraction below from going under zero.
        if (tr == nullptr || tr->credits < cost) {
            (void)world.ecs.despawn(*id);
            return std::nullopt;
        }
        tr->credits -= cost;
        tr->produced = add_credits(tr->produced, 1);
    }
    log.push("trained", player, *id, std::nullopt, static_cast<std::uint8_t>(kind));
    return id;
}

}  // namespace kalmor3d::rules
