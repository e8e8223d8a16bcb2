/*
 * Sorts candidates into square cells, then answers a query by walking square rings of cells
 * outward from the asker's cell until no farther ring can improve the answer. choose returns a
 * default Finder, which makes nearest_enemy scan the list, when the list is short, an extent is
 * not finite or the grid would need too many cells. Both paths feed the same Search, so filtering
 * and ranking live in one place. A Finder stores only indices, so each query reads the candidates
 * from the span it is given.
 */
#include "engine/sim/demo/finder.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace engine_sim::demo {

// Casting a float outside the integer's range is undefined behaviour, so both ends are handled
// before the cast. The test uses 2^63 because a float holds it exactly, while 2^63 - 1 has no
// float of its own.
std::int64_t saturate_i64(float v) {
    if (std::isnan(v)) return 0;
    if (v >= 9223372036854775808.0f) return std::numeric_limits<std::int64_t>::max();
    if (v <= -9223372036854775808.0f) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(v);
}

std::int32_t saturate_i32(float v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483648.0f) return std::numeric_limits<std::int32_t>::max();
    if (v <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v);
}

Finder Finder::choose(std::span<const Candidate> candidates) {
    Finder f;
    if (candidates.size() < GRID_MIN_CANDIDATES) return f;
    // A candidate count past u32 cannot be indexed by the grid; such lists are scanned.
    if (candidates.size() > std::numeric_limits<std::uint32_t>::max()) return f;

    // With inverted infinities as the start, an axis without a single number ends at an extent of
    // -infinity. That, like an infinite coordinate, fails the isfinite test and leaves the scan.
    float min_x = std::numeric_limits<float>::infinity(), min_y = min_x;
    float max_x = -std::numeric_limits<float>::infinity(), max_y = max_x;
    for (const auto& c : candidates) {
        const Vec2 p = std::get<1>(c).value;
        // Comparisons with NaN are false, so a NaN never becomes a bound.
        if (p.x < min_x) min_x = p.x;
        if (p.x > max_x) max_x = p.x;
        if (p.y < min_y) min_y = p.y;
        if (p.y > max_y) max_y = p.y;
    }
    // 0.25 is the inverse of GRID_CELL, by which queries divide; the two must change together.
    const float extent_x = (max_x - min_x) * 0.25f;
    const float extent_y = (max_y - min_y) * 0.25f;
    if (!std::isfinite(extent_x) || !std::isfinite(extent_y)) return f;

    std::int64_t cols = 0, rows = 0, cells = 0;
    if (__builtin_add_overflow(saturate_i64(std::floor(extent_x)), std::int64_t{1}, &cols)) return f;
    if (__builtin_add_overflow(saturate_i64(std::floor(extent_y)), std::int64_t{1}, &rows)) return f;
    // Extents of 8188 give 2047 + 1 = 2048 cells a side and 4194304 in all, which is just allowed;
    // 8192 gives 2049 a side and the scan. The cap also keeps the cell numbers below within 32
    // bits.
    if (__builtin_mul_overflow(cols, rows, &cells) || cells > GRID_MAX_CELLS) return f;

    const auto n = static_cast<std::uint32_t>(candidates.size());
    std::vector<std::uint32_t> cell_of(n);
    for (std::uint32_t k = 0; k < n; ++k) {
        const Vec2 p = std::get<1>(candidates[k]).value;
        // A NaN coordinate becomes column or row 0, so strays get a valid cell too.
        const std::int32_t column = saturate_i32(std::floor((p.x - min_x) * 0.25f));
        const std::int32_t row = saturate_i32(std::floor((p.y - min_y) * 0.25f));
        cell_of[k] = static_cast<std::uint32_t>(row) * static_cast<std::uint32_t>(cols) +
                     static_cast<std::uint32_t>(column);
        if (std::isnan(p.x) || std::isnan(p.y)) f.strays_.push_back(k);
    }

    f.starts_.assign(static_cast<std::size_t>(cells) + 1, 0);
    // Counts go one slot to the right, so that the running sum makes starts_[c] the first position
    // of cell c and starts_[c + 1] its end. Cell counts 2, 0, 1 become 0, 2, 2, 3.
    for (std::uint32_t k = 0; k < n; ++k) ++f.starts_[cell_of[k] + 1];
    for (std::size_t c = 0; c < static_cast<std::size_t>(cells); ++c) f.starts_[c + 1] += f.starts_[c];
    // Filling advances a copy, because queries need the cell boundaries intact.
    std::vector<std::uint32_t> cursor = f.starts_;
    f.order_.assign(n, 0);
    for (std::uint32_t k = 0; k < n; ++k) f.order_[cursor[cell_of[k]]++] = k;

    f.grid_ = true;
    f.cell_ = GRID_CELL;
    f.origin_x_ = min_x;
    f.origin_y_ = min_y;
    f.cols_ = static_cast<std::int32_t>(cols);
    f.rows_ = static_cast<std::int32_t>(rows);
    return f;
}

