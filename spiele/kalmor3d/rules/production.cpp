/*
 * Advances the players' build queues once per tick and holds the treasury operations that pay for
 * them. advance_production first takes every owner's power percentage, then goes through the four
 * posts of each player with a treasury and a queue and moves the first order of each post. An
 * unfinished order runs through produce_step, whose result is written back to the treasury and the
 * order, while a finished unit goes to deliver. Building and delivering fall on different ticks,
 * because a post does one or the other in a call.
 */
#include "spiele/kalmor3d/rules/production.hpp"

#include <algorithm>

#include "spiele/kalmor3d/rules/delivery.hpp"
#include "spiele/kalmor3d/rules/power.hpp"

namespace kalmor3d::rules {

// Hundredths of a build step gained per tick, from 25 at zero power to 100 at full power. A
// negative percentage counts as zero and a surplus brings no extra speed. With 50 percent the
// integer division gives 25 + 37 = 62.
std::uint32_t build_tempo(std::int32_t percent) {
    if (percent >= 100) return 100;
    const std::uint32_t p = percent < 0 ? 0 : static_cast<std::uint32_t>(percent);
    return 25 + p * 75 / 100;
}

// Works on a copy of the state and returns it, so the caller has to write the result back. Tempo
// collects in akku until it reaches 100, which buys one step: at tempo 62 the first tick leaves
// 62, and the second reaches 124, takes a step and keeps 24.
StepState produce_step(std::int32_t percent, std::uint32_t build_time, std::uint32_t cost, StepState s) {
    // This also covers a build time of zero, which would otherwise reach the division below.
    if (s.progress >= build_time) return s;
    const std::uint32_t sum = s.akku + build_tempo(percent);
    if (sum < 100) {
        s.akku = static_cast<std::uint16_t>(sum);
        return s;
    }
    // 64-bit so that a large catalog cost cannot wrap the product.
    const auto due =
        static_cast<std::uint32_t>(std::uint64_t{cost} * (std::uint64_t{s.progress} + 1) / build_time);
    // due is the total owed after this step, not the price of the step, so rounding does not add
    // up. A cost of 300 over 136 steps asks for 2, 4, 6, 8, then 11 in total, and exactly 300 at
    // the last step.
    const std::uint32_t owed = due > s.paid ? due - s.paid : 0;
    // Too little money returns the state untouched, akku included. The step is tried again on the
    // next tick, and no tempo is saved up while the order waits.
    if (s.credits < owed) return s;
    s.credits -= owed;
    s.paid = due;
    s.akku = static_cast<std::uint16_t>(sum - 100);
    ++s.progress;
    return s;
}

const catalog::Blueprint& queue_blueprint(const catalog::Catalog& rows, const parts::QueueKind& kind) {
    if (const auto* b = std::get_if<BuildingKind>(&kind)) return rows.building(*b);
    return rows.unit(std::get<UnitKind>(kind));
}

// The category number doubles as the post number, which advance_production compares with 0 to 3.
std::uint8_t post_of(const catalog::Catalog& rows, const parts::QueueKind& kind) {
    return static_cast<std::uint8_t>(queue_blueprint(rows, kind).category);
}

std::pair<std::uint32_t, std::int32_t> unit_stats(const catalog::Catalog& rows, UnitKind kind) {
    const auto& bp = rows.unit(kind);
    return {bp.cost, bp.health};
}

std::pair<std::uint32_t, std::int32_t> building_stats(const catalog::Catalog& rows, BuildingKind kind) {
    const auto& bp = rows.building(kind);
    return {bp.cost, bp.health};
}

// A player without a treasury cannot pay even an amount of zero.
bool can_pay(const World& world, PlayerId player, std::uint32_t amount) {
    const auto t = treasury_of(world, player);
    return t && t->second.credits >= amount;
}

// Takes the whole amount or nothing. The check and the subtraction use the same mutable component,
// so the unsigned balance cannot drop below zero.
bool spend(World& world, PlayerId player, std::uint32_t amount) {
    const auto t = treasury_of(world, player);
    auto* tr = t ? world.ecs.get_mut<parts::Treasury>(t->first) : nullptr;
    if (tr == nullptr || tr->credits < amount) return false;
    tr->credits -= amount;
    return true;
}

void credit(World& world, PlayerId player, std::uint32_t amount) {
    const auto t = treasury_of(world, player);
    if (auto* tr = t ? world.ecs.get_mut<parts::Treasury>(t->first) : nullptr)
        tr->credits = add_credits(tr->credits, amount);
}

namespace {

// The goal for a target tile: itself when passable, else the first free tile around it.
std::optional<std::uint32_t> goal_for(World& world, PlayerId player, std::uint32_t target,
                                      engine_sim::EventLog& log) {
    // A cost of zero marks an impassable tile.
    if (cost_at(world.nav(), target) != 0) return target;
    if (auto near = free_tile_near(world, target)) return near;
    log.push("unreachable", player, std::nullopt, std::nullopt, target);
    return std::nullopt;
}

// True when the unit came out and the order may leave the queue.
bool deliver(World& world, PlayerId player, UnitKind kind, std::optional<std::uint32_t> queue_rally,
             engine_sim::EventLog& log) {
    const catalog::Catalog& rows = catalog::of(world);
    const auto& producers = rows.unit(kind).producers;
    std::optional<std::pair<EntityId, parts::Building>> producer;
    // Of several matching producers the one with the smallest tile index wins, so the choice does
    // not hang on the order in which entities are collected.
    for (const auto& [id, b, o] : world.ecs.collect<parts::Building, parts::Owner>()) {
        if (o.player != player) continue;
        if (std::find(producers.begin(), producers.end(), b.kind) == producers.end()) continue;
        if (!producer || b.tile < producer->second.tile) producer = std::pair{id, b};
    }
    // On a false return the finished order stays in the queue, and delivery is tried again on the
    // next tick.
    if (!producer) return false;
    const auto& bp = rows.building(producer->second.kind);
    auto spawn = exit_tile(world.nav(), producer->second.tile, bp.width, bp.height, bp.exit);
    if (!spawn) spawn = free_tile_near(world, producer->second.tile);
    if (!spawn || !tile_inside(world.nav(), *spawn)) return false;
    // Tile indices run row by row: with a width of 32, tile 330 is x = 330 % 32 = 10 and y = 330 /
    // 32 = 10.
    const std::uint32_t width = world.nav().width();
    const auto unit = spawn_finished_unit(world, player, kind, static_cast<float>(*spawn % width),
                                          static_cast<float>(*spawn / width), log);
    if (!unit) return false;

    std::optional<std::uint32_t> goal;
    // The producer's own rally comes before the queue's, which is used when the producer has none
    // or no goal was found for it.
    if (const auto* rally = world.ecs.get<parts::Rally>(producer->first)) {
        std::uint32_t target = *spawn;
        if (const auto* dir = std::get_if<parts::Richtung>(&rally->value)) {
            // A direction means four tiles from the exit tile. Signed 64-bit values let the sum go
            // below zero, so the bounds check can see it; off the map, the exit tile stays the
            // target.
            const std::int64_t x = std::int64_t{*spawn % width} + 4 * std::int64_t{dir->dx};
            const std::int64_t y = std::int64_t{*spawn / width} + 4 * std::int64_t{dir->dy};
            if (x >= 0 && y >= 0 && x < width && y < world.nav().height())
                target = world.nav().index(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
        } else {
            target = std::get<parts::Punkt>(rally->value).tile;
        }
        goal = goal_for(world, player, target, log);
    }
    if (!goal && queue_rally) goal = goal_for(world, player, *queue_rally, log);
    if (goal) {
        if (auto* order = world.ecs.get_mut<parts::Order>(*unit)) order->goal = *goal;
        log.push("ordered", player, *unit, std::nullopt, *goal);
    }
    // A unit without a goal still counts as delivered. It already exists, and keeping its order
    // would produce it a second time.
    return true;
}

}  // namespace

void advance_production(World& world, std::span<const engine_sim::PlayerCommand>, engine_sim::EventLog& log) {
    // The percentages are taken once before the loop, so units delivered during this call do not
    // change the tempo of players handled later.
    const auto sums = power_sums(world);
    const auto percents = power_supply_cache(world, sums);
    const catalog::Catalog& rows = catalog::of(world);
    for (const auto& [entity, treasury] : world.ecs.collect<parts::Treasury>()) {
        const PlayerId player = treasury.player;
        if (world.ecs.get<parts::ProductionQueue>(entity) == nullptr) continue;
        // An owner of no building is missing from the cache and runs at full power.
        std::int32_t percent = 200;
        for (const auto& [p, v] : percents)
            if (p == player) {
                percent = v;
                break;
            }
        const bool instant = instant_build(world, player);
        const auto rally = world.ecs.get<parts::ProductionQueue>(entity)->rally;
        for (std::uint8_t post = 0; post < 4; ++post) {
            // The queue is fetched again for each post, since a delivery for the previous post has
            // added an entity to the world.
            auto* queue = world.ecs.get_mut<parts::ProductionQueue>(entity);
            if (queue == nullptr) break;
            // Orders of one post are served in list order; later ones wait until the first has
            // left the queue.
            auto it = std::find_if(queue->entries.begin(), queue->entries.end(),
                                   [&](const parts::QueueEntry& e) { return e.post == post; });
            if (it == queue->entries.end()) continue;
            const auto& bp = queue_blueprint(rows, it->kind);
            if (it->progress < bp.build_time) {
                // Instant building sets the progress without charging anything. The continue still
                // leaves delivery to a later tick.
                if (instant) {
                    it->progress = bp.build_time;
                    continue;
                }
                // The balance is read anew for each post, so lower posts draw on scarce credits
                // first.
                const auto payer = treasury_of(world, player);
                auto* tr = world.ecs.get_mut<parts::Treasury>(payer->first);
                const auto s = produce_step(percent, bp.build_time, bp.cost,
                                            {tr->credits, it->progress, it->paid, it->akku});
                tr->credits = s.credits;
                it->progress = s.progress;
                it->paid = s.paid;
                it->akku = s.akku;
                continue;
            }
            const auto* unit_kind = std::get_if<UnitKind>(&it->kind);
            // A finished building stays at the head of its post and holds up the orders behind it.
            if (unit_kind == nullptr) continue;
            // The position is kept as an index because the iterator is not relied on across
            // deliver, which changes the world.
            const auto index = static_cast<std::size_t>(it - queue->entries.begin());
            if (!deliver(world, player, *unit_kind, rally, log)) continue;
            queue = world.ecs.get_mut<parts::ProductionQueue>(entity);
            queue->entries.erase(queue->entries.begin() + static_cast<std::ptrdiff_t>(index));
        }
    }
}

}  // namespace kalmor3d::rules
