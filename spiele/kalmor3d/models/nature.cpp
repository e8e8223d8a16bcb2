/*
 * Builds crystal fields, plants and boulders as Shape geometry, and tiling ground textures as RGBA
 * images. Nothing is kept between calls: irregularity comes from hashing a seed with an index, so
 * the same arguments give the same result. Both ground functions take their look from ground_of
 * and their seed from seed_of, then sample the same height_at, which keeps the bumps of the normal
 * map aligned with the light and dark patches of the colour image.
 */
#include <algorithm>
#include <cmath>

#include "spiele/kalmor3d/models/designs.hpp"
#include "spiele/kalmor3d/models/palette.hpp"

namespace kalmor3d::models {

namespace {

constexpr float TAU = 6.28318531f;

std::uint32_t mix(std::uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}
// A fixed number in [0, 1) for (seed, i).
float draw(std::uint32_t seed, std::uint32_t i) {
    // Multiplying the seed moves neighbouring seeds far apart, so for small i draw(1, i) and
    // draw(2, i) do not hash the same inputs. The largest result is 0.9999.
    return static_cast<float>(mix(seed * 0x9e3779b1U + i) % 10000u) / 10000.0f;
}

}  // namespace

Shape field_design(std::uint32_t stage) {
    Shape s;
    const std::size_t bright = s.material(KALMOR, {0.05f, 0.25f, 0.45f});
    const std::size_t deep = s.material(KALMOR_DEEP, {0.05f, 0.3f, 0.3f});
    const std::size_t ground = s.material(rgb(92, 84, 70), MATTE);
    const std::uint32_t count = 3 + 3 * stage;
    const float reach = 0.22f + 0.06f * static_cast<float>(stage);
    s.rock(ground, {0, 0.0f, 0}, {reach + 0.08f, 0.04f, reach + 0.08f}, 17 + stage);
    // Crystal 0 stands in the middle, the others at 35% to 100% of reach. Stage 2 gives 9 crystals
    // within 0.34.
    for (std::uint32_t i = 0; i < count; ++i) {
        const float angle = TAU * (static_cast<float>(i) / static_cast<float>(count) + 0.3f * draw(stage, i));
        const float r = i == 0 ? 0.0f : reach * (0.35f + 0.65f * draw(stage + 10, i));
        const float height =
            (0.14f + 0.07f * static_cast<float>(stage)) * (0.6f + 0.6f * draw(stage + 20, i));
        const Vec3 base{r * std::cos(angle), 0.0f, r * std::sin(angle)};
        s.crystal(i % 3 == 2 ? deep : bright, base, height * 0.22f, height, 0.15f + 0.4f * r, angle);
    }
    return s;
}

// Offsets 0 and 1 pick the two plants, any other value a boulder. The offset is part of the
// boulder's seeds, so 2 and 3 differ in their facets.
Shape foliage_design(std::uint32_t handle_offset) {
    Shape s;
    if (handle_offset == 0) {
        // A dry grass tuft, about half a unit tall.
        const std::size_t straw = s.material(rgb(170, 150, 82), MATTE),
                          green = s.material(rgb(118, 128, 70), MATTE);
        for (std::uint32_t i = 0; i < 9; ++i) {
            const float a = TAU * draw(1, i), r = 0.08f * draw(2, i);
            s.blade(i % 3 == 0 ? green : straw, {r * std::cos(a), 0.0f, r * std::sin(a)}, 0.06f,
                    0.32f + 0.2f * draw(3, i), a, 0.08f + 0.1f * draw(4, i));
        }
    } else if (handle_offset == 1) {
        // A dead shrub: bare branches from a stump, about a unit across.
        const std::size_t wood = s.material(BROWN, MATTE), dry = s.material(rgb(110, 80, 55), MATTE);
        s.cylinder(wood, {0, 0, 0}, {0, 0.25f, 0}, 0.07f, 0.05f, 8);
        for (std::uint32_t i = 0; i < 7; ++i) {
            // The jitter stays below 0.1 of a turn while the branches are 1/7, about 0.143, apart,
            // so they keep their order round the stump.
            const float a = TAU * (static_cast<float>(i) / 7.0f + 0.1f * draw(5, i));
            const float reach = 0.35f + 0.2f * draw(6, i), rise = 0.45f + 0.35f * draw(7, i);
            const Vec3 from{0, 0.18f + 0.06f * draw(8, i), 0};
            const Vec3 to{reach * std::cos(a), rise, reach * std::sin(a)};
            s.cylinder(i % 2 == 0 ? wood : dry, from, to, 0.035f, 0.012f, 6);
            const Vec3 twig{to[0] * 1.25f + 0.1f * std::sin(a), rise + 0.15f,
                            to[2] * 1.25f - 0.1f * std::cos(a)};
            s.cylinder(dry, to, twig, 0.012f, 0.005f, 5);
        }
    } else {
        // A boulder about a unit across with a smaller stone beside it.
        const std::size_t stone = s.material(rgb(128, 120, 108), MATTE), dark = s.material(DARK_GREY, MATTE);
        // Even with rock's smallest factor, 0.8, the bottom corner lies at 0.3 - 0.42 * 0.8 =
        // -0.036, so the boulder never floats.
        s.rock(stone, {0, 0.3f, 0}, {0.55f, 0.42f, 0.48f}, 3 + handle_offset);
        s.rock(dark, {0.5f, 0.1f, 0.3f}, {0.2f, 0.15f, 0.18f}, 9 + handle_offset);
    }
    return s;
}

namespace {

// grain becomes the number of noise cells across the texture in the first octave, so a larger
// value gives smaller patches. It is cut to a whole number and must be at least 1, because lattice
// takes a remainder by it.
struct GroundLook {
    std::array<int, 3> low, high;  // the two ends of the colour range
    float grain;                   // how coarse the noise is
    float bump;                    // normal map strength
};

// An unknown slug gets a plain grey look instead of an error.
GroundLook ground_of(std::string_view slug) {
    if (slug == "earth") return {{84, 70, 52}, {128, 108, 78}, 6.0f, 1.2f};
    if (slug == "sand") return {{170, 146, 100}, {210, 186, 132}, 10.0f, 0.6f};
    if (slug == "rock") return {{88, 86, 82}, {142, 138, 130}, 4.0f, 2.2f};
    if (slug == "road") return {{70, 68, 64}, {104, 100, 94}, 14.0f, 0.5f};
    return {{110, 110, 110}, {140, 140, 140}, 6.0f, 1.0f};
}

// Value noise that wraps at `period` cells, so the texture tiles without a seam.
float lattice(std::uint32_t seed, int x, int y, int period) {
    // % keeps the sign of v, so -1 % 6 is -1; adding the period and taking the remainder again
    // gives 5. ground_normal needs this, as it samples below 0.
    const auto wrap = [period](int v) {
        return static_cast<std::uint32_t>(((v % period) + period) % period);
    };
    return static_cast<float>(mix(seed ^ (wrap(x) * 0x8da6b343U) ^ (wrap(y) * 0xd8163841U)) % 65536u) /
           65535.0f;
}
// Blends four lattice values with weights whose slope is zero at cell borders, so no creases show
// there. floor keeps fx within 0..1 for negative u: -0.1 lies in cell -1 at 0.9, where a plain
// cast would pick cell 0.
float smooth_noise(std::uint32_t seed, float u, float v, int period) {
    const int x = static_cast<int>(std::floor(u)), y = static_cast<int>(std::floor(v));
    const float fx = u - static_cast<float>(x), fy = v - static_cast<float>(y);
    const float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    const float a = lattice(seed, x, y, period), b = lattice(seed, x + 1, y, period);
    const float c = lattice(seed, x, y + 1, period), d = lattice(seed, x + 1, y + 1, period);
    return (a + (b - a) * sx) + ((c + (d - c) * sx) - (a + (b - a) * sx)) * sy;
}
// Height in [0, 1] at texture coordinates (0..1), three octaves.
float height_at(const GroundLook& g, std::uint32_t seed, float u, float v) {
    float sum = 0, weight = 0, amp = 1;
    // Doubling a whole period keeps every octave tiling. Grain 6 gives periods 6, 12 and 24 with
    // weights 1, 0.5 and 0.25; dividing by their sum, 1.75, brings the height back to 0..1.
    int period = static_cast<int>(g.grain);
    for (int o = 0; o < 3; ++o) {
        sum += amp * smooth_noise(seed + static_cast<std::uint32_t>(o), u * static_cast<float>(period),
                                  v * static_cast<float>(period), period);
        weight += amp;
        amp *= 0.5f;
        period *= 2;
    }
    return sum / weight;
}
std::uint32_t seed_of(std::string_view slug) {
    std::uint32_t h = 2166136261u;
    for (char c : slug) h = (h ^ static_cast<std::uint8_t>(c)) * 16777619u;
    return h;
}
// Clamps before the cast, since converting a float outside the byte's range is undefined. The
// fraction is cut off: 127.5 becomes 127.
std::uint8_t byte(float v) {
    return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f));
}

}  // namespace

