#pragma once
// Cheapest paths between two cells of a navigation grid: eight neighbours, integer weights, an
// octile estimate and fixed tie-breaks, so the same grid and cells always give the same path.
// The open list and the per-cell entries live in a reusable scratch owned next to the grid.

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

// An implicit binary min-heap; emptied, never shrunk, so its storage is reused. The searches run
// on the bucket queue below; this heap is kept as the reference they are checked and measured
// against.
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

// A*'s open list: one bucket per f, sorted when it is reached, so pops come out in exactly the
// order of MinHeap as long as the f values held at once span less than WINDOW. A* keeps to that:
// no push lies below the last popped f (the estimate is consistent and a step weighs at least
// 10) nor 14 * 255 + 14 or more above it; it may push into the bucket it drains. Such keys wait
// in a sorted list of their own, and a pop takes the lesser of the two heads. A bucket holds its
// candidates' g and cell as one key, since they share f. Buckets are emptied, never freed.
class BucketQueue {
public:
    static constexpr std::uint32_t WINDOW = 4096;

    // Inline by force, as both are called once per step of a search.
    __attribute__((always_inline)) void push(Candidate candidate) {
        if (size_ == 0 || candidate.f < base_ || candidate.f > top_) widen(candidate.f);
        const std::uint64_t k = std::uint64_t{candidate.g} << 32 | candidate.cell;
        if (sorted_ && candidate.f == base_)
            insert_late(k);
        else
            buckets_[candidate.f % WINDOW].push_back(k);
        ++size_;
    }
    __attribute__((always_inline)) std::optional<Candidate> pop() {
        if (size_ == 0) return std::nullopt;
        if (!sorted_) sort_least();
        auto& bucket = buckets_[base_ % WINDOW];
        std::uint64_t least;
        if (late_head_ < late_.size() && (head_ == bucket.size() || late_[late_head_] < bucket[head_]))
            least = late_[late_head_++];
        else
            least = bucket[head_++];
        if (head_ == bucket.size() && late_head_ == late_.size()) {
            bucket.clear();
            late_.clear();
            sorted_ = false;
            head_ = 0;
            late_head_ = 0;
        }
        --size_;
        return Candidate{base_, static_cast<std::uint32_t>(least >> 32), static_cast<std::uint32_t>(least)};
    }
    void clear();
    bool empty() const { return size_ == 0; }
    std::size_t size() const { return size_; }

private:
    [[noreturn]] static void window_overrun();

    // Moves the bounds to take in a push at f.
    void widen(std::uint32_t f);
    void insert_late(std::uint64_t key);
    // Finds the least held f (a drained bucket is emptied when its last key goes, so an empty
    // bucket holds nothing) and sorts its bucket.
    void sort_least();
    // Makes the bucket of base_ a plain bucket again, holding the keys not yet popped.
    void unsort();

    std::vector<std::vector<std::uint64_t>> buckets_;
    // The keys pushed into the bucket of base_ since it was sorted, in ascending order from
    // late_head_ on.
    std::vector<std::uint64_t> late_;
    // Scratch of sort_least: where the runs of a bucket start, and the keys of half-done merges.
    std::vector<std::size_t> runs_;
    std::vector<std::uint64_t> merged_;
    // Bounds of the held f values: none lies below base_ or above top_.
    std::uint32_t base_ = 0;
    std::uint32_t top_ = 0;
    std::size_t size_ = 0;
    // The bucket of base_ is in ascending order from head_ on; the keys before head_ (and before
    // late_head_ in late_) are popped.
    bool sorted_ = false;
    std::size_t head_ = 0;
    std::size_t late_head_ = 0;
};

// Buckets of the flow-field build; the ring spans more than the dearest step, 14 * 255.
inline constexpr std::uint32_t FLOW_RING = 2048;
static_assert(2 * FLOW_RING > 14 * 255);

// One cell's entry of a search, meaningful only where its stamp equals the search's generation.
// The four fields of a cell sit together, so a step onto it reads and writes one cache line.
struct PathNode {
    std::uint32_t g = 0;
    std::uint32_t came_from = NO_CELL;
    std::uint32_t open_stamp = 0;
    std::uint32_t closed_stamp = 0;
};

// The reference search's per-cell entries, one list per field as the searches kept them before
// the records above; stamped like them with a generation of its own.
struct HeapLists {
    std::vector<std::uint32_t> g_cost;
    std::vector<std::uint32_t> came_from;
    std::vector<std::uint32_t> open_stamp;
    std::vector<std::uint32_t> closed_stamp;
    std::uint32_t generation = 0;
};

// One bucket of the flow-field build: its first `size` cells are held, and the storage past them
// is room for more.
struct FlowBucket {
    std::vector<std::uint32_t> cells;
    std::size_t size = 0;
};

// Per-cell entries are meaningful only where their stamp equals the current generation, so a
// search starts without clearing n entries. Counters only grow, and count both searches.
struct PathScratch {
    BucketQueue open;
    // The flow-field build's open list: bucket d / 2 % FLOW_RING holds the cells reached at
    // distance d (every distance is even). Emptied, never freed.
    std::vector<FlowBucket> flow_open;
    // The steps of the grid a flow field was last built on outside a cache (see step_masks).
    std::vector<std::uint8_t> flow_steps;
    // a_star's entries, one per cell of the grid last searched.
    std::vector<PathNode> nodes;
    // a_star_on_heap's; empty unless it runs.
    HeapLists on_heap;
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
// The same search as it ran before the bucket queue: `heap` as its open list, the scratch's
// HeapLists for its entries and every step checked by the general rule. Kept as the reference
// that a_star must answer exactly like, and is measured against.
bool a_star_on_heap(const NavGrid& grid, PathScratch& scratch, MinHeap& heap, std::uint32_t start,
                    std::uint32_t goal, std::vector<std::uint32_t>& path);

}  // namespace engine_sim
