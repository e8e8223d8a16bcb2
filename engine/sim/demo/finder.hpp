#pragma once
// The nearest-enemy search of the skirmish, built once per system run over every unit: a plain
// scan for small lists, a bucket grid of 4-unit cells for large ones. The best candidate is
// defined by distance and then by entity id, never by the order of the search, so both forms
// give the same answer.

#include <cstdint>
#include <optional>
#include <span>
#include <tuple>
#include <vector>

#include "engine/ecs/entity.hpp"
#include "engine/sim/demo/components.hpp"

namespace engine_sim::demo {

// What the store's query for Position, Team and Health gives, in its order.
using Candidate = std::tuple<EntityId, Position, Team, Health>;
using Candidates = std::vector<Candidate>;

struct Enemy {
    EntityId entity;
    Position position;
    bool operator==(const Enemy&) const = default;
};

inline constexpr std::size_t GRID_MIN_CANDIDATES = 96;
inline constexpr std::int64_t GRID_MAX_CELLS = 4194304;
inline constexpr float GRID_CELL = 4.0f;

class Finder {
public:
    // Keeps indices into `candidates`: ask with the same, unchanged list.
    static Finder choose(std::span<const Candidate> candidates);

    // The nearest candidate of another team whose distance (sqrt(dy*dy + dx*dx) in floats) is
    // not above `range`, the smaller id winning a tie. A NaN distance qualifies and ranks after
    // every number, so the answer never depends on the visiting order.
    std::optional<Enemy> nearest_enemy(std::span<const Candidate> candidates, EntityId asking, float x,
                                       float y, std::uint8_t team, float range) const;

    bool is_grid() const { return grid_; }
    std::int32_t cols() const { return cols_; }
    std::int32_t rows() const { return rows_; }
    float origin_x() const { return origin_x_; }
    float origin_y() const { return origin_y_; }
    const std::vector<std::uint32_t>& starts() const { return starts_; }
    const std::vector<std::uint32_t>& order() const { return order_; }

private:
    bool grid_ = false;
    std::vector<std::uint32_t> starts_;
    std::vector<std::uint32_t> order_;
    // Candidates with a NaN coordinate: their distance is NaN from anywhere, so no ring bound
    // applies to them and every grid query tests them.
    std::vector<std::uint32_t> strays_;
    float cell_ = GRID_CELL;
    float origin_x_ = 0;
    float origin_y_ = 0;
    std::int32_t cols_ = 0;
    std::int32_t rows_ = 0;
};

// Float to integer with saturation at the type's ends and NaN as 0.
std::int64_t saturate_i64(float v);
std::int32_t saturate_i32(float v);

}  // namespace engine_sim::demo

namespace engine_sim::grid {
using demo::Finder;
}  // namespace engine_sim::grid
