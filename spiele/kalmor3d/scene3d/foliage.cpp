/*
 * Scatters plants over the tiles of a map whose ground the biome names. from_map copies ground and
 * ramp codes out of the terrain; instances then marks the tiles taken by buildings or resources
 * and lets place roll up to two plants on each remaining tile. The rolls are hashes of the tile
 * coordinates, so the same inputs give the same plants. The result is cached under a key of the
 * blocked tiles, and the heights are read again only when that key changes. instances writes the
 * cache although it is const, so sharing a field between threads needs locking outside.
 */
#include "spiele/kalmor3d/scene3d/foliage.hpp"

#include <algorithm>
#include <array>

#include "engine/assets/terrain.hpp"
#include "spiele/kalmor3d/rules/catalog.hpp"
#include "spiele/kalmor3d/rules/lookups.hpp"
#include "spiele/kalmor3d/rules/parts.hpp"
#include "spiele/kalmor3d/scene3d/heights.hpp"

namespace kalmor3d::scene3d {

namespace {

using engine_render::FoliageInstance;

constexpr float TAU = 6.2831855f;
constexpr float TWO_TO_MINUS_32 = 2.3283064365386963e-10f;
// Of a plant from its tile centre, at most.
constexpr float SPREAD = 0.34f;
constexpr std::array<std::uint32_t, 2> ATTEMPT_SALTS = {0u, 0x159571e8u};

// Zero maps to zero, so the first roll of tile (0, 0) is 0 and passes at any density above 0.
std::uint32_t mix(std::uint32_t v) {
    v ^= v >> 15;
    v *= 0x27d4eb2fu;
    v ^= v >> 13;
    v *= 0x165667b1u;
    v ^= v >> 16;
    return v;
}

// In [0, 1]; the float conversion may round up to exactly 1.
float unit(std::uint32_t v) {
    return static_cast<float>(mix(v)) * TWO_TO_MINUS_32;
}

// Converting a negative float or NaN to an unsigned type is undefined in general; both give 0
// here, since NaN fails the comparison.
std::uint64_t truncated(float v) {
    return v > 0.0f ? static_cast<std::uint64_t>(v) : 0;
}

// 1 for every tile under a building's footprint or holding 1 to 12 resource units.
std::vector<std::uint8_t> blocked_tiles(const engine_sim::World& world, std::uint32_t w, std::uint32_t h) {
    std::vector<std::uint8_t> blocked(std::size_t{w} * h, 0);
    const auto mark = [&](std::int64_t c, std::int64_t r) {
        // A footprint may reach past the map edge; those tiles are dropped.
        if (c >= 0 && r >= 0 && c < w && r < h) blocked[static_cast<std::size_t>(r * w + c)] = 1;
    };
    for (const auto& [id, building] : world.ecs.collect1<parts::Building>()) {
        const auto* pos = world.ecs.get<parts::Position>(id);
        if (!pos) continue;
        const auto& bp = catalog::of(world).building(building.kind);
        const std::int64_t c0 = trunc_tile(pos->x), r0 = trunc_tile(pos->y);
        for (std::int64_t r = r0; r < r0 + bp.height; ++r)
            for (std::int64_t c = c0; c < c0 + bp.width; ++c) mark(c, r);
    }
    if (const auto id = rules::field_entity(world)) {
        const auto* field = world.ecs.get<parts::Field>(*id);
        // The width is a divisor below. Index 130 in a field 64 wide is column 2, row 2.
        if (field && field->width != 0)
            for (std::size_t i = 0; i < field->amount.size(); ++i)
                if (field->amount[i] >= 1 && field->amount[i] <= 12)
                    mark(static_cast<std::int64_t>(i % field->width),
                         static_cast<std::int64_t>(i / field->width));
    }
    return blocked;
}

bool grows_on(const Biome& biome, std::uint8_t ground) {
    return std::any_of(biome.ground_kinds.begin(), biome.ground_kinds.end(),
                       [&](engine_assets::Ground g) { return static_cast<std::uint8_t>(g) == ground; });
}

std::vector<FoliageInstance> place(const FoliageField& f, const Biome& biome, std::uint64_t total_weight,
                                   std::span<const std::uint8_t> blocked,
                                   std::span<const std::uint8_t> heights) {
    std::vector<FoliageInstance> out;
    const std::uint32_t w = f.width, h = f.height;
    const float cx = half_extent(w), cz = half_extent(h);
    const bool has_heights = heights.size() >= std::size_t{w} * h;
    for (std::uint32_t z = 0; z < h; ++z)
        for (std::uint32_t x = 0; x < w; ++x) {
            const std::size_t i = std::size_t{z} * w + x;
            if (i >= f.ground.size() || !grows_on(biome, f.ground[i])) continue;
            if ((i < f.ramps.size() && f.ramps[i] != 0) || blocked[i] != 0) continue;
            // Unsigned arithmetic wraps by definition, so large coordinates do no harm. Each
            // property below adds its own constant before hashing, which keeps position, scale and
            // turn from following the same roll.
            const std::uint32_t base = x * 0x9e3779b1u + z * 0x85ebca77u;
            for (const std::uint32_t salt : ATTEMPT_SALTS) {
                // The roll runs from 0 to 999, rarely 1000. At a density of 300 about three in ten
                // attempts pass, which makes about 0.6 plants per free tile over both attempts.
                if (truncated(unit(base + salt) * 1000.0f) >= biome.density_permille) continue;
                const std::uint64_t pick =
                    truncated(unit(base + 0xc2b2ae3du + salt) * static_cast<float>(total_weight));
                // With weights 6, 3 and 2 a pick of 0 to 5 takes the first species, 6 to 8 the
                // second, 9 and 10 the third. A roll rounded up to 1 gives 11, which no sum
                // exceeds, and the first species stays.
                const FoliageSpecies* species = &biome.species.front();
                std::uint64_t sum = 0;
                for (const auto& s : biome.species) {
                    sum += s.weight;
                    if (pick < sum) {
                        species = &s;
                        break;
                    }
                }
                const float px =
                    static_cast<float>(x) + ((unit(base + 0x85655c7au + salt) - 0.5f) * 2.0f) * SPREAD;
                const float pz =
                    static_cast<float>(z) + ((unit(base + 0x48180ab7u + salt) - 0.5f) * 2.0f) * SPREAD;
                float y = 0.0f;
                if (has_heights)
                    y = f.has_tiers ? ramp_height(heights, w, h, f.ramps, px, pz)
                                    : surface_height(heights, w, h, px, pz);
                FoliageInstance plant;
                plant.model = FOLIAGE_HANDLE_BASE + species->handle_offset;
                plant.position = {px - cx, y, pz - cz};
                plant.yaw = unit(base + 0x0acab8f4u + salt) * TAU;
                plant.scale = species->min_scale +
                              (species->max_scale - species->min_scale) * unit(base + 0xcd7d6731u + salt);
                plant.phase = unit(base + 0x9030156eu + salt) * TAU;
                plant.sway = species->sway;
                out.push_back(plant);
            }
        }
    return out;
}

}  // namespace

// The indices of the blocked tiles go into the hash, so the key reacts to a building that moves
// even if the number of blocked tiles stays the same.
std::uint64_t blocked_key(std::span<const std::uint8_t> blocked) {
    constexpr std::uint64_t PRIME = 0x100000001b3ull;
    std::uint64_t h = 0xcbf29ce484222325ull, count = 0;
    for (std::size_t i = 0; i < blocked.size(); ++i) {
        count += blocked[i];
        if (blocked[i] != 0) h = (h ^ static_cast<std::uint64_t>(i)) * PRIME;
    }
    return (count ^ h) * PRIME;
}

bool biome_applies(const Biome& biome, std::span<const std::uint8_t> ground) {
    // One counter per possible byte value, so no ground code can fall outside.
    std::array<std::uint64_t, 256> counts{};
    for (const auto g : ground) ++counts[g];
    return std::any_of(biome.ground_kinds.begin(), biome.ground_kinds.end(),
                       [&](engine_assets::Ground g) { return counts[static_cast<std::uint8_t>(g)] > 0; });
}

const Biome* biome_for_map(std::span<const std::uint8_t> ground) {
    const Biome& biome = wasteland();
    return biome_applies(biome, ground) ? &biome : nullptr;
}

std::optional<FoliageField> FoliageField::from_map(const engine_assets::Terrain& terrain) {
    return from_map(terrain, wasteland());
}

std::optional<FoliageField> FoliageField::from_map(const engine_assets::Terrain& terrain,
                                                   const Biome& biome) {
    FoliageField f;
    f.ground.reserve(terrain.tile_count());
    for (const auto g : terrain.ground()) f.ground.push_back(static_cast<std::uint8_t>(g));
    if (!biome_applies(biome, f.ground)) return std::nullopt;
    f.ramps.reserve(terrain.tile_count());
    // Row by row, to match the index z * width + x that place uses.
    for (std::uint32_t z = 0; z < terrain.height(); ++z)
        for (std::uint32_t x = 0; x < terrain.width(); ++x) f.ramps.push_back(terrain.ramp_at(x, z));
    // Borrowed: the biome must outlive the field.
    f.biome = &biome;
    f.width = terrain.width();
    f.height = terrain.height();
    f.has_tiers = terrain.tiers().has_value();
    return f;
}

std::vector<FoliageInstance> FoliageField::instances(const engine_sim::World& world,
                                                     std::span<const std::uint8_t> heights) const {
    // place reads species.front(), so an empty list must not get past here.
    if (biome == nullptr || biome->species.empty() || width == 0 || height == 0) return {};
    std::uint64_t total = 0;
    for (const auto& s : biome->species) total += s.weight;
    if (total == 0) return {};
    const std::vector<std::uint8_t> blocked = blocked_tiles(world, width, height);
    const std::uint64_t key = blocked_key(blocked);
    if (cache && cache->second == key) return cache->first;
    cache.emplace(place(*this, *biome, total, blocked, heights), key);
    return cache->first;
}

}  // namespace kalmor3d::scene3d
