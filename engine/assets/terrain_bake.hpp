#pragma once
// Baked terrain: a whole Terrain in one flat little-endian file, magic "KLMR", version 1. It is
// not enciphered but carries a trailing checksum, and every value is checked again on reading,
// so a damaged or hand-edited file is refused with a message naming the defect.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "engine/assets/bake.hpp"
#include "engine/assets/cipher.hpp"
#include "engine/assets/terrain.hpp"
#include "engine/core/error.hpp"

namespace engine_assets {

inline constexpr Magic KLMR = {'K', 'L', 'M', 'R'};
inline constexpr std::uint16_t BAKED_TERRAIN_VERSION = 1;
// The header's 30 bytes and the trailing checksum.
inline constexpr std::size_t BAKED_TERRAIN_MIN = 38;

// Two values of 0..15 per byte, the even index low; a value above 15 is a fault.
Bytes pack_nibbles(std::span<const std::uint8_t> values);
// BAKED_ASSET_CORRUPT when the length does not fit `count` or the padding nibble is set; `grid`
// names the grid in the message.
engine_core::Result<std::vector<std::uint8_t>> unpack_nibbles(std::span<const std::uint8_t> packed,
                                                              std::size_t count, std::string_view asset,
                                                              std::string_view grid);

// INVALID_ARGUMENT for a terrain of more than 65 535 players, which the 16-bit header cannot
// carry; nothing else fails.
engine_core::Result<Bytes> write_baked_terrain(const Terrain& terrain);
engine_core::Result<Terrain> read_baked_terrain(std::span<const std::uint8_t> data, std::string_view asset);

// Bakes the text map at `source_path`, known to the manifest as `source`, into `out_dir`. A map
// that does not parse is BAKE_REFUSED.
engine_core::Result<BakedFile> bake_terrain(const std::filesystem::path& source_path, std::string_view source,
                                            const std::filesystem::path& out_dir);

// The terrain baked from `source` in `bake_dir`. With a `source_path`, a source whose checksum
// differs from the one the manifest recorded is BAKED_ASSET_STALE.
engine_core::Result<Terrain> load_baked_from_manifest(
    const std::filesystem::path& bake_dir, std::string_view source,
    const std::optional<std::filesystem::path>& source_path);

}  // namespace engine_assets
