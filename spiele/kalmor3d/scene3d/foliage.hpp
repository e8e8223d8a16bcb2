#pragma once
// The vegetation of the 3D view: the biome's grass, shrubs and boulders, placed deterministically
// on the free tiles of the ground kinds it grows on, and placed again only when the set of
// blocked tiles (building footprints, resource tiles) changes.
//
//     std::optional<FoliageField> foliage = FoliageField::from_map(terrain);   // at match build
//     frame.foliage = foliage->instances(world, heights);                      // every frame
//
// A field remembers its last placement: `instances` is read-only for its callers and updates
// that cache, so no two calls may run at the same time on one field.

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "engine/render/3d/scene3d.hpp"
#include "engine/sim/world.hpp"
#include "spiele/kalmor3d/scene3d/data_files.hpp"

namespace engine_assets {
class Terrain;
}

namespace kalmor3d::scene3d {

struct FoliageField {
    std::vector<std::uint8_t> ground;  // the map's ground kind per tile
    std::vector<std::uint8_t> ramps;   // ramp direction per tile, all 0 without tiers
    const Biome* biome = nullptr;      // the process-wide biome, or the one a test gives
    // The last placement and the key of the blocked tiles it was made for.
    mutable std::optional<std::pair<std::vector<engine_render::FoliageInstance>, std::uint64_t>> cache;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool has_tiers = false;

    // None when the biome grows on none of the map's ground kinds.
    static std::optional<FoliageField> from_map(const engine_assets::Terrain& terrain);
    static std::optional<FoliageField> from_map(const engine_assets::Terrain& terrain, const Biome& biome);

    // The placement for the world's blocked tiles; the cached one while they stay the same.
    std::vector<engine_render::FoliageInstance> instances(const engine_sim::World& world,
                                                          std::span<const std::uint8_t> heights) const;
};

// The key of a blocked-tile grid (0 or 1 per tile): FNV-1a over the indices of the set tiles,
// with their count folded in.
std::uint64_t blocked_key(std::span<const std::uint8_t> blocked);

// The biome when it applies to a map of these ground kinds, else null.
const Biome* biome_for_map(std::span<const std::uint8_t> ground);
bool biome_applies(const Biome& biome, std::span<const std::uint8_t> ground);

}  // namespace kalmor3d::scene3d
