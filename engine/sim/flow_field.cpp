#include "engine/sim/flow_field.hpp"

#include <algorithm>
#include <array>
#include <type_traits>
#include <utility>

namespace engine_sim {
namespace {

bool usable_goal(const NavGrid& grid, std::uint32_t goal) {
    return goal < grid.cell_count() && grid.costs()[goal] != 0;
}

// Records what every build records and refills the tables; false when there is nothing to
// search from.
bool start_build(FlowField& field, const NavGrid& grid, PathScratch& scratch, std::uint32_t goal_cell,
                 std::uint8_t unknown = NO_DIRECTION) {
    field.width = grid.width();
    field.height = grid.height();
    field.version = grid.version();
    field.goal = goal_cell;
    field.built = true;
    const std::uint32_t n = grid.cell_count();
    field.distance.assign(n, UNREACHABLE);
    field.direction.assign(n, unknown);
    if (!usable_goal(grid, goal_cell)) return false;
    ++scratch.flow_builds;
    field.distance[goal_cell] = 0;
    field.direction[goal_cell] = NO_DIRECTION;
    return true;
}

// The reference build: the heap's order of pops decides which of two equally near cells gives a
// cell its direction, and every step is checked by the general rule.
void build_on_heap(FlowField& field, const NavGrid& grid, PathScratch& scratch, MinHeap& open,
                   std::uint32_t goal_cell) {
    if (!start_build(field, grid, scratch, goal_cell)) return;
    open.clear();
    auto& distance = field.distance;
    auto& direction = field.direction;
    const auto& costs = grid.costs();
    const std::uint32_t width = field.width;
    open.push({0, 0, goal_cell});
    while (const auto popped = open.pop()) {
        const std::uint32_t cell = popped->cell;
        if (popped->g > distance[cell]) continue;
        ++scratch.flow_expanded;
        const std::uint32_t x = cell % width, y = cell / width;
        // The walker goes the other way and enters `cell`, so that cell's cost is charged.
        const std::uint32_t straight = distance[cell] + step_weight(costs[cell], false);
        const std::uint32_t diagonal = distance[cell] + step_weight(costs[cell], true);
        for (std::size_t k = 0; k < DIRECTIONS.size(); ++k) {
            const auto next = step_allowed(grid, x, y, DIRECTIONS[k].dx, DIRECTIONS[k].dy);
            if (!next) continue;
            const std::uint32_t d = is_diagonal(k) ? diagonal : straight;
            if (d < distance[*next]) {
                distance[*next] = d;
                direction[*next] = static_cast<std::uint8_t>((k + 4) % 8);
                open.push({d, d, *next});
            }
        }
    }
}

}  // namespace

void step_masks(const NavGrid& grid, std::vector<std::uint8_t>& steps) {
    const std::uint32_t width = grid.width(), height = grid.height();
    steps.assign(grid.cell_count(), 0);
    const std::uint8_t* cost = grid.costs().data();
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint32_t cell = y * width + x;
            unsigned mask = 0;
            if (!grid.tiers() && x > 0 && x + 1 < width && y > 0 && y + 1 < height) {
                // Inside a grid without tiers the cost bytes alone decide: a diagonal step needs
                // both cells beside it passable.
                const std::uint32_t above = cell - width, below = cell + width;
                const std::array<bool, 8> open{
                    cost[cell + 1] != 0, cost[below + 1] != 0, cost[below] != 0, cost[below - 1] != 0,
                    cost[cell - 1] != 0, cost[above - 1] != 0, cost[above] != 0, cost[above + 1] != 0};
                for (std::size_t k = 0; k < 8; ++k)
                    if (open[k] && (k % 2 == 0 || (open[k - 1] && open[(k + 1) % 8]))) mask |= 1u << k;
            } else {
                for (std::size_t k = 0; k < DIRECTIONS.size(); ++k)
                    if (step_allowed(grid, x, y, DIRECTIONS[k].dx, DIRECTIONS[k].dy)) mask |= 1u << k;
            }
            steps[cell] = static_cast<std::uint8_t>(mask);
        }
}

