/*
 * Validates the pieces of a tile map, builds a Terrain from them and answers questions about it.
 * from_parts is the gate: it checks edges, layer lengths, players, amounts and index lists in
 * turn, and moves the vectors in only after the last check, so later code can index ground_ and
 * kalmor_ by tile without testing their lengths again. with_elevation and with_tiers then attach
 * optional layers to a terrain that is handed along by move. The reachability queries share one
 * flood fill over ground_, and the checksum walks the fields in a fixed order.
 */
#include "engine/assets/terrain.hpp"

#include <fmt/format.h>
#include <algorithm>
#include <array>
#include <utility>

#include "engine/core/fault.hpp"

namespace engine_assets {

using engine_core::EngineError;
using engine_core::ErrorCode;
using engine_core::Result;

namespace {

// The order must follow the Ground values: ground_name indexes with the digit and ground_from_name
// returns the index as the kind, so swapping two entries would rename both.
constexpr std::array<std::string_view, GROUND_KINDS> GROUND_NAMES = {
    "Earth", "Sand", "Rubble", "Cliff", "Water", "Tree", "Road",
};

EngineError map_error(std::string message) {
    return EngineError(ErrorCode::MAP_PARSE_FAILED, std::move(message));
}

// Ascending wants each entry above the one before, which rules out repeats too. Unique takes
// entries in whatever order and refuses only repeats.
enum class IndexMode { Ascending, Unique };

EngineError out_of_range(std::string_view name, std::uint32_t index, std::uint64_t tiles) {
    return map_error(fmt::format("a {} names tile {}, but the map holds only {} tiles", name, index, tiles));
}

// Gives the first complaint, or none when the list passes. An empty list passes, so a caller that
// needs entries has to test for that itself, as from_parts does for blossoms.
std::optional<EngineError> check_index_list(std::span<const std::uint32_t> list, std::uint64_t tiles,
                                            std::string_view name, IndexMode mode) {
    if (list.empty()) return std::nullopt;
    if (mode == IndexMode::Ascending) {
        if (list[0] >= tiles) return out_of_range(name, list[0], tiles);
        for (std::size_t i = 1; i < list.size(); ++i) {
            if (list[i] >= tiles) return out_of_range(name, list[i], tiles);
            // Equal neighbours fail as well: 3, 7, 7 is refused at i = 2 with "7 then 7".
            if (list[i] <= list[i - 1])
                return map_error(fmt::format("the {} list is not strictly ascending: {} then {}", name,
                                             list[i - 1], list[i]))
                    .with_hint("a canonical order means one map has exactly one text form");
        }
        return std::nullopt;
    }
    // The whole list is range-checked before repeats are looked for, so a bad index is reported
    // even when a repeat stands earlier.
    for (std::uint32_t index : list)
        if (index >= tiles) return out_of_range(name, index, tiles);
    // The repeat reported is the earliest entry that names a tile an earlier entry named: after
    // sorting (tile, position) pairs every later entry of a tile follows its first one.
    std::vector<std::pair<std::uint32_t, std::size_t>> sorted;
    sorted.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) sorted.emplace_back(list[i], i);
    std::sort(sorted.begin(), sorted.end());
    std::optional<std::size_t> first_repeat;
    // For 9, 4, 4, 9 the sorted pairs are (4,1), (4,2), (9,0), (9,3). The repeats sit at positions
    // 2 and 3, the smaller wins, and tile 4 is reported.
    for (std::size_t k = 1; k < sorted.size(); ++k)
        if (sorted[k].first == sorted[k - 1].first && (!first_repeat || sorted[k].second < *first_repeat))
            first_repeat = sorted[k].second;
    if (first_repeat)
        return map_error(fmt::format("tile {} is named twice as a {}", list[*first_repeat], name));
    return std::nullopt;
}

EngineError layer_length_error(std::string_view layer, std::size_t count, std::uint32_t width,
                               std::uint32_t height, std::string_view hint) {
    return map_error(fmt::format("the {} layer holds {} values, but a {}x{} map has {} tiles", layer, count,
                                 width, height, std::uint64_t{width} * height))
        .with_hint(std::string(hint));
}

}  // namespace

std::optional<Ground> ground_from_digit(std::uint8_t digit) {
    // The cast below would accept every byte, because the enum has a fixed underlying type; this
    // test is what turns 7 and above into none.
    if (digit >= GROUND_KINDS) return std::nullopt;
    return static_cast<Ground>(digit);
}

