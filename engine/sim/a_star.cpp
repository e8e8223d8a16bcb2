#include "engine/sim/a_star.hpp"

#include <algorithm>
#include <array>
#include <type_traits>
#include <utility>

#include "engine/core/fault.hpp"

namespace engine_sim {

void MinHeap::push(Candidate candidate) {
    items_.push_back(candidate);
    std::size_t i = items_.size() - 1;
    while (i > 0) {
        const std::size_t parent = (i - 1) / 2;
        if (!(items_[i] < items_[parent])) break;
        std::swap(items_[i], items_[parent]);
        i = parent;
    }
}

std::optional<Candidate> MinHeap::pop() {
    if (items_.empty()) return std::nullopt;
    std::swap(items_.front(), items_.back());
    const Candidate least = items_.back();
    items_.pop_back();
    const std::size_t n = items_.size();
    std::size_t i = 0;
    while (true) {
        const std::size_t left = 2 * i + 1;
        const std::size_t right = left + 1;
        std::size_t taken = i;
        if (left < n && items_[left] < items_[i]) taken = left;
        if (right < n && items_[right] < items_[taken]) taken = right;
        if (taken == i) break;
        std::swap(items_[i], items_[taken]);
        i = taken;
    }
    return least;
}

void BucketQueue::widen(std::uint32_t f) {
    if (buckets_.empty()) buckets_.resize(WINDOW);
    if (size_ == 0) {
        base_ = top_ = f;
        sorted_ = false;
        head_ = 0;
    } else if (f < base_) {
        if (top_ - f >= WINDOW) window_overrun();
        unsort();
        base_ = f;
    } else if (f > top_) {
        if (f - base_ >= WINDOW) window_overrun();
        top_ = f;
    }
}

void BucketQueue::insert_sorted(std::vector<std::uint64_t>& bucket, std::uint64_t key) const {
    bucket.insert(std::upper_bound(bucket.begin() + static_cast<std::ptrdiff_t>(head_), bucket.end(), key),
                  key);
}

void BucketQueue::sort_least() {
    while (buckets_[base_ % WINDOW].empty()) ++base_;
    auto& bucket = buckets_[base_ % WINDOW];
    std::sort(bucket.begin(), bucket.end());
    sorted_ = true;
    head_ = 0;
}

void BucketQueue::unsort() {
    if (!sorted_) return;
    auto& bucket = buckets_[base_ % WINDOW];
    bucket.erase(bucket.begin(), bucket.begin() + static_cast<std::ptrdiff_t>(head_));
    head_ = 0;
    sorted_ = false;
}

void BucketQueue::window_overrun() {
    engine_core::fault("the candidates held by a bucket queue span its whole window");
}

void BucketQueue::clear() {
    unsort();
    for (std::uint32_t f = base_; size_ > 0; ++f) {
        auto& bucket = buckets_[f % WINDOW];
        size_ -= bucket.size();
        bucket.clear();
    }
}

std::uint32_t octile_estimate(const NavGrid& grid, std::uint32_t cell, std::uint32_t goal) {
    const std::uint32_t w = grid.width();
    const std::uint32_t x = cell % w, y = cell / w, gx = goal % w, gy = goal / w;
    const std::uint32_t dx = x > gx ? x - gx : gx - x;
    const std::uint32_t dy = y > gy ? y - gy : gy - y;
    const std::uint32_t lo = std::min(dx, dy), hi = std::max(dx, dy);
    return 14 * lo + 10 * (hi - lo);
}

namespace {

std::uint32_t octile(std::uint32_t x, std::uint32_t y, std::uint32_t gx, std::uint32_t gy) {
    const std::uint32_t dx = x > gx ? x - gx : gx - x;
    const std::uint32_t dy = y > gy ? y - gy : gy - y;
    const std::uint32_t lo = std::min(dx, dy), hi = std::max(dx, dy);
    return 14 * lo + 10 * (hi - lo);
}

// `open` decides only the speed. With `quick`, a neighbour's estimate comes from the expanded
// cell's coordinates, and a cell whose eight neighbours all lie inside a grid without tiers is
// expanded from cost bytes alone, its eight steps unrolled; the reference keeps the general rule
// for every cell.
template <bool QUICK, class Open>
bool search(const NavGrid& grid, PathScratch& scratch, Open& open, std::uint32_t start, std::uint32_t goal,
            std::vector<std::uint32_t>& path) {
    path.clear();
    const std::uint32_t n = grid.cell_count();
    const auto& costs = grid.costs();
    const auto usable = [&](std::uint32_t cell) { return cell < n && costs[cell] != 0; };
    if (!usable(start) || !usable(goal)) return false;

    if (scratch.g_cost.size() != n) {
        scratch.g_cost.assign(n, 0);
        scratch.open_stamp.assign(n, 0);
        scratch.closed_stamp.assign(n, 0);
        scratch.came_from.assign(n, NO_CELL);
    }
    if (++scratch.generation == 0) {
        std::fill(scratch.open_stamp.begin(), scratch.open_stamp.end(), 0);
        std::fill(scratch.closed_stamp.begin(), scratch.closed_stamp.end(), 0);
        scratch.generation = 1;
    }
    const std::uint32_t gen = scratch.generation;
    open.clear();
    ++scratch.searches;

    std::uint32_t* g_cost = scratch.g_cost.data();
    std::uint32_t* came_from = scratch.came_from.data();
    std::uint32_t* open_stamp = scratch.open_stamp.data();
    std::uint32_t* closed_stamp = scratch.closed_stamp.data();
    g_cost[start] = 0;
    came_from[start] = NO_CELL;
    open_stamp[start] = gen;
    open.push({octile_estimate(grid, start, goal), 0, start});

    const std::uint32_t w = grid.width();
    const std::uint32_t gx = goal % w, gy = goal / w;
    const std::uint8_t* cost = costs.data();
    const bool plain = !grid.tiers();
    const auto wide = static_cast<std::int64_t>(w);
    const std::array<std::int64_t, 8> offset{1, wide + 1, wide, wide - 1, -1, -wide - 1, -wide, 1 - wide};
    std::uint64_t expanded = 0;
    std::uint64_t reopened = 0;
    const auto reach = [&](std::uint32_t cell, std::size_t k, std::uint32_t nb, std::uint32_t x,
                           std::uint32_t y) {
        const std::uint32_t t = g_cost[cell] + step_weight(cost[nb], is_diagonal(k));
        if (open_stamp[nb] == gen && g_cost[nb] <= t) return;
        g_cost[nb] = t;
        came_from[nb] = cell;
        open_stamp[nb] = gen;
        if constexpr (QUICK)
            open.push({t + octile(x + static_cast<std::uint32_t>(DIRECTIONS[k].dx),
                                  y + static_cast<std::uint32_t>(DIRECTIONS[k].dy), gx, gy),
                       t, nb});
        else
            open.push({t + octile_estimate(grid, nb, goal), t, nb});
    };
    const auto inner = [&]<std::size_t... K>(std::uint32_t cell, std::uint32_t x, std::uint32_t y,
                                             std::index_sequence<K...>) {
        const unsigned open_ground = ((unsigned{cost[cell + offset[K]] != 0} << K) | ...);
        const auto step = [&]<std::size_t k>(std::integral_constant<std::size_t, k>) {
            constexpr unsigned needs =
                k % 2 == 0 ? 1u << k : (1u << k) | (1u << (k - 1)) | (1u << (k + 1) % 8);
            if ((open_ground & needs) == needs)
                reach(cell, k, static_cast<std::uint32_t>(cell + offset[k]), x, y);
        };
        (step(std::integral_constant<std::size_t, K>{}), ...);
    };
    bool found = false;
    while (const auto popped = open.pop()) {
        const std::uint32_t cell = popped->cell;
        if (cell == goal) {
            found = true;
            break;
        }
        if (popped->g > g_cost[cell]) continue;
        if (closed_stamp[cell] == gen) ++reopened;
        closed_stamp[cell] = gen;
        ++expanded;
        const std::uint32_t y = cell / w, x = cell - y * w;
        if constexpr (QUICK) {
            if (plain && x > 0 && y > 0 && x + 1 < w && y + 1 < grid.height()) {
                inner(cell, x, y, std::make_index_sequence<8>{});
                continue;
            }
        }
        for (std::size_t k = 0; k < DIRECTIONS.size(); ++k) {
            const auto next = step_allowed(grid, x, y, DIRECTIONS[k].dx, DIRECTIONS[k].dy);
            if (!next) continue;
            if (*next >= n) engine_core::fault("step_allowed only ever returns an in-range cell index");
            reach(cell, k, *next, x, y);
        }
    }
    scratch.expanded += expanded;
    scratch.reopened += reopened;
    if (!found) return false;

    for (std::uint32_t c = goal; c != NO_CELL; c = scratch.came_from[c]) path.push_back(c);
    std::reverse(path.begin(), path.end());
    return true;
}

}  // namespace

bool a_star(const NavGrid& grid, PathScratch& scratch, std::uint32_t start, std::uint32_t goal,
            std::vector<std::uint32_t>& path) {
    return search<true>(grid, scratch, scratch.open, start, goal, path);
}

bool a_star_on_heap(const NavGrid& grid, PathScratch& scratch, MinHeap& heap, std::uint32_t start,
                    std::uint32_t goal, std::vector<std::uint32_t>& path) {
    return search<false>(grid, scratch, heap, start, goal, path);
}

}  // namespace engine_sim
