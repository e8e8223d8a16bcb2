#pragma once
// Ground marks of the 2D view: tracks behind moving units and craters where something exploded.
// They age in simulation ticks, fade from a start to an end tint and give way oldest first when
// the field is full. Sizes and tints vary by the field's own random stream, never the match's.
#include <cstdint>
#include <vector>

#include "engine/render/2d/sprite_batch.hpp"
#include "engine/sim/random.hpp"
#include "spiele/common/particles.hpp"

namespace kalmor3d::look {

using common::particles::Rgba;

struct Decal {
    float x = 0.0f, y = 0.0f;         // centre in image pixels
    std::uint32_t w = 0, h = 0;       // pixels
    std::uint32_t age = 0, life = 0;  // exists while age < life
    Rgba colour_start{};
    Rgba colour_end{};
    bool operator==(const Decal&) const = default;
};

inline constexpr std::size_t MAX_DECALS = 96;

struct DecalField {
    std::vector<Decal> decals;  // oldest first, at most MAX_DECALS
    engine_sim::Pcg32 rng = common::particles::FRESH_STREAM;

    // A track 7 to 9 pixels wide and half as high, living 70 ticks.
    void track(float x, float y);
    // A crater 14 to 19 by 11 to 16 pixels, living 150 ticks.
    void crater(float x, float y);
    // Ages every decal by n ticks (saturating) and drops the expired ones.
    void tick_n(std::uint32_t n);
    // One quad per decal in list order on the main sheet, tie ids counting from `first`.
    std::vector<engine_render::SpriteQuad> quads(std::uint32_t cell, std::uint8_t layer,
                                                 std::uint32_t first) const;
};

}  // namespace kalmor3d::look
