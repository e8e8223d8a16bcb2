#pragma once
// Cheapest paths between two cells of a navigation grid: eight neighbours, integer weights, an
// octile estimate and fixed tie-breaks, so the same grid and cells always give the same path.
// The open list and the per-cell lists live in a reusable scratch owned next to the grid.

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/sim/nav_grid.hpp"

namespace engine_sim {

struct Direction {
    std::int32_t dx;
    std::int32_t dy;
};

// Neighbours are always tried in this order; the opposite of k is (k + 4) % 8.
inline constexpr std::array<Direction, 8> DIRECTIONS{
    {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}}};

inline constexpr std::uint32_t NO_CELL = UINT32_MAX;

inline bool is_diagonal(std::size_t direction) {
    return direction % 2 == 1;
}

// Weight of entering a cell: its cost byte times 10 straight, times 14 diagonally.
inline std::uint32_t step_weight(std::uint8_t cost, bool diagonal) {
    return std::uint32_t{cost} * (diagonal ? 14u : 10u);
}

// Ordered by f, then g, then cell: a total order, so pops never depend on the heap's layout.
struct Candidate {
    std::uint32_t f = 0;
    std::uint32_t g = 0;
    std::uint32_t cell = 0;

    auto operator<=>(const Candidate&) const = default;
};

// An implicit binary min-heap; emptied, never shrunk, so its storage is reused.
class MinHeap {
public:
    void push(Candidate candidate);
    std::optional<Candidate> pop();
    void clear() { items_.clear(); }
    bool empty() const { return items_.empty(); }
    std::size_t size() const { return items_.size(); }
    const std::vector<Candidate>& items() const { return items_; }

private:
    std::vector<Candidate> items_;
};

// Per-cell entries are meaningful only where their stamp equals the current generation, so a
// search starts without clearing n entries. Counters only grow.
struct PathScratch {
    MinHeap open;
    std::vector<std::uint32_t> g_cost;
    std::vector<std::uint32_t> came_from;
    std::vector<std::uint32_t> open_stamp;
    std::vector<std::uint32_t> closed_stamp;
    std::uint64_t expanded = 0;
    std::uint64_t reopened = 0;
    std::uint64_t searches = 0;
    std::uint64_t flow_expanded = 0;
    std::uint64_t flow_builds = 0;
    std::uint32_t generation = 0;
};

// 14 * min(dx, dy) + 10 * |dx - dy| from cell to goal.
std::uint32_t octile_estimate(const NavGrid& grid, std::uint32_t cell, std::uint32_t goal);

// Empties `path`; on true it holds start to goal, both included, in walking order. False for a
// start or goal outside the grid or blocked (scratch untouched), or when no path exists.
bool a_star(const NavGrid& grid, PathScratch& scratch, std::uint32_t start, std::uint32_t goal,
            std::vector<std::uint32_t>& path);

}  // namespace engine_sim
