#include "spiele/kalmor3d/look/effects.hpp"

#include <algorithm>

#include "engine/assets/terrain.hpp"
#include "spiele/common/explosion.hpp"
#include "spiele/kalmor3d/src/parts.hpp"

namespace kalmor3d::look {

void ParticleField::reset(std::uint64_t seed, float gravity_per_tick) {
    particles.clear();
    rng = engine_sim::Pcg32::seeded(seed);
    gravity = gravity_per_tick;
}

std::vector<engine_render::SpriteQuad> ParticleField::quads(std::uint8_t, std::uint8_t, std::uint64_t) const {
    return {};
}

void DecalField::reset(std::uint64_t seed) {
    decals.clear();
    rng = engine_sim::Pcg32::seeded(seed);
}

std::vector<engine_render::SpriteQuad> DecalField::quads(std::uint32_t, std::uint8_t, std::uint64_t) const {
    return {};
}

std::uint64_t advance_effects(ParticleField&, DecalField&, const engine_sim::World& world,
                              const engine_render::IsoView&, std::uint32_t, std::uint64_t, EffectLists&) {
    return world.tick;
}

std::uint32_t explosions_started_now(const engine_sim::World& world) {
    std::uint32_t n = 0;
    for (const auto& [id, e] : world.ecs.collect<common::explosion::Explosion>())
        if (e.started == world.tick) ++n;
    return n;
}

bool fresh_combat(const engine_sim::World& world) {
    if (explosions_started_now(world) > 0) return true;
    for (const auto& [id, shot] : world.ecs.collect<parts::Shot>())
        if (shot.remaining == 6) return true;
    return false;
}

std::optional<std::vector<std::uint8_t>> tier_height_bytes(const engine_assets::Terrain& terrain) {
    if (!terrain.tiers()) return std::nullopt;
    std::vector<std::uint8_t> out;
    out.reserve(terrain.tile_count());
    for (std::uint32_t y = 0; y < terrain.height(); ++y)
        for (std::uint32_t x = 0; x < terrain.width(); ++x) {
            const auto level = static_cast<std::int8_t>(terrain.level_at(x, y));
            out.push_back(level < -5 ? 0 : static_cast<std::uint8_t>(std::min(64 + 12 * level, 255)));
        }
    return out;
}

}  // namespace kalmor3d::look
