/*
 * Runs a field of short-lived dots: emit appends particles with values drawn from the field's own
 * random stream, tick moves, ages and removes them, and quads turns those left into sprites. The
 * order and number of draws in emit are part of its result, since one draw more or less shifts
 * everything drawn later. Positions and colours pass through round_i32 before they become
 * integers.
 */
#include "spiele/common/particles.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace common::particles {

namespace {

constexpr float TWO_PI = 6.2831855f;
constexpr float INV_2_24 = 1.0f / 16777216.0f;

// A unit fraction from the top 24 bits of a draw.
float fraction(std::uint32_t draw) {
    // A float holds 24 bits exactly, so the conversion does not round and the largest result,
    // 16777215 / 16777216, stays below 1.
    return static_cast<float>(draw >> 8) * INV_2_24;
}

}  // namespace

std::int32_t round_i32(float value) {
    if (std::isnan(value)) return 0;
    const float r = std::round(value);
    // Casting a float outside the integer's range is undefined, so the limits are handled before
    // the cast. The upper test uses 2147483648 because a float cannot hold 2147483647.
    if (r <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
    if (r >= 2147483648.0f) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(r);
}

Rgba fade(const Rgba& start, const Rgba& end, std::uint32_t age, std::uint32_t life) {
    const float t = life == 0 ? 1.0f : std::min(static_cast<float>(age) / static_cast<float>(life), 1.0f);
    Rgba out{};
    for (std::size_t i = 0; i < 4; ++i) {
        const float s = start[i], e = end[i];
        out[i] = static_cast<std::uint8_t>(std::clamp(round_i32(s + (e - s) * t), 0, 255));
    }
    return out;
}

engine_render::SpriteQuad Particle::quad(std::uint8_t layer, std::uint32_t tie) const {
    const std::uint32_t s = std::max<std::uint32_t>(size, 1);
    const float half = static_cast<float>(s) / 2.0f;
    engine_render::SpriteQuad q;
    // The key sorts by the rounded centre, y before x, while the position below is the top left
    // corner.
    q.key = {round_i32(y), round_i32(x), layer, tie};
    q.x = round_i32(x - half);
    q.y = round_i32(y - half);
    q.width = s;
    q.height = s;
    q.cell = cell;
    q.tint = color();
    q.sheet = 0;
    return q;
}

void ParticleField::emit(float x, float y, const EmitSpec& spec) {
    const float d = spec.speed_max - spec.speed_min;
    // Testing the difference also catches an infinite or NaN maximum and two finite speeds whose
    // difference overflows.
    const bool speed_range = std::isfinite(spec.speed_min) && std::isfinite(d) && d > 0.0f;
    const float fixed_speed = std::isfinite(spec.speed_min) ? spec.speed_min : 0.0f;
    particles.reserve(particles.size() + spec.count);
    for (std::uint32_t n = 0; n < spec.count; ++n) {
        const float angle = std::min(fraction(rng.next_u32()) * TWO_PI, TWO_PI);
        float speed = fixed_speed;
        if (speed_range) speed = std::min(spec.speed_min + fraction(rng.next_u32()) * d, spec.speed_max);
        std::uint32_t life = std::max<std::uint32_t>(spec.life_min, 1);
        if (spec.life_min < spec.life_max) {
            // Rejection keeps the remainder unbiased; k may be 2^32, so count in 64 bits.
            const std::uint64_t k = std::uint64_t{spec.life_max} - spec.life_min + 1;
            // The limit is the largest multiple of k within 2^32. Lives 8 to 16 give k = 9 and a
            // remainder of 4, so the top four draw values are drawn again. For k = 2^32 the
            // remainder is 0 and no draw is rejected.
            const std::uint64_t limit = (std::uint64_t{1} << 32) - ((std::uint64_t{1} << 32) % k);
            std::uint64_t c = rng.next_u32();
            while (c >= limit) c = rng.next_u32();
            life = static_cast<std::uint32_t>(spec.life_min + c % k);
        }
        Particle p;
        p.x = x;
        p.y = y;
        p.vx = speed * std::cos(angle);
        p.vy = speed * std::sin(angle);
        p.life = life;
        p.colour_start = spec.colour_start;
        p.colour_end = spec.colour_end;
        p.size = spec.size;
        p.cell = spec.cell;
        p.flag = spec.flag;
        particles.push_back(p);
    }
}

void ParticleField::tick() {
    for (Particle& p : particles) {
        p.vy += gravity;
        p.x += p.vx;
        p.y += p.vy;
        ++p.age;
    }
    // Removal follows ageing, so a life of 1 ends in the first tick. The survivors keep their
    // order, which quads relies on for its tie ids.
    std::erase_if(particles, [](const Particle& p) { return p.age >= p.life; });
}

void ParticleField::tick_n(std::uint32_t n) {
    // Ticking an empty field changes nothing, so stopping early gives the same result and a huge n
    // costs no more than the longest life.
    for (std::uint32_t i = 0; i < n && !particles.empty(); ++i) tick();
}

std::vector<engine_render::SpriteQuad> ParticleField::quads(std::uint8_t pass, std::uint8_t layer,
                                                            std::uint32_t first) const {
    std::vector<engine_render::SpriteQuad> out;
    std::uint32_t tie = first;
    for (const Particle& p : particles) {
        const bool bright = p.flag == 0;
        // The tie id advances only for a quad that is added, so the ids of a pass have no gaps. A
        // pass other than 1 or 2 yields nothing.
        if ((pass == 2 && bright) || (pass == 1 && !bright)) out.push_back(p.quad(layer, tie++));
    }
    return out;
}

}  // namespace common::particles
