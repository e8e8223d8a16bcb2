#pragma once
// The walkability map of a simulation world: one cost byte per cell (0 = blocked), optionally
// with tiers (a level and a ramp code per cell) that decide which neighbours may be crossed.

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/core/checksum.hpp"
#include "engine/ecs/binary.hpp"

namespace engine_sim {

// Ramp codes; any other value, 0 included, means the cell has no ramp.
inline constexpr std::uint8_t RAMP_UP_PREVIOUS_ROW = 1;
inline constexpr std::uint8_t RAMP_UP_NEXT_COLUMN = 2;
inline constexpr std::uint8_t RAMP_UP_NEXT_ROW = 3;
inline constexpr std::uint8_t RAMP_UP_PREVIOUS_COLUMN = 4;

struct NavTiers {
    std::vector<std::int8_t> levels;
    std::vector<std::uint8_t> ramps;

    bool operator==(const NavTiers&) const = default;
};

// Invariant: costs (and, with tiers, levels and ramps) hold exactly width * height entries.
// Every way of making or changing a grid keeps it, decoding included, so the crossing rules
// can index by cell without checks of their own.
class NavGrid {
public:
    // The empty grid: 0 x 0 cells, version 0, no tiers.
    NavGrid() = default;

    // Every cell at `cost`; none for a zero side, a zero cost or more than 2^32 - 1 cells.
    static std::optional<NavGrid> filled(std::uint32_t width, std::uint32_t height, std::uint8_t cost);

    // Restores a grid exactly as saved, version included; none when the list lengths do not
    // match width * height (or the cell count does not fit 32 bits).
    static std::optional<NavGrid> from_parts(std::uint32_t width, std::uint32_t height,
                                             std::vector<std::uint8_t> costs, std::uint64_t version,
                                             std::optional<NavTiers> tiers);

    std::uint32_t width() const { return width_; }
    std::uint32_t height() const { return height_; }
    std::uint32_t cell_count() const { return static_cast<std::uint32_t>(costs_.size()); }
    const std::vector<std::uint8_t>& costs() const { return costs_; }
    // Rises whenever a cost byte actually changes and on every accepted set_tiers; cached flow
    // fields are keyed by it.
    std::uint64_t version() const { return version_; }
    const std::optional<NavTiers>& tiers() const { return tiers_; }

    bool inside(std::uint32_t x, std::uint32_t y) const { return x < width_ && y < height_; }
    std::uint32_t index(std::uint32_t x, std::uint32_t y) const { return y * width_ + x; }

    // Stores the cost of (x, y) when the cell is inside and the byte differs; else nothing.
    void set_cost(std::uint32_t x, std::uint32_t y, std::uint8_t cost);
    // Accepts the lists only when both hold exactly width * height (non-zero) entries.
    bool set_tiers(std::vector<std::int8_t> levels, std::vector<std::uint8_t> ramps);

    // Whether the tiers allow a step from (ax, ay) to (bx, by); passability is not checked.
    bool can_cross(std::uint32_t ax, std::uint32_t ay, std::uint32_t bx, std::uint32_t by) const;

    // The version is an edit counter and takes no part in either.
    void write_checksum(engine_core::ChecksumHasher& hasher) const;
    bool operator==(const NavGrid& other) const;

    // Width, height, costs, version, then the tiers as an optional value (levels, ramps).
    void write_binary(engine_ecs::BinaryWriter& out) const;
    // Reads one grid from the front; lists that do not hold width * height entries are refused
    // as a value error, so a crafted grid never reaches the crossing rules.
    static engine_core::Result<NavGrid, engine_ecs::DecodeError> read_binary(engine_ecs::BinaryReader& in);

private:
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    std::vector<std::uint8_t> costs_;
    std::uint64_t version_ = 0;
    std::optional<NavTiers> tiers_;
};

// The index of (x + dx, y + dy) when a walker on (x, y) may step there: inside, not blocked,
// allowed by the tiers, and for a diagonal no corner cut past a blocked or differently tiered
// cell. The start's own cost is not examined.
// Inline: both searches call it eight times per expanded cell.
inline std::optional<std::uint32_t> step_allowed(const NavGrid& grid, std::uint32_t x, std::uint32_t y,
                                                 std::int32_t dx, std::int32_t dy) {
    const std::int64_t tx = std::int64_t{x} + dx;
    const std::int64_t ty = std::int64_t{y} + dy;
    if (tx < 0 || ty < 0 || tx >= grid.width() || ty >= grid.height()) return std::nullopt;
    const auto& costs = grid.costs();
    const auto passable = [&](std::int64_t cx, std::int64_t cy) {
        const std::uint64_t i =
            static_cast<std::uint64_t>(cy) * grid.width() + static_cast<std::uint64_t>(cx);
        return i < costs.size() && costs[i] != 0;
    };
    if (!passable(tx, ty)) return std::nullopt;
    const auto bx = static_cast<std::uint32_t>(tx);
    const auto by = static_cast<std::uint32_t>(ty);
    if (dx != 0 && dy != 0) {
        if (!grid.inside(x, y)) return std::nullopt;
        if (!passable(tx, y) || !passable(x, ty)) return std::nullopt;
        if (grid.tiers()) {
            if (!grid.can_cross(x, y, bx, y) || !grid.can_cross(bx, y, bx, by) ||
                !grid.can_cross(x, y, x, by) || !grid.can_cross(x, by, bx, by))
                return std::nullopt;
        }
    } else if (grid.tiers() && !grid.can_cross(x, y, bx, by)) {
        return std::nullopt;
    }
    return grid.index(bx, by);
}

}  // namespace engine_sim
