#include "engine/sim/a_star.hpp"

#include <algorithm>
#include <array>
#include <functional>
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

void BucketQueue::push(Candidate candidate) {
    if (buckets_.empty()) buckets_.resize(WINDOW);
    if (size_ == 0) {
        base_ = top_ = candidate.f;
        sorted_ = false;
    } else if (candidate.f < base_) {
        if (top_ - candidate.f >= WINDOW) window_overrun();
        base_ = candidate.f;
        sorted_ = false;
    } else if (candidate.f > top_) {
        if (candidate.f - base_ >= WINDOW) window_overrun();
        top_ = candidate.f;
    }
    auto& bucket = buckets_[candidate.f % WINDOW];
    if (sorted_ && candidate.f == base_)
        bucket.insert(std::upper_bound(bucket.begin(), bucket.end(), candidate, std::greater<>{}), candidate);
    else
        bucket.push_back(candidate);
    ++size_;
}

void BucketQueue::window_overrun() {
    engine_core::fault("the candidates held by a bucket queue span its whole window");
}

std::optional<Candidate> BucketQueue::pop() {
    if (size_ == 0) return std::nullopt;
    while (buckets_[base_ % WINDOW].empty()) {
        ++base_;
        sorted_ = false;
    }
    auto& bucket = buckets_[base_ % WINDOW];
    if (!sorted_) {
        std::sort(bucket.begin(), bucket.end(), std::greater<>{});
        sorted_ = true;
    }
    const Candidate least = bucket.back();
    bucket.pop_back();
    --size_;
    return least;
}

void BucketQueue::clear() {
    for (std::uint32_t f = base_; size_ > 0; ++f) {
        auto& bucket = buckets_[f % WINDOW];
        size_ -= bucket.size();
        bucket.clear();
    }
    sorted_ = false;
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

// As the flow-field build: `open` decides only the speed, and with `quick` a cell whose eight
// neighbours all lie inside a grid without tiers is expanded from cost bytes alone.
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

    scratch.g_cost[start] = 0;
    scratch.came_from[start] = NO_CELL;
    scratch.open_stamp[start] = gen;
    open.push({octile_estimate(grid, start, goal), 0, start});

    const std::uint32_t w = grid.width();
    const std::uint8_t* cost = costs.data();
    const bool plain = !grid.tiers();
    const auto wide = static_cast<std::int64_t>(w);
    const std::array<std::int64_t, 8> offset{1, wide + 1, wide, wide - 1, -1, -wide - 1, -wide, 1 - wide};
    while (true) {
        const auto popped = open.pop();
        if (!popped) return false;
        const std::uint32_t cell = popped->cell;
        if (cell == goal) break;
        if (popped->g > scratch.g_cost[cell]) continue;
        if (scratch.closed_stamp[cell] == gen) ++scratch.reopened;
        scratch.closed_stamp[cell] = gen;
        ++scratch.expanded;
        const std::uint32_t x = cell % w, y = cell / w;
        const auto reach = [&](std::size_t k, std::uint32_t nb) {
            const std::uint32_t t = scratch.g_cost[cell] + step_weight(costs[nb], is_diagonal(k));
            if (scratch.open_stamp[nb] == gen && scratch.g_cost[nb] <= t) return;
            scratch.g_cost[nb] = t;
            scratch.came_from[nb] = cell;
            scratch.open_stamp[nb] = gen;
            open.push({t + octile_estimate(grid, nb, goal), t, nb});
        };
        if constexpr (QUICK) {
            if (plain && x > 0 && y > 0 && x + 1 < w && y + 1 < grid.height()) {
                for (std::size_t k = 0; k < 8; ++k) {
                    const auto nb = static_cast<std::uint32_t>(cell + offset[k]);
                    if (cost[nb] == 0) continue;
                    if (is_diagonal(k) &&
                        (cost[cell + DIRECTIONS[k].dx] == 0 || cost[cell + DIRECTIONS[k].dy * wide] == 0))
                        continue;
                    reach(k, nb);
                }
                continue;
            }
        }
        for (std::size_t k = 0; k < DIRECTIONS.size(); ++k) {
            const auto next = step_allowed(grid, x, y, DIRECTIONS[k].dx, DIRECTIONS[k].dy);
            if (!next) continue;
            if (*next >= n) engine_core::fault("step_allowed only ever returns an in-range cell index");
            reach(k, *next);
        }
    }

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
