#pragma once
// Flow fields: for one goal cell, every cell's cost to the goal and the direction of its first
// step there, and a cache of them keyed by goal and grid version.

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/sim/a_star.hpp"
#include "engine/sim/nav_grid.hpp"

namespace engine_sim {

inline constexpr std::uint32_t UNREACHABLE = UINT32_MAX;
inline constexpr std::uint8_t NO_DIRECTION = 255;
// A cached field's cells that its build has not settled yet (see FlowFieldCache).
inline constexpr std::uint8_t UNSETTLED = 254;
// The cache holds at least this many fields, and more while they fit in FLOW_CACHE_BYTES.
inline constexpr std::size_t FLOW_CACHE_SLOTS = 8;
inline constexpr std::size_t FLOW_CACHE_BYTES = std::size_t{32} << 20;
// A field not asked for during this many lookups is idle: a miss reuses it before the cache
// grows. Every walker asks once a tick, so a goal stays while a tick makes fewer lookups.
inline constexpr std::uint64_t FLOW_CACHE_IDLE_LOOKUPS = std::uint64_t{1} << 16;
// How far past the cell asked from a cached field's build goes on (ten straight steps on open
// ground), so that the walkers around it find their cells settled too.
inline constexpr std::uint32_t FLOW_SETTLE_MARGIN = 100;

// Where a cached field's build stopped: the cells waiting to be expanded, each with the direction
// it had so far, and the first distance not yet expanded.
struct FlowSearch {
    std::vector<std::uint32_t> cells;
    std::vector<std::uint8_t> directions;
    std::uint32_t at = 0;
    // The farthest distance of the cells waiting.
    std::uint32_t farthest = 0;
};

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
    // The same build with `heap` as its open list: the reference for the scratch's bucket queue.
    void rebuild_on_heap(const NavGrid& grid, PathScratch& scratch, MinHeap& heap, std::uint32_t goal_cell);
};

// By cell, bit k set where a walker may step from it in DIRECTIONS[k] (see step_allowed): what the
// flow-field build asks of every cell it expands, made once per grid version.
void step_masks(const NavGrid& grid, std::vector<std::uint8_t>& steps);

// Serves one grid for its whole life: its key holds nothing of the grid but the version, so
// whoever replaces the grid replaces the cache with it. lookups == hits + rebuilds always.
// A field answers the same whoever asked before, so the cache decides only the cost of a lookup:
// it keeps every goal asked since the grid last changed (up to its capacity), which makes a tick
// cost the same however the walkers' goals interleave. A hit finds its field by the goal's cell
// in one step; a miss reuses the least recently used stale field, else the least recently used
// field if it is idle, else grows the cache, else replaces the least recently used field. A field is built
// out only as far as the cell asked from needs (its distance and FLOW_SETTLE_MARGIN), and its farther cells
// are UNSETTLED; a later lookup from one of them goes on with the build, out to that cell, and counts as a
// hit. A field keeps its distance table only while its build can go on; a whole field keeps its directions
// alone. The answers are those of a whole build.
class FlowFieldCache {
public:
    // `bytes` bounds the fields' tables; the cache holds FLOW_CACHE_SLOTS fields whatever it is.
    explicit FlowFieldCache(std::size_t bytes = FLOW_CACHE_BYTES) : bytes_(bytes) {}

    // How many fields the cache holds at most over `grid`.
    std::size_t capacity(const NavGrid& grid) const;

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
    static constexpr std::uint32_t NO_SLOT = UINT32_MAX;
    // Builds the slot's field for `goal` out to `from`, or goes on with its build (see above).
    void build_cached(std::size_t slot, const NavGrid& grid, PathScratch& scratch, std::uint32_t goal,
                      std::uint32_t from, bool resume);
    // Hands the slot's distance table back to the spares.
    void release(std::size_t slot);
    std::vector<FlowField> fields_;
    // By slot, where its field's build stopped.
    std::vector<FlowSearch> searches_;
    // Distance tables no field needs now, for the next build.
    std::vector<std::vector<std::uint32_t>> spare_;
    // The grid's step_masks, made for steps_version_.
    std::vector<std::uint8_t> steps_;
    std::uint64_t steps_version_ = 0;
    // By goal cell, the slot last built for it; a slot only counts while its field still matches.
    std::vector<std::uint32_t> slot_of_;
    std::vector<std::uint64_t> stamps_;
    std::size_t bytes_;
    std::uint64_t lookups_ = 0;
    std::uint64_t rebuilds_ = 0;
    std::uint64_t hits_ = 0;
};

}  // namespace engine_sim
