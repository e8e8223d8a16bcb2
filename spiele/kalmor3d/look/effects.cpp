/*
 * Turns the state of the world at one tick into particles, ground marks and door timers for the 2D
 * view. `advance` first ages what the fields already hold, then looks for shots, explosions,
 * movement and newcomers and emits their bursts in a fixed order, which also fixes how the
 * particle field's random stream is spent. What is new or has moved is found by comparing the
 * world with the caller's lists, and these are brought up to date in the same call. The world
 * itself is only read. `fresh_combat` and `shake_for` keep no state and look at the current tick
 * alone.
 */
#include "spiele/kalmor3d/look/effects.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "spiele/common/explosion.hpp"
#include "spiele/kalmor3d/rules/catalog.hpp"
#include "spiele/kalmor3d/rules/parts.hpp"

namespace kalmor3d::look {

namespace {

using common::particles::Rgba;
using engine_ecs::EntityId;

// After a long pause only this many ticks are caught up.
constexpr std::uint64_t MAX_CATCH_UP = 120;
// The `remaining` count of a shot in the tick it is fired; tracer progress is measured against it
// too, so it has to match the count the rules start a shot with.
constexpr std::uint32_t SHOT_FIRED = 6;
// In tiles, measured from the last track and not from the last tick.
constexpr float TRAIL_STEP = 0.06f;
constexpr float DOOR_REACH = 3.5f;
// In ticks: a unit appearing at tick 101 keeps the door open until 146.
constexpr std::uint64_t DOOR_OPEN = 45;
constexpr std::uint64_t DOCKING_PUFF_EVERY = 18;

// Per warhead in the order Gun, Cannon, Rocket, Explosive, Flame.
struct TracerLook {
    // Red is not stored, as `tracer` sets it to 255 for each warhead.
    std::uint8_t green, blue;
    std::uint32_t size;
    float arc;
};
// Indexed by the warhead's numeric value, so the rows must stay in the enum's order.
constexpr std::array<TracerLook, 5> TRACERS = {{
    {250, 210, 2, 1.8f},
    {240, 190, 3, 2.8f},
    {220, 150, 4, 4.0f},
    {220, 150, 4, 4.0f},
    {220, 150, 4, 4.0f},
}};

// A value past the table takes the last row instead of reading beyond the end.
const TracerLook& tracer_look(parts::Warhead warhead) {
    return TRACERS[std::min<std::size_t>(static_cast<std::size_t>(warhead), TRACERS.size() - 1)];
}

// One motionless dot that lives a single tick, so the next call ages it out before the shot's next
// dot is emitted.
EmitSpec tracer(const TracerLook& t, std::uint32_t cell) {
    const Rgba colour{255, t.green, t.blue, 255};
    return {1, 0.0f, 0.0f, 1, 1, colour, colour, t.size, cell, 0};
}

std::pair<float, float> on_image(const engine_render::IsoView& view, float x, float y) {
    const auto [px, py] = view.point_on_image(x, y);
    return {static_cast<float>(px), static_cast<float>(py)};
}

void burst(ParticleField& particles, const engine_render::IsoView& view, const parts::Position& at,
           const EmitSpec& spec) {
    const auto [x, y] = on_image(view, at.x, at.y);
    particles.emit(x, y, spec);
}

bool contains(const std::vector<std::uint32_t>& list, std::uint32_t index) {
    return std::find(list.begin(), list.end(), index) != list.end();
}

// Shared by `fresh_combat` and `shake_for`, so both agree on what counts as now.
std::uint32_t explosions_started_now(const engine_sim::World& world) {
    std::uint32_t n = 0;
    for (const auto& [id, e] : world.ecs.collect1<common::explosion::Explosion>())
        if (e.started == world.tick) ++n;
    return n;
}

// Opens the door of the nearest war factory whose footprint centre lies within reach of a new
// unit; the earlier factory wins a tie.
void open_nearest_door(const engine_sim::World& world, const parts::Position& unit, std::uint64_t now,
                       std::vector<FactoryDoor>& doors) {
    std::optional<std::uint32_t> best;
    float best_distance = 0.0f;
    for (const auto& [id, building] : world.ecs.collect1<parts::Building>()) {
        if (building.kind != parts::BuildingKind::WarFactory) continue;
        const auto* pos = world.ecs.get<parts::Position>(id);
        if (!pos) continue;
        const auto& bp = catalog::of(world).building(building.kind);
        // The position is the footprint's first tile, so a factory 3 wide at x = 4 has its centre
        // at 4 + (3 - 1) / 2 = 5.
        const float cx = pos->x + (static_cast<float>(bp.width) - 1.0f) / 2.0f;
        const float cy = pos->y + (static_cast<float>(bp.height) - 1.0f) / 2.0f;
        const float d = std::hypot(unit.x - cx, unit.y - cy);
        // `!best` admits the first factory in reach whatever `best_distance` holds; the strict
        // comparison afterwards keeps the earlier one on equal distance.
        if (d <= DOOR_REACH && (!best || d < best_distance)) {
            best = id.index;
            best_distance = d;
        }
    }
    if (!best) return;
    const std::uint64_t until = now + DOOR_OPEN;
    // A factory has one entry at most: a second unit extends the deadline, and `max` keeps it from
    // ever moving back.
    for (FactoryDoor& door : doors)
        if (door.index == *best) {
            door.open_until = std::max(door.open_until, until);
            return;
        }
    doors.push_back({*best, until});
}

}  // namespace

// The end colour has alpha 0, as in smoke and dust, so the burst fades out instead of vanishing at
// full strength.
EmitSpec sparks(std::uint32_t count, std::uint32_t cell) {
    return {count, 1.5f, 4.0f, 8, 16, {255, 230, 150, 255}, {255, 90, 20, 0}, 2, cell, 0};
}

EmitSpec smoke(std::uint32_t count, std::uint32_t cell) {
    return {count, 0.2f, 1.0f, 40, 70, {180, 180, 185, 160}, {60, 60, 65, 0}, 6, cell, 1};
}

EmitSpec dust(std::uint32_t count, std::uint32_t cell) {
    return {count, 0.5f, 1.8f, 20, 36, {190, 170, 130, 140}, {120, 105, 80, 0}, 4, cell, 2};
}

std::uint64_t advance(ParticleField& particles, DecalField& decals, const engine_sim::World& world,
                      const engine_render::IsoView& view, std::uint32_t cell, std::uint64_t last_tick,
                      std::vector<TrailPosition>& trails, std::vector<std::uint32_t>& seen_units,
                      std::vector<std::uint32_t>& seen_buildings, std::vector<FactoryDoor>& doors) {
    const std::uint64_t now = world.tick;
    // Returning `last_tick` and not `now` keeps the caller's clock from running backwards when the
    // world is behind it.
    if (now <= last_tick) return last_tick;
    // Capped before the narrowing to 32 bits. Going from tick 10 to 510 ages by 120, and the other
    // 380 ticks are dropped, not made up later.
    const auto dt = static_cast<std::uint32_t>(std::min(now - last_tick, MAX_CATCH_UP));
    // Ageing comes before any emission, so that new particles and marks start at age 0.
    particles.tick_n(dt);
    decals.tick_n(dt);

    const auto& ecs = world.ecs;
    const auto shots = ecs.collect1<parts::Shot>();
    for (const auto& [id, shot] : shots) {
        if (shot.remaining != SHOT_FIRED) continue;
        if (const auto* at = ecs.get<parts::Position>(shot.shooter))
            burst(particles, view, *at, sparks(6, cell));
    }

    for (const auto& [id, explosion] : ecs.collect1<common::explosion::Explosion>()) {
        // Only an exact match counts, so an explosion from a tick that was skipped leaves neither
        // burst nor crater.
        if (explosion.started != now) continue;
        const auto* at = ecs.get<parts::Position>(id);
        if (!at) continue;
        burst(particles, view, *at, sparks(16, cell));
        burst(particles, view, *at, smoke(6, cell));
        burst(particles, view, *at, dust(10, cell));
        const auto [x, y] = on_image(view, at->x, at->y);
        decals.crater(x, y);
    }

    const float tile_height = static_cast<float>(view.grid.tile_height);
    for (const auto& [id, shot] : shots) {
        // The firing tick has its sparks; tracers cover the counts 5 down to 0.
        if (shot.remaining > SHOT_FIRED - 1) continue;
        const auto* from = ecs.get<parts::Position>(shot.shooter);
        const auto* to = ecs.get<parts::Position>(shot.target);
        if (!from || !to) continue;
        // Runs from 1/6 with 5 ticks to go up to 1 with none, where the dot sits on the target.
        const float p = 1.0f - static_cast<float>(shot.remaining) / static_cast<float>(SHOT_FIRED);
        // Uses where both ends stand now, so the flight path follows a moving target.
        const auto [x, y] = on_image(view, from->x + (to->x - from->x) * p, from->y + (to->y - from->y) * p);
        const TracerLook& look = tracer_look(shot.warhead);
        // Image y grows downwards, so subtracting lifts the dot. The lift peaks halfway at a
        // quarter of `arc`: 2.8 * 0.25 * 16 = 11.2 pixels for a cannon on 16-pixel tiles.
        particles.emit(x, y - look.arc * p * (1.0f - p) * tile_height, tracer(look, cell));
    }

    const auto units = ecs.collect2<parts::Unit, parts::Position>();
    for (const auto& [id, unit, pos] : units) {
        const auto trail = std::find_if(trails.begin(), trails.end(),
                                        [&](const TrailPosition& t) { return t.index == id.index; });
        // A unit met for the first time only has its place noted, since there is no earlier place
        // to measure from.
        if (trail == trails.end()) {
            trails.push_back({id.index, pos.x, pos.y});
            continue;
        }
        // The stored place stays put below the threshold, so slow movement adds up over several
        // ticks until it earns a track.
        if (std::hypot(pos.x - trail->x, pos.y - trail->y) <= TRAIL_STEP) continue;
        burst(particles, view, pos, dust(2, cell));
        const auto [x, y] = on_image(view, pos.x, pos.y);
        decals.track(x, y);
        trail->x = pos.x;
        trail->y = pos.y;
    }

    for (const auto& [id, unit, pos] : units) {
        if (contains(seen_units, id.index)) continue;
        burst(particles, view, pos, dust(6, cell));
        open_nearest_door(world, pos, now, doors);
    }
    // Rebuilt only after the loop above has compared against the previous call's list; units that
    // are gone drop out here.
    seen_units.clear();
    for (const auto& [id, unit] : ecs.collect1<parts::Unit>()) seen_units.push_back(id.index);

    const auto buildings = ecs.collect1<parts::Building>();
    for (const auto& [id, building] : buildings) {
        if (contains(seen_buildings, id.index)) continue;
        const auto* at = ecs.get<parts::Position>(id);
        if (!at) continue;
        burst(particles, view, *at, dust(12, cell));
        burst(particles, view, *at, smoke(4, cell));
    }
    seen_buildings.clear();
    for (const auto& [id, building] : buildings) seen_buildings.push_back(id.index);

    // Tied to the world's tick, so all docking units puff together.
    if (now % DOCKING_PUFF_EVERY == 0)
        for (const auto& [id, docking] : ecs.collect1<parts::Docking>())
            if (const auto* at = ecs.get<parts::Position>(id)) burst(particles, view, *at, dust(3, cell));

    // Doors opened in this call end at `now` + 45 and therefore stay.
    std::erase_if(doors, [&](const FactoryDoor& d) { return d.open_until <= now; });
    return now;
}

bool fresh_combat(const engine_sim::World& world) {
    if (explosions_started_now(world) > 0) return true;
    for (const auto& [id, shot] : world.ecs.collect1<parts::Shot>())
        if (shot.remaining == SHOT_FIRED) return true;
    return false;
}

std::optional<Shake> shake_for(const engine_sim::World& world) {
    const std::uint32_t n = explosions_started_now(world);
    if (n == 0) return std::nullopt;
    // The cap is reached at five explosions: one gives 4, four give 7, five or more give 8.
    return Shake{24, static_cast<float>(std::min(n + 3, 8u))};
}

}  // namespace kalmor3d::look
