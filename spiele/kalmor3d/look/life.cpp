/*
 * Lays small translucent squares over props, buildings and ground tiles in three independent
 * passes. Each pass projects an item to an image point, drops it if that lies too far outside the
 * image, and derives a phase from its tile or entity index so that neighbours move out of step.
 * Sine waves of the tick then become opacity and, for props and ground tiles, drift, and `square`
 * appends the quad. The passes share only the output list, so the order in which they are called
 * decides the tie ids and how much room is left under the caps.
 */
#include "spiele/kalmor3d/look/life.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "engine/assets/terrain.hpp"
#include "spiele/kalmor3d/look/lights.hpp"
#include "spiele/kalmor3d/look/painter.hpp"
#include "spiele/kalmor3d/rules/parts.hpp"

namespace kalmor3d::look {

namespace {

using engine_render::SpriteQuad;

constexpr float TWO_PI = 6.2831855f;
// Scales a 32-bit hash to the range 0 to 1.
constexpr float INV_2_32 = 1.0f / 4294967296.0f;
constexpr std::size_t SWAY_CAP = 600;
constexpr std::size_t SHIMMER_CAP = 900;

// A wave of `period` ticks and phase `phase` at tick `t`.
float wave(float t, float period, float phase) {
    return std::sin(t / period * TWO_PI + phase);
}

// The phase of a tile, 0 to 2 pi.
float tile_phase(std::uint32_t x, std::uint32_t y) {
    // The unsigned products wrap around, which is well defined. Tile (0, 0) hashes to 0 and so has
    // phase 0.
    return static_cast<float>((x * 73856093u) ^ (y * 19349663u)) * INV_2_32 * TWO_PI;
}

// Truncates; negatives give 0, values beyond the range the largest value.
std::uint32_t to_u32(float v) {
    // Written as a negation so that NaN also gives 0.
    if (!(v > 0.0f)) return 0;
    // Casting a float beyond the target range is undefined, so the limit is tested first; 2^32 is
    // exact as a float, the largest 32-bit integer is not.
    if (v >= 4294967296.0f) return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(v);
}

std::uint8_t alpha(float v) {
    return static_cast<std::uint8_t>(to_u32(std::clamp(v, 0.0f, 255.0f)));
}

// From 0 to 1 as the wave runs from -1 to 1.
float unit(float w) {
    return w * 0.5f + 0.5f;
}

// Tests the anchor point, not the square's edges; `margin` is the slack for squares that are
// lifted or reach in from outside. 64-bit sums keep the additions from overflowing.
bool on_screen(const engine_render::IsoView& view, std::pair<std::int32_t, std::int32_t> p,
               std::int64_t margin) {
    const std::int64_t w = view.size.first, h = view.size.second;
    return p.first >= -margin && p.first <= w + margin && p.second >= -margin && p.second <= h + margin;
}

void square(std::vector<SpriteQuad>& out, std::int32_t cx, std::int32_t cy, std::uint32_t side,
            std::uint32_t cell, std::uint8_t layer, std::array<std::uint8_t, 4> tint) {
    SpriteQuad q;
    const auto half = static_cast<std::int32_t>(side / 2);
    // The tie id is the list's length before the push, so quads with the same foot point and layer
    // still get distinct, ascending keys.
    q.key = {cy, cx, layer, static_cast<std::uint32_t>(out.size())};
    q.x = cx - half;
    q.y = cy - half;
    q.width = side;
    q.height = side;
    q.cell = cell;
    q.tint = tint;
    q.sheet = 0;
    out.push_back(q);
}

}  // namespace

void sway_trees(std::span<const PropInstance> props, const engine_render::IsoView& view, std::uint32_t cell,
                std::uint8_t layer, std::uint64_t tick, std::vector<SpriteQuad>& out) {
    const std::uint32_t g = std::max<std::uint32_t>(view.grid.tile_width, 1);
    const std::uint32_t r = std::max<std::uint32_t>(view.grid.tile_height, 1);
    const float gf = static_cast<float>(g), rf = static_cast<float>(r);
    const std::uint32_t side = std::max<std::uint32_t>(to_u32(0.55f * gf), 2);
    const std::int32_t lift = to_i32(1.5f * rf);
    const float t = static_cast<float>(tick);
    for (const PropInstance& prop : props) {
        // Checked before each prop, so props late in the list are the ones left out when space
        // runs short.
        if (out.size() >= SWAY_CAP) break;
        if (prop.prop > 5) continue;  // the trees and bushes lead the prop list
        const auto p = view.point_on_image(static_cast<float>(prop.x), static_cast<float>(prop.y));
        if (!on_screen(view, p, 2 * std::int64_t{g})) continue;
        const float phi = tile_phase(prop.x, prop.y);
        // Sideways, vertical and opacity waves run at 80, 120 and 95 ticks, so the whole pattern
        // repeats only after 4560 ticks.
        const float e = wave(t, 80.0f, phi);
        const float f = std::sin(phi + 1.0f + t / 120.0f * TWO_PI);
        const float k = wave(t, 95.0f, phi);
        const std::int32_t cx = p.first + to_i32(0.14f * gf * e);
        const std::int32_t cy = p.second + to_i32(0.1f * rf * f) - lift;
        // Opacity swings between 18 and 48; a wave at 0 gives 0.5 x 30 + 18 = 33.
        square(out, cx, cy, side, cell, layer, {104, 198, 104, alpha(unit(k) * 30.0f + 18.0f)});
    }
}

void building_glow(const engine_sim::World& world, const engine_render::IsoView& view, std::uint32_t cell,
                   std::uint8_t layer, std::uint64_t tick, std::span<const FactoryDoor> doors,
                   std::vector<SpriteQuad>& out) {
    const float th = static_cast<float>(std::max<std::uint32_t>(view.grid.tile_height, 1));
    // Heights above the building's point for the window, the beacon or door flash, and the power
    // glow.
    const std::int32_t a = to_i32(1.6f * th), b = to_i32(2.6f * th), c = to_i32(1.1f * th);
    const std::uint32_t tw = std::max<std::uint32_t>(view.grid.tile_width, 1);
    const std::uint32_t side = view.grid.tile_width < 3 ? 2 : view.grid.tile_width;
    // Half a tile wide, but 2 pixels for tiles narrower than 6: 16 gives 8, 5 gives 2.
    const std::uint32_t beacon = tw < 6 ? 2 : tw / 2;
    const float t = static_cast<float>(tick);
    for (const auto& [id, building] : world.ecs.collect1<parts::Building>()) {
        const auto* pos = world.ecs.get<parts::Position>(id);
        if (!pos) continue;
        const auto [sx, sy] = view.point_on_image(pos->x, pos->y);
        // The slack is wider than for props because the beacon and door flash sit 2.6 tile heights
        // up.
        if (!on_screen(view, {sx, sy}, 3 * std::int64_t{tw})) continue;
        const float k = building_phase(id.index);
        square(out, sx, sy - a, side, cell, layer,
               {255, 206, 120, alpha(unit(wave(t, 150.0f, k)) * 70.0f + 40.0f)});
        if (has_beacon(building.kind) && beacon_lit(id.index, tick)) {
            square(out, sx, sy - b, beacon, cell, layer, {255, 50, 32, 190});
        } else if (building.kind == parts::BuildingKind::PowerPlant) {
            square(out, sx, sy - c, side, cell, layer,
                   {110, 255, 180, alpha(unit(wave(t, 85.0f, k)) * 95.0f + 70.0f)});
        }
        // A door counts as shut from the tick `open_until` itself. Each matching entry adds its
        // own flash, so two open entries for one building stack. The flash pulses every 10 ticks
        // between opacity 170 and 255.
        for (const FactoryDoor& door : doors)
            if (door.index == id.index && door.open_until > tick)
                square(out, sx, sy - b, side, cell, layer,
                       {255, 90, 60, alpha(unit(std::sin(k + t / 10.0f * TWO_PI)) * 85.0f + 170.0f)});
    }
}

void water_tree_shimmer(std::span<const std::uint8_t> ground, std::uint32_t width,
                        const engine_render::IsoView& view, std::uint32_t cell, std::uint8_t layer,
                        std::uint64_t tick, std::vector<SpriteQuad>& out) {
    constexpr auto WATER = static_cast<std::uint8_t>(engine_assets::Ground::Water);
    constexpr auto TREE = static_cast<std::uint8_t>(engine_assets::Ground::Tree);
    // Keeps the division and remainder below defined when `width` is 0.
    const std::uint32_t wd = std::max<std::uint32_t>(width, 1);
    const std::uint32_t tw = std::max<std::uint32_t>(view.grid.tile_width, 1);
    const float l = static_cast<float>(tw);
    const float th = static_cast<float>(std::max<std::uint32_t>(view.grid.tile_height, 1));
    const std::uint32_t water_side = std::max<std::uint32_t>(to_u32(0.5f * l), 2);
    const std::uint32_t tree_side = std::max<std::uint32_t>(to_u32(0.55f * l), 2);
    const float t = static_cast<float>(tick);
    for (std::size_t i = 0; i < ground.size() && out.size() < SHIMMER_CAP; ++i) {
        if (ground[i] != WATER && ground[i] != TREE) continue;
        const auto x = static_cast<std::uint32_t>(i % wd);
        const auto y = static_cast<std::uint32_t>(i / wd);
        // Depends on the position alone, so the same tiles glitter at every tick. Remainders 0 to
        // 2 of 5 pass: tile (0, 0) gives 0 and is kept, tile (1, 0) gives 3 and is skipped.
        const std::uint32_t h = (x * 0x85EBCA77u) ^ (y * 0xC2B2AE3Du);
        if (std::rotl(h, 13) % 5 > 2) continue;
        const auto [sx, sy] =
            view.tile_center_on_image(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y));
        if (!on_screen(view, {sx, sy}, tw)) continue;
        const float phi = tile_phase(x, y);
        if (ground[i] == WATER) {
            // Centring the wave on 0 lets the square drift up to a fifth of a tile either way:
            // 16-pixel tiles give 3.2, cut to 3 pixels. The vertical wave has its own offset and
            // period, so the path is not a straight line.
            const std::int32_t dx = to_i32(0.4f * l * (unit(wave(t, 90.0f, phi)) - 0.5f));
            const std::int32_t dy =
                to_i32(0.4f * th * (unit(std::sin(phi + 1.7f + t / 110.0f * TWO_PI)) - 0.5f));
            square(out, sx + dx, sy + dy, water_side, cell, layer,
                   {120, 200, 255, alpha(unit(wave(t, 70.0f, phi)) * 72.0f + 28.0f)});
        } else {
            // Tree tiles drift sideways only, by at most 0.15 of a tile, and more slowly than
            // water.
            const std::int32_t dx = to_i32(0.3f * l * (unit(std::sin(phi + t / 150.0f * TWO_PI)) - 0.5f));
            square(out, sx + dx, sy, tree_side, cell, layer,
                   {96, 196, 96, alpha(unit(wave(t, 130.0f, phi)) * 34.0f + 16.0f)});
        }
    }
}

}  // namespace kalmor3d::look
