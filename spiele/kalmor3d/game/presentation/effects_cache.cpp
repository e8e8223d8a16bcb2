/*
 * Carries the effects of a match from frame to frame. start seeds the fields but leaves the seen
 * lists and doors alone, so seen_at_start must also be called for a new match. After that, advance
 * passes this state through look::advance and keeps the clock it returns.
 */
#include "spiele/kalmor3d/game/presentation/effects_cache.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "spiele/kalmor3d/rules/parts.hpp"

namespace kalmor3d::game {

void EffectsCache::start(std::uint64_t seed) {
    particles_ = look::ParticleField{{}, engine_sim::Pcg32::seeded(seed), 0.1f};
    // A different seed keeps the decals from repeating the particles' random draws.
    decals_ = look::DecalField{{}, engine_sim::Pcg32::seeded(seed + 0xDECA1)};
    clock_ = 0;
    last_shake_tick_ = NEVER;
    trails_ = {};
}

void EffectsCache::seen_at_start(std::vector<std::uint32_t> units, std::vector<std::uint32_t> buildings) {
    seen_units_ = std::move(units);
    seen_buildings_ = std::move(buildings);
    doors_ = {};
}

void EffectsCache::advance(const engine_sim::World& world, const engine_render::IsoView& view,
                           std::uint32_t cell) {
    clock_ = look::advance(particles_, decals_, world, view, cell, clock_, trails_, seen_units_,
                           seen_buildings_, doors_);
}

void EffectsCache::place_sounds(const engine_sim::World& world, const engine_render::IsoView& view) {
    sound_positions_.clear();
    // At least 1, so an empty view does not divide by zero.
    const float hw = std::max(1.0f, static_cast<float>(view.size.first) / 2.0f);
    const float hh = std::max(1.0f, static_cast<float>(view.size.second) / 2.0f);
    for (const auto& [id, pos] : world.ecs.collect<parts::Position>()) {
        const auto [px, py] = view.point_on_image(pos.x, pos.y);
        const float ox = (static_cast<float>(px) - hw) / hw;
        const float oy = (static_cast<float>(py) - hh) / hh;
        const float d = std::sqrt(ox * ox + oy * oy);
        // The two curves meet at 0.6 where d is 1; further out, d = 2 gives 0.6 / 4 = 0.15.
        float gain =
            d <= 1.0f ? std::min(1.0f - 0.4f * d, 1.0f) : std::min(0.6f / (3.0f * (d - 1.0f) + 1.0f), 0.6f);
        gain = std::max(gain, 0.0f);
        sound_positions_.push_back({id.index, std::clamp(ox, -1.0f, 1.0f), gain});
    }
}

bool EffectsCache::first_look_at(std::uint64_t tick) {
    if (tick == last_shake_tick_) return false;
    last_shake_tick_ = tick;
    return true;
}

}  // namespace kalmor3d::game
