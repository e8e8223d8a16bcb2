#include "engine/sim/flow_field.hpp"

#include <algorithm>
#include <array>

namespace engine_sim {
namespace {

bool usable_goal(const NavGrid& grid, std::uint32_t goal) {
    return goal < grid.cell_count() && grid.costs()[goal] != 0;
}

// `open` decides nothing but the speed, since both lists pop in the same order. With `quick`, a
// cell whose eight neighbours all lie inside a grid without tiers is expanded by reading cost
// bytes alone, which answers what step_allowed answers there; the reference build keeps the
// general rule for every cell.
template <bool QUICK, class Open>
void build(FlowField& field, const NavGrid& grid, PathScratch& scratch, Open& open, std::uint32_t goal_cell) {
    auto& [goal, version, width, height, distance, direction, built] = field;
    width = grid.width();
    height = grid.height();
    version = grid.version();
    goal = goal_cell;
    built = true;
    const std::uint32_t n = grid.cell_count();
    distance.assign(n, UNREACHABLE);
    direction.assign(n, NO_DIRECTION);
    if (!usable_goal(grid, goal_cell)) return;

    open.clear();
    ++scratch.flow_builds;
    distance[goal_cell] = 0;
    open.push({0, 0, goal_cell});
    const auto& costs = grid.costs();
    const std::uint8_t* cost = costs.data();
    const bool plain = !grid.tiers();
    const auto w = static_cast<std::int64_t>(width);
    const std::array<std::int64_t, 8> offset{1, w + 1, w, w - 1, -1, -w - 1, -w, 1 - w};
    while (const auto popped = open.pop()) {
        const std::uint32_t cell = popped->cell;
        if (popped->g > distance[cell]) continue;
        ++scratch.flow_expanded;
        const std::uint32_t x = cell % width, y = cell / width;
        // The walker goes the other way and enters `cell`, so that cell's cost is charged.
        const std::uint32_t straight = distance[cell] + step_weight(costs[cell], false);
        const std::uint32_t diagonal = distance[cell] + step_weight(costs[cell], true);
        const auto reach = [&](std::size_t k, std::uint32_t next) {
            const std::uint32_t d = is_diagonal(k) ? diagonal : straight;
            if (d < distance[next]) {
                distance[next] = d;
                direction[next] = static_cast<std::uint8_t>((k + 4) % 8);
                open.push({d, d, next});
            }
        };
        if constexpr (QUICK) {
            if (plain && x > 0 && y > 0 && x + 1 < width && y + 1 < height) {
                for (std::size_t k = 0; k < 8; ++k) {
                    const auto next = static_cast<std::uint32_t>(cell + offset[k]);
                    if (cost[next] == 0) continue;
                    if (is_diagonal(k) &&
                        (cost[cell + DIRECTIONS[k].dx] == 0 || cost[cell + DIRECTIONS[k].dy * w] == 0))
                        continue;
                    reach(k, next);
                }
                continue;
            }
        }
        for (std::size_t k = 0; k < DIRECTIONS.size(); ++k)
            if (const auto next = step_allowed(grid, x, y, DIRECTIONS[k].dx, DIRECTIONS[k].dy))
                reach(k, *next);
    }
}

}  // namespace

void FlowField::rebuild(const NavGrid& grid, PathScratch& scratch, std::uint32_t goal_cell) {
    build<true>(*this, grid, scratch, scratch.open, goal_cell);
}

void FlowField::rebuild_on_heap(const NavGrid& grid, PathScratch& scratch, MinHeap& heap,
                                std::uint32_t goal_cell) {
    build<false>(*this, grid, scratch, heap, goal_cell);
}

std::size_t FlowFieldCache::capacity(const NavGrid& grid) const {
    const std::size_t per_field = std::size_t{grid.cell_count()} * 5 + 1;
    return std::max(FLOW_CACHE_SLOTS, bytes_ / per_field);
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
        if (slot == fields_.size()) {
            if (fields_.size() < capacity(grid)) {
                fields_.emplace_back();
                stamps_.push_back(0);
            } else {
                slot = 0;
                for (std::size_t i = 1; i < stamps_.size(); ++i)
                    if (stamps_[i] < stamps_[slot]) slot = i;
            }
        }
        fields_[slot].rebuild(grid, scratch, goal);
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
