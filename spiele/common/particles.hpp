#pragma once
// The short-lived dots of a 2D view (sparks, smoke, dust, tracer dots): bursts emitted at an image
// point with a random direction and speed each, moving in straight lines under an optional
// constant gravity, fading from a start to an end colour and gone when their life is over. The
// field is advanced in simulation ticks, never in frame time, and its random stream is its own,
// so particles never touch a simulation's stream or checksum.

#include <array>
#include <cstdint>
#include <vector>

#include "engine/render/2d/sprite_batch.hpp"
#include "engine/sim/random.hpp"

namespace common::particles {

using Rgba = std::array<std::uint8_t, 4>;

// What the field draws a tint with: round(start + (end - start) * t) per channel, halves away
// from zero, t = min(age / life, 1) (1 for a life of 0).
Rgba fade(const Rgba& start, const Rgba& end, std::uint32_t age, std::uint32_t life);

// Rounds half away from zero and saturates at the 32-bit limits; NaN gives 0.
std::int32_t round_i32(float value);

struct Particle {
    float x = 0.0f, y = 0.0f;    // image pixels
    float vx = 0.0f, vy = 0.0f;  // pixels per tick
    std::uint32_t age = 0;
    std::uint32_t life = 0;  // exists while age < life
    Rgba colour_start{};
    Rgba colour_end{};
    std::uint32_t size = 0;  // side of its square in pixels
    std::uint32_t cell = 0;  // main-sheet cell
    std::uint8_t flag = 0;   // 0 bright (drawn in pass 2), anything else soft (pass 1)

    Rgba color() const { return fade(colour_start, colour_end, age, life); }
    // A square of at least one pixel around the particle on the main sheet.
    engine_render::SpriteQuad quad(std::uint8_t layer, std::uint32_t tie) const;
    bool operator==(const Particle&) const = default;
};

// One burst.
struct EmitSpec {
    std::uint32_t count = 0;
    float speed_min = 0.0f, speed_max = 0.0f;  // pixels per tick
    std::uint32_t life_min = 0, life_max = 0;  // ticks, both ends included
    Rgba colour_start{};
    Rgba colour_end{};
    std::uint32_t size = 0;
    std::uint32_t cell = 0;
    std::uint8_t flag = 0;
    bool operator==(const EmitSpec&) const = default;
};

// The stream a fresh field starts with: the reference constructor's seed 0 on its default stream.
inline constexpr engine_sim::Pcg32 FRESH_STREAM{0x1a08ee1184ba6d32ull, 0x14057b7ef767814full};

struct ParticleField {
    std::vector<Particle> particles;  // in emission order
    engine_sim::Pcg32 rng = FRESH_STREAM;
    float gravity = 0.0f;  // added to vy every tick

    // Appends `count` particles. Draws per particle: a direction; a speed only when the speed
    // range is finite and not empty (else every particle moves at speed_min, 0 when that is not
    // finite); a life only when life_min < life_max (else life_min, at least 1).
    void emit(float x, float y, const EmitSpec& spec);
    // Moves and ages every particle by one tick, then drops the expired ones in order.
    void tick();
    // n ticks, exactly as n calls of `tick`.
    void tick_n(std::uint32_t n);
    // The quads of the particles of one pass (2: flag 0, 1: every other flag) in list order, tie
    // ids counting from `first`.
    std::vector<engine_render::SpriteQuad> quads(std::uint8_t pass, std::uint8_t layer,
                                                 std::uint32_t first) const;
};

}  // namespace common::particles
