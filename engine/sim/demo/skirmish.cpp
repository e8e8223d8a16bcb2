/*
 * Builds the starting world and the schedule, and implements the systems for commands, seeking,
 * waves and motion. The systems work together through the world's components: commands and seeking
 * write Velocity, and integrate_motion later turns it into Position. Destination and Held mark
 * units under orders, which seeking leaves alone until arrival or a new command removes the mark.
 * Random draws come from the world's own stream, so their number and order are part of the result.
 */
#include "engine/sim/demo/skirmish.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/sim/demo/combat.hpp"
#include "engine/sim/demo/components.hpp"
#include "engine/sim/demo/finder.hpp"
#include "engine/sim/demo/store.hpp"

namespace engine_sim::demo {

using detail::put;
using detail::take;

float clamp_to_arena(float v) {
    if (v < ARENA_MIN) return ARENA_MIN;
    if (v > ARENA_MAX) return ARENA_MAX;
    return v;
}

engine_core::Result<World> skirmish(engine_core::TickRate rate, std::uint64_t seed) {
    World world(rate, seed);
    // Component types must be registered before the first spawn inserts any.
    ENGINE_TRY(register_components(world.ecs));
    for (int i = 0; i < 3; ++i) {
        // The rows are at y = -3, 0 and 3. Teams alternate in spawning, so ids 0, 2, 4 are team 0
        // and 1, 3, 5 are team 1.
        const float y = static_cast<float>(i - 1) * 3.0f;
        spawn_unit(world, 0, -6.0f, y);
        spawn_unit(world, 1, 6.0f, y);
    }
    return world;
}

engine_core::Result<Schedule> schedule() {
    Schedule s;
    struct Entry {
        StaticText name;
        SystemFn system;
    };
    // Commands come before seeking, so a unit spawned or set idle by a command is steered in the
    // same tick. Waves come after it, so their units stand still until the next.
    const Entry entries[] = {
        {"apply_commands", apply_commands},       {"seek_nearest_enemy", seek_nearest_enemy},
        {"advance_cooldowns", advance_cooldowns}, {"spawn_wave", spawn_wave},
        {"fire_projectiles", fire_projectiles},   {"integrate_motion", integrate_motion},
        {"resolve_hits", resolve_hits},           {"expire_lifetimes", expire_lifetimes},
        {"despawn_dead", despawn_dead},
    };
    for (const Entry& e : entries)
        ENGINE_TRY(s.add(e.name, e.system));
    return s;
}

EntityId spawn_unit(World& world, std::uint8_t team, float x, float y) {
    const EntityId e = world.ecs.spawn();
    put(world.ecs, e, Position{{clamp_to_arena(x), clamp_to_arena(y)}});
    put(world.ecs, e, Velocity{{0.0f, 0.0f}});
    put(world.ecs, e, Health{UNIT_HEALTH, UNIT_HEALTH});
    put(world.ecs, e, Team{team});
    return e;
}

std::size_t unit_count(const World& world) {
    return world.ecs.collect1<Health>().size();
}

namespace {

// Errors of the store are discarded here: a command may name anything.
void move_to(World& world, EntityId entity, float x, float y) {
    const Position* at = world.ecs.get<Position>(entity);
    if (!at) return;
    const Vec2 p = at->value;
    const Vec2 target{clamp_to_arena(x), clamp_to_arena(y)};
    const float dx = target.x - p.x, dy = target.y - p.y;
    const float len = std::sqrt(dy * dy + dx * dx);
    const bool alive = world.ecs.is_alive(entity);
    // Any move order to a living unit lifts a hold, even if it leads to no movement.
    if (alive) (void)world.ecs.remove<Held>(entity);
    Vec2 v{0.0f, 0.0f};
    // A NaN target or one closer than MIN_MOVE leaves the velocity at zero; this also keeps the
    // division away from zero.
    if (std::isfinite(len) && !(len < MIN_MOVE)) {
        const float s = WALK_SPEED / len;
        v = {dx * s, dy * s};
    }
    if (!alive) return;
    // Without movement there is nothing to arrive at, so Destination goes and the unit is free to
    // seek again.
    if (v.x == 0.0f && v.y == 0.0f) {
        (void)world.ecs.insert(entity, Velocity{{0.0f, 0.0f}});
        (void)world.ecs.remove<Destination>(entity);
    } else {
        (void)world.ecs.insert(entity, Velocity{v});
        (void)world.ecs.insert(entity, Destination{target});
    }
}

// Zero velocity alone would not last, since seeking would overwrite it; Held prevents that until a
// move order.
void stop(World& world, EntityId entity) {
    if (!world.ecs.is_alive(entity)) return;
    (void)world.ecs.insert(entity, Velocity{{0.0f, 0.0f}});
    (void)world.ecs.remove<Destination>(entity);
    (void)world.ecs.insert(entity, Held{});
}

}  // namespace

void apply_commands(World& world, std::span<const PlayerCommand> commands, EventLog&) {
    for (const PlayerCommand& pc : commands) {
        const auto& value = pc.command.value;
        if (const auto* spawn = std::get_if<Command::SpawnUnit>(&value)) {
            // The lowest bit of the player picks the team: players 0 and 2 play team 0, 1 and 3
            // team 1.
            spawn_unit(world, static_cast<std::uint8_t>(pc.player & 1u), spawn->x, spawn->y);
        } else if (const auto* move = std::get_if<Command::MoveTo>(&value)) {
            move_to(world, move->entity, move->x, move->y);
        } else if (const auto* halt = std::get_if<Command::Stop>(&value)) {
            stop(world, halt->entity);
        }
        // Game verbs mean nothing to the skirmish.
    }
}

void seek_nearest_enemy(World& world, std::span<const PlayerCommand>, EventLog&) {
    const Candidates candidates = world.ecs.collect3<Position, Team, Health>();
    // The finder holds indices into this list, which stays unchanged through the loop. Units are
    // all steered by the positions at its start, whatever their order.
    const Finder finder = Finder::choose(candidates);
    for (const auto& [e, position, team, health] : candidates) {
        (void)health;
        if (world.ecs.get<Destination>(e) || world.ecs.get<Held>(e)) continue;
        const Vec2 p = position.value;
        const auto enemy =
            finder.nearest_enemy(candidates, e, p.x, p.y, team.value, std::numeric_limits<float>::infinity());
        // With no enemy left the unit keeps the velocity it had.
        if (!enemy) continue;
        const float dx = enemy->position.value.x - p.x, dy = enemy->position.value.y - p.y;
        const float dist = std::sqrt(dy * dy + dx * dx);
        Vec2 v{0.0f, 0.0f};
        if (dist <= STOP_DISTANCE) {
            v = {0.0f, 0.0f};
        } else if (std::isfinite(dist)) {
            // The distance is above STOP_DISTANCE here, so it cannot be zero. An enemy at dx = 12,
            // dy = 0 gives s = 0.125 and v = (1.5, 0). A distance that is not finite leaves v at
            // zero.
            const float s = WALK_SPEED / dist;
            v = {dx * s, dy * s};
        }
        put(world.ecs, e, Velocity{v});
    }
}

namespace {
// Uniform in [0, 1) from the top 24 bits, scaled onto the arena and kept below its far edge.
float wave_coordinate(std::uint32_t draw) {
    // A float holds 24 bits exactly, so the conversion does not round. A draw of 2147483648 gives
    // 0.5 and thus coordinate 0.
    const float unit = static_cast<float>(draw >> 8) * 0x1p-24f;
    return std::min(unit * 24.0f - 12.0f, 12.0f);
}
}  // namespace

void spawn_wave(World& world, std::span<const PlayerCommand>, EventLog&) {
    if (world.tick == 0 || world.tick % WAVE_INTERVAL != 0) return;
    // Checked before any draw, so a skipped wave leaves the random stream untouched. At 47 units a
    // wave still comes and can bring the count to 50.
    if (unit_count(world) > WAVE_CAP) return;
    // 4294967295 = 3 * 1431655765: below it every remainder is equally likely.
    std::uint32_t draw = world.next_u32();
    while (draw >= 4294967295u) draw = world.next_u32();
    const std::uint32_t size = draw % 3 + 1;
    for (std::uint32_t i = 0; i < size; ++i) {
        // Drawn into named values because C++ does not fix the order in which call arguments are
        // evaluated.
        const std::uint32_t team_draw = world.next_u32();
        const std::uint32_t x_draw = world.next_u32();
        const std::uint32_t y_draw = world.next_u32();
        spawn_unit(world, static_cast<std::uint8_t>(team_draw & 1u), wave_coordinate(x_draw),
                   wave_coordinate(y_draw));
    }
}

void integrate_motion(World& world, std::span<const PlayerCommand>, EventLog&) {
    const float dt = 1.0f / static_cast<float>(world.tick_rate().hz());
    for (const auto& [e, position, velocity] : world.ecs.collect2<Position, Velocity>()) {
        const Vec2 p = position.value, v = velocity.value;
        const Vec2 step{v.x * dt, v.y * dt};
        if (const Destination* dest = world.ecs.get<Destination>(e)) {
            const Vec2 t = dest->value;
            const float step_len = std::sqrt(step.y * step.y + step.x * step.x);
            const float tx = t.x - p.x, ty = t.y - p.y;
            const float left = std::sqrt(ty * ty + tx * tx);
            // A step that would reach or pass the target lands exactly on it, with no overshoot or
            // rounding left over. At 60 ticks a second a walker's step is 0.025, so one 0.02 short
            // arrives now.
            if (step_len >= left) {
                put(world.ecs, e, Position{t});
                put(world.ecs, e, Velocity{{0.0f, 0.0f}});
                take<Destination>(world.ecs, e);
                continue;
            }
        }
        // This also moves projectiles, which therefore stop at the border.
        put(world.ecs, e, Position{{clamp_to_arena(p.x + step.x), clamp_to_arena(p.y + step.y)}});
    }
}

}  // namespace engine_sim::demo