engine_core::Rgba8Image ground_diffuse(std::string_view slug, std::uint32_t size) {
    const GroundLook g = ground_of(slug);
    const std::uint32_t seed = seed_of(slug);
    std::vector<std::uint8_t> px(std::size_t{size} * size * 4);
    for (std::uint32_t y = 0; y < size; ++y)
        for (std::uint32_t x = 0; x < size; ++x) {
            // Dividing by size, not size - 1, leaves out u = 1, which would repeat column 0 where
            // the texture tiles.
            const float u = static_cast<float>(x) / static_cast<float>(size);
            const float v = static_cast<float>(y) / static_cast<float>(size);
            float t = height_at(g, seed, u, v);
            // Fine speckle on top of the broad variation.
            t = std::clamp(t + 0.18f * (draw(seed, y * size + x) - 0.5f), 0.0f, 1.0f);
            const std::size_t o = (std::size_t{y} * size + x) * 4;
            for (int c = 0; c < 3; ++c)
                px[o + static_cast<std::size_t>(c)] =
                    byte(static_cast<float>(g.low[c]) + (static_cast<float>(g.high[c] - g.low[c])) * t);
            px[o + 3] = 255;
        }
    return engine_core::Rgba8Image(size, size, std::move(px));
}

engine_core::Rgba8Image ground_normal(std::string_view slug, std::uint32_t size) {
    const GroundLook g = ground_of(slug);
    const std::uint32_t seed = seed_of(slug);
    std::vector<std::uint8_t> px(std::size_t{size} * size * 4);
    const float step = 1.0f / static_cast<float>(size);
    for (std::uint32_t y = 0; y < size; ++y)
        for (std::uint32_t x = 0; x < size; ++x) {
            const float u = static_cast<float>(x) * step, v = static_cast<float>(y) * step;
            // The height difference across two texels, without the colour image's speckle. At the
            // edges the samples leave 0..1 and wrap, so the normals tile as well.
            const float dx =
                (height_at(g, seed, u + step, v) - height_at(g, seed, u - step, v)) * g.bump * 8.0f;
            const float dy =
                (height_at(g, seed, u, v + step) - height_at(g, seed, u, v - step)) * g.bump * 8.0f;
            const float len = std::sqrt(dx * dx + dy * dy + 1.0f);
            const std::size_t o = (std::size_t{y} * size + x) * 4;
            // Maps -1..1 to 0..255, so flat ground gives (127, 127, 255). The minus tilts the
            // normal away from rising height.
            px[o] = byte((-dx / len * 0.5f + 0.5f) * 255.0f);
            px[o + 1] = byte((-dy / len * 0.5f + 0.5f) * 255.0f);
            px[o + 2] = byte((1.0f / len * 0.5f + 0.5f) * 255.0f);
            px[o + 3] = 255;
        }
    return engine_core::Rgba8Image(size, size, std::move(px));
}

}  // namespace kalmor3d::models
