/*
 * Turns tier levels into height bytes and samples them at fractional tile positions. The three
 * samplers share one path: check that the bytes cover the grid, clamp the point to the map, read
 * the tiles, then scale by HEIGHT_STEP as the last step, so the arithmetic before it is in byte
 * units. The remaining functions convert between centred scene coordinates and whole tiles.
 */
#include "spiele/kalmor3d/scene3d/heights.hpp"

#include <algorithm>
#include <cmath>

#include "engine/assets/terrain.hpp"

namespace kalmor3d::scene3d {

namespace {

// Callers must ask this first: it rules out the zero sides for which `n - 1` in clamp_onto would
// wrap round. The product is taken in size_t so that large sides don't overflow 32 bits.
bool covers(std::span<const std::uint8_t> heights, std::uint32_t width, std::uint32_t height) {
    return width != 0 && height != 0 && heights.size() >= std::size_t{width} * height;
}

// Clamped onto [0, n - 1]; NaN counts as 0.
float clamp_onto(float v, std::uint32_t n) {
    // Written as a negation because comparisons with NaN are false; `v < 0` would let NaN through
    // to the integer casts.
    if (!(v >= 0.0f)) return 0.0f;
    return std::min(v, static_cast<float>(n - 1));
}

struct Cell {
    std::uint32_t x0, z0, x1, z1;
    float fx, fz;
};

Cell cell_of(std::uint32_t width, std::uint32_t height, float x, float z) {
    const float cx = clamp_onto(x, width), cz = clamp_onto(z, height);
    const float fx0 = std::floor(cx), fz0 = std::floor(cz);
    const auto x0 = static_cast<std::uint32_t>(fx0), z0 = static_cast<std::uint32_t>(fz0);
    // On the last column or row both indices coincide and the fraction is 0. With width 4, x =
    // 1.25 gives columns 1 and 2 with fx 0.25, and x = 9 gives column 3 twice.
    return {x0, z0, std::min(x0 + 1, width - 1), std::min(z0 + 1, height - 1), cx - fx0, cz - fz0};
}

float byte_at(std::span<const std::uint8_t> heights, std::uint32_t width, std::uint32_t x, std::uint32_t z) {
    return static_cast<float>(heights[std::size_t{z} * width + x]);
}

}  // namespace

std::optional<std::vector<std::uint8_t>> tier_height_bytes(const engine_assets::Terrain& terrain) {
    if (!terrain.tiers()) return std::nullopt;
    std::vector<std::uint8_t> out;
    out.reserve(terrain.tile_count());
    for (std::uint32_t z = 0; z < terrain.height(); ++z)
        for (std::uint32_t x = 0; x < terrain.width(); ++x) {
            const int level = static_cast<std::int8_t>(terrain.level_at(x, z));
            // Computed as int before clamping: level -6 gives -8 and becomes 0, level 1 gives 76.
            // The factor has to equal TIER_BYTES, or ramp tops would miss the next tier.
            out.push_back(static_cast<std::uint8_t>(std::clamp(level * 12 + 64, 0, 255)));
        }
    return out;
}

float surface_height(std::span<const std::uint8_t> heights, std::uint32_t width, std::uint32_t height,
                     float x, float z) {
    if (!covers(heights, width, height)) return 0.0f;
    const Cell c = cell_of(width, height, x, z);
    const float h00 = byte_at(heights, width, c.x0, c.z0), h10 = byte_at(heights, width, c.x1, c.z0);
    const float h01 = byte_at(heights, width, c.x0, c.z1), h11 = byte_at(heights, width, c.x1, c.z1);
    return ((h11 * c.fx + h01 * (1.0f - c.fx)) * c.fz + (h10 * c.fx + h00 * (1.0f - c.fx)) * (1.0f - c.fz)) *
           HEIGHT_STEP;
}

float mesh_height(std::span<const std::uint8_t> heights, std::uint32_t width, std::uint32_t height, bool peak,
                  float x, float z) {
    if (!covers(heights, width, height)) return 0.0f;
    const Cell c = cell_of(width, height, x, z);
    const float h00 = byte_at(heights, width, c.x0, c.z0);
    if (peak) {
        // The ceilings are the next column and row only off a whole number.
        const std::uint32_t cx = c.fx > 0.0f ? c.x1 : c.x0, cz = c.fz > 0.0f ? c.z1 : c.z0;
        return std::max({h00, byte_at(heights, width, cx, c.z0), byte_at(heights, width, c.x0, cz),
                         byte_at(heights, width, cx, cz)}) *
               HEIGHT_STEP;
    }
    const float h10 = byte_at(heights, width, c.x1, c.z0), h01 = byte_at(heights, width, c.x0, c.z1);
    const float h11 = byte_at(heights, width, c.x1, c.z1);
    // Both planes agree on the diagonal, so the surface has no gap there. For the bytes 0, 100,
    // 20, 0 the point (0.75, 0.25) gives 75 - 25 = 50, and its mirror (0.25, 0.75) gives 15 - 5 =
    // 10.
    const float g = c.fx >= c.fz ? h00 + (h10 - h00) * c.fx + (h11 - h10) * c.fz
                                 : h00 + (h01 - h00) * c.fz + (h11 - h01) * c.fx;
    return g * HEIGHT_STEP;
}

float ramp_height(std::span<const std::uint8_t> heights, std::uint32_t width, std::uint32_t height,
                  std::span<const std::uint8_t> ramps, float x, float z) {
    if (!covers(heights, width, height)) return 0.0f;
    // Here the floors are clamped, not the point, so the fraction runs out at the edges.
    const float x0f = clamp_onto(std::floor(x), width), z0f = clamp_onto(std::floor(z), height);
    // NaN needs its own case because std::clamp passes it on. With width 3, x = 40 has floor 2 and
    // fraction 1, the far side of the last tile.
    const float fx = std::isnan(x) ? 0.0f : std::clamp(x - x0f, 0.0f, 1.0f);
    const float fz = std::isnan(z) ? 0.0f : std::clamp(z - z0f, 0.0f, 1.0f);
    const auto x0 = static_cast<std::uint32_t>(x0f), z0 = static_cast<std::uint32_t>(z0f);
    const std::size_t i = std::size_t{z0} * width + x0;
    const float h = static_cast<float>(heights[i]);
    // Added as float, so a byte of 250 climbs to 262 and doesn't wrap.
    const float up = h + static_cast<float>(TIER_BYTES);
    // Corners (x0 z0, x1 z0, x0 z1, x1 z1).
    float c00 = h, c10 = h, c01 = h, c11 = h;
    switch (i < ramps.size() ? ramps[i] : 0) {
        case 1:
            // North is toward smaller z, so the z0 corners are raised. A ramp from 50 reaches 62
            // there and 56 halfway.
            c00 = c10 = up;
            break;
        case 2:
            c10 = c11 = up;
            break;
        case 3:
            c01 = c11 = up;
            break;
        case 4:
            c00 = c01 = up;
            break;
        default:
            break;
    }
    return ((c00 * (1.0f - fx) + c10 * fx) * (1.0f - fz) + (c01 * (1.0f - fx) + c11 * fx) * fz) * HEIGHT_STEP;
}

float half_extent(std::uint32_t n) {
    return n == 0 ? 0.0f : (static_cast<float>(n) - 1.0f) / 2.0f;
}

namespace {

std::int32_t saturate(float v) {
    if (std::isnan(v)) return 0;
    // Converting a float outside the target range is undefined, so the limits are tested first.
    // Both are powers of two and exact as floats, which INT32_MAX is not.
    if (v <= -2147483648.0f) return INT32_MIN;
    if (v >= 2147483648.0f) return INT32_MAX;
    return static_cast<std::int32_t>(v);
}

}  // namespace

std::int32_t round_tile(float v) {
    return saturate(std::round(v));
}

std::int32_t trunc_tile(float v) {
    return saturate(std::trunc(v));
}

}  // namespace kalmor3d::scene3d
