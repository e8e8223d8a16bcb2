/*
 * Runs combat as systems that hand over to each other through components. fire steers units
 * towards the target they were told to attack, picks targets for armed units and buildings, and
 * spawns a Shot entity for those ready to shoot. resolve_shots counts the shots down and takes the
 * damage from Health, which may end at zero or below. Such a body still exists until remove_dead
 * despawns it, leaves an explosion and gives a building's ground back. advance_cooldowns sets the
 * pace, as fire lets a shooter act only at a Cooldown of zero.
 */
#include "spiele/kalmor3d/rules/combat.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "spiele/common/explosion.hpp"
#include "spiele/kalmor3d/rules/building_commands.hpp"
#include "spiele/kalmor3d/rules/catalog.hpp"
#include "spiele/kalmor3d/rules/helpers.hpp"
#include "spiele/kalmor3d/rules/orders.hpp"
#include "spiele/kalmor3d/rules/power.hpp"
#include "spiele/kalmor3d/rules/reach.hpp"

namespace kalmor3d::rules {

namespace {

// Whatever has no Unit component, buildings included, counts as ground.
bool is_air(const World& world, EntityId id) {
    const auto* u = world.ecs.get<parts::Unit>(id);
    return u != nullptr && catalog::of(world).unit(u->kind).category == catalog::Category::Air;
}

catalog::Armor armor_of(const World& world, EntityId id) {
    if (const auto* u = world.ecs.get<parts::Unit>(id)) return catalog::of(world).unit(u->kind).armor;
    if (const auto* b = world.ecs.get<parts::Building>(id)) return catalog::of(world).building(b->kind).armor;
    return catalog::Armor::None;
}

const parts::Heights* height_layer(const World& world) {
    const auto id = elevation_entity(world);
    return id ? world.ecs.get<parts::Heights>(*id) : nullptr;
}

// The passable cell next to the target nearest the unit's cell.
std::optional<std::uint32_t> chase_cell(const World& world, EntityId target, std::uint32_t unit_cell) {
    // Works on an inclusive cell rectangle, c0 to c1 and r0 to r1: a building's footprint or the
    // one cell of any other target. On a grid 100 wide, a 3 by 2 building at tile 105 covers
    // columns 5 to 7 and rows 1 to 2, so the ring searched is columns 4 to 8 and rows 0 to 3.
    const auto& grid = world.nav();
    std::int64_t c0 = 0, r0 = 0, c1 = 0, r1 = 0;
    if (const auto* b = world.ecs.get<parts::Building>(target); b != nullptr && tile_inside(grid, b->tile)) {
        const auto& bp = catalog::of(world).building(b->kind);
        c0 = b->tile % grid.width();
        r0 = b->tile / grid.width();
        // The minimum of 1 keeps the unsigned subtraction from wrapping for a blueprint of size 0.
        c1 = c0 + std::max<std::uint32_t>(bp.width, 1) - 1;
        r1 = r0 + std::max<std::uint32_t>(bp.height, 1) - 1;
    } else {
        const auto* pos = world.ecs.get<parts::Position>(target);
        if (pos == nullptr || !std::isfinite(pos->x) || !std::isfinite(pos->y)) return std::nullopt;
        // Signed: a target just off the map's edge still has ring cells on it.
        const auto cell_of = [](float v) {
            // Clamped before the cast, because converting a double outside the integer's range is
            // undefined.
            return static_cast<std::int64_t>(
                std::clamp(std::round(static_cast<double>(v)), -4294967296.0, 4294967296.0));
        };
        c0 = c1 = cell_of(pos->x);
        r0 = r1 = cell_of(pos->y);
        if (c0 >= 0 && r0 >= 0 && c0 < grid.width() && r0 < grid.height()) {
            const std::uint32_t cell =
                grid.index(static_cast<std::uint32_t>(c0), static_cast<std::uint32_t>(r0));
            // A target on passable ground is approached on its own cell; the ring search is for
            // building footprints and for blocked or off-map cells.
            if (grid.costs()[cell] != 0) return cell;
        }
    }
    const std::int64_t uc = unit_cell % grid.width();
    const std::int64_t ur = unit_cell / grid.width();
    std::optional<std::pair<std::int64_t, std::uint32_t>> best;
    for (std::int64_t r = r0 - 1; r <= r1 + 1; ++r)
        for (std::int64_t c = c0 - 1; c <= c1 + 1; ++c) {
            if (r >= r0 && r <= r1 && c >= c0 && c <= c1) continue;
            if (r < 0 || c < 0 || r >= grid.height() || c >= grid.width()) continue;
            const std::uint32_t cell =
                grid.index(static_cast<std::uint32_t>(c), static_cast<std::uint32_t>(r));
            if (grid.costs()[cell] == 0) continue;
            // Squared distance first, then cell index, so a tie goes to the lower index. For a
            // unit at column 5, row 5, the cell at column 5, row 7 scores 4 and beats column 4,
            // row 7 with 5.
            const std::pair<std::int64_t, std::uint32_t> key{(r - ur) * (r - ur) + (c - uc) * (c - uc), cell};
            if (!best || key < *best) best = key;
        }
    if (!best) return std::nullopt;
    return best->second;
}

// The firing system's candidate list, rebuilt every tick and kept in the world's scratch only
// for its storage: freed each tick, a battle's list would hand its memory back to the system to
// be asked for again.
struct FireCandidates {
    std::vector<Candidate> list;
};

// A shot decided on but not yet carried out, with its own copy of the weapon.
struct FireOrder {
    EntityId shooter;
    EntityId target;
    catalog::Weapon weapon;
};

std::int32_t saturate(std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

std::int32_t damage_against(const World& world, EntityId target, parts::Warhead warhead, std::int32_t base) {
    return catalog::warhead_damage(warhead, armor_of(world, target), base);
}

void advance_cooldowns(World& world, Commands, engine_sim::EventLog&) {
    world.ecs.for_each<parts::Cooldown>([](EntityId, parts::Cooldown& c) {
        if (c.ticks > 0) --c.ticks;
    });
}

// Works in two passes: the loops over units and buildings only collect orders, and the last loop
// spends cooldown, salvo and ammo and spawns the shots. No shooter's choice therefore depends on
// what another fired in the same call.
void fire(World& world, Commands, engine_sim::EventLog& log) {
    const auto units = world.ecs.collect<parts::Unit, parts::Position>();
    const auto buildings = world.ecs.collect<parts::Building, parts::Position>();
    std::vector<Candidate>& candidates = world.scratch().get<FireCandidates>().list;
    // The scratch list still holds the entries of the call before, which may name entities that no
    // longer exist.
    candidates.clear();
    world.ecs.for_each<parts::Owner, parts::Position>(
        [&](EntityId id, const parts::Owner& owner, const parts::Position& pos) {
            candidates.push_back({id, owner.player, {pos.x, pos.y}, is_air(world, id)});
        });
    std::optional<CombatGrid> grid;
    if (candidates.size() >= COMBAT_GRID_MIN) grid.emplace(candidates);
    const parts::Heights* heights = height_layer(world);
    const auto pick = [&](Point at, bool elevated, PlayerId player, const catalog::Weapon& w, EntityId self) {
        return grid ? grid->nearest(at, elevated, player, w, self, heights)
                    : nearest_enemy(at, elevated, player, w, self, candidates, heights);
    };
    // Remembers each owner's supply for this call, so a player with many armed buildings has it
    // worked out once.
    std::vector<std::pair<PlayerId, std::int32_t>> power;
    const auto power_of = [&](PlayerId p) {
        for (const auto& [q, v] : power)
            if (q == p) return v;
        power.emplace_back(p, power_supply(world, p));
        return power.back().second;
    };
    std::vector<FireOrder> orders;

    for (const auto& [id, unit, pos] : units) {
        const auto& bp = catalog::of(world).unit(unit.kind);
        const auto owner = owner_of(world, id);
        if (!bp.weapon || !owner) continue;
        const auto* stance_c = world.ecs.get<parts::Stance>(id);
        const auto stance = stance_c != nullptr ? stance_c->value : parts::Stance::Attack;
        const bool air = bp.category == catalog::Category::Air;
        const Point here{pos.x, pos.y};
        if (const auto* at = world.ecs.get<parts::AttackTarget>(id)) {
            const EntityId target = at->entity;
            const auto reach = focus_reach(world, target, air, *owner, here, *bp.weapon, heights);
            // With no reach result, target and goal stay as they are. In reach or too close, the
            // unit drops its goal and so stops, except on Hold, where the goal is left alone. Out
            // of reach, Hold does nothing, Guard gives the target up beyond 6 (at 6.5 it lets go,
            // at exactly 6 it still follows), and the other stances chase.
            if (reach) {
                if (reach->in_reach || reach->too_close) {
                    if (stance != parts::Stance::Hold)
                        if (auto* o = world.ecs.get_mut<parts::Order>(id)) o->goal.reset();
                } else if (stance == parts::Stance::Hold) {
                } else if (stance == parts::Stance::Guard && reach->distance > 6.0f) {
                    (void)world.ecs.remove<parts::AttackTarget>(id);
                } else {
                    const auto own = tile_of_point(world.nav(), pos.x, pos.y);
                    const auto chase = own ? chase_cell(world, target, *own) : std::nullopt;
                    // Without a cell to go to, or when already on the best one and still out of
                    // reach, moving cannot help, so the attack is given up.
                    if (!chase || own == chase) {
                        (void)world.ecs.remove<parts::AttackTarget>(id);
                        if (auto* o = world.ecs.get_mut<parts::Order>(id)) o->goal.reset();
                    } else if (auto* o = world.ecs.get_mut<parts::Order>(id)) {
                        o->goal = *chase;
                    }
                }
            }
        }
        // Tested only after the chase, so a Quiet unit still follows its target but does not
        // shoot.
        if (stance == parts::Stance::Quiet) continue;
        const auto* cd = world.ecs.get<parts::Cooldown>(id);
        // A unit without a Cooldown component never fires.
        if (cd == nullptr || cd->ticks != 0) continue;
        if (const auto* f = world.ecs.get<parts::Flight>(id);
            f != nullptr && f->profile == parts::FlightProfile::FixedWing && f->ammo == 0)
            continue;
        std::optional<EntityId> target;
        // Looked up again, because the chase above may have removed the component.
        if (const auto* at = world.ecs.get<parts::AttackTarget>(id)) {
            const auto reach = focus_reach(world, at->entity, air, *owner, here, *bp.weapon, heights);
            if (reach && reach->in_reach) target = at->entity;
        }
        // A unit whose chosen target is out of reach shoots at the nearest enemy it can hit
        // meanwhile, without changing its AttackTarget.
        if (!target) target = pick(here, air, *owner, *bp.weapon, id);
        if (target) orders.push_back({id, *target, *bp.weapon});
    }

    for (const auto& [id, b, pos] : buildings) {
        const auto& bp = catalog::of(world).building(b.kind);
        const auto owner = owner_of(world, id);
        const auto* cd = world.ecs.get<parts::Cooldown>(id);
        if (!bp.weapon || cd == nullptr || cd->ticks != 0 || !owner) continue;
        // Armed buildings hold fire while their owner's supply is below 100; units have no such
        // test.
        if (power_of(*owner) < 100) continue;
        if (const auto target = pick({pos.x, pos.y}, false, *owner, *bp.weapon, id))
            orders.push_back({id, *target, *bp.weapon});
    }

    for (const auto& o : orders) {
        std::uint32_t cooldown = o.weapon.cooldown;
        // SalvoState counts the shots still to come. With a salvo_count of 3, the first shot
        // stores 2 and waits salvo_delay, the second lowers it to 1 and waits salvo_delay, and the
        // third removes the state and takes the full cooldown.
        if (o.weapon.salvo_count > 1) {
            if (const auto* salvo = world.ecs.get<parts::SalvoState>(o.shooter); salvo == nullptr) {
                (void)world.ecs.insert(o.shooter, parts::SalvoState{o.weapon.salvo_count - 1});
                cooldown = o.weapon.salvo_delay;
            } else if (salvo->left >= 2) {
                world.ecs.get_mut<parts::SalvoState>(o.shooter)->left = salvo->left - 1;
                cooldown = o.weapon.salvo_delay;
            } else {
                (void)world.ecs.remove<parts::SalvoState>(o.shooter);
            }
        }
        if (auto* cd = world.ecs.get_mut<parts::Cooldown>(o.shooter)) cd->ticks = cooldown;
        if (auto* f = world.ecs.get_mut<parts::Flight>(o.shooter);
            f != nullptr && f->profile == parts::FlightProfile::FixedWing && f->ammo > 0)
            --f->ammo;
        // The shot carries the weapon's base damage; armour is applied on impact in resolve_shots,
        // so the value logged as fired can differ from the one logged as hit.
        const EntityId shot = world.ecs.spawn();
        if (!world.ecs.insert(shot, parts::Shot{o.shooter, o.target, o.weapon.warhead, o.weapon.damage,
                                                o.weapon.splash_radius, SHOT_TICKS})) {
            (void)world.ecs.despawn(shot);
            continue;
        }
        log.push("fired", owner_of(world, o.shooter), o.shooter, o.target,
                 static_cast<std::uint64_t>(static_cast<std::int64_t>(o.weapon.damage)));
    }
}

void resolve_shots(World& world, Commands, engine_sim::EventLog& log) {
    const auto bodies = world.ecs.collect<parts::Health, parts::Position>();
    for (const auto& [id, shot] : world.ecs.collect<parts::Shot>()) {
        // A shot lands on the run that finds 1 or less: one that starts at 3 goes to 2, then 1,
        // and lands on the third run.
        if (shot.remaining >= 2) {
            world.ecs.get_mut<parts::Shot>(id)->remaining = shot.remaining - 1;
            continue;
        }
        // The position is read at impact, so a shot follows a moving target; if the target has
        // none any more, the shot ends without hit or splash.
        const auto* tpos = world.ecs.get<parts::Position>(shot.target);
        if (tpos == nullptr) {
            (void)world.ecs.despawn(id);
            continue;
        }
        const Point at{tpos->x, tpos->y};
        const std::int32_t damage = damage_against(world, shot.target, shot.warhead, shot.base_damage);
        if (auto* h = world.ecs.get_mut<parts::Health>(shot.target)) {
            // Subtracted in 64 bits and then clamped, as a 32-bit difference could overflow.
            // Health may go negative; removal is left to remove_dead.
            h->current = saturate(std::int64_t{h->current} - damage);
            log.push("hit", owner_of(world, shot.shooter), shot.shooter, shot.target,
                     static_cast<std::uint64_t>(damage));
        }
        // Also keeps a radius of zero out of the division below.
        if (shot.splash_radius > 0.0f) {
            // `bodies` is in query order; splash goes in entity-id order.
            std::vector<std::pair<EntityId, float>> victims;
            for (const auto& [vid, vh, vpos] : bodies) {
                // The target has already taken the full damage. Owners are not compared, so bodies
                // of the shooter's own side within the radius are hit too.
                if (vid == shot.target) continue;
                const float d = distance({vpos.x, vpos.y}, at);
                if (d <= shot.splash_radius) victims.emplace_back(vid, d);
            }
            std::sort(victims.begin(), victims.end(),
                      [](const auto& a, const auto& b) { return a.first < b.first; });
            for (const auto& [vid, d] : victims) {
                const std::int32_t k = damage_against(world, vid, shot.warhead, shot.base_damage);
                // Falls off linearly from the target and is cut to a whole number: radius 2,
                // distance 0.5 and damage 30 give 1.5 * 30 / 2 = 22.5, so 22. At the very edge the
                // result is 0, which the minimum below raises to 1.
                const double scaled =
                    std::trunc(double{shot.splash_radius - d} * k / double{shot.splash_radius});
                const std::int32_t splash =
                    std::max<std::int32_t>(saturate(static_cast<std::int64_t>(scaled)), 1);
                if (auto* h = world.ecs.get_mut<parts::Health>(vid))
                    h->current = saturate(std::int64_t{h->current} - splash);
            }
        }
        (void)world.ecs.despawn(id);
    }
}

void remove_dead(World& world, Commands, engine_sim::EventLog& log) {
    // Copies of the dead buildings, since their components are gone after the despawn but
    // restore_ground still needs them.
    std::vector<parts::Building> restores;
    for (const auto& [id, h] : world.ecs.collect<parts::Health>()) {
        if (h.current > 0) continue;
        const auto owner = owner_of(world, id);
        if (const auto* b = world.ecs.get<parts::Building>(id)) {
            restores.push_back(*b);
            log.push("destroyed", owner, id, std::nullopt, static_cast<std::uint8_t>(b->kind));
        } else {
            log.push("died", owner, id, std::nullopt, 0);
        }
        if (const auto* pos = world.ecs.get<parts::Position>(id)) {
            // Copied first, so that inserting a Position for the explosion does not read through a
            // pointer into the storage it adds to.
            const parts::Position at = *pos;
            const EntityId boom = world.ecs.spawn();
            (void)world.ecs.insert(boom, at);
            (void)world.ecs.insert(boom, common::explosion::Explosion{world.tick});
        }
        (void)world.ecs.despawn(id);
    }
    // Runs after the despawns, so that no unit keeps an AttackTarget on an entity removed above.
    for (const auto& [id, at] : world.ecs.collect<parts::AttackTarget>())
        if (!world.ecs.is_alive(at.entity)) (void)world.ecs.remove<parts::AttackTarget>(id);
    // Comes last, when the destroyed buildings are no longer in the world.
    for (const auto& b : restores) restore_ground(world, b);
}

}  // namespace kalmor3d::rules
