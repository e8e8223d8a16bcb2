// The match world build and the reports the engine reads from a running match.
#include <fmt/format.h>

#include "engine/assets/terrain.hpp"
#include "platform/json/tree.hpp"
#include "spiele/common/computer.hpp"
#include "spiele/kalmor3d/game/kalmor.hpp"
#include "spiele/kalmor3d/game/match.hpp"
#include "spiele/kalmor3d/rules/delivery.hpp"
#include "spiele/kalmor3d/rules/lookups.hpp"
#include "spiele/kalmor3d/rules/parts.hpp"
#include "spiele/kalmor3d/rules/placement.hpp"

namespace kalmor3d::game {

namespace {

using engine_core::EngineError;
using engine_core::ErrorCode;
using parts::BuildingKind;
using parts::UnitKind;

constexpr std::uint32_t START_CREDITS = 1500;

EngineError unplayable(std::string message, std::string hint = {}) {
    EngineError e(ErrorCode::MAP_NOT_PLAYABLE, std::move(message));
    if (!hint.empty()) e = std::move(e).with_hint(std::move(hint));
    return e;
}

// Indexed by the numeric value of UnitKind in entity_report, so the names must stand in the order
// of the enum. A swapped pair still compiles and mislabels units. BUILDING_IDS below keeps the
// same rule for BuildingKind.
constexpr std::array<std::string_view, parts::UNIT_KIND_COUNT> UNIT_IDS = {
    "rifleman", "tank",       "harvester",   "rocketsoldier", "scout",    "heavytank", "mcv",
    "gunship",  "light_tank", "rocket_tank", "flak_tank",     "airplane", "artillery"};
constexpr std::array<std::string_view, parts::BUILDING_KIND_COUNT> BUILDING_IDS = {
    "base",  "refinery",   "barracks",  "powerplant",  "warfactory",
    "radar", "techcenter", "gunturret", "rocketturret"};

}  // namespace

// The spawn order is fixed: map, computer, two accounts, then a base and three riflemen per
// player. This gives the entity indexes 0, 1, 2 to 3, 4 to 7 and 8 to 11, so a spawn added or
// moved here shifts them and changes the fingerprint the tests pin. An error drops the half-built
// world, but what map_, sight_, effects_ and local_player_ have taken by then stays.
engine_core::Result<World> Kalmor::build(const engine_app::MatchSetup& setup) {
    const engine_assets::Terrain& terrain = setup.terrain;
    const std::uint32_t w = terrain.width();
    const std::uint32_t h = terrain.height();

    // The presentation of the new map comes first, so it describes even a map that is refused.
    map_.start(terrain);
    sight_.start(w, h);
    effects_.start(setup.seed);

    // Two starts are the minimum and a surplus doesn't hurt: the player loop below reads starts[0]
    // and starts[1] and leaves a third alone.
    const auto starts = terrain.starts();
    if (starts.size() < 2)
        return engine_core::fail(unplayable(
            fmt::format("this map names {} start positions and a match needs {}", starts.size(), 2),
            "pick a map made for this many players"));
    if (!terrain.starts_are_mutually_reachable())
        return engine_core::fail(unplayable("the start positions of this map cannot reach one another",
                                            "a match on such a map can never be decided and would run to its "
                                            "step limit"));

    World world(setup.rate, setup.seed);
    catalog::hold(world, game_catalog());
    world.set_nav(rules::nav_from_terrain(terrain));
    ENGINE_TRY(parts::register_(world.ecs));

    const EntityId map_entity = world.ecs.spawn();
    // The amounts are copied out of the const terrain into one flat list, so changes to the field
    // during a match don't reach the map. The width goes along because the list alone doesn't tell
    // where a row ends.
    parts::Field field;
    field.width = w;
    field.amount.assign(terrain.kalmor().begin(), terrain.kalmor().end());
    ENGINE_TRY(world.ecs.insert(map_entity, std::move(field)));
    // Relies on map_.start above having taken the heights from this terrain. A map without heights
    // gets no Heights part at all.
    if (const auto& heights = map_.heights())
        ENGINE_TRY(world.ecs.insert(map_entity, parts::Heights{w, *heights}));

    const EntityId computer = world.ecs.spawn();
    std::vector<std::uint8_t> players(setup.computer.begin(), setup.computer.end());
    std::vector<std::uint8_t> levels(setup.computer_levels.begin(), setup.computer_levels.end());
    ENGINE_TRY(world.ecs.insert(
        computer, common::computer::Computer::with_difficulties(std::move(players), std::move(levels))));

    // An account carries its player number in the treasury and has no Owner part. That is why
    // side_reports looks it up by Treasury::player and doesn't count it among a side's live
    // entities.
    for (std::uint8_t p = 0; p < 2; ++p) {
        const EntityId account = world.ecs.spawn();
        ENGINE_TRY(world.ecs.insert(account, parts::Treasury{p, START_CREDITS, 0, 0}));
        ENGINE_TRY(world.ecs.insert(account, parts::ProductionQueue{}));
    }

    // The placement rules need a log to write to. This one ends with the call, so nothing logged
    // during setup is handed on with the world.
    engine_sim::EventLog scratch;
    scratch.capacity = 100000;
    for (std::uint8_t p = 0; p < 2; ++p) {
        // Swapping trades the places and not the turns: player 0 is still served first, so entity
        // 4 stays the base of player 0 wherever it stands.
        const std::uint32_t t = starts[setup.swap_starts ? 1 - p : p];
        std::uint32_t anchor = t;
        // The base is placed by its top left tile, so the anchor lies one column and one row
        // before the start. On a map 96 wide, start 818 is column 50, row 8, and the anchor is 7 *
        // 96 + 49 = 721. In column 0 or row 0 that step is left out, because the unsigned
        // subtraction would wrap round: start 0 keeps anchor 0.
        if (t < w * h) {
            const std::uint32_t c = t % w;
            const std::uint32_t r = t / w;
            anchor = (r > 0 ? r - 1 : 0) * w + (c > 0 ? c - 1 : 0);
            if (p == 0) local_player_.focus_on_start(std::pair(c, r));
        } else if (p == 0) {
            // A start beyond the grid has no column and row to focus on, so player 0 is given
            // none.
            local_player_.focus_on_start(std::nullopt);
        }
        if (!rules::place_building(world, p, BuildingKind::Base, anchor, scratch))
            return engine_core::fail(
                unplayable(fmt::format("start position {} of player {} cannot hold a base", t, p),
                           "a start position must be on buildable ground: earth, sand or road, not rubble"));
        // Searched after the base is placed, so the world it looks at already holds that building.
        const auto tiles = rules::free_tiles_near(world, t, 3);
        if (!tiles)
            return engine_core::fail(unplayable(
                fmt::format("start position {} has no free tile beside it for the opening infantry", t),
                "a start position needs three walkable neighbours within five tiles"));
        for (const std::uint32_t u : *tiles) {
            // Column and row are taken from u by remainder and division, which name a real tile
            // only while u is below w * h.
            if (u >= w * h) return engine_core::fail(unplayable(fmt::format("cell {} is off the grid", u)));
            if (!rules::spawn_finished_unit(world, p, UnitKind::Rifleman, static_cast<float>(u % w),
                                            static_cast<float>(u / w), scratch))
                return engine_core::fail(
                    unplayable(fmt::format("player {} cannot be given a starting rifleman", p)));
        }
    }

    // Hands over what exists now as already seen, by entity index without the generation. It has
    // to follow the last spawn, or later entities would be missing from the lists.
    std::vector<std::uint32_t> units;
    for (const auto& [id, unit] : world.ecs.collect<parts::Unit>()) units.push_back(id.index);
    std::vector<std::uint32_t> buildings;
    for (const auto& [id, building] : world.ecs.collect<parts::Building>()) buildings.push_back(id.index);
    effects_.seen_at_start(std::move(units), std::move(buildings));
    return world;
}

// Collects the distinct owners and decides by how many there are. The numbers come from the Owner
// parts and not from a fixed range, so a lone building of player 7 gives Won{7}. A side left with
// three riflemen is out.
engine_app::Outcome match_outcome(const World& world) {
    std::vector<std::uint8_t> in_game;
    const auto note = [&](EntityId id) {
        if (const auto* owner = world.ecs.get<parts::Owner>(id))
            if (std::find(in_game.begin(), in_game.end(), owner->player) == in_game.end())
                in_game.push_back(owner->player);
    };
    for (const auto& [id, b] : world.ecs.collect<parts::Building>()) note(id);
    for (const auto& [id, u] : world.ecs.collect<parts::Unit>())
        if (u.kind == UnitKind::Mcv) note(id);
    if (in_game.size() == 1) return engine_app::outcome::Won{in_game.front()};
    if (in_game.empty()) return engine_app::outcome::Drawn{};
    return engine_app::outcome::Running{};
}

// Goes over the live entities once per player, then adds that player's account. A fresh match
// gives each side alive 4, units 3 and buildings 1. Entities of an owner other than 0 or 1 appear
// in neither row.
std::vector<engine_app::SideReport> side_reports(const World& world) {
    const auto live = world.ecs.live_entities();
    const auto treasuries = world.ecs.collect<parts::Treasury>();
    std::vector<engine_app::SideReport> out;
    for (std::uint8_t p = 0; p < 2; ++p) {
        std::uint32_t alive = 0;
        std::uint64_t units = 0;
        std::uint64_t buildings = 0;
        for (const EntityId id : live) {
            const auto* owner = world.ecs.get<parts::Owner>(id);
            if (owner == nullptr || owner->player != p) continue;
            ++alive;
            if (world.ecs.get<parts::Unit>(id) != nullptr) ++units;
            if (world.ecs.get<parts::Building>(id) != nullptr) ++buildings;
        }
        // Zeros stand in when no treasury names this player, so the row keeps its five tallies. If
        // several did, the first one found would count.
        parts::Treasury t{p, 0, 0, 0};
        for (const auto& [id, tr] : treasuries)
            if (tr.player == p) {
                t = tr;
                break;
            }
        out.push_back({p,
                       alive,
                       {{"units", units},
                        {"buildings", buildings},
                        {"credits", t.credits},
                        {"harvested", t.harvested},
                        {"produced", t.produced}}});
    }
    return out;
}

engine_app::Outcome Kalmor::outcome(const World& world) {
    return match_outcome(world);
}

std::vector<engine_app::SideReport> Kalmor::sides(const World& world) {
    return side_reports(world);
}

// Gives each live entity one object with the same fourteen keys, whatever parts it has. A missing
// part becomes a unit value, written as null, so a reader can tell a cargo of 0 from an entity
// that has no cargo part.
std::vector<platform_json::TextValue> Kalmor::entity_report(const World& world) {
    using platform_json::TextValue;
    const auto number = [](const auto* part, auto value) {
        return part ? TextValue::of_unsigned(value(*part)) : TextValue::of_unit();
    };
    const auto pair = [](TextValue a, TextValue b) {
        return TextValue::of_seq({std::move(a), std::move(b)});
    };
    std::vector<TextValue> out;
    const auto& ecs = world.ecs;
    for (const EntityId id : ecs.live_entities()) {
        const auto* pos = ecs.get<parts::Position>(id);
        const auto* owner = ecs.get<parts::Owner>(id);
        const auto* health = ecs.get<parts::Health>(id);
        const auto* unit = ecs.get<parts::Unit>(id);
        const auto* building = ecs.get<parts::Building>(id);
        const auto* order = ecs.get<parts::Order>(id);
        const auto* cargo = ecs.get<parts::Cargo>(id);
        const auto* cooldown = ecs.get<parts::Cooldown>(id);
        const auto* treasury = ecs.get<parts::Treasury>(id);
        const auto* field = ecs.get<parts::Field>(id);
        // In byte order of the keys, the order every reader of the report sees.
        out.push_back(platform_json::json_object({
            {"building", building ? TextValue::of_text(
                                        std::string(BUILDING_IDS[static_cast<std::size_t>(building->kind)]))
                                  : TextValue::of_unit()},
            {"cargo", number(cargo, [](const parts::Cargo& c) { return c.amount; })},
            {"cooldown", number(cooldown, [](const parts::Cooldown& c) { return c.ticks; })},
            {"credits", number(treasury, [](const parts::Treasury& t) { return t.credits; })},
            {"generation", TextValue::of_unsigned(id.generation)},
            {"harvested_kalmor", number(treasury, [](const parts::Treasury& t) { return t.harvested; })},
            {"health", health ? pair(TextValue::of_signed(health->current), TextValue::of_signed(health->max))
                              : TextValue::of_unit()},
            {"index", TextValue::of_unsigned(id.index)},
            {"kalmor_left", number(field, [](const parts::Field& f) { return f.total(); })},
            {"order", order && order->goal ? TextValue::of_unsigned(*order->goal) : TextValue::of_unit()},
            {"owner", number(owner, [](const parts::Owner& o) { return o.player; })},
            {"position",
             pos ? pair(TextValue::of_f32(pos->x), TextValue::of_f32(pos->y)) : TextValue::of_unit()},
            {"produced", number(treasury, [](const parts::Treasury& t) { return t.produced; })},
            {"unit", unit ? TextValue::of_text(std::string(UNIT_IDS[static_cast<std::size_t>(unit->kind)]))
                          : TextValue::of_unit()},
        }));
    }
    return out;
}

}  // namespace kalmor3d::game
