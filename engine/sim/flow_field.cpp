#include "engine/sim/flow_field.hpp"

#include <algorithm>

namespace engine_sim {
namespace {

bool usable_goal(const NavGrid& grid, std::uint32_t goal) {
    return goal < grid.cell_count() && grid.costs()[goal] != 0;
}

template <class Open>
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
    while (const auto popped = open.pop()) {
        const std::uint32_t cell = popped->cell;
        if (popped->g > distance[cell]) continue;
        ++scratch.flow_expanded;
        const std::uint32_t x = cell % width, y = cell / width;
        for (std::size_t k = 0; k < DIRECTIONS.size(); ++k) {
            const auto next = step_allowed(grid, x, y, DIRECTIONS[k].dx, DIRECTIONS[k].dy);
            if (!next) continue;
            // The walker goes the other way and enters `cell`, so that cell's cost is charged.
            const std::uint32_t d = distance[cell] + step_weight(costs[cell], is_diagonal(k));
            if (d < distance[*next]) {
                distance[*next] = d;
                direction[*next] = static_cast<std::uint8_t>((k + 4) % 8);
                open.push({d, d, *next});
            }
        }
    }
}

}  // namespace

void FlowField::rebuild(const NavGrid& grid, PathScratch& scratch, std::uint32_t goal_cell) {
    build(*this, grid, scratch, scratch.open, goal_cell);
}

void FlowField::rebuild_on_heap(const NavGrid& grid, PathScratch& scratch, MinHeap& heap,
                                std::uint32_t goal_cell) {
    build(*this, grid, scratch, heap, goal_cell);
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
