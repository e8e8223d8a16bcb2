/*
 * Decides which enemy a weapon can hit from where the shooter stands. Both plain scans and the
 * grid send their candidates through consider, which drops own entities, applies effective_range
 * and the minimum range, and offers the rest to Best. CombatGrid sorts the candidates into buckets
 * once, and nearest then searches rings of buckets outward from the shooter until no closer hit is
 * possible. The grid keeps a view of the candidates, so their storage must outlive it and stay
 * unchanged.
 */
#include "spiele/kalmor3d/rules/reach.hpp"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace kalmor3d::rules {

namespace {

// Rounds to the nearest cell, so -0.4 still belongs to cell 0 while -0.6 lies outside. Comparisons
// are done in floating point before the cast, because converting an out-of-range value to an
// integer is undefined. The row is checked through the index against the size of the list.
std::optional<std::int32_t> height_at(const parts::Heights& h, Point p) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return std::nullopt;
    const float rx = std::round(p.x);
    const float ry = std::round(p.y);
    if (rx < 0.0f || ry < 0.0f) return std::nullopt;
    const double x = rx;
    const double y = ry;
    if (x >= h.width) return std::nullopt;
    const double index = y * h.width + x;
    if (index >= static_cast<double>(h.amount.size())) return std::nullopt;
    return h.amount[static_cast<std::size_t>(index)];
}

// Keeps the smallest distance and, on a tie, the smaller id. For distances that are numbers the
// result does not depend on the order of offers, which lets the grid visit buckets in any order.
struct Best {
    std::optional<engine_ecs::EntityId> entity;
    float d = 0;
    void offer(engine_ecs::EntityId id, float dist) {
        if (!entity || dist < d || (dist == d && id < *entity)) {
            entity = id;
            d = dist;
        }
    }
};

void consider(const Candidate& c, Point shooter, bool shooter_elevated, std::uint8_t player,
              const catalog::Weapon& weapon, engine_ecs::EntityId self, const parts::Heights* heights,
              Best& best) {
    if (c.player == player || c.entity == self) return;
    const float d = distance(shooter, c.at);
    // No slope reaches further than one tile beyond the weapon's range, so a candidate past
    // that is out of reach whatever the ground.
    if (d > (heights != nullptr ? weapon.range + 1.0f : weapon.range)) return;
    const auto r = effective_range(weapon, heights, shooter, shooter_elevated, c.at, c.elevated);
    if (!r) return;
    // Both limits are inclusive: a target exactly at the reach or exactly at the minimum range can
    // be hit.
    if (d > *r || d < weapon.min_range) return;
    best.offer(c.entity, d);
}

}  // namespace

// An empty result means the weapon cannot hit at this height difference at all, however near the
// target is.
std::optional<float> effective_range(const catalog::Weapon& weapon, const parts::Heights* heights,
                                     Point shooter, bool shooter_elevated, Point target,
                                     bool target_elevated) {
    if (heights == nullptr) return weapon.range;
    const auto hs = height_at(*heights, shooter);
    const auto ht = height_at(*heights, target);
    // If either height is unknown, for instance off the height map, the flat range applies.
    if (!hs || !ht) return weapon.range;
    // Positive when the target stands higher. A grounded shooter and an aircraft over equally high
    // ground differ by 48.
    const std::int32_t rise =
        (*ht + (target_elevated ? ELEVATION : 0)) - (*hs + (shooter_elevated ? ELEVATION : 0));
    if (rise == 0) return weapon.range;
    if (rise > 0) {
        if (rise > weapon.bergauf_reichweite) return std::nullopt;
        if (weapon.climbing) return weapon.range;
        // Uphill costs 0.04 tiles per height unit: a range of 6 with a rise of 20 leaves 6 - 0.8 =
        // 5.2.
        const float r = weapon.range - 0.04f * static_cast<float>(rise);
        if (!(r > 0.0f)) return std::nullopt;
        return r;
    }
    // This one extra tile is the largest gain any slope gives. The early cut in consider and the
    // ring bound in nearest rely on it and must change along with it.
    if (weapon.feuert_bergab) return weapon.range + 1.0f;
    return std::nullopt;
}

