/*
 * Checks the grid in two ways: against layouts worked out by hand, and against the plain scan,
 * which a default-constructed Finder performs on the same list. Most lists pass through padded,
 * which lifts them over the 96 candidates a grid needs without adding enemies for a team-0 query.
 * The random test compares both forms on generated lists with NaN coordinates, and the remaining
 * tests pin ties, range limits, NaN ranking and the float conversions.
 */
#include "engine/sim/demo/finder.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "engine/sim/random.hpp"

namespace engine_sim::demo {
namespace {

constexpr float INF = std::numeric_limits<float>::infinity();
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

Candidate unit(std::uint32_t index, float x, float y, std::uint8_t team, std::uint32_t generation = 0) {
    return {EntityId{index, generation}, Position{{x, y}}, Team{team}, Health{30, 30}};
}

// Fills a list up to `n` with team-0 units stacked on one point, so only the listed enemies
// matter to a team-0 query.
Candidates padded(Candidates list, std::size_t n, float x = 0, float y = 0) {
    // i starts at the list's size and grows with it, so padding ids begin at 1000 plus that size,
    // clear of the small indices the cases use. A list that already has n entries comes back
    // unchanged.
    for (auto i = static_cast<std::uint32_t>(list.size()); list.size() < n; ++i)
        list.push_back(unit(1000 + i, x, y, 0));
    return list;
}

std::optional<std::uint32_t> nearest_index(const Finder& f, const Candidates& list, float x, float y,
                                           std::uint8_t team, float range) {
    // The asking id matches no unit in these lists, so nothing is left out as being the asker
    // itself.
    auto e = f.nearest_enemy(list, EntityId{999999, 0}, x, y, team, range);
    if (!e) return std::nullopt;
    return e->entity.index;
}

TEST(Finder, ChoosesTheScanOrAGridOfTheRightSize) {
    struct Case {
        const char* what;
        Candidates list;
        bool grid;
        std::int32_t cols, rows;
    };
    // The arena spans 24 units, and 24 * 0.25 + 1 = 7 cells a side. In the NaN case x runs from 0
    // to 5, giving 2 columns, and y from 0 to 50, giving 13 rows: a unit with one NaN coordinate
    // still bounds the other axis.
    const std::vector<Case> cases = {
        {"95 spread", padded({unit(0, -12, -12, 1), unit(1, 12, 12, 1)}, 95), false, 0, 0},
        {"96 in one spot", padded({}, 96, 3, 3), true, 1, 1},
        {"arena", padded({unit(0, -12, -12, 1), unit(1, 12, 12, 1)}, 96), true, 7, 7},
        {"side 8188", padded({unit(0, 0, 0, 1), unit(1, 8188, 8188, 1)}, 96), true, 2048, 2048},
        {"side 8192", padded({unit(0, 0, 0, 1), unit(1, 8192, 8192, 1)}, 96), false, 0, 0},
        {"an infinite coordinate", padded({unit(0, INF, 0, 1)}, 96), false, 0, 0},
        {"a NaN is no bound", padded({unit(0, NaN, 50, 1), unit(1, 5, NaN, 1)}, 96), true, 2, 13},
        {"every x NaN",
         [] {
             Candidates l;
             // With 96 units the list is long enough for a grid, so only the missing x extent can
             // cause the scan.
             for (std::uint32_t i = 0; i < 96; ++i) l.push_back(unit(i, NaN, float(i), 0));
             return l;
         }(),
         false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Finder f = Finder::choose(c.list);
        EXPECT_EQ(f.is_grid(), c.grid);
        if (!c.grid) continue;
        EXPECT_EQ(f.cols(), c.cols);
        EXPECT_EQ(f.rows(), c.rows);
        // One entry more than there are cells: the last is the end of the last cell and so equals
        // the number of candidates.
        EXPECT_EQ(f.starts().size(), static_cast<std::size_t>(c.cols) * c.rows + 1);
        EXPECT_EQ(f.starts().back(), c.list.size());
        EXPECT_EQ(f.order().size(), c.list.size());
    }
}

TEST(Finder, GridGroupsCandidatesByCellInListOrder) {
    // Padding sits at the origin cell; 0 and 2 share the cell (1, 0), 1 is in (0, 1).
    const Candidates list = padded({unit(0, 5, 0, 1), unit(1, 0, 4.5f, 1), unit(2, 7.9f, 1, 1)}, 96);
    const Finder f = Finder::choose(list);
    ASSERT_TRUE(f.is_grid());
    ASSERT_EQ(f.cols(), 2);
    ASSERT_EQ(f.rows(), 2);
    // Cells are numbered row by row. Cell 0 holds the 93 padding units, cell 1 two units, cell 2
    // one, and cell 3 is empty, so its start and end are both 96.
    EXPECT_EQ(f.starts(), (std::vector<std::uint32_t>{0, 93, 95, 96, 96}));
    EXPECT_EQ(f.order()[93], 0u);
    EXPECT_EQ(f.order()[94], 2u);
    EXPECT_EQ(f.order()[95], 1u);
}

TEST(Finder, QualifyingAndTieRulesHoldInBothForms) {
    struct Case {
        const char* what;
        Candidates enemies;
        float x, y, range;
        std::optional<std::uint32_t> expected;
    };
    // In the last two cases the asker's cell lies beyond 32 bits, -1e10 / 4 being -2.5e9, so the
    // saturated cell must still lead the ring walk to the grid.
    const std::vector<Case> cases = {
        {"own team only", {unit(0, 1, 1, 0)}, 0, 0, INF, std::nullopt},
        {"nearest wins", {unit(0, 3, 0, 1), unit(1, 2, 0, 1)}, 0, 0, INF, 1},
        {"tie: smaller index", {unit(7, 0, 3, 1), unit(4, 3, 0, 1), unit(9, -3, 0, 1)}, 0, 0, INF, 4},
        {"tie: smaller generation", {unit(4, 0, 3, 1, 2), unit(4, 3, 0, 1, 1)}, 0, 0, INF, 4},
        {"exactly at range", {unit(0, 4, 0, 1)}, 0, 0, 4.0f, 0},
        {"just past range", {unit(0, 4.0001f, 0, 1)}, 0, 0, 4.0f, std::nullopt},
        {"asked from outside the box", {unit(0, 10, 10, 1), unit(1, -10, -10, 1)}, 40, 40, INF, 0},
        {"outside and out of range", {unit(0, 10, 10, 1)}, 40, 40, 4.0f, std::nullopt},
        {"far below, no overflow", {unit(0, 10, 10, 1)}, -1e10f, 10, INF, 0},
        {"far above", {unit(0, 10, 10, 1)}, 3e10f, 3e10f, INF, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The padding at (20, 20) belongs to the asking team. It stretches the box and fills the
        // list to 120 but can never be the answer.
        const Candidates list = padded(c.enemies, 120, 20, 20);
        const Finder grid = Finder::choose(list);
        ASSERT_TRUE(grid.is_grid());
        EXPECT_EQ(nearest_index(grid, list, c.x, c.y, 0, c.range), c.expected);
        EXPECT_EQ(nearest_index(Finder{}, list, c.x, c.y, 0, c.range), c.expected);
    }
}

TEST(Finder, NeverFindsItself) {
    const Candidates list = padded({unit(0, 1, 1, 1), unit(1, 2, 2, 1)}, 100);
    for (const Finder& f : {Finder::choose(list), Finder{}}) {
        // Unit 0 is of team 1 while the query asks for team 0, so at distance 0 it would win; only
        // its id keeps it out.
        auto e = f.nearest_enemy(list, EntityId{0, 0}, 1, 1, 0, INF);
        ASSERT_TRUE(e);
        EXPECT_EQ(e->entity, (EntityId{1, 0}));
        EXPECT_EQ(e->position, (Position{{2, 2}}));
        // Same index, other generation: a different entity, found.
        EXPECT_EQ(f.nearest_enemy(list, EntityId{0, 1}, 1, 1, 0, INF)->entity, (EntityId{0, 0}));
    }
}

TEST(Finder, GridAndScanAgreeOnRandomListsNaNsIncluded) {
    // The fixed seed makes a failing round repeatable.
    Pcg32 rng = Pcg32::seeded(11);
    auto coord = [&](float span) {
        // One coordinate in forty is NaN, so the lists regularly contain strays.
        const std::uint32_t roll = rng.below(40);
        if (roll == 0) return NaN;
        return rng.range_f32(-span, span);
    };
    for (int round = 0; round < 60; ++round) {
        // The widest box is 1000 units a side, about 251 by 251 cells, well under the cap. With at
        // least 96 units a grid is therefore chosen in every round.
        const float span = round % 3 == 0 ? 12.0f : round % 3 == 1 ? 60.0f : 500.0f;
        Candidates list;
        const std::uint32_t n = 96 + rng.below(120);
        for (std::uint32_t i = 0; i < n; ++i)
            list.push_back(unit(i * 7 % n, coord(span), coord(span), static_cast<std::uint8_t>(rng.below(3)),
                                rng.below(2)));
        const Finder grid = Finder::choose(list);
        ASSERT_TRUE(grid.is_grid());
        for (int q = 0; q < 40; ++q) {
            const auto& [id, pos, team, hp] = list[rng.below(n)];
            (void)hp;
            // Some queries come from a NaN position and some from up to three times the span,
            // often outside the box; the others stand on a listed unit and ask as that unit.
            const float x = q % 10 == 0 ? NaN : q % 10 == 1 ? coord(span * 3) : pos.value.x;
            const float y = q % 10 == 2 ? coord(span * 3) : pos.value.y;
            // Half the queries have no range limit; the others are short enough that both forms
            // may have to agree on finding nobody.
            const float range = q % 2 == 0 ? INF : rng.range_f32(0.0f, 12.0f);
            auto by_grid = grid.nearest_enemy(list, id, x, y, team.value, range);
            auto by_scan = Finder{}.nearest_enemy(list, id, x, y, team.value, range);
            ASSERT_EQ(by_grid.has_value(), by_scan.has_value());
            if (by_grid) {
                EXPECT_EQ(by_grid->entity, by_scan->entity) << "round " << round << " query " << q;
            }
        }
    }
}

TEST(Finder, NaNDistancesRankAfterEveryNumber) {
    // From a NaN position every enemy qualifies at a NaN distance: the smallest id wins.
    const Candidates list = padded({unit(5, 1, 1, 1), unit(3, 50, 50, 1), unit(8, NaN, 0, 1)}, 100);
    for (const Finder& f : {Finder::choose(list), Finder{}}) {
        EXPECT_EQ(nearest_index(f, list, NaN, 0, 0, 4.0f), 3u);
        // A candidate with a NaN coordinate loses to any number, however far.
        EXPECT_EQ(nearest_index(f, list, 49, 49, 0, INF), 3u);
        // But it qualifies under any range, so it is found when nothing else is in range.
        EXPECT_EQ(nearest_index(f, list, 200, 200, 0, 4.0f), 8u);
    }
}

TEST(Finder, SaturatingConversions) {
    EXPECT_EQ(saturate_i32(NaN), 0);
    // The largest float below 2^31, where neighbours are 128 apart; it must come through
    // unsaturated.
    EXPECT_EQ(saturate_i32(2147483520.0f), 2147483520);
    EXPECT_EQ(saturate_i32(2147483648.0f), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(saturate_i32(-INF), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(saturate_i64(INF), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(saturate_i64(-3.0f), -3);
}

}  // namespace
}  // namespace engine_sim::demo
