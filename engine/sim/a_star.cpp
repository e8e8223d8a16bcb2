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
        late_.clear();
        late_head_ = 0;
    } else if (f < base_) {
        if (top_ - f >= WINDOW) window_overrun();
        unsort();
        base_ = f;
    } else if (f > top_) {
        if (f - base_ >= WINDOW) window_overrun();
        top_ = f;
    }
}

// A key pushed into the bucket being drained has a g above the popped one's, and the popped g
// only rise, so its place is mostly at the end and is sought from the back.
void BucketQueue::insert_late(std::uint64_t key) {
    late_.push_back(key);
    std::uint64_t* const keys = late_.data();
    std::size_t i = late_.size() - 1;
    for (; i > late_head_ && keys[i - 1] > key; --i) keys[i] = keys[i - 1];
    keys[i] = key;
}

namespace {

// Branch-free: which run gives the next key is a coin toss that a predictor would mostly lose.
void merge_runs(const std::uint64_t* a, const std::uint64_t* a_end, const std::uint64_t* b,
                const std::uint64_t* b_end, std::uint64_t* out) {
    while (a != a_end && b != b_end) {
        const bool from_b = *b < *a;
        *out++ = from_b ? *b : *a;
        b += from_b;
        a += !from_b;
    }
    out = std::copy(a, a_end, out);
    std::copy(b, b_end, out);
}

}  // namespace

// A bucket fills with a few ascending runs, one for each bucket drained since, so it is sorted
// by merging neighbouring runs until one is left.
void BucketQueue::sort_least() {
    while (buckets_[base_ % WINDOW].empty()) ++base_;
    auto& bucket = buckets_[base_ % WINDOW];
    sorted_ = true;
    head_ = 0;
    const std::size_t n = bucket.size();
    runs_.clear();
    runs_.push_back(0);
    for (std::size_t i = 1; i < n; ++i)
        if (bucket[i] < bucket[i - 1]) runs_.push_back(i);
    if (runs_.size() == 1) return;
    runs_.push_back(n);
    merged_.resize(n);
    std::uint64_t* from = bucket.data();
    std::uint64_t* to = merged_.data();
    // runs_ holds the start of every run, then n.
    while (runs_.size() > 2) {
        std::size_t kept = 0, r = 0;
        for (; r + 2 < runs_.size(); r += 2) {
            merge_runs(from + runs_[r], from + runs_[r + 1], from + runs_[r + 1], from + runs_[r + 2],
                       to + runs_[r]);
            runs_[kept++] = runs_[r];
        }
        if (r + 2 == runs_.size()) {  // an odd run out: it moves over as it is
            std::copy(from + runs_[r], from + n, to + runs_[r]);
            runs_[kept++] = runs_[r];
        }
        runs_[kept++] = n;
        runs_.resize(kept);
        std::swap(from, to);
    }
    if (from != bucket.data()) std::copy(from, from + n, bucket.data());
}

void BucketQueue::unsort() {
    if (!sorted_) return;
    auto& bucket = buckets_[base_ % WINDOW];
    bucket.erase(bucket.begin(), bucket.begin() + static_cast<std::ptrdiff_t>(head_));
    bucket.insert(bucket.end(), late_.begin() + static_cast<std::ptrdiff_t>(late_head_), late_.end());
    late_.clear();
    head_ = 0;
    late_head_ = 0;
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

bool usable_cell(const NavGrid& grid, std::uint32_t cell) {
    return cell < grid.cell_count() && grid.costs()[cell] != 0;
}

}  // namespace