namespace {

// Makes room for `more` cells past the bucket's held ones; out of line, as it is rare.
__attribute__((noinline)) void grow(FlowBucket& bucket, std::size_t more) {
    bucket.cells.resize(std::max<std::size_t>(2 * bucket.cells.size(), bucket.size + more + 64));
}

void push(FlowBucket& bucket, std::uint32_t cell) {
    if (bucket.size == bucket.cells.size()) grow(bucket, 1);
    bucket.cells[bucket.size++] = cell;
}

// A bucket being filled, through pointers held apart from it: the cells of one distance that cost
// alike all fill the same two buckets, so a run of them settles the buckets' sizes once.
class Filling {
public:
    void open(FlowBucket& bucket) {
        bucket_ = &bucket;
        from_ = end_ = bucket.cells.data() + bucket.size;
        limit_ = bucket.cells.data() + bucket.cells.size();
    }
    // Hands the cells written back to the bucket; how many they are.
    std::size_t close() {
        if (bucket_ == nullptr) return 0;
        const auto added = static_cast<std::size_t>(end_ - from_);
        bucket_->size += added;
        bucket_ = nullptr;
        return added;
    }
    void room(std::size_t more) {
        if (static_cast<std::size_t>(limit_ - end_) >= more) return;
        FlowBucket& bucket = *bucket_;
        pending_ += close();
        grow(bucket, more);
        open(bucket);
    }
    void add(std::uint32_t cell) { *end_++ = cell; }
    // Cells closed by room() since the last call.
    std::size_t take_pending() { return std::exchange(pending_, 0); }

private:
    FlowBucket* bucket_ = nullptr;
    std::uint32_t* from_ = nullptr;
    std::uint32_t* end_ = nullptr;
    std::uint32_t* limit_ = nullptr;
    std::size_t pending_ = 0;
};

// Distances do not depend on the order in which cells of one distance are expanded, and no step
// leads back into the bucket being drained (a step weighs at least 10), so the buckets hold bare
// cells in any order. The heap expanded cells of equal distance by ascending index, so of several
// equally near neighbours the first to reach a cell was the least by (distance, index); every tie
// compares with the neighbour the direction points at, which gives the heap's directions
// exactly. A cell's steps are read from `steps` (see step_masks), so every cell is expanded alike.
//
// A build for a cell (`wanted`) stops before the first bucket past the cell's distance and
// FLOW_SETTLE_MARGIN once the cell is settled: every cell nearer than that bucket has its final
// distance and direction, since all cells nearer still were expanded. The cells still waiting in
// buckets go into `search` with their directions so far and are marked UNSETTLED, as is
// everything never reached; a later build for a farther cell goes on from there (`resume`) with
// the field's distances as they were. A build that runs out of cells is whole, and its UNSETTLED
// cells are the unreachable ones.
void build_field(FlowField& field, const NavGrid& grid, PathScratch& scratch, const std::uint8_t* steps,
                 std::uint32_t goal_cell, std::uint32_t wanted, FlowSearch* search = nullptr,
                 bool resume = false) {
    const bool partial = wanted != NO_CELL;
    // Every build leaves the ring empty: it drains each bucket it fills, or empties those it stops
    // before.
    auto& ring = scratch.flow_open;
    if (ring.size() != FLOW_RING) ring.resize(FLOW_RING);
    std::uint32_t start = 0;
    std::size_t pending = 1;
    if (resume) {
        ++scratch.flow_builds;
        start = search->at;
        pending = search->cells.size();
        for (std::size_t i = 0; i < search->cells.size(); ++i) {
            const std::uint32_t cell = search->cells[i];
            field.direction[cell] = search->directions[i];
            push(ring[(field.distance[cell] / 2) % FLOW_RING], cell);
            search->farthest = std::max(search->farthest, field.distance[cell]);
        }
        search->cells.clear();
        search->directions.clear();
    } else {
        if (!start_build(field, grid, scratch, goal_cell, partial ? UNSETTLED : NO_DIRECTION)) {
            if (partial) field.direction.assign(field.direction.size(), NO_DIRECTION);
            return;
        }
        push(ring[0], goal_cell);
    }
    const std::uint32_t width = field.width;
    const std::uint8_t* cost = grid.costs().data();
    std::uint32_t* dist = field.distance.data();
    std::uint8_t* dir = field.direction.data();
    const auto w = static_cast<std::int64_t>(width);
    const std::array<std::int64_t, 8> offset{1, w + 1, w, w - 1, -1, -w - 1, -w, 1 - w};
    // The farthest distance a bucket holds: the buckets from the one being drained up to it are
    // all that can hold cells.
    std::uint32_t farthest = resume ? search->farthest : 0;
    std::uint64_t expanded = 0;
    // The two buckets the cells of the present run fill, and the cost those cells have (none: no
    // run open).
    Filling straight_filling, diagonal_filling;
    unsigned run_cost = 256;
    std::uint32_t straight = 0, diagonal = 0;
    const auto end_run = [&] {
        const std::size_t straight_added = straight_filling.close() + straight_filling.take_pending();
        const std::size_t diagonal_added = diagonal_filling.close() + diagonal_filling.take_pending();
        pending += straight_added + diagonal_added;
        farthest = std::max(farthest, diagonal_added > 0 ? diagonal : straight_added > 0 ? straight : 0);
        run_cost = 256;
    };
    // The eight steps of a cell, unrolled.
    const auto expand = [&]<std::size_t... K>(std::uint32_t cell, std::uint32_t at,
                                              std::index_sequence<K...>) {
        if (cost[cell] != run_cost) {
            end_run();
            run_cost = cost[cell];
            // The walker goes the other way and enters `cell`, so that cell's cost is charged.
            straight = at + step_weight(cost[cell], false);
            diagonal = at + step_weight(cost[cell], true);
            straight_filling.open(ring[(straight / 2) % FLOW_RING]);
            diagonal_filling.open(ring[(diagonal / 2) % FLOW_RING]);
        }
        straight_filling.room(4);
        diagonal_filling.room(4);
        const unsigned open = steps[cell];
        const std::uint32_t above = cell - width, below = cell + width;
        const auto step = [&]<std::size_t k>(std::integral_constant<std::size_t, k>) {
            if ((open & 1u << k) == 0) return;
            constexpr Direction way = DIRECTIONS[k];
            const std::uint32_t row = way.dy < 0 ? above : way.dy > 0 ? below : cell;
            const auto next = static_cast<std::uint32_t>(row + way.dx);
            const std::uint32_t d = k % 2 == 0 ? straight : diagonal;
            constexpr auto back = static_cast<std::uint8_t>((k + 4) % 8);
            if (d < dist[next]) {
                dist[next] = d;
                dir[next] = back;
                (k % 2 == 0 ? straight_filling : diagonal_filling).add(next);
            } else if (d == dist[next]) {
                const auto held = static_cast<std::uint32_t>(next + offset[dir[next]]);
                if (at < dist[held] || (at == dist[held] && cell < held)) dir[next] = back;
            }
        };
        (step(std::integral_constant<std::size_t, K>{}), ...);
    };
    for (std::uint32_t at = start; pending > 0; at += 2) {
        if (partial && dist[wanted] < at && at - dist[wanted] > FLOW_SETTLE_MARGIN) {
            // A cell waits in the bucket of its distance, and maybe in farther ones from before
            // it came nearer: it is kept once, with the direction it has so far.
            search->at = at;
            search->farthest = 0;
            for (std::uint32_t d = at; d <= farthest; d += 2) {
                FlowBucket& waiting = ring[(d / 2) % FLOW_RING];
                for (std::size_t i = 0; i < waiting.size; ++i) {
                    const std::uint32_t cell = waiting.cells[i];
                    if (dist[cell] >= at && dir[cell] != UNSETTLED) {
                        search->cells.push_back(cell);
                        search->directions.push_back(dir[cell]);
                        dir[cell] = UNSETTLED;
                    }
                }
                waiting.size = 0;
            }
            scratch.flow_expanded += expanded;
            return;
        }
        FlowBucket& bucket = ring[(at / 2) % FLOW_RING];
        pending -= bucket.size;
        // No step leads back into this bucket, so its cells stay where they are.
        const std::uint32_t* const end = bucket.cells.data() + bucket.size;
        for (const std::uint32_t* it = bucket.cells.data(); it != end; ++it) {
            if (dist[*it] != at) continue;
            ++expanded;
            expand(*it, at, std::make_index_sequence<8>{});
        }
        end_run();
        bucket.size = 0;
    }
    scratch.flow_expanded += expanded;
    if (partial) std::replace(dir, dir + field.direction.size(), UNSETTLED, NO_DIRECTION);
}

}  // namespace