std::string_view ground_name(Ground g) {
    const auto digit = static_cast<std::uint8_t>(g);
    if (digit >= GROUND_KINDS) engine_core::fault("a ground kind outside the seven kinds");
    return GROUND_NAMES[digit];
}

std::optional<Ground> ground_from_name(std::string_view name) {
    for (std::uint8_t i = 0; i < GROUND_KINDS; ++i)
        if (GROUND_NAMES[i] == name) return static_cast<Ground>(i);
    return std::nullopt;
}

Result<Terrain> Terrain::from_parts(TerrainParts parts) {
    const std::uint32_t w = parts.width;
    const std::uint32_t h = parts.height;
    // With both edges at most 1024 a map has at most 1,048,576 tiles, which is why tile_count()
    // and the index arithmetic can stay in 32 bits.
    if (w < 1 || w > MAX_EDGE || h < 1 || h > MAX_EDGE)
        return engine_core::fail(
            map_error(
                fmt::format("a map is {}x{} tiles, outside the accepted 1..={} on each edge", w, h, MAX_EDGE))
                .with_hint("the game itself generates edges of 48 to 192"));
    const std::uint64_t tiles = std::uint64_t{w} * h;
    if (parts.ground.size() != tiles || parts.kalmor.size() != parts.ground.size())
        return engine_core::fail(
            map_error(fmt::format("a {}x{} map holds {} tiles, but {} ground and {} kalmor values were given",
                                  w, h, tiles, parts.ground.size(), parts.kalmor.size())));
    // Since zero players are refused and the counts must agree, a terrain that passes has at least
    // one start, the one the reachability queries fill from.
    if (parts.players == 0 || parts.starts.size() != parts.players)
        return engine_core::fail(map_error(fmt::format("the map says {} players but names {} start positions",
                                                       parts.players, parts.starts.size()))
                                     .with_hint("one start position per player, and at least one player"));
    // The largest amount first, in a loop without an exit that runs many bytes a step; the first
    // amount above the maximum is looked for only when there is one.
    std::uint8_t largest = 0;
    for (std::uint8_t amount : parts.kalmor) largest = std::max(largest, amount);
    if (largest > MAX_KALMOR)
        for (std::uint8_t amount : parts.kalmor)
            if (amount > MAX_KALMOR)
                return engine_core::fail(map_error(
                    fmt::format("a kalmor amount of {} is above the maximum of {}", amount, MAX_KALMOR)));
    if (auto e = check_index_list(parts.starts, tiles, "start position", IndexMode::Unique))
        return engine_core::fail(std::move(*e));
    if (auto e = check_index_list(parts.blossoms, tiles, "kalmor blossom", IndexMode::Ascending))
        return engine_core::fail(std::move(*e));
    // check_index_list lets an empty list through, so it is refused here.
    if (parts.blossoms.empty())
        return engine_core::fail(
            map_error("a map names no kalmor blossoms at all")
                .with_hint("blossoms are the growth centres; a map without any has no economy"));

    // The messages above still read from parts, so nothing is moved out of it before this point.
    // The elevation and tier layers stay unset.
    Terrain t;
    t.width_ = w;
    t.height_ = h;
    t.players_ = parts.players;
    t.start_value_ = parts.start_value;
    t.ground_ = std::move(parts.ground);
    t.kalmor_ = std::move(parts.kalmor);
    t.starts_ = std::move(parts.starts);
    t.blossoms_ = std::move(parts.blossoms);
    return t;
}

// Success moves this object into the result, so the caller must go on with the returned terrain
// and not the old one.
Result<Terrain> Terrain::with_elevation(std::optional<std::vector<std::uint8_t>> elevation) && {
    if (elevation && elevation->size() != tile_count())
        return engine_core::fail(layer_length_error("elevation", elevation->size(), width_, height_,
                                                    "the height grid carries exactly one byte per tile"));
    elevation_ = std::move(elevation);
    return std::move(*this);
}

Result<Terrain> Terrain::with_tiers(std::optional<std::vector<Tier>> tiers) && {
    if (tiers && tiers->size() != tile_count())
        return engine_core::fail(layer_length_error("tier", tiers->size(), width_, height_,
                                                    "the tier grid carries exactly one tier per tile"));
    tiers_ = std::move(tiers);
    return std::move(*this);
}