// A neighbour's estimate comes from the expanded cell's coordinates, and a cell whose eight
// neighbours all lie inside a grid without tiers is expanded from cost bytes alone, its eight
// steps unrolled. The steps are inlined by force: called through the closure, every capture is a
// load.
bool a_star(const NavGrid& grid, PathScratch& scratch, std::uint32_t start, std::uint32_t goal,
            std::vector<std::uint32_t>& path) {
    path.clear();
    if (!usable_cell(grid, start) || !usable_cell(grid, goal)) return false;
    const std::uint32_t n = grid.cell_count();
    if (scratch.nodes.size() != n) scratch.nodes.assign(n, PathNode{});
    if (++scratch.generation == 0) {
        for (PathNode& e : scratch.nodes) e.open_stamp = e.closed_stamp = 0;
        scratch.generation = 1;
    }
    const std::uint32_t gen = scratch.generation;
    BucketQueue& open = scratch.open;
    open.clear();
    ++scratch.searches;

    PathNode* const node = scratch.nodes.data();
    node[start].g = 0;
    node[start].came_from = NO_CELL;
    node[start].open_stamp = gen;
    open.push({octile_estimate(grid, start, goal), 0, start});

    const std::uint32_t w = grid.width(), h = grid.height();
    const std::uint32_t gx = goal % w, gy = goal / w;
    const std::uint8_t* const cost = grid.costs().data();
    const bool plain = !grid.tiers();
    const auto wide = static_cast<std::int64_t>(w);
    const std::array<std::int64_t, 8> offset{1, wide + 1, wide, wide - 1, -1, -wide - 1, -wide, 1 - wide};
    std::uint64_t expanded = 0;
    std::uint64_t reopened = 0;
    // The step from `cell`, reached at g, onto `next` at (nx, ny).
    const auto reach = [&](std::uint32_t cell, std::uint32_t g, std::size_t k, std::uint32_t next,
                           std::uint32_t nx, std::uint32_t ny) __attribute__((always_inline)) {
        const std::uint32_t t = g + step_weight(cost[next], is_diagonal(k));
        PathNode& e = node[next];
        if (e.open_stamp == gen && e.g <= t) return;
        e.g = t;
        e.came_from = cell;
        e.open_stamp = gen;
        open.push({t + octile(nx, ny, gx, gy), t, next});
    };
    // The eight steps of an inner cell: which of them may be taken and which would lower the
    // neighbour's g is worked out for all eight without branches, then the lowering ones are
    // taken in the order of DIRECTIONS. No two steps reach the same cell, so the tests do not
    // depend on the steps taken before them.
    const auto inner = [&]<std::size_t... K>(std::uint32_t cell, std::uint32_t g, std::uint32_t x,
                                             std::uint32_t y, std::index_sequence<K...>)
        __attribute__((always_inline)) {
        const unsigned open_ground = ((unsigned{cost[cell + offset[K]] != 0} << K) | ...);
        // A diagonal step needs both cells beside it passable: bit k of `sides` is set when
        // bits k - 1 and k + 1 (around the circle) of open_ground are.
        const unsigned sides =
            ((open_ground << 1 | open_ground >> 7) & (open_ground >> 1 | open_ground << 7));
        const unsigned allowed = open_ground & (0x55u | sides);
        std::array<std::uint32_t, 8> t{};
        const auto lowers = [&]<std::size_t k>(std::integral_constant<std::size_t, k>)
            __attribute__((always_inline)) {
            const auto next = static_cast<std::uint32_t>(cell + offset[k]);
            t[k] = g + step_weight(cost[next], is_diagonal(k));
            const PathNode& e = node[next];
            return static_cast<unsigned>((e.open_stamp != gen) | (e.g > t[k])) << k;
        };
        unsigned taken = allowed & (lowers(std::integral_constant<std::size_t, K>{}) | ...);
        for (; taken != 0; taken &= taken - 1) {
            const auto k = static_cast<std::size_t>(__builtin_ctz(taken));
            const auto next = static_cast<std::uint32_t>(cell + offset[k]);
            PathNode& e = node[next];
            e.g = t[k];
            e.came_from = cell;
            e.open_stamp = gen;
            open.push({t[k] + octile(x + static_cast<std::uint32_t>(DIRECTIONS[k].dx),
                                     y + static_cast<std::uint32_t>(DIRECTIONS[k].dy), gx, gy),
                       t[k], next});
        }
    };
    bool found = false;
    while (const auto popped = open.pop()) {
        const std::uint32_t cell = popped->cell;
        if (cell == goal) {
            found = true;
            break;
        }
        PathNode& here = node[cell];
        // Every push stores its g, and stored g only fall: a g above the stored one is stale,
        // and an expanded cell's g is the stored one, which its own steps leave alone.
        if (popped->g > here.g) continue;
        if (here.closed_stamp == gen) ++reopened;
        here.closed_stamp = gen;
        ++expanded;
        const std::uint32_t g = popped->g;
        const std::uint32_t y = cell / w, x = cell - y * w;
        if (plain && x > 0 && y > 0 && x + 1 < w && y + 1 < h) {
            inner(cell, g, x, y, std::make_index_sequence<8>{});
            continue;
        }
        for (std::size_t k = 0; k < DIRECTIONS.size(); ++k) {
            const auto next = step_allowed(grid, x, y, DIRECTIONS[k].dx, DIRECTIONS[k].dy);
            if (!next) continue;
            if (*next >= n) engine_core::fault("step_allowed only ever returns an in-range cell index");
            reach(cell, g, k, *next, x + static_cast<std::uint32_t>(DIRECTIONS[k].dx),
                  y + static_cast<std::uint32_t>(DIRECTIONS[k].dy));
        }
    }
    scratch.expanded += expanded;
    scratch.reopened += reopened;
    if (!found) return false;

    for (std::uint32_t c = goal; c != NO_CELL; c = node[c].came_from) path.push_back(c);
    std::reverse(path.begin(), path.end());
    return true;
}

