/*
 * Builds, edits, compares, hashes and serialises the cost grid, and decides which steps its tiers
 * allow. A grid with contents comes from filled or from_parts, which check the list lengths;
 * read_binary goes through from_parts too. Edits raise a version that is serialised but takes no
 * part in hashing or equality. The crossing rule indexes the tier lists by cell and depends on
 * those length checks.
 */
#include "engine/sim/nav_grid.hpp"

#include <utility>

namespace engine_sim {
namespace {

// Signed 64-bit, so the difference of two unsigned 32-bit coordinates keeps its sign and cannot
// wrap.
struct Dir {
    std::int64_t dx = 0;
    std::int64_t dy = 0;
};

// The direction in which a ramp rises. y grows towards the next row, so the previous row is dy =
// -1.
std::optional<Dir> ramp_direction(std::uint8_t code) {
    switch (code) {
        case RAMP_UP_PREVIOUS_ROW:
            return Dir{0, -1};
        case RAMP_UP_NEXT_COLUMN:
            return Dir{1, 0};
        case RAMP_UP_NEXT_ROW:
            return Dir{0, 1};
        case RAMP_UP_PREVIOUS_COLUMN:
            return Dir{-1, 0};
        default:
            return std::nullopt;
    }
}

std::optional<std::uint32_t> cell_count_of(std::uint32_t width, std::uint32_t height) {
    // Widened before multiplying: two 32-bit factors always fit in 64 bits, while 65536 x 65536
    // would wrap to 0 in 32.
    const std::uint64_t n = std::uint64_t{width} * height;
    if (n > UINT32_MAX) return std::nullopt;
    return static_cast<std::uint32_t>(n);
}

}  // namespace

std::optional<NavGrid> NavGrid::filled(std::uint32_t width, std::uint32_t height, std::uint8_t cost) {
    if (width == 0 || height == 0 || cost == 0) return std::nullopt;
    const auto n = cell_count_of(width, height);
    if (!n) return std::nullopt;
    NavGrid grid;
    grid.width_ = width;
    grid.height_ = height;
    grid.costs_.assign(*n, cost);
    return grid;
}

std::optional<NavGrid> NavGrid::from_parts(std::uint32_t width, std::uint32_t height,
                                           std::vector<std::uint8_t> costs, std::uint64_t version,
                                           std::optional<NavTiers> tiers) {
    const auto n = cell_count_of(width, height);
    // Unlike filled, a zero side is accepted when the lists are empty, so the empty grid can be
    // saved and read back.
    if (!n || costs.size() != *n) return std::nullopt;
    if (tiers && (tiers->levels.size() != *n || tiers->ramps.size() != *n)) return std::nullopt;
    NavGrid grid;
    grid.width_ = width;
    grid.height_ = height;
    grid.costs_ = std::move(costs);
    grid.version_ = version;
    grid.tiers_ = std::move(tiers);
    return grid;
}

void NavGrid::set_cost(std::uint32_t x, std::uint32_t y, std::uint8_t cost) {
    if (!inside(x, y)) return;
    const std::uint64_t i = std::uint64_t{y} * width_ + x;
    // Writing the same cost again returns before the version rises, so flow fields cached under
    // that version stay usable.
    if (i >= costs_.size() || costs_[i] == cost) return;
    costs_[i] = cost;
    ++version_;
}

// A refusal leaves the old tiers and the version alone. An accepted call raises the version even
// when the lists equal the old ones.
bool NavGrid::set_tiers(std::vector<std::int8_t> levels, std::vector<std::uint8_t> ramps) {
    const std::size_t n = costs_.size();
    if (n == 0 || levels.size() != n || ramps.size() != n) return false;
    tiers_ = NavTiers{std::move(levels), std::move(ramps)};
    ++version_;
    return true;
}

// Does not check that the cells are neighbours, so callers must pass adjacent ones; step_allowed
// splits a diagonal into straight steps first.
bool NavGrid::can_cross(std::uint32_t ax, std::uint32_t ay, std::uint32_t bx, std::uint32_t by) const {
    if (!tiers_) return true;
    if (!inside(ax, ay) || !inside(bx, by)) return false;
    const Dir s{std::int64_t{bx} - ax, std::int64_t{by} - ay};
    const std::uint32_t a = index(ax, ay);
    const std::uint32_t b = index(bx, by);
    // Widened so that 127 + 1 compares as 128, which no stored level equals.
    std::int32_t la = tiers_->levels[a];
    std::int32_t lb = tiers_->levels[b];
    // Leaving a ramp cell uphill counts it one level higher: from level 0 with a ramp towards the
    // next column, a step of dx = 1 compares 1 with the target's level. Leaving the opposite way
    // keeps its own level, and any other direction, diagonals included, is refused.
    if (const auto d = ramp_direction(tiers_->ramps[a])) {
        if (s.dx == d->dx && s.dy == d->dy)
            la += 1;
        else if (s.dx != -d->dx || s.dy != -d->dy)
            return false;
    }
    // The same rule seen from the target: stepping against its ramp direction enters at the high
    // end and adds one, stepping along it enters at the low end. Two ramps can follow each other:
    // from level 0 to level 1, both rising along the step, compares 1 with 1.
    if (const auto d = ramp_direction(tiers_->ramps[b])) {
        if (s.dx == -d->dx && s.dy == -d->dy)
            lb += 1;
        else if (s.dx != d->dx || s.dy != d->dy)
            return false;
    }
    return la == lb;
}

void NavGrid::write_checksum(engine_core::ChecksumHasher& hasher) const {
    hasher.write_u32(width_);
    hasher.write_u32(height_);
    // Each list is preceded by its length, so bytes cannot pass from one list to the next and
    // still hash the same.
    hasher.write_u32(static_cast<std::uint32_t>(costs_.size()));
    hasher.write_bytes(costs_);
    if (!tiers_) return;
    hasher.write_u32(static_cast<std::uint32_t>(tiers_->levels.size()));
    // Levels are signed and so go in one at a time as raw bytes; -1 is hashed as 255.
    for (std::int8_t level : tiers_->levels) hasher.write_u8(static_cast<std::uint8_t>(level));
    hasher.write_u32(static_cast<std::uint32_t>(tiers_->ramps.size()));
    hasher.write_bytes(tiers_->ramps);
}

bool NavGrid::operator==(const NavGrid& other) const {
    return width_ == other.width_ && height_ == other.height_ && costs_ == other.costs_ &&
           tiers_ == other.tiers_;
}

void NavGrid::write_binary(engine_ecs::BinaryWriter& out) const {
    out.u32(width_);
    out.u32(height_);
    out.bytes(costs_);
    out.u64(version_);
    if (!tiers_) {
        out.u8(0);
        return;
    }
    out.u8(1);
    // A length followed by single bytes is the layout read_binary takes back with one bytes()
    // call.
    out.length(tiers_->levels.size());
    for (std::int8_t level : tiers_->levels) out.i8(level);
    out.bytes(tiers_->ramps);
}

engine_core::Result<NavGrid, engine_ecs::DecodeError> NavGrid::read_binary(engine_ecs::BinaryReader& in) {
    using engine_ecs::DecodeError;
    const auto width = ENGINE_TRY(in.u32());
    const auto height = ENGINE_TRY(in.u32());
    const auto costs = ENGINE_TRY(in.bytes());
    const auto version = ENGINE_TRY(in.u64());
    const auto has_tiers = ENGINE_TRY(in.option_tag());
    std::optional<NavTiers> tiers;
    if (has_tiers) {
        const auto levels = ENGINE_TRY(in.bytes());
        const auto ramps = ENGINE_TRY(in.bytes());
        // Levels travel as their two's-complement bytes.
        tiers = NavTiers{std::vector<std::int8_t>(levels.begin(), levels.end()),
                         std::vector<std::uint8_t>(ramps.begin(), ramps.end())};
    }
    // Only the lists actually read are copied, so a huge claimed width or height allocates nothing
    // before the lengths are compared.
    auto grid = from_parts(width, height, std::vector<std::uint8_t>(costs.begin(), costs.end()), version,
                           std::move(tiers));
    if (!grid) return std::unexpected(DecodeError::Value);
    return std::move(*grid);
}

}  // namespace engine_sim
