/*
 * Turns a player's commands into component changes on units and measures whether a shooter can hit
 * a chosen target. The commands test ownership or the tile, write `Order`, `AttackTarget` or
 * `Stance`, and log the outcome under the player's id. An attack is a target plus a walk:
 * `attack_target_at` sets or clears the target and then hands unit and tile to `order_one`.
 * `focus_reach` stands apart from them: it only reads the world and returns its answer instead of
 * logging it.
 */
#include "spiele/kalmor3d/rules/orders.hpp"

#include <algorithm>
#include <cmath>

#include "spiele/kalmor3d/rules/catalog.hpp"
#include "spiele/kalmor3d/rules/delivery.hpp"

namespace kalmor3d::rules {

void order_one(World& world, PlayerId player, EntityId unit, std::uint32_t tile, EventLog& log) {
    if (!owns(world, player, unit)) return log.push("refused", player, unit, std::nullopt, tile);
    // A tile of cost 0 is replaced by the one `free_tile_near` finds, so the stored goal and the
    // `ordered` event may name another tile than the command did.
    if (cost_at(world.nav(), tile) == 0) {
        const auto near = free_tile_near(world, tile);
        if (!near) return log.push("unreachable", player, std::nullopt, std::nullopt, tile);
        tile = *near;
    }
    auto* order = world.ecs.get_mut<parts::Order>(unit);
    if (order == nullptr) return log.push("refused", player, unit, std::nullopt, tile);
    order->goal = tile;
    log.push("ordered", player, unit, std::nullopt, tile);
}

void send_group(World& world, PlayerId player, std::uint32_t tile, Group group, EventLog& log) {
    if (!tile_inside(world.nav(), tile)) return log.push("refused", player, std::nullopt, std::nullopt, tile);
    std::uint32_t goal = tile;
    if (cost_at(world.nav(), tile) == 0) {
        const auto near = free_tile_near(world, tile);
        if (!near) return log.push("unreachable", player, std::nullopt, std::nullopt, tile);
        goal = *near;
    }
    std::vector<EntityId> members;
    for (const auto& [id, u, o] : world.ecs.collect<parts::Unit, parts::Owner>()) {
        const bool harvester = u.kind == UnitKind::Harvester;
        // Comparing the two booleans serves both groups: for `Group::Others` the right side is
        // false, so exactly the units that are not harvesters match.
        if (o.player == player && harvester == (group == Group::Harvesters)) members.push_back(id);
    }
    if (members.empty()) return log.push("refused", player, std::nullopt, std::nullopt, tile);
    for (const EntityId id : members) {
        auto* order = world.ecs.get_mut<parts::Order>(id);
        if (order == nullptr) continue;
        order->goal = goal;
        log.push("ordered", player, id, std::nullopt, goal);
    }
}

void attack_target_at(World& world, PlayerId player, EntityId unit, std::uint32_t tile, EventLog& log) {
    if (!owns(world, player, unit)) return log.push("refused", player, unit, std::nullopt, tile);
    std::optional<EntityId> target;
    for (const auto& [id, h, pos] : world.ecs.collect<parts::Health, parts::Position>()) {
        if (owns(world, player, id)) continue;
        if (tile_of_point(world.nav(), pos.x, pos.y) != tile) continue;
        // The lowest id wins when several foreign entities stand on the tile, so the choice does
        // not depend on the order of `collect`.
        if (!target || id < *target) target = id;
    }
    // A tile without a foreign entity drops the earlier target, which turns the command into a
    // plain walk.
    if (target)
        (void)world.ecs.insert(unit, parts::AttackTarget{*target});
    else
        (void)world.ecs.remove<parts::AttackTarget>(unit);
    order_one(world, player, unit, tile, log);
}

void set_stance_of(World& world, PlayerId player, EntityId unit, std::uint32_t number, EventLog& log) {
    if (!owns(world, player, unit)) return log.push("refused", player, unit, std::nullopt, number);
    if (number > 3) return log.push("wrong-target", player, unit, std::nullopt, number);
    // Stance 0 is stored as the absence of the component; only 1 to 3 are inserted.
    if (number == 0)
        (void)world.ecs.remove<parts::Stance>(unit);
    else
        (void)world.ecs.insert(unit, parts::Stance{static_cast<parts::Stance::Value>(number)});
    log.push("stance", player, unit, std::nullopt, number);
}

std::optional<Reach> focus_reach(const World& world, EntityId target, bool shooter_airborne, PlayerId player,
                                 Point shooter, const catalog::Weapon& weapon,
                                 const parts::Heights* heights) {
    const auto* pos = world.ecs.get<parts::Position>(target);
    if (pos == nullptr) return std::nullopt;
    Point aim{pos->x, pos->y};
    const auto& grid = world.nav();
    if (const auto* b = world.ecs.get<parts::Building>(target); b != nullptr && tile_inside(grid, b->tile)) {
        const auto& bp = catalog::of(world).building(b->kind);
        // The aim is the footprint tile nearest to the shooter, not the building's origin. With x0
        // = 4 and width 3, w is 2: a shooter at x = 10 aims at 6, one at x = 5 aims at 5.
        const float x0 = static_cast<float>(b->tile % grid.width());
        const float y0 = static_cast<float>(b->tile / grid.width());
        const float w = static_cast<float>(std::max<std::uint32_t>(bp.width, 1) - 1);
        const float h = static_cast<float>(std::max<std::uint32_t>(bp.height, 1) - 1);
        aim = {std::fmin(std::fmax(shooter.x, x0), x0 + w), std::fmin(std::fmax(shooter.y, y0), y0 + h)};
    }
    if (owns(world, player, target)) return std::nullopt;
    Reach r;
    r.distance = distance(shooter, aim);
    const auto* unit = world.ecs.get<parts::Unit>(target);
    const bool target_airborne =
        unit != nullptr && catalog::of(world).unit(unit->kind).category == catalog::Category::Air;
    const auto range = effective_range(weapon, heights, shooter, shooter_airborne, aim, target_airborne);
    // Both limits count as in reach: a distance equal to `min_range` is not too close, and one
    // equal to the range still hits.
    r.too_close = weapon.min_range > r.distance;
    r.in_reach = range && !(r.distance > *range) && !r.too_close;
    return r;
}

}  // namespace kalmor3d::rules
