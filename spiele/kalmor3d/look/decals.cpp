/*
 * Keeps a bounded list of ground marks that age, fade and vanish. track and crater draw random
 * numbers and append through push, tick_n ages and removes marks, and quads turns the rest into
 * sprites without changing them. The marks depend on the order of the draws, so adding or moving
 * one changes all later marks from the same seed.
 */
#include "spiele/kalmor3d/look/decals.hpp"

#include <algorithm>
#include <limits>

namespace kalmor3d::look {

namespace {

using common::particles::round_i32;

// Draws until the value is at most `bound`, so the remainders taken from it stay uniform.
std::uint32_t draw_up_to(engine_sim::Pcg32& rng, std::uint32_t bound) {
    std::uint32_t d = rng.next_u32();
    while (d > bound) d = rng.next_u32();
    return d;
}

void push(std::vector<Decal>& decals, const Decal& d) {
    // Drops the oldest marks from the front until MAX_DECALS - 1 remain, leaving room for the new
    // one.
    if (decals.size() >= MAX_DECALS) decals.erase(decals.begin(), decals.end() - (MAX_DECALS - 1));
    decals.push_back(d);
}

std::uint8_t byte(std::uint32_t v) {
    return static_cast<std::uint8_t>(v);
}

}  // namespace

void DecalField::track(float x, float y) {
    const std::uint32_t d1 = rng.next_u32();
    // The bound leaves 4294967295 possible values, a multiple of 3, so widths 7, 8 and 9 are
    // equally likely.
    const std::uint32_t d2 = draw_up_to(rng, 0xFFFFFFFEu);
    const std::uint32_t s = d1 & 3u;
    const std::uint32_t w = 7 + d2 % 3;
    push(decals, Decal{x, y, w, w / 2, 0, 70, {byte(42 + s), byte(38 + s), 34, 90}, {26, 24, 22, 0}});
}

void DecalField::crater(float x, float y) {
    // 4294967292 values remain, divisible by both 12 and 6. Width and height share d2, so a crater
    // is 3 wider than high.
    const std::uint32_t d1 = draw_up_to(rng, 0xFFFFFFFBu);
    const std::uint32_t d2 = draw_up_to(rng, 0xFFFFFFFBu);
    const std::uint32_t d3 = draw_up_to(rng, 0xFFFFFFFBu);
    push(decals, Decal{x,
                       y,
                       14 + d2 % 6,
                       11 + d2 % 6,
                       0,
                       150,
                       {byte(31 + d3 % 12 + d1 % 6), byte(28 + d3 % 12), 24, 150},
                       {18, 16, 15, 0}});
}

void DecalField::tick_n(std::uint32_t n) {
    for (Decal& d : decals)
        d.age = d.age > std::numeric_limits<std::uint32_t>::max() - n
                    ? std::numeric_limits<std::uint32_t>::max()
                    : d.age + n;
    std::erase_if(decals, [](const Decal& d) { return d.age >= d.life; });
}

std::vector<engine_render::SpriteQuad> DecalField::quads(std::uint32_t cell, std::uint8_t layer,
                                                         std::uint32_t first) const {
    std::vector<engine_render::SpriteQuad> out;
    out.reserve(decals.size());
    std::uint32_t tie = first;
    for (const Decal& d : decals) {
        const std::uint32_t w = std::max<std::uint32_t>(d.w, 1);
        const std::uint32_t h = std::max<std::uint32_t>(d.h, 1);
        engine_render::SpriteQuad q;
        // The rising tie value keeps marks at the same position in list order, with newer ones
        // later.
        q.key = {round_i32(d.y), round_i32(d.x), layer, tie++};
        // Moves from the centre to the top left corner: x 100 with width 8 gives 96.
        q.x = round_i32(d.x - static_cast<float>(w) / 2.0f);
        q.y = round_i32(d.y - static_cast<float>(h) / 2.0f);
        q.width = w;
        q.height = h;
        q.cell = cell;
        q.tint = common::particles::fade(d.colour_start, d.colour_end, d.age, d.life);
        q.sheet = 0;
        out.push_back(q);
    }
    return out;
}

}  // namespace kalmor3d::look