std::uint8_t Terrain::level_at(std::uint32_t x, std::uint32_t y) const {
    // Both coordinates are tested because the index alone would not show the error: on a map 10
    // wide, x = 12, y = 0 would read tile (2, 1).
    if (!tiers_ || x >= width_ || y >= height_) return 0;
    return (*tiers_)[x + y * width_].level;
}

std::uint8_t Terrain::ramp_at(std::uint32_t x, std::uint32_t y) const {
    if (!tiers_ || x >= width_ || y >= height_) return 0;
    return (*tiers_)[x + y * width_].ramp;
}

std::vector<std::uint8_t> Terrain::flood_from(std::uint32_t start) const {
    const std::uint32_t tiles = tile_count();
    std::vector<std::uint8_t> mask(tiles, 0);
    // A start outside the map or on blocking ground gives a mask of zeros. The range test must
    // come first, as it guards the read of ground_.
    if (start >= tiles || !is_passable(ground_[start])) return mask;
    // An explicit stack: maps of a million tiles would overflow the call stack of a recursive fill.
    std::vector<std::uint32_t> stack;
    // Tiles are marked when pushed, not when popped, so a tile enters the stack at most once.
    mask[start] = 1;
    stack.push_back(start);
    const auto visit = [&](std::uint32_t n) {
        if (mask[n] == 0 && is_passable(ground_[n])) {
            mask[n] = 1;
            stack.push_back(n);
        }
    };
    while (!stack.empty()) {
        const std::uint32_t i = stack.back();
        stack.pop_back();
        const std::uint32_t col = i % width_;
        const std::uint32_t row = i / width_;
        // visit does no range check, so these tests must. At width 10, tile 9 is in the last
        // column, and without the column test its right neighbour would be tile 10 in the next
        // row.
        if (col + 1 < width_) visit(i + 1);
        if (col != 0) visit(i - 1);
        if (row + 1 < height_) visit(i + width_);
        if (row != 0) visit(i - width_);
    }
    return mask;
}

std::uint32_t Terrain::reachable_tiles() const {
    if (starts_.empty()) return 0;
    std::uint32_t n = 0;
    // The mask holds only 0 and 1, so its sum is the count.
    for (std::uint8_t b : flood_from(starts_[0])) n += b;
    return n;
}

bool Terrain::starts_are_mutually_reachable() const {
    if (starts_.empty()) return false;
    // One fill is enough because steps work in both directions: starts that all connect to the
    // first also connect to each other. If the first stands on blocking ground, the loop fails at
    // once.
    const std::vector<std::uint8_t> mask = flood_from(starts_[0]);
    for (std::uint32_t s : starts_)
        if (s >= mask.size() || mask[s] == 0) return false;
    return true;
}

std::uint64_t Terrain::kalmor_total() const {
    std::uint64_t sum = 0;
    for (std::uint8_t a : kalmor_) sum += a;
    return sum;
}

std::uint64_t Terrain::kalmor_tile_count() const {
    std::uint64_t n = 0;
    for (std::uint8_t a : kalmor_) n += a != 0;
    return n;
}

void Terrain::write_checksum(engine_core::ChecksumHasher& hasher) const {
    hasher.write_u32(width_);
    hasher.write_u32(height_);
    hasher.write_u32(players_);
    hasher.write_u64(start_value_);
    // Each list is preceded by its length. Otherwise starts 1, 2 with blossom 3 would feed the
    // same values as start 1 with blossoms 2, 3.
    hasher.write_u64(ground_.size());
    for (Ground g : ground_) hasher.write_u8(static_cast<std::uint8_t>(g));
    hasher.write_u64(kalmor_.size());
    for (std::uint8_t a : kalmor_) hasher.write_u8(a);
    hasher.write_u64(starts_.size());
    for (std::uint32_t s : starts_) hasher.write_u32(s);
    hasher.write_u64(blossoms_.size());
    for (std::uint32_t b : blossoms_) hasher.write_u32(b);
}

engine_core::Checksum Terrain::checksum() const {
    engine_core::ChecksumHasher hasher;
    write_checksum(hasher);
    return engine_core::Checksum{hasher.finish()};
}

}  // namespace engine_assets