std::optional<engine_ecs::EntityId> nearest_enemy(Point shooter, bool shooter_elevated, std::uint8_t player,
                                                  const catalog::Weapon& weapon, engine_ecs::EntityId self,
                                                  std::span<const Candidate> candidates,
                                                  const parts::Heights* heights) {
    Best best;
    for (const auto& c : candidates)
        consider(c, shooter, shooter_elevated, player, weapon, self, heights, best);
    return best.entity;
}

std::optional<engine_ecs::EntityId> choose_target(Point shooter, std::uint8_t player,
                                                  const catalog::Weapon& weapon, engine_ecs::EntityId self,
                                                  std::span<const Candidate> candidates,
                                                  const parts::Heights* heights) {
    Best best;
    // The loop variable is a copy, so clearing the flag leaves the caller's list alone.
    for (auto c : candidates) {
        c.elevated = false;
        consider(c, shooter, false, player, weapon, self, heights, best);
    }
    return best.entity;
}

CombatGrid::CombatGrid(std::span<const Candidate> candidates) : candidates_(candidates) {
    float max_x = 0;
    float max_y = 0;
    bool any = false;
    for (const auto& c : candidates) {
        // NaN positions would spoil the bounding box, so they are left out here; further down they
        // are put into bucket 0.
        if (std::isnan(c.at.x) || std::isnan(c.at.y)) continue;
        // The first usable candidate sets the box. Starting from zero would stretch it to the
        // origin.
        if (!any) {
            min_x_ = max_x = c.at.x;
            min_y_ = max_y = c.at.y;
            any = true;
        }
        min_x_ = std::fmin(min_x_, c.at.x);
        min_y_ = std::fmin(min_y_, c.at.y);
        max_x = std::fmax(max_x, c.at.x);
        max_y = std::fmax(max_y, c.at.y);
    }
    // Buckets are 4 tiles wide: from 2 to 13 gives floor(11 * 0.25) + 1 = 3. The cap limits the
    // count for stray far positions, which then share the last bucket.
    const auto span_cells = [](float lo, float hi) {
        const double cells = std::floor((double{hi} - lo) * 0.25) + 1.0;
        return static_cast<std::int32_t>(std::fmin(std::fmax(cells, 1.0), 65536.0));
    };
    columns_ = span_cells(min_x_, max_x);
    rows_ = span_cells(min_y_, max_y);
    const std::size_t cells = static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_);
    // A counting sort: counts are stored one place further on, so the running sum turns them into
    // start offsets. Counts of 2, 0 and 3 become 0, 2, 2, 5, and bucket c spans starts_[c] to
    // starts_[c + 1].
    starts_.assign(cells + 1, 0);
    std::vector<std::uint32_t> cell_of(candidates.size());
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const auto& p = candidates[i].at;
        const auto clamp_cell = [](double v, std::int32_t n) {
            // The negated comparison also catches NaN, which must not reach the cast.
            if (!(v >= 0.0)) return 0;
            return static_cast<std::int32_t>(std::fmin(v, static_cast<double>(n - 1)));
        };
        const std::int32_t gx = clamp_cell(std::floor((double{p.x} - min_x_) * 0.25), columns_);
        const std::int32_t gy = clamp_cell(std::floor((double{p.y} - min_y_) * 0.25), rows_);
        cell_of[i] = static_cast<std::uint32_t>(gx + gy * columns_);
        ++starts_[cell_of[i] + 1];
    }
    for (std::size_t c = 0; c < cells; ++c) starts_[c + 1] += starts_[c];
    entries_.assign(candidates.size(), 0);
    std::vector<std::uint32_t> next(starts_.begin(), starts_.end() - 1);
    // Filling in index order keeps the list order within each bucket.
    for (std::size_t i = 0; i < candidates.size(); ++i)
        entries_[next[cell_of[i]]++] = static_cast<std::uint32_t>(i);

    // Starting as a copy leaves buckets of one owner correct without any sorting.
    by_owner_ = entries_;
    owners_.assign(cells, {});
    for (std::size_t c = 0; c < cells; ++c) {
        const std::uint32_t begin = starts_[c], end = starts_[c + 1];
        Owners& o = owners_[c];
        o.second = end;
        if (begin == end) continue;
        o.first_player = candidates[entries_[begin]].player;
        for (std::uint32_t k = begin; k < end && !o.mixed; ++k) {
            const std::uint8_t p = candidates[entries_[k]].player;
            if (p == o.first_player) continue;
            // While second still equals end, no second owner has been seen, so its first
            // appearance is recorded here.
            if (o.second == end) {
                o.second = k;
                o.second_player = p;
            } else if (p != o.second_player) {
                o.mixed = true;
            }
        }
        if (o.mixed || o.second == end) continue;
        // Owners 1, 0, 1, 0 are rearranged to 1, 1, 0, 0, and second then points two places after
        // begin. The loop that finds it stops inside the bucket because a second owner is known to
        // be there.
        std::uint32_t at = begin;
        for (const std::uint8_t p : {o.first_player, o.second_player})
            for (std::uint32_t k = begin; k < end; ++k)
                if (candidates[entries_[k]].player == p) by_owner_[at++] = entries_[k];
        o.second = begin;
        while (candidates[by_owner_[o.second]].player == o.first_player) ++o.second;
    }
}

