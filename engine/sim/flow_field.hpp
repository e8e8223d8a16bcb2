#pragma once
// Flow fields: for one goal cell, every cell's cost to the goal and the direction of its first
// step there, and a cache of at most 8 of them keyed by goal and grid version.

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/sim/a_star.hpp"
#include "engine/sim/nav_grid.hpp"

namespace engine_sim {

inline constexpr std::uint32_t UNREACHABLE = UINT32_MAX;
inline constexpr std::uint8_t NO_DIRECTION = 255;
inline constexpr std::size_t FLOW_CACHE_SLOTS = 8;

struct FlowField {
    std::uint32_t goal = 0;
    std::uint64_t version = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // Cost of the cheapest walk from each cell to the goal; UNREACHABLE where there is none.
    std::vector<std::uint32_t> distance;
    // Index into DIRECTIONS of each cell's first step; NO_DIRECTION at the goal, blocked and
    // unreachable cells.
    std::vector<std::uint8_t> direction;
    // A field made but never built matches no lookup.
    bool built = false;

    // One cheapest-cost search outward from the goal over the A* step rule and weights,
    // reusing this field's storage and the scratch's open list.
    void rebuild(const NavGrid& grid, PathScratch& scratch, std::uint32_t goal_cell);
};

// Serves one grid for its whole life: its key holds nothing of the grid but the version, so
// whoever replaces the grid replaces the cache with it. lookups == hits + rebuilds always.
class FlowFieldCache {
public:
    // The neighbour of `from` that is the next step toward `goal`, or none. A goal outside the
    // grid or blocked answers none without counting or building anything.
    std::optional<std::uint32_t> next_cell(const NavGrid& grid, PathScratch& scratch, std::uint32_t goal,
                                           std::uint32_t from);

    const std::vector<FlowField>& fields() const { return fields_; }
    const std::vector<std::uint64_t>& stamps() const { return stamps_; }
    std::uint64_t lookups() const { return lookups_; }
    std::uint64_t rebuilds() const { return rebuilds_; }
    std::uint64_t hits() const { return hits_; }

private:
    std::vector<FlowField> fields_;
    std::vector<std::uint64_t> stamps_;
    std::uint64_t lookups_ = 0;
    std::uint64_t rebuilds_ = 0;
    std::uint64_t hits_ = 0;
};

}  // namespace engine_sim
