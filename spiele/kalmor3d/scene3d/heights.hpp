#pragma once
// The ground of the 3D view: one height byte per tile (tile x + z * width, 0.08 world units a
// step), the three ways of sampling it, and the scene's coordinates (tile units, the map centred
// on the origin). Tile centres lie on whole numbers; points off the map take the height of the
// nearest edge. Height bytes that are absent or do not cover the grid read as flat ground at 0,
// so none of these can fail.
//
//     const auto bytes = tier_height_bytes(terrain);           // none without tiers
//     const float y = surface_height(*bytes, w, h, 2.5f, 4.0f);

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace engine_assets {
class Terrain;
}

namespace kalmor3d::scene3d {

inline constexpr float HEIGHT_STEP = 0.08f;
// Height bytes a ramp climbs over its tile: one tier.
inline constexpr std::uint8_t TIER_BYTES = 12;

// One byte per tile of a tiered map: clamp(level * 12 + 64, 0, 255) with the level read as a
// signed byte; none when the terrain has no tiers.
std::optional<std::vector<std::uint8_t>> tier_height_bytes(const engine_assets::Terrain& terrain);

// Bilinear between the four surrounding tile centres.
float surface_height(std::span<const std::uint8_t> heights, std::uint32_t width, std::uint32_t height,
                     float x, float z);
// The terrain mesh's surface: with `peak` (tiered maps) the highest of the surrounding tiles, so
// a tier edge stands as a step; otherwise the two triangles of each cell, split from (x0, z0) to
// (x1, z1).
float mesh_height(std::span<const std::uint8_t> heights, std::uint32_t width, std::uint32_t height, bool peak,
                  float x, float z);
// On a tiered map: the tile under the point, flat, or climbing one tier in its ramp's direction
// (1 north, 2 east, 3 south, 4 west). Neighbouring tiles are never read.
float ramp_height(std::span<const std::uint8_t> heights, std::uint32_t width, std::uint32_t height,
                  std::span<const std::uint8_t> ramps, float x, float z);

// (n - 1) / 2, and 0 for an empty edge: what the scene subtracts to centre the map.
float half_extent(std::uint32_t n);
// Round half away from zero (NaN 0), saturated to the 32-bit range.
std::int32_t round_tile(float v);
// Toward zero (NaN 0), saturated to the 32-bit range.
std::int32_t trunc_tile(float v);

}  // namespace kalmor3d::scene3d
