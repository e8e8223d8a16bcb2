/*
 * Turns a tick's player commands into calls on the rule routines. apply_commands hands them one by
 * one to apply_one, which settles spawn, move and stop itself and passes the remaining kind to
 * game_verb. There a verb number either becomes a build order through queue_verb or is matched
 * with the target type its routine needs. Nothing is kept between commands except the world and
 * the log, so a later command sees what earlier ones changed.
 */
#include "spiele/kalmor3d/rules/commands.hpp"

#include <array>

#include "spiele/kalmor3d/rules/building_commands.hpp"
#include "spiele/kalmor3d/rules/cheat.hpp"
#include "spiele/kalmor3d/rules/lookups.hpp"
#include "spiele/kalmor3d/rules/orders.hpp"
#include "spiele/kalmor3d/rules/placement.hpp"

namespace kalmor3d::rules {

namespace {

using engine_sim::Command;
using engine_sim::CommandTarget;
using engine_sim::EventLog;

// kind holds the number of a BuildingKind or of a UnitKind, and is_unit says which enum to read it
// as, so the two must travel together.
struct Queued {
    bool is_unit;
    std::uint8_t kind;
};

// The verbs that queue a build order, by verb number.
std::optional<Queued> queue_verb(std::uint16_t verb) {
    const auto b = [](BuildingKind k) { return Queued{false, static_cast<std::uint8_t>(k)}; };
    const auto u = [](UnitKind k) { return Queued{true, static_cast<std::uint8_t>(k)}; };
    // Numbers missing here, such as 6, 7 or 9, fall to the default and come back empty, which
    // tells game_verb to go on and look at the target.
    switch (verb) {
        case 1:
            return b(BuildingKind::Refinery);
        case 2:
            return b(BuildingKind::Barracks);
        case 3:
            return u(UnitKind::Harvester);
        case 4:
            return u(UnitKind::Rifleman);
        case 5:
            return u(UnitKind::Tank);
        case 8:
            return b(BuildingKind::PowerPlant);
        case 12:
            return b(BuildingKind::WarFactory);
        case 13:
            return b(BuildingKind::Radar);
        case 14:
            return b(BuildingKind::TechCenter);
        case 15:
            return u(UnitKind::RocketSoldier);
        case 16:
            return u(UnitKind::Scout);
        case 17:
            return u(UnitKind::HeavyTank);
        case 19:
            return b(BuildingKind::GunTurret);
        case 20:
            return b(BuildingKind::RocketTurret);
        case 26:
            return u(UnitKind::Gunship);
        case 27:
            return u(UnitKind::LightTank);
        case 28:
            return u(UnitKind::RocketTank);
        case 29:
            return u(UnitKind::FlakTank);
        case 30:
            return u(UnitKind::Airplane);
        case 31:
            return u(UnitKind::Artillery);
        default:
            return std::nullopt;
    }
}

// North, then clockwise.
constexpr std::array<std::array<std::int8_t, 2>, 8> DIRECTIONS = {
    {{0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}}};

// The order of checks decides the answer: first the number's range, then the build verbs, and the
// target's type last.
void game_verb(World& world, PlayerId player, const Command::GameVerb& v, EventLog& log) {
    const std::uint16_t verb = v.verb;
    // Verbs 1 to 37 pass. 0 and everything from 38 up end here with the number as the event's
    // value, whatever the target is.
    if (verb == 0 || verb >= 38) return log.push("unknown-verb", player, std::nullopt, std::nullopt, verb);
    // Build verbs return before the target is read, so verb 1 queues a refinery even with no
    // target at all.
    if (const auto q = queue_verb(verb)) return enqueue(world, player, q->is_unit, q->kind, log);
    // At most one of the two pointers is set. Both are null for a target that is neither a cell
    // nor an entity, and the cases below then answer wrong-target.
    const auto* cell = std::get_if<CommandTarget::Cell>(&v.target.value);
    const auto* at = std::get_if<CommandTarget::EntityAt>(&v.target.value);
    const auto wrong = [&] { log.push("wrong-target", player, std::nullopt, std::nullopt, verb); };
    switch (verb) {
        case 6:
        case 7:
            // Verbs 6 and 7 differ only here, in which group a bare cell sends. With an entity as
            // target both give the same single order.
            if (cell != nullptr)
                return send_group(world, player, cell->cell, verb == 6 ? Group::Harvesters : Group::Others,
                                  log);
            if (at != nullptr) return order_one(world, player, at->entity, at->cell, log);
            return wrong();
        case 9:
            if (cell != nullptr) return place_ready_building(world, player, cell->cell, log);
            return wrong();
        case 10:
            if (cell != nullptr) return set_rally(world, player, cell->cell, log);
            if (at != nullptr)
                return set_building_rally(world, player, at->entity, {parts::Punkt{at->cell}}, log);
            return wrong();
        case 11:
            if (cell != nullptr) return cancel_last(world, player, cell->cell, log);
            return wrong();
        case 18:
            if (cell != nullptr) return deploy_at(world, player, cell->cell, log);
            return wrong();
        case 21:
            if (at != nullptr) return attack_target_at(world, player, at->entity, at->cell, log);
            return wrong();
        case 22:
            // For this verb the target's cell field carries the stance number, not a tile.
            if (at != nullptr) return set_stance_of(world, player, at->entity, at->cell, log);
            return wrong();
        case 23:
            if (at != nullptr) return sell_building(world, player, at->entity, log);
            return wrong();
        case 24:
            if (at != nullptr) return toggle_repair(world, player, at->entity, log);
            return wrong();
        case 25:
            if (at != nullptr) {
                // The cell field carries a direction number here. The remainder keeps the index
                // inside the eight entries: 10 % 8 is 2, which gives {1, 0}.
                const auto& d = DIRECTIONS[at->cell % 8];
                return set_building_rally(world, player, at->entity, {parts::Richtung{d[0], d[1]}}, log);
            }
            return wrong();
        // Verbs 32 to 37 are the ones left for this branch, and they need a cell.
        default:
            if (cell != nullptr) return cheat::apply(world, player, verb, cell->cell, log);
            return wrong();
    }
}

}  // namespace

void apply_commands(World& world, std::span<const engine_sim::PlayerCommand> commands, EventLog& log) {
    for (const auto& c : commands) apply_one(world, c, log);
}

// The last branch takes whatever alternative is not named above it, so a new command type needs
// its own branch or must be something game_verb accepts.
void apply_one(World& world, const engine_sim::PlayerCommand& command, EventLog& log) {
    const PlayerId player = command.player;
    std::visit(
        [&](const auto& c) {
            using T = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<T, Command::SpawnUnit>) {
                if (const auto tile = tile_of_point(world.nav(), c.x, c.y))
                    order_from_tile(world, player, *tile, log);
                else
                    log.push("refused", player, std::nullopt, std::nullopt, 0);
            } else if constexpr (std::is_same_v<T, Command::MoveTo>) {
                const auto tile = tile_of_point(world.nav(), c.x, c.y);
                // A unit of another player and a point off the map get the same refusal with value
                // 0. The goal is written further down, so an older goal survives it.
                if (!owns(world, player, c.entity) || !tile)
                    return log.push("refused", player, c.entity, std::nullopt, 0);
                auto* order = world.ecs.get_mut<parts::Order>(c.entity);
                if (order == nullptr) return log.push("refused", player, c.entity, std::nullopt, *tile);
                // The tile is stored as it is, passable or not; no replacement is searched here.
                order->goal = *tile;
                log.push("ordered", player, c.entity, std::nullopt, *tile);
            } else if constexpr (std::is_same_v<T, Command::Stop>) {
                // Ownership is asked first, so a foreign unit gives a null pointer and shares the
                // refusal of a unit without an Order.
                auto* order =
                    owns(world, player, c.entity) ? world.ecs.get_mut<parts::Order>(c.entity) : nullptr;
                if (order == nullptr) return log.push("refused", player, c.entity, std::nullopt, 0);
                order->goal.reset();
                // A fixed-wing flyer also loses its mission. Other flight profiles keep theirs.
                if (auto* f = world.ecs.get_mut<parts::Flight>(c.entity);
                    f != nullptr && f->profile == parts::FlightProfile::FixedWing)
                    f->mission.reset();
                log.push("stopped", player, c.entity, std::nullopt, 0);
            } else {
                game_verb(world, player, c, log);
            }
        },
        command.command.value);
}

}  // namespace kalmor3d::rules
