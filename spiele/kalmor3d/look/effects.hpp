#pragma once
// The transient presentation of a match that the game object keeps between frames: particles,
// ground decals and the effect clock, with the questions the rest of the game asks about the
// current step (fresh combat, the height bytes of tiers). The fields carry their random streams
// and state from the first match on; what spawns into them and how they are drawn grows here,
// behind these same calls.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "engine/render/grid.hpp"
#include "engine/render/sprite_batch.hpp"
#include "engine/sim/random.hpp"
#include "engine/sim/world.hpp"

namespace engine_assets {
class Terrain;
}

namespace kalmor3d::look {

struct Particle {
    float x = 0, y = 0, z = 0;
    float vx = 0, vy = 0, vz = 0;
    std::uint32_t life = 0;
    std::uint8_t pass = 1;  // 1 above the ground, 2 on it
    bool operator==(const Particle&) const = default;
};

struct ParticleField {
    std::vector<Particle> particles;
    engine_sim::Pcg32 rng;
    float gravity = 0.0f;

    // Emptied, the stream seeded on its default sequence.
    void reset(std::uint64_t seed, float gravity_per_tick);
    bool empty() const { return particles.empty(); }
    // The quads of one pass, numbered from `first`.
    std::vector<engine_render::SpriteQuad> quads(std::uint8_t pass, std::uint8_t layer,
                                                 std::uint64_t first) const;
};

struct Decal {
    float x = 0, y = 0;
    std::uint32_t cell = 0;
    std::uint32_t age = 0;
    bool operator==(const Decal&) const = default;
};

struct DecalField {
    std::vector<Decal> decals;
    engine_sim::Pcg32 rng;

    void reset(std::uint64_t seed);
    bool empty() const { return decals.empty(); }
    std::vector<engine_render::SpriteQuad> quads(std::uint32_t cell_base, std::uint8_t layer,
                                                 std::uint64_t first) const;
};

// The lists the effect advance keeps from frame to frame: scratch, the units and the buildings
// seen last, and the building glow memory.
using EffectLists = std::array<std::vector<std::uint32_t>, 4>;

// Advances particles and decals by the steps since `clock` (at most 120) and gives the world's
// step as the new clock.
std::uint64_t advance_effects(ParticleField& particles, DecalField& decals, const engine_sim::World& world,
                              const engine_render::IsoView& view, std::uint32_t cell_base,
                              std::uint64_t clock, EffectLists& lists);

// An explosion that started in the current step, or a shot fired in it (six steps to go).
bool fresh_combat(const engine_sim::World& world);
// The number of explosions that started in the current step.
std::uint32_t explosions_started_now(const engine_sim::World& world);

// One byte per tile of a tiered map: 0 below level -5, else min(64 + 12 * level, 255); none
// without tiers.
std::optional<std::vector<std::uint8_t>> tier_height_bytes(const engine_assets::Terrain& terrain);

}  // namespace kalmor3d::look