namespace {

struct Search {
    std::span<const Candidate> candidates;
    EntityId asking;
    float x, y;
    std::uint8_t team;
    float range;

    bool have = false;
    float best_distance = 0;
    std::uint32_t best = 0;

    void test(std::uint32_t k) {
        const auto& [id, position, candidate_team, health] = candidates[k];
        (void)health;
        if (id == asking || candidate_team.value == team) return;
        const float dx = position.value.x - x;
        const float dy = position.value.y - y;
        const float d = std::sqrt(dy * dy + dx * dx);
        // Put this way round, the test lets a NaN distance through.
        if (d > range) return;
        if (better(d, id)) {
            have = true;
            best_distance = d;
            best = k;
        }
    }

    bool better(float d, EntityId id) const {
        if (!have) return true;
        const bool d_nan = std::isnan(d), best_nan = std::isnan(best_distance);
        // Just one of the two is NaN: the newcomer wins only if the best is the NaN.
        if (d_nan != best_nan) return best_nan;
        if (!d_nan && best_distance != d) return best_distance > d;
        // The strict comparison makes a second test of the same candidate change nothing; strays
        // rely on this, being listed both in strays_ and in a cell.
        return id < std::get<0>(candidates[best]);
    }

    // The distance no later ring can beat: the best's, or the range while no number is best.
    float bound() const { return have && !std::isnan(best_distance) ? best_distance : range; }

    std::optional<Enemy> result() const {
        if (!have) return std::nullopt;
        return Enemy{std::get<0>(candidates[best]), std::get<1>(candidates[best])};
    }
};

}  // namespace

std::optional<Enemy> Finder::nearest_enemy(std::span<const Candidate> candidates, EntityId asking, float x,
                                           float y, std::uint8_t team, float range) const {
    Search s{candidates, asking, x, y, team, range};
    // From a NaN position every distance is NaN and no ring bound holds: scan.
    if (!grid_ || std::isnan(x) || std::isnan(y)) {
        for (std::uint32_t k = 0; k < candidates.size(); ++k) s.test(k);
        return s.result();
    }
    if (order_.empty()) return std::nullopt;
    for (std::uint32_t k : strays_) s.test(k);

    // The asker may stand outside the grid, so these can be negative or past the last cell.
    // Saturated to 32 bits but held in 64, they can be negated and added to without overflow.
    const std::int64_t cx = saturate_i32(std::floor((x - origin_x_) / cell_));
    const std::int64_t cy = saturate_i32(std::floor((y - origin_y_) / cell_));
    const std::int64_t cols = cols_, rows = rows_;
    // The ring of the farthest cell. In a 7 by 7 grid, an asker at column 10, row 3 searches rings
    // 4 to 10.
    const std::int64_t last =
        std::max({std::abs(cx), std::abs(cx - cols + 1), std::abs(cy), std::abs(cy - rows + 1)});
    // Rings that miss the grid entirely hold nothing; start at the first that reaches it.
    const std::int64_t first = std::max({std::int64_t{0}, -cx, cx - (cols - 1), -cy, cy - (rows - 1)});

    auto visit = [&](std::int64_t col, std::int64_t row) {
        if (col < 0 || row < 0 || col >= cols || row >= rows) return;
        const auto c = static_cast<std::size_t>(row * cols + col);
        for (std::uint32_t i = starts_[c]; i < starts_[c + 1]; ++i) s.test(order_[i]);
    };

    for (std::int64_t r = first; r <= last; ++r) {
        // The asker can be anywhere in its cell, so ring r is only known to be r - 1 cells away.
        // With a best at 4.0, ring 2 is still searched, as an equal distance may win by id; ring
        // 3, at 8, is not.
        if (r >= 1 && static_cast<float>(r - 1) * cell_ > s.bound()) break;
        if (r == 0) {
            visit(cx, cy);
            continue;
        }
        const std::int64_t top = cy - r, bottom = cy + r;
        const bool top_in = top >= 0 && top < rows, bottom_in = bottom >= 0 && bottom < rows;
        if (top_in || bottom_in) {
            // The rows include the corners, and the side columns below leave them out, so no cell
            // is visited twice.
            for (std::int64_t q = std::max(cx - r, std::int64_t{0}); q <= std::min(cx + r, cols - 1); ++q) {
                if (top_in) visit(q, top);
                if (bottom_in) visit(q, bottom);
            }
        }
        const std::int64_t left = cx - r, right = cx + r;
        const bool left_in = left >= 0 && left < cols, right_in = right >= 0 && right < cols;
        if (left_in || right_in) {
            for (std::int64_t q = std::max(cy - r + 1, std::int64_t{0}); q <= std::min(cy + r - 1, rows - 1);
                 ++q) {
                if (left_in) visit(left, q);
                if (right_in) visit(right, q);
            }
        }
    }
    return s.result();
}

}  // namespace engine_sim::demo
