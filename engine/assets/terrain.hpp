#pragma once
// The map of a match: tiles with ground and resource amount, start positions, blossoms and the
// optional height and tier layers. A Terrain is made only through from_parts (then
// with_elevation and with_tiers), so every Terrain anywhere meets the same invariants.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/checksum.hpp"
#include "engine/core/error.hpp"

namespace engine_assets {

// Stored as its digit: the tile's character in the text form and the byte the checksum mixes.
enum class Ground : std::uint8_t {
    Earth = 0,
    Sand = 1,
    Rubble = 2,
    Cliff = 3,
    Water = 4,
    Tree = 5,
    Road = 6
};

inline constexpr std::uint8_t GROUND_KINDS = 7;

// Cliff, Water and Tree block movement; every other kind is passable.
constexpr bool is_passable(Ground g) {
    return g != Ground::Cliff && g != Ground::Water && g != Ground::Tree;
}

// The kind of a digit 0..6, or none.
std::optional<Ground> ground_from_digit(std::uint8_t digit);
// The bare variant name ("Earth" ... "Road"), as data files write a kind.
std::string_view ground_name(Ground g);
// The kind of exactly one of the seven names, or none.
std::optional<Ground> ground_from_name(std::string_view name);

inline constexpr std::uint8_t RAMP_NONE = 0;
inline constexpr std::uint8_t RAMP_NORTH = 1;
inline constexpr std::uint8_t RAMP_EAST = 2;
inline constexpr std::uint8_t RAMP_SOUTH = 3;
inline constexpr std::uint8_t RAMP_WEST = 4;

struct Tier {
    std::uint8_t level = 0;
    // RAMP_NONE .. RAMP_WEST in the text form; the model keeps whatever byte it is given.
    std::uint8_t ramp = RAMP_NONE;

    bool operator==(const Tier&) const = default;
};

inline constexpr std::uint32_t MAX_EDGE = 1024;
inline constexpr std::uint8_t MAX_KALMOR = 12;

// What from_parts consumes; tile (x, y) is index x + y * width in every per-tile array.
struct TerrainParts {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t players = 0;
    std::uint64_t start_value = 0;
    std::vector<Ground> ground;
    std::vector<std::uint8_t> kalmor;
    std::vector<std::uint32_t> starts;
    std::vector<std::uint32_t> blossoms;
};

class Terrain {
public:
    // Every failure is MAP_PARSE_FAILED without file or line; the inputs are consumed either way.
    static engine_core::Result<Terrain> from_parts(TerrainParts parts);
    // Replaces the layer (none clears it); a layer of the wrong length fails and the terrain is gone.
    engine_core::Result<Terrain> with_elevation(std::optional<std::vector<std::uint8_t>> elevation) &&;
    engine_core::Result<Terrain> with_tiers(std::optional<std::vector<Tier>> tiers) &&;

    // The text map: every refusal names the file and line; to_text writes the one canonical text.
    static engine_core::Result<Terrain> parse_text(std::string_view text, std::string_view file);
    static engine_core::Result<Terrain> load_text(const std::filesystem::path& path);
    std::string to_text() const;

    std::uint32_t width() const { return width_; }
    std::uint32_t height() const { return height_; }
    std::uint32_t tile_count() const { return width_ * height_; }
    std::uint32_t players() const { return players_; }
    std::uint64_t start_value() const { return start_value_; }
    std::span<const Ground> ground() const { return ground_; }
    std::span<const std::uint8_t> kalmor() const { return kalmor_; }
    std::span<const std::uint32_t> starts() const { return starts_; }
    std::span<const std::uint32_t> blossoms() const { return blossoms_; }
    const std::optional<std::vector<std::uint8_t>>& elevation() const { return elevation_; }
    const std::optional<std::vector<Tier>>& tiers() const { return tiers_; }

    // 0 without tiers or outside the map.
    std::uint8_t level_at(std::uint32_t x, std::uint32_t y) const;
    std::uint8_t ramp_at(std::uint32_t x, std::uint32_t y) const;

    // One byte per tile, 1 where the tile is reached over passable edge neighbours (no diagonals).
    std::vector<std::uint8_t> flood_from(std::uint32_t start) const;
    // Tiles reached from the first start position.
    std::uint32_t reachable_tiles() const;
    bool starts_are_mutually_reachable() const;

    std::uint64_t kalmor_total() const;
    std::uint64_t kalmor_tile_count() const;

    // Heights and tiers are presentation: they never enter the checksum.
    void write_checksum(engine_core::ChecksumHasher& hasher) const;
    engine_core::Checksum checksum() const;

    bool operator==(const Terrain&) const = default;

private:
    Terrain() = default;

    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    std::uint32_t players_ = 0;
    std::uint64_t start_value_ = 0;
    std::vector<Ground> ground_;
    std::vector<std::uint8_t> kalmor_;
    std::vector<std::uint32_t> starts_;
    std::vector<std::uint32_t> blossoms_;
    std::optional<std::vector<std::uint8_t>> elevation_;
    std::optional<std::vector<Tier>> tiers_;
};

}  // namespace engine_assets
