/*
 * Walks the world's shots, explosions, first resource field and buildings, turns their map
 * positions into image pixels through the view, and appends one point light after another to a
 * single vector. Brightness that changes over time is computed from the world's step, the start
 * step of an explosion or the entity index of a building, so two calls with the same world and
 * view agree. Lights whose entity has no position are skipped.
 */
#include "spiele/kalmor3d/look/lights.hpp"

#include <algorithm>
#include <cmath>

#include "spiele/common/explosion.hpp"
#include "spiele/kalmor3d/look/painter.hpp"
#include "spiele/kalmor3d/rules/parts.hpp"

namespace kalmor3d::look {

namespace {

using engine_render::Light;

constexpr float LIGHT_TWO_PI = 6.2831855f;
constexpr float LIGHT_INV_2_32 = 1.0f / 4294967296.0f;
// Counts buildings, not lights: a building can add a second light for its beacon or power glow, so
// ten buildings give up to 20 lights.
constexpr std::size_t MAX_BUILDING_LIGHTS = 10;
constexpr std::size_t MAX_RESOURCE_LIGHTS = 12;

// A light_wave of period `period` steps and phase `phase` at step `t`.
float light_wave(float t, float period, float phase) {
    return std::sin(t / period * LIGHT_TWO_PI + phase);
}

// Both ends are inclusive, so a point exactly margin pixels outside still counts. The 64-bit width
// and height keep the sum with the margin from overflowing.
bool light_on_screen(const engine_render::IsoView& view, std::pair<std::int32_t, std::int32_t> p,
                     std::int64_t margin) {
    const std::int64_t w = view.size.first, h = view.size.second;
    return p.first >= -margin && p.first <= w + margin && p.second >= -margin && p.second <= h + margin;
}

// The fourth colour component carries the intensity, not an opacity, and may exceed 1.
Light point(std::pair<std::int32_t, std::int32_t> at, float r, float g, float b, float intensity, float range,
            float falloff) {
    Light l;
    l.origin = {static_cast<float>(at.first), static_cast<float>(at.second)};
    l.color = {r, g, b, intensity};
    l.range = range;
    l.falloff = falloff;
    l.kind = engine_render::LightKind::Point;
    return l;
}

// Image rows grow downwards, so subtracting moves the point up.
std::pair<std::int32_t, std::int32_t> lifted(std::pair<std::int32_t, std::int32_t> p, std::int32_t by) {
    return {p.first, p.second - by};
}

}  // namespace

float building_phase(std::uint32_t index) {
    // The 32-bit product wraps on purpose and is then scaled to a fraction of a full turn. Index 0
    // gives phase 0 and index 1 about 0.618 of a turn, so neighbouring indexes land far apart.
    return static_cast<float>(static_cast<std::uint32_t>(index * 0x9E3779B1u)) * LIGHT_INV_2_32 *
           LIGHT_TWO_PI;
}

bool has_beacon(parts::BuildingKind kind) {
    using enum parts::BuildingKind;
    return kind == Base || kind == WarFactory || kind == Radar || kind == GunTurret || kind == RocketTurret;
}

bool beacon_lit(std::uint32_t index, std::uint64_t tick) {
    // Index 2 has the offset 74 % 70 = 4, so it is lit at steps 0 to 13, dark from 14 and lit
    // again from 66. Widening the index first keeps the product from wrapping.
    return (tick + (std::uint64_t{index} * 37u) % 70u) % 70u <= 17u;
}

void building_lights(const engine_sim::World& world, const engine_render::IsoView& view, std::uint64_t tick,
                     std::vector<Light>& out) {
    const std::int32_t th = std::max<std::int32_t>(static_cast<std::int32_t>(view.grid.tile_height), 1);
    const std::int64_t tw = std::max<std::int64_t>(view.grid.tile_width, 1);
    // Lamp heights follow the tile height and are truncated: for 16-pixel tiles m is 20 and u is
    // 38.
    const std::int32_t m = to_i32(1.3f * static_cast<float>(th));
    const std::int32_t u = to_i32(2.4f * static_cast<float>(th));
    const float t = static_cast<float>(tick);
    std::size_t lit = 0;
    for (const auto& [id, building] : world.ecs.collect1<parts::Building>()) {
        if (lit == MAX_BUILDING_LIGHTS) break;
        const auto* pos = world.ecs.get<parts::Position>(id);
        if (!pos) continue;
        const auto p = view.point_on_image(pos->x, pos->y);
        if (!light_on_screen(view, p, 2 * tw)) continue;
        ++lit;
        const float k = building_phase(id.index);
        // The wave is mapped from -1..1 to 0..1, so window intensity swings between 0.4 and 0.9.
        out.push_back(point(lifted(p, m), 1.0f, 0.82f, 0.5f,
                            0.4f + 0.5f * (light_wave(t, 150.0f, k) * 0.5f + 0.5f), 46.0f, 2.0f));
        // A beacon building in its dark phase also reaches the else branch, where the kind test
        // stops it from glowing green.
        if (has_beacon(building.kind) && beacon_lit(id.index, tick)) {
            out.push_back(point(lifted(p, u), 1.0f, 0.25f, 0.18f, 1.6f, 40.0f, 2.0f));
        } else if (building.kind == parts::BuildingKind::PowerPlant) {
            const float pulse = std::sin(k + t / 85.0f * LIGHT_TWO_PI) * 0.5f + 0.5f;
            out.push_back(point(lifted(p, m), 0.4f, 1.0f, 0.6f, 0.7f + 1.1f * pulse, 60.0f, 2.0f));
        }
    }
}

engine_render::Lighting lighting(const engine_sim::World& world, const engine_render::IsoView& view) {
    engine_render::Lighting out;
    out.ambient = {0.97f, 0.97f, 1.0f};
    const auto& ecs = world.ecs;
    const std::uint64_t now = world.tick;

    // The light sits at the shooter, not at the shot's own entity, so a shot whose shooter is gone
    // gives none.
    for (const auto& [id, shot] : ecs.collect1<parts::Shot>())
        if (const auto* pos = ecs.get<parts::Position>(shot.shooter))
            out.lights.push_back(
                point(view.point_on_image(pos->x, pos->y), 1.0f, 0.8f, 0.45f, 1.9f, 44.0f, 2.0f));

    for (const auto& [id, explosion] : ecs.collect1<common::explosion::Explosion>()) {
        if (!common::explosion::explosion_cell(explosion.started, now)) continue;
        const auto* pos = ecs.get<parts::Position>(id);
        if (!pos) continue;
        // The steps are unsigned, so an explosion that starts later than now would wrap to a huge
        // age; it counts as age 0 instead.
        const float age = now > explosion.started ? static_cast<float>(now - explosion.started) : 0.0f;
        const float fresh = std::clamp(1.0f - age / 24.0f, 0.0f, 1.0f);
        out.lights.push_back(
            point(view.point_on_image(pos->x, pos->y), 1.0f, 0.55f, 0.25f, 1.1f + 2.4f * fresh, 92.0f, 2.0f));
    }

    for (const auto id : ecs.live_entities()) {
        const auto* field = ecs.get<parts::Field>(id);
        if (!field) continue;
        const std::uint32_t fw = std::max<std::uint32_t>(field->width, 1);
        std::vector<std::uint32_t> rich;
        for (std::size_t i = 0; i < field->amount.size(); ++i)
            if (field->amount[i] != 0) rich.push_back(static_cast<std::uint32_t>(i));
        const std::size_t n = rich.size();
        if (n > 0) {
            // Rounds n / 12 up so the lights spread over the whole list: 25 rich tiles give step 3
            // and 9 lights, 200 give step 17 and 12 lights.
            const std::size_t step =
                std::max<std::size_t>((n + MAX_RESOURCE_LIGHTS - 1) / MAX_RESOURCE_LIGHTS, 1);
            for (std::size_t k = 0; k < n && k / step < MAX_RESOURCE_LIGHTS; k += step) {
                const auto tile = rich[k];
                const auto c = view.tile_center_on_image(static_cast<std::int32_t>(tile % fw),
                                                         static_cast<std::int32_t>(tile / fw));
                out.lights.push_back(point(c, 0.35f, 1.0f, 0.5f, 0.16f, 40.0f, 1.5f));
            }
        }
        // The first field found ends the search, even when none of its tiles holds anything.
        break;
    }

    building_lights(world, view, now, out.lights);
    return out;
}

}  // namespace kalmor3d::look