void FlowField::rebuild(const NavGrid& grid, PathScratch& scratch, std::uint32_t goal_cell) {
    step_masks(grid, scratch.flow_steps);
    build_field(*this, grid, scratch, scratch.flow_steps.data(), goal_cell, NO_CELL);
}

void FlowField::rebuild_on_heap(const NavGrid& grid, PathScratch& scratch, MinHeap& heap,
                                std::uint32_t goal_cell) {
    build_on_heap(*this, grid, scratch, heap, goal_cell);
}

std::size_t FlowFieldCache::capacity(const NavGrid& grid) const {
    const std::size_t per_field = std::size_t{grid.cell_count()} * 5 + 1;
    return std::max(FLOW_CACHE_SLOTS, bytes_ / per_field);
}

void FlowFieldCache::build_cached(std::size_t slot, const NavGrid& grid, PathScratch& scratch,
                                  std::uint32_t goal, std::uint32_t from, bool resume) {
    FlowField& field = fields_[slot];
    FlowSearch& search = searches_[slot];
    // A lookup reads directions alone: a field keeps its distances only while its build has more
    // to do, in a table it hands back once whole, so a new field touches little fresh memory.
    if (!resume) {
        search.cells.clear();
        search.directions.clear();
        if (field.distance.empty() && !spare_.empty()) {
            field.distance.swap(spare_.back());
            spare_.pop_back();
        }
    }
    if (steps_version_ != grid.version() || steps_.size() != grid.cell_count()) {
        step_masks(grid, steps_);
        steps_version_ = grid.version();
    }
    build_field(field, grid, scratch, steps_.data(), goal, from < grid.cell_count() ? from : NO_CELL, &search,
                resume);
    if (search.cells.empty()) release(slot);
}

