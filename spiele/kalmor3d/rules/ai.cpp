/*
 * Turns the state of the world into commands for the computer-played sides. all_computer_commands
 * hands each such side to commands_for, which first deals with a finished building and otherwise
 * asks decide for a single Decision and translates it into a numbered game verb. decide counts the
 * side's holdings with assess, takes its thresholds from level and personality, then walks a fixed
 * list of priorities in which the first match wins. The world is read through const references
 * throughout, so searches repeated in commands_for see the same state that decide saw.
 */
#include "spiele/kalmor3d/rules/ai.hpp"

#include <algorithm>
#include <bit>

#include "spiele/common/computer.hpp"
#include "spiele/kalmor3d/rules/building_commands.hpp"
#include "spiele/kalmor3d/rules/catalog.hpp"
#include "spiele/kalmor3d/rules/delivery.hpp"
#include "spiele/kalmor3d/rules/helpers.hpp"
#include "spiele/kalmor3d/rules/power.hpp"
#include "spiele/kalmor3d/rules/production.hpp"

namespace kalmor3d::ai {

namespace {

using parts::BuildingKind;
using parts::UnitKind;
using Kind = Decision::Kind;

// Thresholds that decide compares with an Assessment. The defaults serve any level other than 0
// and 2, before apply_personality shifts them.
struct Params {
    // Gates the war factory, radar, tech centre, turrets and scouts. Without it a side still
    // builds power plants, barracks and refineries.
    bool expands = true;
    // Smallest army, idle and busy together, that sends a regular wave or trains a scout.
    std::uint32_t attack_size = 4;
    std::uint32_t wave = 4;
    std::uint32_t wave_step = 1;
    // Idle units subtracted before a wave is measured, so they do not count towards launching it.
    std::uint32_t idle_reserve = 0;
    std::uint32_t harvester_cap = 4;
    // Applies to each turret type separately: a quota of 2 allows two gun turrets and two rocket
    // turrets.
    std::uint32_t turret_quota = 2;
    std::uint32_t refinery_cap = 2;
    std::uint32_t tech_army = 6;
    bool early_turret = false;
    bool heavy_tanks = true;
};

Params params_for(std::uint8_t level) {
    Params p;
    if (level == 0) {
        p.expands = false;
        p.wave = 3;
        p.wave_step = 3;
        p.idle_reserve = 1;
        p.harvester_cap = 2;
        p.turret_quota = 0;
        p.refinery_cap = 1;
    } else if (level == 2) {
        p.attack_size = 3;
        p.wave = 2;
        p.harvester_cap = 5;
        p.turret_quota = 3;
    }
    return p;
}

// Hashes mix and k to 32 bits without stored state, so the same pair always gives the same number.
// The upper bits of the product are folded together, then rotated by its top five bits, a count
// from 0 to 31. Different k values give separate draws from one mix.
std::uint32_t draw(std::uint64_t mix, std::uint64_t k) {
    const std::uint64_t s = (mix ^ k) * 0x18e572a2c7df3ab1ull + 0x1a08ee1184ba6d32ull;
    const auto x = static_cast<std::uint32_t>((s >> 27) ^ (s >> 45));
    return std::rotr(x, static_cast<int>(s >> 59));
}

// Derives the shifts from base tile and seed alone, so they come out the same on each turn while
// the base tile stays the same. Style 0 attacks with smaller groups and skips heavy tanks, style 1
// builds up first, and styles 2 and 3 share the last branch, which only delays the tech buildings.
void apply_personality(Params& p, std::uint32_t base, std::uint64_t seed) {
    // The base is widened before 1 is added, so the largest 32-bit tile cannot wrap to 0.
    const std::uint64_t mix = ((std::uint64_t{base} + 1) ^ seed) * 0x9e3779b97f4a7c15ull;
    const std::uint32_t style = draw(mix, 0x0e0e0e0e) & 3;
    p.wave += draw(mix, 0x5ea15ea1) & 1;
    p.attack_size += draw(mix, 0xa12ea12e) & 1;
    if (style == 0) {
        // The test against 0 keeps the unsigned subtraction from wrapping, and the floor holds the
        // result at 3 or more: 5 becomes 4, while 3 stays 3.
        p.attack_size = std::max(p.attack_size > 0 ? p.attack_size - 1 : 0, 3u);
        p.wave = std::max(p.wave > 0 ? p.wave - 1 : 0, 2u);
        p.tech_army = 4;
        p.heavy_tanks = false;
    } else if (style == 1) {
        ++p.attack_size;
        ++p.harvester_cap;
        p.early_turret = p.expands;
        if (p.expands) ++p.turret_quota;
    } else {
        p.tech_army = 7;
    }
}

// Snapshot of one side for a single decision. idle and busy leave out scouts and harvesters, so
// army() does too.
struct Assessment {
    std::uint32_t credits = 0;
    std::int32_t power = 200;
    std::uint32_t refineries = 0, barracks = 0, factories = 0, radars = 0, techs = 0, gun_turrets = 0,
                  rocket_turrets = 0;
    std::vector<std::pair<float, float>> points;
    std::uint32_t scouts = 0, harvesters = 0, idle = 0, busy = 0;
    bool threat = false;
    std::optional<std::uint32_t> base;
    bool post_busy = false;
    // Credits to hold back for the building under way; 0 unless post_busy is set.
    std::uint32_t reserve = 0;
    std::uint32_t army() const { return idle + busy; }
};

Assessment assess(const World& world, PlayerId player) {
    Assessment a;
    const auto& grid = world.nav();
    if (const auto t = rules::treasury_of(world, player)) {
        a.credits = t->second.credits;
        if (const auto* q = world.ecs.get<parts::ProductionQueue>(t->first)) {
            // Post 0 is the one commands_for requires to be free before it orders a building. Only
            // its first entry is looked at.
            const auto it = std::find_if(q->entries.begin(), q->entries.end(),
                                         [](const parts::QueueEntry& e) { return e.post == 0; });
            if (it != q->entries.end()) {
                a.post_busy = true;
                const auto cost = rules::queue_blueprint(catalog::of(world), it->kind).cost;
                // Half of what is still unpaid, rounded down: cost 1000 with 400 paid reserves
                // 300. The comparison keeps the unsigned subtraction from wrapping once the item
                // is paid off.
                a.reserve = cost > it->paid ? (cost - it->paid) / 2 : 0;
            }
        }
    }
    a.power = rules::power_supply(world, player);
    for (const auto& [id, b, o] : world.ecs.collect<parts::Building, parts::Owner>()) {
        if (o.player != player) continue;
        switch (b.kind) {
            case BuildingKind::Refinery:
                ++a.refineries;
                break;
            case BuildingKind::Barracks:
                ++a.barracks;
                break;
            case BuildingKind::WarFactory:
                ++a.factories;
                break;
            case BuildingKind::Radar:
                ++a.radars;
                break;
            case BuildingKind::TechCenter:
                ++a.techs;
                break;
            case BuildingKind::GunTurret:
                ++a.gun_turrets;
                break;
            case BuildingKind::RocketTurret:
                ++a.rocket_turrets;
                break;
            default:
                break;
        }
        // A building off the grid is still counted above but adds no point to the threat check.
        if (rules::tile_inside(grid, b.tile))
            a.points.emplace_back(static_cast<float>(b.tile % grid.width()),
                                  static_cast<float>(b.tile / grid.width()));
    }
    for (const auto& [id, u, o] : world.ecs.collect<parts::Unit, parts::Owner>()) {
        if (o.player != player) continue;
        if (u.kind == UnitKind::Scout) {
            ++a.scouts;
        } else if (u.kind == UnitKind::Harvester) {
            ++a.harvesters;
        } else {
            const auto* order = world.ecs.get<parts::Order>(id);
            // Idle means an order without a goal; a unit with no Order component counts as busy.
            if (order != nullptr && !order->goal)
                ++a.idle;
            else
                ++a.busy;
        }
    }
    if (!a.points.empty())
        for (const auto& [id, u, pos] : world.ecs.collect<parts::Unit, parts::Position>()) {
            const auto* o = world.ecs.get<parts::Owner>(id);
            // Harvesters and ownerless units do not raise the alarm, however close they come.
            if (u.kind == UnitKind::Harvester || o == nullptr || o->player == player) continue;
            for (const auto& [x, y] : a.points)
                if (rules::distance({pos.x, pos.y}, {x, y}) <= 8.0f) a.threat = true;
            if (a.threat) break;
        }
    a.base = rules::base_tile_of(world, player);
    return a;
}

// Looks up the post that trains this unit kind, since different kinds may queue at different
// posts.
bool post_free(const World& world, PlayerId player, UnitKind u) {
    return !post_busy(world, player, rules::post_of(catalog::of(world), parts::QueueKind{u}));
}

Decision build(BuildingKind k) {
    return {Kind::Build, k};
}
Decision train(UnitKind u) {
    return {Kind::Train, u};
}

// The number goes out unchanged as the verb of a Command::GameVerb. decide picks only kinds listed
// here, so 0 is not reached through it; a new choice there needs a case here.
std::uint16_t build_verb(BuildingKind k) {
    switch (k) {
        case BuildingKind::Refinery:
            return 1;
        case BuildingKind::Barracks:
            return 2;
        case BuildingKind::PowerPlant:
            return 8;
        case BuildingKind::WarFactory:
            return 12;
        case BuildingKind::Radar:
            return 13;
        case BuildingKind::TechCenter:
            return 14;
        case BuildingKind::GunTurret:
            return 19;
        case BuildingKind::RocketTurret:
            return 20;
        default:
            return 0;
    }
}

// Same contract as build_verb: each unit kind decide can train must have a case.
std::uint16_t train_verb(UnitKind u) {
    switch (u) {
        case UnitKind::Rifleman:
            return 4;
        case UnitKind::Tank:
            return 5;
        case UnitKind::Harvester:
            return 3;
        case UnitKind::RocketSoldier:
            return 15;
        case UnitKind::Scout:
            return 16;
        case UnitKind::HeavyTank:
            return 17;
        default:
            return 0;
    }
}

}  // namespace

// Walks the priorities from urgent to optional and returns at the first that applies, so moving a
// step changes what the side gives up for it. The early steps fall through when credits are short,
// while those that go through fund end the turn.
Decision decide(const World& world, PlayerId player) {
    const Assessment a = assess(world, player);
    Params p = params_for(common::computer::computer_level(world.ecs, player));
    // A side without a base keeps the plain level values.
    if (a.base) apply_personality(p, *a.base, world.seed());

    // Uses the same search and arguments as the placement in commands_for, so a building is chosen
    // only while a site for it exists.
    const auto site_for = [&](BuildingKind k) {
        if (!a.base) return false;
        const auto& bp = catalog::of(world).building(k);
        return buildable_tile_near(world, *a.base, bp.width, bp.height, true, player, true).has_value();
    };
    const auto can_b = [&](BuildingKind k) {
        return a.base && rules::can_build(world, player, false, static_cast<std::uint8_t>(k));
    };
    const auto can_u = [&](UnitKind u) {
        return rules::can_build(world, player, true, static_cast<std::uint8_t>(u));
    };
    // Only the existence of a target matters here, so falling back to tile 0 without a base does
    // no harm.
    const bool enemy = enemy_target(world, player, a.base.value_or(0)).has_value();
    const catalog::Catalog& rows = catalog::of(world);
    // Costs are 64-bit so that adding the reserve cannot wrap.
    const auto cost_b = [&](BuildingKind k) { return std::uint64_t{rows.building(k).cost}; };
    const auto cost_u = [&](UnitKind u) { return std::uint64_t{rows.unit(u).cost}; };
    const std::uint64_t credits = a.credits;

    const auto care = [&]() -> Decision {
        if (stuck_harvester(world, player)) return {Kind::HarvesterCare, std::nullopt};
        return {};
    };
    // Saving up for a building: no units this turn.
    const auto fund = [&](BuildingKind k) -> Decision {
        // Callers return this result directly, so falling short stops the walk here instead of
        // trying the next step.
        if (!a.post_busy && credits >= a.reserve + cost_b(k)) return build(k);
        return care();
    };

    // Recalls the army only when nobody is idle. With even one idle unit the walk goes on.
    if (a.threat && a.idle == 0 && a.busy >= 1) return {Kind::Defend, std::nullopt};
    // Last stand: with no production building left and none under way, any idle unit attacks,
    // whatever the wave size. Turns fall on multiples of 30, so tick 60 is the earliest that
    // passes.
    if (a.refineries == 0 && a.barracks == 0 && a.factories == 0 && !a.post_busy && world.tick >= 31 &&
        a.idle >= 1 && enemy)
        return {Kind::Attack, std::nullopt};
    if (a.power < 120 && can_b(BuildingKind::PowerPlant) && site_for(BuildingKind::PowerPlant) &&
        credits >= 300 && !a.post_busy)
        return build(BuildingKind::PowerPlant);
    if (a.refineries == 0 && can_b(BuildingKind::Refinery) && site_for(BuildingKind::Refinery) &&
        credits >= 1400 && !a.post_busy)
        return build(BuildingKind::Refinery);
    // Aims at two harvesters per refinery, at least 2, up to the cap. With a cap of 4, one
    // refinery asks for 2 and three refineries ask for 4. Having no refinery still asks for 2.
    if (a.harvesters < std::min(p.harvester_cap, std::max(2 * a.refineries, 2u)) &&
        can_u(UnitKind::Harvester) && credits >= a.reserve + 900 &&
        post_free(world, player, UnitKind::Harvester))
        return train(UnitKind::Harvester);
    if (a.barracks == 0 && can_b(BuildingKind::Barracks) && site_for(BuildingKind::Barracks) &&
        credits >= 1000 && !a.post_busy)
        return build(BuildingKind::Barracks);
    const std::uint32_t idle_free = a.idle > p.idle_reserve ? a.idle - p.idle_reserve : 0;
    // Each full wave already busy raises the bar by wave_step, at most twice. With wave 4,
    // wave_step 1 and 9 busy units, 9 / 4 gives 2, so 6 free idle units are needed. The inner max
    // prevents division by zero.
    if (a.refineries >= 1 && a.army() >= p.attack_size &&
        idle_free >= p.wave + std::min(a.busy / std::max(p.wave, 1u), 2u) * p.wave_step && enemy)
        return {Kind::Attack, std::nullopt};

    // step records how the building section ended: 10 while it is being worked through, 11 to go
    // on to the scout, 12 to pass it by.
    int step = 11;
    if (a.army() >= p.tech_army) {
        step = 10;
        if (p.early_turret && p.expands && a.gun_turrets == 0 && a.barracks >= 1 &&
            can_b(BuildingKind::GunTurret) && site_for(BuildingKind::GunTurret))
            return fund(BuildingKind::GunTurret);
        bool skip = false;
        // The factory comes before radar and tech centre, which both require one. If it cannot be
        // placed, the walk moves on to refineries and turrets.
        if (p.expands && a.factories == 0) {
            if (can_b(BuildingKind::WarFactory) && site_for(BuildingKind::WarFactory))
                return fund(BuildingKind::WarFactory);
            skip = true;
        }
        if (!skip) {
            if (p.expands && a.radars == 0 && a.factories >= 1 && can_b(BuildingKind::Radar) &&
                site_for(BuildingKind::Radar))
                return fund(BuildingKind::Radar);
            if (p.expands && a.techs == 0 && a.factories >= 1 && can_b(BuildingKind::TechCenter) &&
                site_for(BuildingKind::TechCenter))
                return fund(BuildingKind::TechCenter);
        }
    }
    if (step == 10) {
        bool turrets = false;
        // A wanted refinery without a site does not block the turn; an expanding side turns to
        // turrets instead.
        if (a.refineries < p.refinery_cap && can_b(BuildingKind::Refinery)) {
            if (site_for(BuildingKind::Refinery)) return fund(BuildingKind::Refinery);
            turrets = p.expands;
            step = 11;
        } else {
            turrets = p.expands;
            step = 12;
        }
        if (turrets) {
            if (a.gun_turrets < p.turret_quota && a.barracks >= 1 && can_b(BuildingKind::GunTurret) &&
                site_for(BuildingKind::GunTurret))
                return fund(BuildingKind::GunTurret);
            if (a.rocket_turrets < p.turret_quota && a.radars >= 1 && can_b(BuildingKind::RocketTurret) &&
                site_for(BuildingKind::RocketTurret))
                return fund(BuildingKind::RocketTurret);
            step = 11;
        }
    }
    if (step == 11 && p.expands && a.scouts == 0 && a.army() >= p.attack_size && can_u(UnitKind::Scout) &&
        credits >= a.reserve + cost_u(UnitKind::Scout) && post_free(world, player, UnitKind::Scout))
        return train(UnitKind::Scout);

    const std::vector<UnitKind> list =
        p.heavy_tanks
            ? std::vector{UnitKind::HeavyTank, UnitKind::Tank, UnitKind::RocketSoldier, UnitKind::Rifleman}
            : std::vector{UnitKind::Tank, UnitKind::RocketSoldier, UnitKind::Rifleman};
    // Only the first kind that can_u accepts is considered. If it is too dear or its post is
    // taken, no cheaper kind is tried, which lets credits build up for it.
    const auto first = std::find_if(list.begin(), list.end(), can_u);
    if (first != list.end() && credits >= a.reserve + cost_u(*first) && post_free(world, player, *first))
        return train(*first);

    if (idle_scout(world, player) && enemy) return {Kind::Scouting, std::nullopt};
    return care();
}

void commands_for(const World& world, PlayerId player, std::vector<engine_sim::PlayerCommand>& out) {
    using engine_sim::Command;
    using engine_sim::CommandTarget;
    const auto base = rules::base_tile_of(world, player);
    // Without a base the side issues nothing, so decide is reached from here only with one.
    if (!base) return;
    const auto push = [&](std::uint16_t verb, CommandTarget target) {
        out.push_back({player, {Command::GameVerb{verb, target}}});
    };
    if (const auto t = rules::treasury_of(world, player)) {
        if (const auto* q = world.ecs.get<parts::ProductionQueue>(t->first)) {
            const auto it = std::find_if(q->entries.begin(), q->entries.end(),
                                         [](const parts::QueueEntry& e) { return e.post == 0; });
            // A finished building takes the whole turn. Even when no site is found the function
            // returns without a command, so nothing else is decided while the entry waits.
            if (it != q->entries.end() &&
                it->progress >= rules::queue_blueprint(catalog::of(world), it->kind).build_time) {
                if (const auto* k = std::get_if<BuildingKind>(&it->kind)) {
                    const auto& bp = catalog::of(world).building(*k);
                    if (const auto site =
                            buildable_tile_near(world, *base, bp.width, bp.height, true, player, true))
                        push(9, {CommandTarget::Cell{*site}});
                }
                return;
            }
        }
    }
    const Decision d = decide(world, player);
    switch (d.kind) {
        // The target is a building's tile, so the command goes to a free tile near it. A bare cell
        // names no unit, unlike the scouting case below.
        case Kind::Attack: {
            const auto target = enemy_target(world, player, *base);
            const auto goal = target ? rules::free_tile_near(world, *target) : std::nullopt;
            if (goal) push(7, {CommandTarget::Cell{*goal}});
            return;
        }
        case Kind::Defend:
            if (const auto goal = rules::free_tile_near(world, *base)) push(7, {CommandTarget::Cell{*goal}});
            return;
        case Kind::Build:
            // decide fills what for Build and Train, which is what makes the dereference and
            // std::get valid here.
            if (!post_busy(world, player, 0))
                push(build_verb(std::get<BuildingKind>(*d.what)), {CommandTarget::None{}});
            return;
        case Kind::Train: {
            const auto u = std::get<UnitKind>(*d.what);
            if (post_free(world, player, u)) push(train_verb(u), {CommandTarget::None{}});
            return;
        }
        case Kind::HarvesterCare:
            if (const auto s = stuck_harvester(world, player))
                push(6, {CommandTarget::EntityAt{s->first, s->second}});
            return;
        case Kind::Scouting: {
            const auto scout = idle_scout(world, player);
            const auto target = enemy_target(world, player, *base);
            const auto goal = target ? rules::free_tile_near(world, *target) : std::nullopt;
            // Verb 7 again, but with the entity named, so the order is for this one scout.
            if (scout && goal) push(7, {CommandTarget::EntityAt{*scout, *goal}});
            return;
        }
        case Kind::Nothing:
            return;
    }
}

void all_computer_commands(const World& world, std::vector<engine_sim::PlayerCommand>& out) {
    // Tick 0 passes this test too, so the first turn comes at the very start.
    if (world.tick % 30 != 0) return;
    // Commands are only appended, not applied, so no side sees what another has chosen this turn.
    for (const auto player : common::computer::computer_players(world.ecs)) commands_for(world, player, out);
}

}  // namespace kalmor3d::ai
