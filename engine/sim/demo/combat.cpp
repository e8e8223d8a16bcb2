/*
 * Carries shots through their life as components in world.ecs, the state these passes share.
 * fire_projectiles spawns a projectile and puts a Cooldown on the shooter, advance_cooldowns
 * counts that down, resolve_hits takes health and sets the projectile's Lifetime to 0, and
 * expire_lifetimes and despawn_dead remove what is spent. expire_lifetimes must run between two
 * resolve_hits passes, or a spent projectile deals its damage again.
 */
#include "engine/sim/demo/combat.hpp"

#include <cmath>
#include <limits>

#include "engine/core/fault.hpp"
#include "engine/sim/demo/components.hpp"
#include "engine/sim/demo/finder.hpp"
#include "engine/sim/demo/store.hpp"

namespace engine_sim::demo {

using detail::put;
using detail::take;

EntityId spawn_projectile(World& world, float x, float y, float vx, float vy, EntityId target) {
    const EntityId e = world.ecs.spawn();
    put(world.ecs, e, Position{{x, y}});
    put(world.ecs, e, Velocity{{vx, vy}});
    put(world.ecs, e, Lifetime{PROJECTILE_LIFETIME});
    put(world.ecs, e, Target{target});
    return e;
}

void despawn(World& world, EntityId entity) {
    if (!world.ecs.despawn(entity)) engine_core::fault(DESPAWN_FAULT);
}

void advance_cooldowns(World& world, std::span<const PlayerCommand>, EventLog&) {
    for (const auto& [e, cooldown] : world.ecs.collect1<Cooldown>()) {
        // A ready unit has no Cooldown at all, so the component is removed instead of being
        // lowered to 0. From 25, 24 passes bring it to 1 and the 25th removes it.
        if (cooldown.remaining <= 1)
            take<Cooldown>(world.ecs, e);
        else
            put(world.ecs, e, Cooldown{cooldown.remaining - 1});
    }
}

void fire_projectiles(World& world, std::span<const PlayerCommand>, EventLog&) {
    const Candidates candidates = world.ecs.collect3<Position, Team, Health>();
    const Finder finder = Finder::choose(candidates);
    for (const auto& [e, position, team, health] : candidates) {
        (void)health;
        // Read now: a unit is listed once, so only an earlier pass could have set it.
        if (world.ecs.get<Cooldown>(e)) continue;
        const Vec2 p = position.value;
        const auto enemy = finder.nearest_enemy(candidates, e, p.x, p.y, team.value, FIRING_RANGE);
        if (!enemy) continue;
        const float dx = enemy->position.value.x - p.x, dy = enemy->position.value.y - p.y;
        const float dist = std::sqrt(dy * dy + dx * dx);
        Vec2 v{0.0f, 0.0f};
        // An offset that is not finite or is shorter than MIN_AIM leaves v at zero, so no shot is
        // fired and no Cooldown is set. Otherwise an offset of (0, 3) gives s = 2 and v = (0, 6).
        if (std::isfinite(dist) && !(dist < MIN_AIM)) {
            const float s = PROJECTILE_SPEED / dist;
            v = {dx * s, dy * s};
        }
        if (v.x == 0.0f && v.y == 0.0f) continue;
        spawn_projectile(world, p.x, p.y, v.x, v.y, enemy->entity);
        put(world.ecs, e, Cooldown{SHOT_COOLDOWN});
    }
}

void resolve_hits(World& world, std::span<const PlayerCommand>, EventLog&) {
    for (const auto& [e, position, lifetime, target] : world.ecs.collect3<Position, Lifetime, Target>()) {
        (void)lifetime;
        const Position* aim = world.ecs.get<Position>(target.entity);
        if (!aim) continue;
        const float dx = aim->value.x - position.value.x, dy = aim->value.y - position.value.y;
        const float dist = std::sqrt(dy * dy + dx * dx);
        // A NaN distance is not above the radius: it counts as a hit.
        if (dist > HIT_RADIUS) continue;
        // Written in place, so two hits in one pass add up: 10 falls to 3, then to -4. The
        // comparison comes before the subtraction because signed overflow is undefined.
        if (Health* h = world.ecs.get_mut<Health>(target.entity)) {
            constexpr std::int32_t lowest = std::numeric_limits<std::int32_t>::min();
            h->current = h->current < lowest + HIT_DAMAGE ? lowest : h->current - HIT_DAMAGE;
        }
        put(world.ecs, e, Lifetime{0});
    }
}

void expire_lifetimes(World& world, std::span<const PlayerCommand>, EventLog&) {
    for (const auto& [e, lifetime] : world.ecs.collect1<Lifetime>()) {
        // A Lifetime of 90 is lowered by 90 passes and despawned by the 91st; a projectile that
        // hit is already at 0 and goes in the next pass.
        if (lifetime.remaining != 0)
            put(world.ecs, e, Lifetime{lifetime.remaining - 1});
        else
            despawn(world, e);
    }
}

void despawn_dead(World& world, std::span<const PlayerCommand>, EventLog&) {
    for (const auto& [e, health] : world.ecs.collect1<Health>())
        if (health.current <= 0) despawn(world, e);
}

}  // namespace engine_sim::demo