void FlowFieldCache::release(std::size_t slot) {
    FlowField& field = fields_[slot];
    if (field.distance.empty()) return;
    spare_.emplace_back();
    spare_.back().swap(field.distance);
    searches_[slot].cells.clear();
    searches_[slot].directions.clear();
}

std::optional<std::uint32_t> FlowFieldCache::next_cell(const NavGrid& grid, PathScratch& scratch,
                                                       std::uint32_t goal, std::uint32_t from) {
    if (!usable_goal(grid, goal)) return std::nullopt;
    ++lookups_;
    if (slot_of_.size() != grid.cell_count()) slot_of_.assign(grid.cell_count(), NO_SLOT);
    std::size_t slot = slot_of_[goal];
    if (slot < fields_.size() && fields_[slot].built && fields_[slot].goal == goal &&
        fields_[slot].version == grid.version()) {
        ++hits_;
        // A cell beyond what the field has settled so far: its build goes on out to it.
        if (from < fields_[slot].direction.size() && fields_[slot].direction[from] == UNSETTLED)
            build_cached(slot, grid, scratch, goal, from, true);
    } else {
        // A stale field is reused before the cache grows, so it holds about the goals asked
        // for since the grid last changed; past its capacity the least recently used goes.
        slot = fields_.size();
        for (std::size_t i = 0; i < fields_.size(); ++i) {
            const FlowField& f = fields_[i];
            if ((!f.built || f.version != grid.version()) &&
                (slot == fields_.size() || stamps_[i] < stamps_[slot]))
                slot = i;
        }
        if (slot == fields_.size() && !fields_.empty()) {
            // A field no walker has asked for lately goes before the cache grows: its table is
            // memory already touched, where a new field would take fresh memory.
            std::size_t oldest = 0;
            for (std::size_t i = 1; i < stamps_.size(); ++i)
                if (stamps_[i] < stamps_[oldest]) oldest = i;
            if (lookups_ - stamps_[oldest] > FLOW_CACHE_IDLE_LOOKUPS) slot = oldest;
        }
        if (slot == fields_.size()) {
            if (fields_.size() < capacity(grid)) {
                fields_.emplace_back();
                searches_.emplace_back();
                stamps_.push_back(0);
            } else {
                slot = 0;
                for (std::size_t i = 1; i < stamps_.size(); ++i)
                    if (stamps_[i] < stamps_[slot]) slot = i;
            }
        }
        release(slot);
        build_cached(slot, grid, scratch, goal, from, false);
        slot_of_[goal] = static_cast<std::uint32_t>(slot);
        ++rebuilds_;
    }
    stamps_[slot] = lookups_;

    const FlowField& field = fields_[slot];
    if (from >= field.direction.size() || field.direction[from] == NO_DIRECTION) return std::nullopt;
    const Direction d = DIRECTIONS[field.direction[from]];
    const std::int64_t x = std::int64_t{from % field.width} + d.dx;
    const std::int64_t y = std::int64_t{from / field.width} + d.dy;
    if (x < 0 || y < 0 || x >= field.width || y >= field.height) return std::nullopt;
    return static_cast<std::uint32_t>(y * field.width + x);
}

}  // namespace engine_sim