std::optional<engine_ecs::EntityId> CombatGrid::nearest(Point shooter, bool shooter_elevated,
                                                        std::uint8_t player, const catalog::Weapon& weapon,
                                                        engine_ecs::EntityId self,
                                                        const parts::Heights* heights) const {
    // Clamping keeps the cast to an integer defined for a shooter extremely far from the box.
    const auto cell = [](double v) {
        if (std::isnan(v)) return std::int64_t{0};
        return static_cast<std::int64_t>(std::fmin(std::fmax(std::floor(v), -1e9), 1e9));
    };
    const std::int64_t gx = cell((double{shooter.x} - min_x_) * 0.25);
    const std::int64_t gy = cell((double{shooter.y} - min_y_) * 0.25);
    // The shooter may stand outside the box; this is the ring that touches its farthest edge,
    // beyond which there are no buckets.
    const std::int64_t last =
        std::max({std::llabs(gx), std::llabs(gx - columns_ + 1), std::llabs(gy), std::llabs(gy - rows_ + 1)});
    Best best;
    const auto visit = [&](std::int64_t cx, std::int64_t cy) {
        if (cx < 0 || cy < 0 || cx >= columns_ || cy >= rows_) return;
        const auto c = static_cast<std::size_t>(cx + cy * columns_);
        const auto scan = [&](const std::vector<std::uint32_t>& list, std::uint32_t from, std::uint32_t to) {
            for (std::uint32_t k = from; k < to; ++k)
                consider(candidates_[list[k]], shooter, shooter_elevated, player, weapon, self, heights,
                         best);
        };
        // Every way keeps the list order among the candidates of other owners.
        const Owners& o = owners_[c];
        const std::uint32_t begin = starts_[c], end = starts_[c + 1];
        if (o.mixed)
            scan(entries_, begin, end);
        else if (o.first_player == player)
            scan(by_owner_, o.second, end);
        else if (o.second == end || o.second_player == player)
            scan(by_owner_, begin, o.second);
        else
            scan(entries_, begin, end);
    };
    for (std::int64_t k = 0; k <= last; ++k) {
        if (k >= 1) {
            // Ring k begins at least (k - 1) * 4 tiles away, wherever in its bucket the shooter
            // stands. With a hit at 7.5 the search stops before ring 3, which starts at 8. An
            // equal distance does not stop it, because a smaller id may still win.
            const float bound =
                best.entity ? best.d : (heights != nullptr ? weapon.range + 1.0f : weapon.range);
            if (static_cast<float>(k - 1) * 4.0f > bound) break;
        }
        if (k == 0) {
            visit(gx, gy);
            continue;
        }
        for (std::int64_t x = gx - k; x <= gx + k; ++x) {
            visit(x, gy - k);
            visit(x, gy + k);
        }
        // The corners were already visited with the top and bottom rows, so the columns leave them
        // out.
        for (std::int64_t y = gy - k + 1; y <= gy + k - 1; ++y) {
            visit(gx - k, y);
            visit(gx + k, y);
        }
    }
    return best.entity;
}

}  // namespace kalmor3d::rules