// Left as it was when the bucket queue came: the time that a_star is measured against.
bool a_star_on_heap(const NavGrid& grid, PathScratch& scratch, MinHeap& open, std::uint32_t start,
                    std::uint32_t goal, std::vector<std::uint32_t>& path) {
    path.clear();
    const std::uint32_t n = grid.cell_count();
    const auto& costs = grid.costs();
    const auto usable = [&](std::uint32_t cell) { return cell < n && costs[cell] != 0; };
    if (!usable(start) || !usable(goal)) return false;

    HeapLists& lists = scratch.on_heap;
    if (lists.g_cost.size() != n) {
        lists.g_cost.assign(n, 0);
        lists.open_stamp.assign(n, 0);
        lists.closed_stamp.assign(n, 0);
        lists.came_from.assign(n, NO_CELL);
    }
    if (++lists.generation == 0) {
        std::fill(lists.open_stamp.begin(), lists.open_stamp.end(), 0);
        std::fill(lists.closed_stamp.begin(), lists.closed_stamp.end(), 0);
        lists.generation = 1;
    }
    const std::uint32_t gen = lists.generation;
    open.clear();
    ++scratch.searches;

    std::uint32_t* g_cost = lists.g_cost.data();
    std::uint32_t* came_from = lists.came_from.data();
    std::uint32_t* open_stamp = lists.open_stamp.data();
    std::uint32_t* closed_stamp = lists.closed_stamp.data();
    g_cost[start] = 0;
    came_from[start] = NO_CELL;
    open_stamp[start] = gen;
    open.push({octile_estimate(grid, start, goal), 0, start});

    const std::uint32_t w = grid.width();
    const std::uint8_t* cost = costs.data();
    std::uint64_t expanded = 0;
    std::uint64_t reopened = 0;
    const auto reach = [&](std::uint32_t cell, std::size_t k, std::uint32_t nb) {
        const std::uint32_t t = g_cost[cell] + step_weight(cost[nb], is_diagonal(k));
        if (open_stamp[nb] == gen && g_cost[nb] <= t) return;
        g_cost[nb] = t;
        came_from[nb] = cell;
        open_stamp[nb] = gen;
        open.push({t + octile_estimate(grid, nb, goal), t, nb});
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
        for (std::size_t k = 0; k < DIRECTIONS.size(); ++k) {
            const auto next = step_allowed(grid, x, y, DIRECTIONS[k].dx, DIRECTIONS[k].dy);
            if (!next) continue;
            if (*next >= n) engine_core::fault("step_allowed only ever returns an in-range cell index");
            reach(cell, k, *next);
        }
    }
    scratch.expanded += expanded;
    scratch.reopened += reopened;
    if (!found) return false;

    for (std::uint32_t c = goal; c != NO_CELL; c = came_from[c]) path.push_back(c);
    std::reverse(path.begin(), path.end());
    return true;
}

}  // namespace engine_sim
