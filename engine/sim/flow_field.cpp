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

// a % d for a fixed d by multiplications instead of a division.
class Remainder {
public:
    explicit Remainder(std::uint32_t d) : magic_(UINT64_MAX / d + 1), d_(d) {}
    std::uint32_t of(std::uint32_t a) const {
        __extension__ using Wide = unsigned __int128;
        return static_cast<std::uint32_t>((Wide{magic_ * a} * d_) >> 64);
    }

private:
    std::uint64_t magic_;
    std::uint64_t d_;
};

// Distances do not depend on the order in which cells of one distance are expanded, and no step
// leads back into the bucket being drained (a step weighs at least 10), so the buckets hold bare
// cells in any order. The heap expanded cells of equal distance by ascending index, so of several
// equally near neighbours the first to reach a cell was the least by (distance, index); every tie
// compares with the neighbour the direction points at, which gives the heap's directions
// exactly. A cell whose eight neighbours all lie inside a grid without tiers is expanded by
// reading cost bytes alone, which answers what step_allowed answers there.
//
// A build for a cell (`wanted`) stops before the first bucket past the cell's distance and
// FLOW_SETTLE_MARGIN once the cell is settled: every cell nearer than that bucket has its final
// distance and direction, since all cells nearer still were expanded. The cells still waiting in
// buckets go into `search` with their directions so far and are marked UNSETTLED, as is
// everything never reached; a later build for a farther cell goes on from there (`resume`) with
// the field's distances as they were. A build that runs out of cells is whole, and its UNSETTLED
// cells are the unreachable ones.
void build_field(FlowField& field, const NavGrid& grid, PathScratch& scratch, std::uint32_t goal_cell,
                 std::uint32_t wanted, FlowSearch* search = nullptr, bool resume = false) {
    const bool partial = wanted != NO_CELL;
    // Every build leaves the ring empty: it drains each bucket it fills, or empties those it stops
    // before.
    auto& ring = scratch.flow_open;
    if (ring.size() != FLOW_RING) ring.resize(FLOW_RING);
    std::uint32_t start = 0;
    std::size_t pending_cells = 1;
    if (resume) {
        ++scratch.flow_builds;
        start = search->at;
        pending_cells = search->cells.size();
        for (std::size_t i = 0; i < search->cells.size(); ++i) {
            const std::uint32_t cell = search->cells[i];
            field.direction[cell] = search->directions[i];
            ring[(field.distance[cell] / 2) % FLOW_RING].push_back(cell);
            search->farthest = std::max(search->farthest, field.distance[cell]);
        }
        search->cells.clear();
        search->directions.clear();
    } else {
        if (!start_build(field, grid, scratch, goal_cell, partial ? UNSETTLED : NO_DIRECTION)) {
            if (partial) field.direction.assign(field.direction.size(), NO_DIRECTION);
            return;
        }
        ring[0].push_back(goal_cell);
    }
    const std::uint32_t width = field.width;

    const std::uint8_t* cost = grid.costs().data();
    std::uint32_t* dist = field.distance.data();
    std::uint8_t* dir = field.direction.data();
    const std::uint32_t n = grid.cell_count();
    const bool plain = !grid.tiers();
    const Remainder column(width);
    const auto w = static_cast<std::int64_t>(width);
    const std::array<std::int64_t, 8> offset{1, w + 1, w, w - 1, -1, -w - 1, -w, 1 - w};
    std::size_t pending = pending_cells;
    // The farthest distance a bucket holds: the buckets from the one being drained up to it are
    // all that can hold cells.
    std::uint32_t farthest = resume ? search->farthest : 0;
    std::uint64_t expanded = 0;
    const auto reach = [&](std::uint32_t cell, std::size_t k, std::uint32_t next, std::uint32_t d)
        __attribute__((always_inline)) {
        const auto back = static_cast<std::uint8_t>((k + 4) % 8);
        if (d < dist[next]) {
            dist[next] = d;
            dir[next] = back;
            ring[(d / 2) % FLOW_RING].push_back(next);
            farthest = std::max(farthest, d);
            ++pending;
        } else if (d == dist[next]) {
            const auto held = static_cast<std::uint32_t>(next + offset[dir[next]]);
            if (dist[cell] < dist[held] || (dist[cell] == dist[held] && cell < held)) dir[next] = back;
        }
    };
    // The eight steps of an inner cell of a grid without tiers, unrolled; a diagonal step needs
    // both cells beside it passable.
    const auto inner = [&]<std::size_t... K>(std::uint32_t cell, std::uint32_t straight,
                                             std::uint32_t diagonal, std::index_sequence<K...>) {
        const unsigned open_ground = ((unsigned{cost[cell + offset[K]] != 0} << K) | ...);
        const auto step = [&]<std::size_t k>(std::integral_constant<std::size_t, k>) {
            constexpr unsigned needs =
                k % 2 == 0 ? 1u << k : (1u << k) | (1u << (k - 1)) | (1u << (k + 1) % 8);
            if ((open_ground & needs) == needs)
                reach(cell, k, static_cast<std::uint32_t>(cell + offset[k]),
                      k % 2 == 0 ? straight : diagonal);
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
                auto& waiting = ring[(d / 2) % FLOW_RING];
                for (const std::uint32_t cell : waiting)
                    if (dist[cell] >= at && dir[cell] != UNSETTLED) {
                        search->cells.push_back(cell);
                        search->directions.push_back(dir[cell]);
                        dir[cell] = UNSETTLED;
                    }
                waiting.clear();
            }
            scratch.flow_expanded += expanded;
            return;
        }
        auto& bucket = ring[(at / 2) % FLOW_RING];
        pending -= bucket.size();
        // No step leads back into this bucket, so its end stays where it is.
        const std::uint32_t* const end = bucket.data() + bucket.size();
        for (const std::uint32_t* it = bucket.data(); it != end; ++it) {
            const std::uint32_t cell = *it;
            if (dist[cell] != at) continue;
            ++expanded;
            // The walker goes the other way and enters `cell`, so that cell's cost is charged.
            const std::uint32_t straight = at + step_weight(cost[cell], false);
            const std::uint32_t diagonal = at + step_weight(cost[cell], true);
            const std::uint32_t x = column.of(cell);
            if (plain && cell >= width && n - cell > width && x > 0 && x + 1 < width) {
                inner(cell, straight, diagonal, std::make_index_sequence<8>{});
                continue;
            }
            const std::uint32_t y = cell / width;
            for (std::size_t k = 0; k < DIRECTIONS.size(); ++k)
                if (const auto next = step_allowed(grid, x, y, DIRECTIONS[k].dx, DIRECTIONS[k].dy))
                    reach(cell, k, *next, is_diagonal(k) ? diagonal : straight);
        }
        bucket.clear();
    }
    scratch.flow_expanded += expanded;
    if (partial) std::replace(dir, dir + n, UNSETTLED, NO_DIRECTION);
}

}  // namespace

void FlowField::rebuild(const NavGrid& grid, PathScratch& scratch, std::uint32_t goal_cell) {
    build_field(*this, grid, scratch, goal_cell, NO_CELL);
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
    build_field(field, grid, scratch, goal, from < grid.cell_count() ? from : NO_CELL, &search, resume);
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
