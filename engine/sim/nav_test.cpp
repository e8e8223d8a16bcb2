#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/core/checksum.hpp"
#include "engine/sim/a_star.hpp"
#include "engine/sim/flow_field.hpp"
#include "engine/sim/nav_grid.hpp"
#include "engine/sim/random.hpp"

namespace engine_sim {
namespace {

using Cells = std::vector<std::uint32_t>;

NavGrid grid_of(std::uint32_t w, std::uint32_t h, std::uint8_t cost = 1) {
    auto g = NavGrid::filled(w, h, cost);
    EXPECT_TRUE(g.has_value());
    return *g;
}

std::uint64_t checksum_of(const NavGrid& g) {
    engine_core::ChecksumHasher h;
    g.write_checksum(h);
    return h.finish();
}

TEST(NavGrid, FilledRefusesUnusableSizesAndCosts) {
    struct Case {
        std::uint32_t w, h;
        std::uint8_t cost;
    };
    for (const Case c : {Case{0, 5, 1}, Case{5, 0, 1}, Case{3, 3, 0}, Case{65536, 65536, 1}})
        EXPECT_FALSE(NavGrid::filled(c.w, c.h, c.cost)) << c.w << "x" << c.h << " cost " << int(c.cost);
    const auto g = NavGrid::filled(3, 2, 7);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->costs(), std::vector<std::uint8_t>(6, 7));
    EXPECT_EQ(g->version(), 0u);
    EXPECT_FALSE(g->tiers());
}

TEST(NavGrid, VersionCountsRealChangesOnly) {
    NavGrid g = grid_of(3, 2);
    g.set_cost(1, 1, 1);
    EXPECT_EQ(g.version(), 0u);
    g.set_cost(1, 1, 0);
    g.set_cost(2, 0, 9);
    EXPECT_EQ(g.version(), 2u);
    g.set_cost(3, 0, 5);
    g.set_cost(0, 2, 5);
    EXPECT_EQ(g.version(), 2u);
    EXPECT_EQ(g.costs(), (std::vector<std::uint8_t>{1, 1, 9, 1, 0, 1}));

    EXPECT_FALSE(g.set_tiers(std::vector<std::int8_t>(5), std::vector<std::uint8_t>(6)));
    EXPECT_FALSE(g.set_tiers(std::vector<std::int8_t>(6), std::vector<std::uint8_t>(5)));
    EXPECT_EQ(g.version(), 2u);
    EXPECT_FALSE(g.tiers());
    EXPECT_TRUE(g.set_tiers(std::vector<std::int8_t>(6), std::vector<std::uint8_t>(6)));
    EXPECT_EQ(g.version(), 3u);
    EXPECT_TRUE(g.tiers());

    NavGrid empty;
    EXPECT_FALSE(empty.set_tiers({}, {}));
    EXPECT_EQ(empty.version(), 0u);
}

TEST(NavGrid, CrossingWithoutTiersIsAlwaysAllowed) {
    const NavGrid g = grid_of(2, 2);
    EXPECT_TRUE(g.can_cross(0, 0, 1, 0));
    EXPECT_TRUE(g.can_cross(5, 9, 70, 3));
}

// A 3 x 3 grid whose middle row holds level 0, a ramp at (1, 1) and level 1; the other rows
// stand at level 5 so that only the ramp's own rule is in play.
NavGrid ramp_row(std::uint8_t ramp_code) {
    NavGrid g = grid_of(3, 3);
    std::vector<std::int8_t> levels{5, 5, 5, 0, 0, 1, 5, 5, 5};
    std::vector<std::uint8_t> ramps(9, 0);
    ramps[4] = ramp_code;
    EXPECT_TRUE(g.set_tiers(levels, ramps));
    return g;
}

TEST(NavGrid, RampJoinsLevelsAlongItsDirectionOnly) {
    struct Case {
        std::uint8_t ramp;
        std::uint32_t ax, ay, bx, by;
        bool allowed;
    };
    const Case cases[] = {
        {2, 0, 1, 1, 1, true},  {2, 1, 1, 0, 1, true},   // low side onto the ramp and back
        {2, 1, 1, 2, 1, true},  {2, 2, 1, 1, 1, true},   // ramp up to level 1 and back
        {2, 1, 1, 1, 0, false}, {2, 1, 1, 1, 2, false},  // sideways off the ramp
        {2, 1, 0, 1, 1, false}, {2, 0, 1, 2, 1, false},  // onto it sideways; skipping it
        {5, 0, 1, 1, 1, true},  {5, 1, 1, 0, 1, true},   // code 5 is no ramp: plain level 0
        {5, 1, 1, 2, 1, false}, {5, 2, 1, 1, 1, false},  // but the level 1 cell is not joined
        {2, 0, 1, 9, 1, false}, {2, 9, 1, 0, 1, false},  // outside the grid
    };
    for (const Case& c : cases) {
        const NavGrid g = ramp_row(c.ramp);
        EXPECT_EQ(g.can_cross(c.ax, c.ay, c.bx, c.by), c.allowed)
            << "ramp " << int(c.ramp) << " (" << c.ax << "," << c.ay << ") -> (" << c.bx << "," << c.by
            << ")";
    }
}

TEST(NavGrid, RampAtTopLevelDoesNotWrap) {
    NavGrid g = grid_of(3, 1);
    ASSERT_TRUE(g.set_tiers({127, 127, -128}, {0, 2, 0}));
    EXPECT_TRUE(g.can_cross(0, 0, 1, 0));
    EXPECT_FALSE(g.can_cross(1, 0, 2, 0));
    EXPECT_FALSE(g.can_cross(2, 0, 1, 0));
}

TEST(NavGrid, StepAllowedRules) {
    // . . .
    // . # .     (1, 1) blocked
    // . . .
    NavGrid flat = grid_of(3, 3);
    flat.set_cost(1, 1, 0);
    EXPECT_EQ(step_allowed(flat, 0, 0, 1, 0), std::optional<std::uint32_t>(1));
    EXPECT_FALSE(step_allowed(flat, 0, 0, 1, 1));   // onto the blocked cell
    EXPECT_FALSE(step_allowed(flat, 1, 0, 1, 1));   // side cell (1, 1) blocked: no corner cut
    EXPECT_FALSE(step_allowed(flat, 0, 0, -1, 0));  // off the grid
    EXPECT_FALSE(step_allowed(flat, 2, 2, 0, 1));
    EXPECT_EQ(step_allowed(flat, 1, 1, 1, 0), std::optional<std::uint32_t>(5));  // off a blocked start
    flat.set_cost(2, 1, 0);
    EXPECT_FALSE(step_allowed(flat, 1, 1, 1, 0));  // blocked onto blocked

    NavGrid tiered = grid_of(3, 3);
    tiered.set_cost(1, 1, 0);
    ASSERT_TRUE(tiered.set_tiers(std::vector<std::int8_t>(9, 0), std::vector<std::uint8_t>(9, 0)));
    EXPECT_FALSE(step_allowed(tiered, 1, 0, 1, 1));  // blocked side cell, with tiers too
    EXPECT_EQ(step_allowed(tiered, 0, 1, 0, 1), std::optional<std::uint32_t>(6));

    NavGrid levels = grid_of(2, 2);
    ASSERT_TRUE(levels.set_tiers({0, 0, 0, 1}, {0, 0, 0, 0}));
    EXPECT_FALSE(step_allowed(levels, 0, 0, 1, 1));  // one cell of the block is higher
    EXPECT_EQ(step_allowed(levels, 0, 0, 1, 0), std::optional<std::uint32_t>(1));
    NavGrid ramp = grid_of(2, 2);
    ASSERT_TRUE(ramp.set_tiers({0, 0, 0, 0}, {0, 2, 0, 0}));
    EXPECT_FALSE(step_allowed(ramp, 0, 0, 1, 1));  // a ramp in the block
    EXPECT_FALSE(step_allowed(ramp, 1, 0, -1, 1));
}

TEST(NavGrid, EqualityAndChecksumIgnoreVersion) {
    NavGrid a = grid_of(3, 2);
    const NavGrid fresh = a;
    const std::uint64_t before = checksum_of(a);
    a.set_cost(2, 1, 4);
    EXPECT_NE(checksum_of(a), before);
    a.set_cost(2, 1, 1);
    EXPECT_EQ(a.version(), 2u);
    EXPECT_EQ(a, fresh);
    EXPECT_EQ(checksum_of(a), before);

    NavGrid tiered = fresh;
    ASSERT_TRUE(tiered.set_tiers(std::vector<std::int8_t>(6, 0), std::vector<std::uint8_t>(6, 0)));
    EXPECT_NE(tiered, fresh);
    EXPECT_NE(checksum_of(tiered), before);

    // Absent tiers add nothing: width, height, count and bytes only.
    engine_core::ChecksumHasher h;
    h.write_u32(3), h.write_u32(2), h.write_u32(6), h.write_bytes(fresh.costs());
    EXPECT_EQ(checksum_of(fresh), h.finish());
}

TEST(MinHeap, PopsInTotalOrder) {
    MinHeap heap;
    EXPECT_FALSE(heap.pop());
    const Candidate in[] = {{5, 1, 9}, {3, 3, 2}, {3, 1, 7}, {5, 1, 4}, {3, 1, 6}, {0, 0, 0}, {9, 0, 1}};
    for (const Candidate& c : in) heap.push(c);
    std::vector<Candidate> out;
    while (const auto c = heap.pop()) out.push_back(*c);
    const std::vector<Candidate> want{{0, 0, 0}, {3, 1, 6}, {3, 1, 7}, {3, 3, 2},
                                      {5, 1, 4}, {5, 1, 9}, {9, 0, 1}};
    EXPECT_EQ(out, want);
}

TEST(BucketQueue, PopsLikeTheHeap) {
    // Pushes never fall below the last pop nor reach the window past it, as in the searches;
    // many share an f, some share f and g, and a drained queue may restart lower.
    Pcg32 rng = Pcg32::seeded(3);
    BucketQueue buckets;
    MinHeap heap;
    std::vector<Candidate> from_buckets, from_heap;
    std::uint32_t floor = 0;
    for (int round = 0; round < 2000; ++round) {
        const std::uint32_t pushes = rng.below(4);
        for (std::uint32_t i = 0; i < pushes; ++i) {
            const std::uint32_t f =
                floor + (rng.below(3) == 0 ? rng.below(BucketQueue::WINDOW) : rng.below(30));
            const Candidate c{f, rng.below(4), rng.below(16)};
            buckets.push(c);
            heap.push(c);
        }
        if (const auto c = buckets.pop()) {
            from_buckets.push_back(*c);
            floor = c->f;
        }
        if (const auto c = heap.pop()) from_heap.push_back(*c);
        ASSERT_EQ(buckets.size(), heap.size());
        if (round == 1000) {
            while (const auto c = buckets.pop()) from_buckets.push_back(*c);
            while (const auto c = heap.pop()) from_heap.push_back(*c);
            floor = 5;
        }
    }
    EXPECT_EQ(from_buckets, from_heap);
    EXPECT_FALSE(buckets.empty());
    buckets.clear();
    EXPECT_TRUE(buckets.empty());
    EXPECT_FALSE(buckets.pop());
}

TEST(BucketQueue, TakesPushesIntoAndBelowTheBucketItDrains) {
    // A pop sorts the least bucket; later pushes at its f wait beside it, and a push below it
    // turns both back into one plain bucket.
    struct Step {
        bool pop;
        Candidate c;
    };
    const Step steps[] = {
        {false, {10, 5, 1}}, {false, {10, 2, 9}}, {false, {12, 0, 3}}, {false, {10, 2, 4}},
        {true, {}},          {false, {10, 3, 0}}, {false, {10, 1, 7}}, {false, {10, 9, 9}},
        {true, {}},          {false, {10, 2, 8}}, {true, {}},          {false, {8, 4, 4}},
        {false, {10, 0, 1}}, {true, {}},          {true, {}},          {false, {11, 6, 6}},
    };
    BucketQueue buckets;
    MinHeap heap;
    std::vector<Candidate> from_buckets, from_heap;
    for (const Step& s : steps) {
        if (s.pop) {
            from_buckets.push_back(*buckets.pop());
            from_heap.push_back(*heap.pop());
        } else {
            buckets.push(s.c);
            heap.push(s.c);
        }
    }
    while (const auto c = buckets.pop()) from_buckets.push_back(*c);
    while (const auto c = heap.pop()) from_heap.push_back(*c);
    EXPECT_EQ(from_buckets, from_heap);
    EXPECT_EQ(from_buckets.size(), 11u);
}

// A grid of mixed costs (dear cells up to 255, so steps span most of the queue's window), walls
// and, every other seed, tiers with ramps.
NavGrid rough_grid(std::uint64_t seed, std::uint32_t w, std::uint32_t h) {
    Pcg32 rng = Pcg32::seeded(seed);
    NavGrid g = grid_of(w, h);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            const std::uint32_t r = rng.below(20);
            g.set_cost(x, y,
                       r < 3   ? 0
                       : r < 5 ? static_cast<std::uint8_t>(1 + rng.below(255))
                       : r < 8 ? 3
                               : 1);
        }
    if (seed % 2 == 1) {
        std::vector<std::int8_t> levels(w * h);
        std::vector<std::uint8_t> ramps(w * h);
        for (std::uint32_t i = 0; i < w * h; ++i) {
            levels[i] = static_cast<std::int8_t>(i % w < w / 2 ? 0 : 1);
            ramps[i] = static_cast<std::uint8_t>(rng.below(6) == 0 ? 1 + rng.below(4) : 0);
        }
        EXPECT_TRUE(g.set_tiers(std::move(levels), std::move(ramps)));
    }
    return g;
}

// Mostly open ground of one cost with a few walls: many cells are reached equally cheaply from
// several neighbours, so the directions hang on the tie-break alone.
NavGrid open_grid(std::uint64_t seed, std::uint32_t w, std::uint32_t h) {
    Pcg32 rng = Pcg32::seeded(seed);
    NavGrid g = grid_of(w, h);
    for (int i = 0; i < 40; ++i) g.set_cost(rng.below(w), rng.below(h), 0);
    for (std::uint32_t y = 2; y + 2 < h; ++y) g.set_cost(w / 3, y, 0);
    return g;
}

TEST(Searches, BucketQueueAnswersLikeTheHeap) {
    for (std::uint64_t seed = 1; seed <= 8; ++seed) {
        const NavGrid g = seed <= 6 ? rough_grid(seed, 23 + static_cast<std::uint32_t>(seed), 17)
                                    : open_grid(seed, 41, 29 + static_cast<std::uint32_t>(seed));
        Pcg32 rng = Pcg32::seeded(seed * 100);
        PathScratch on_buckets, on_heap;
        MinHeap heap;
        FlowField a, b;
        Cells path_a, path_b;
        for (int i = 0; i < 12; ++i) {
            const std::uint32_t goal = rng.below(g.cell_count()), start = rng.below(g.cell_count());
            a.rebuild(g, on_buckets, goal);
            b.rebuild_on_heap(g, on_heap, heap, goal);
            EXPECT_EQ(a.distance, b.distance) << "seed " << seed << " goal " << goal;
            EXPECT_EQ(a.direction, b.direction) << "seed " << seed << " goal " << goal;
            EXPECT_EQ(a_star(g, on_buckets, start, goal, path_a),
                      a_star_on_heap(g, on_heap, heap, start, goal, path_b));
            EXPECT_EQ(path_a, path_b) << "seed " << seed << " from " << start << " to " << goal;
        }
        EXPECT_EQ(on_buckets.flow_expanded, on_heap.flow_expanded);
        EXPECT_EQ(on_buckets.expanded, on_heap.expanded);
        EXPECT_EQ(on_buckets.reopened, on_heap.reopened);
        EXPECT_GT(on_buckets.expanded, 0u);
    }
}

TEST(AStar, PathsFollowFixedTieBreaks) {
    struct Case {
        const char* what;
        std::uint32_t w, h;
        std::vector<std::pair<std::uint32_t, std::uint8_t>> costs;  // cell -> cost
        std::uint32_t start, goal;
        bool found;
        Cells path;
    };
    const Case cases[] = {
        {"diagonal", 3, 3, {}, 0, 8, true, {0, 4, 8}},
        {"straight", 3, 3, {}, 0, 2, true, {0, 1, 2}},
        {"around the middle", 3, 3, {{4, 0}}, 0, 8, true, {0, 1, 2, 5, 8}},
        {"blocked goal", 3, 3, {{4, 0}}, 0, 4, false, {}},
        {"dear cell", 3, 2, {{1, 5}}, 0, 2, true, {0, 4, 2}},
        {"start is goal", 3, 3, {}, 4, 4, true, {4}},
        {"start outside", 3, 3, {}, 9, 4, false, {}},
    };
    for (const Case& c : cases) {
        NavGrid g = grid_of(c.w, c.h);
        for (auto [cell, cost] : c.costs) g.set_cost(cell % c.w, cell / c.w, cost);
        PathScratch scratch;
        Cells path{77, 78};
        EXPECT_EQ(a_star(g, scratch, c.start, c.goal, path), c.found) << c.what;
        EXPECT_EQ(path, c.path) << c.what;
    }
}

TEST(AStar, CountersAndScratchReuse) {
    NavGrid g = grid_of(3, 3);
    PathScratch s;
    Cells path;
    EXPECT_FALSE(a_star(g, s, 0, 9, path));
    EXPECT_EQ(s.searches, 0u);
    EXPECT_TRUE(s.nodes.empty());

    EXPECT_TRUE(a_star(g, s, 4, 4, path));
    EXPECT_EQ(s.searches, 1u);
    EXPECT_EQ(s.expanded, 0u);
    EXPECT_EQ(s.nodes.size(), 9u);

    // Goal (4, 0) walled off on a 5 x 3 grid by a column of blocked cells at x = 3.
    NavGrid walled = grid_of(5, 3);
    for (std::uint32_t y = 0; y < 3; ++y) walled.set_cost(3, y, 0);
    PathScratch w;
    EXPECT_FALSE(a_star(walled, w, 0, 4, path));
    EXPECT_TRUE(path.empty());
    EXPECT_EQ(w.expanded, 9u);
    EXPECT_EQ(w.reopened, 0u);
    EXPECT_EQ(w.nodes.size(), 15u);

    // The per-cell entries follow the cell count of the grid searched.
    EXPECT_TRUE(a_star(g, w, 0, 8, path));
    EXPECT_EQ(w.nodes.size(), 9u);
    EXPECT_EQ(w.searches, 2u);
    EXPECT_EQ(path, (Cells{0, 4, 8}));
}

TEST(AStar, GenerationWrapClearsStamps) {
    NavGrid g = grid_of(3, 3);
    g.set_cost(1, 1, 0);
    PathScratch s;
    Cells path;
    ASSERT_TRUE(a_star(g, s, 0, 8, path));
    // Pretend 2^32 - 1 searches ran and left stale stamps that would match generation 1.
    s.generation = UINT32_MAX;
    for (PathNode& e : s.nodes) {
        e.g = 0;
        e.open_stamp = e.closed_stamp = 1;
    }
    ASSERT_TRUE(a_star(g, s, 0, 8, path));
    EXPECT_EQ(s.generation, 1u);
    EXPECT_EQ(path, (Cells{0, 1, 2, 5, 8}));
    EXPECT_EQ(s.reopened, 0u);
}

TEST(FlowField, TablesOnSmallGrids) {
    constexpr std::uint32_t U = UNREACHABLE;
    struct Case {
        const char* what;
        bool block_middle;
        std::uint32_t goal;
        std::vector<std::uint32_t> distance;
        std::vector<std::uint8_t> direction;
    };
    const Case cases[] = {
        {"corner goal", false, 0, {0, 10, 20, 10, 14, 24, 20, 24, 28}, {255, 4, 4, 6, 5, 5, 6, 5, 5}},
        {"middle goal", false, 4, {14, 10, 14, 10, 0, 10, 14, 10, 14}, {1, 2, 3, 0, 255, 4, 7, 6, 5}},
        {"around the middle", true, 8, {40, 30, 20, 30, U, 10, 20, 10, 0}, {0, 0, 2, 2, 255, 2, 0, 0, 255}},
    };
    for (const Case& c : cases) {
        NavGrid g = grid_of(3, 3);
        if (c.block_middle) g.set_cost(1, 1, 0);
        PathScratch s;
        FlowField f;
        f.rebuild(g, s, c.goal);
        EXPECT_TRUE(f.built);
        EXPECT_EQ(f.distance, c.distance) << c.what;
        EXPECT_EQ(f.direction, c.direction) << c.what;
    }
}

TEST(FlowField, NextCellWalksTheField) {
    NavGrid g = grid_of(3, 3);
    PathScratch s;
    FlowFieldCache cache;
    EXPECT_EQ(cache.next_cell(g, s, 0, 8), std::optional<std::uint32_t>(4));
    EXPECT_EQ(cache.next_cell(g, s, 0, 4), std::optional<std::uint32_t>(0));

    g.set_cost(1, 1, 0);
    FlowFieldCache around;
    Cells walk;
    for (std::optional<std::uint32_t> c = 0; c && *c != 8; c = around.next_cell(g, s, 8, *c))
        walk.push_back(*c);
    EXPECT_EQ(walk, (Cells{0, 1, 2, 5}));
    EXPECT_FALSE(around.next_cell(g, s, 8, 4));
}

TEST(FlowFieldCache, CountsHitsAndRebuilds) {
    NavGrid g = grid_of(3, 3);
    g.set_cost(2, 2, 0);
    PathScratch s;
    FlowFieldCache c;
    const auto counts = [&] { return std::vector<std::uint64_t>{c.lookups(), c.hits(), c.rebuilds()}; };
    c.next_cell(g, s, 0, 4);
    EXPECT_EQ(counts(), (std::vector<std::uint64_t>{1, 0, 1}));
    c.next_cell(g, s, 0, 5);
    EXPECT_EQ(counts(), (std::vector<std::uint64_t>{2, 1, 1}));
    EXPECT_FALSE(c.next_cell(g, s, 0, 0));  // the goal itself: none, still a hit
    EXPECT_EQ(counts(), (std::vector<std::uint64_t>{3, 2, 1}));
    EXPECT_FALSE(c.next_cell(g, s, 8, 0));  // blocked goal: nothing counted
    EXPECT_FALSE(c.next_cell(g, s, 9, 0));  // outside
    EXPECT_EQ(counts(), (std::vector<std::uint64_t>{3, 2, 1}));
    EXPECT_EQ(s.flow_builds, 1u);

    // A changed byte makes the cached field stale: the next lookup rebuilds it in its own slot.
    g.set_cost(1, 0, 3);
    c.next_cell(g, s, 0, 4);
    EXPECT_EQ(counts(), (std::vector<std::uint64_t>{4, 2, 2}));
    ASSERT_EQ(c.fields().size(), 1u);
    EXPECT_EQ(c.fields()[0].version, 2u);
}

// Each field's stamp is the lookup count at its last use, hits and builds alike; a lookup that
// counts nothing stamps nothing.
TEST(FlowFieldCache, StampsTellEachFieldsLastUse) {
    NavGrid g = grid_of(3, 3);
    g.set_cost(2, 2, 0);
    PathScratch s;
    FlowFieldCache c;
    using Stamps = std::vector<std::uint64_t>;
    c.next_cell(g, s, 0, 4);
    EXPECT_EQ(c.stamps(), (Stamps{1}));
    c.next_cell(g, s, 1, 4);
    EXPECT_EQ(c.stamps(), (Stamps{1, 2}));
    c.next_cell(g, s, 0, 0);
    EXPECT_EQ(c.stamps(), (Stamps{3, 2}));
    c.next_cell(g, s, 8, 0);
    c.next_cell(g, s, 9, 0);
    EXPECT_EQ(c.stamps(), (Stamps{3, 2}));
    c.next_cell(g, s, 1, 5);
    EXPECT_EQ(c.stamps(), (Stamps{3, 4}));
    EXPECT_EQ(c.stamps().size(), c.fields().size());
}

TEST(FlowFieldCache, KeepsEveryGoalAskedSinceTheGridChanged) {
    NavGrid g = grid_of(6, 6);
    PathScratch s;
    FlowFieldCache c;
    // Twenty goals asked round after round, each unit of a round from another cell: once built,
    // every field stays, however the goals interleave.
    for (int round = 0; round < 3; ++round)
        for (std::uint32_t goal = 0; goal < 20; ++goal) c.next_cell(g, s, goal, (goal * 7 + round) % 36);
    EXPECT_EQ(c.rebuilds(), 20u);
    EXPECT_EQ(c.hits(), 40u);
    EXPECT_EQ(c.fields().size(), 20u);

    // After a change the stale fields are rebuilt in place, oldest first, before the cache grows.
    g.set_cost(5, 5, 4);
    for (std::uint32_t goal : {30u, 31u, 3u}) c.next_cell(g, s, goal, 35);
    EXPECT_EQ(c.fields().size(), 20u);
    EXPECT_EQ(c.fields()[0].goal, 30u);
    EXPECT_EQ(c.fields()[1].goal, 31u);
    EXPECT_EQ(c.fields()[2].goal, 3u);
    EXPECT_EQ(c.next_cell(g, s, 30, 35), std::optional<std::uint32_t>(34));
    EXPECT_EQ(c.rebuilds(), 23u);
    EXPECT_EQ(c.lookups(), c.hits() + c.rebuilds());
}

// Lookups first near the goal and then ever farther make the cache build each field out in
// steps; every answer is the whole build's, on rough, tiered and open grids.
TEST(FlowFieldCache, AnswersAsAWholeBuildFromEveryCell) {
    for (std::uint64_t seed = 1; seed <= 4; ++seed) {
        const NavGrid g = seed <= 3 ? rough_grid(seed, 29, 19) : open_grid(seed, 41, 31);
        Pcg32 rng = Pcg32::seeded(seed * 31);
        PathScratch s;
        FlowFieldCache cache;
        for (int i = 0; i < 5; ++i) {
            const std::uint32_t goal = rng.below(g.cell_count());
            if (g.costs()[goal] == 0) continue;
            FlowField whole;
            whole.rebuild(g, s, goal);
            Cells order(g.cell_count());
            for (std::uint32_t c = 0; c < g.cell_count(); ++c) order[c] = c;
            std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
                return octile_estimate(g, a, goal) < octile_estimate(g, b, goal);
            });
            std::size_t wrong = 0;
            for (const std::uint32_t from : order) {
                std::optional<std::uint32_t> expected;
                if (whole.direction[from] != NO_DIRECTION) {
                    const Direction d = DIRECTIONS[whole.direction[from]];
                    expected = static_cast<std::uint32_t>((from / g.width() + d.dy) * g.width() +
                                                          from % g.width() + d.dx);
                }
                wrong += cache.next_cell(g, s, goal, from) != expected;
            }
            EXPECT_EQ(wrong, 0u) << "seed " << seed << " goal " << goal;
        }
        EXPECT_EQ(cache.lookups(), cache.hits() + cache.rebuilds());
        EXPECT_EQ(cache.rebuilds(), cache.fields().size());
        // More builds than the whole ones and one per field: the fields grew in steps.
        EXPECT_GT(s.flow_builds, 2 * cache.rebuilds());
    }
}

// The cache learns a grid's steps once per version: after a wall goes up, and after tiers make a
// ledge, every cell answers as a whole build on the grid as it is then.
TEST(FlowFieldCache, AnswersForTheGridAsItIsAfterAnEdit) {
    NavGrid g = grid_of(7, 4);
    PathScratch s;
    FlowFieldCache cache;
    const std::uint32_t goal = 7;  // (0, 1)
    const auto wrong_cells = [&] {
        FlowField whole;
        whole.rebuild(g, s, goal);
        std::size_t wrong = 0;
        for (std::uint32_t from = 0; from < g.cell_count(); ++from) {
            std::optional<std::uint32_t> expected;
            if (whole.direction[from] != NO_DIRECTION) {
                const Direction d = DIRECTIONS[whole.direction[from]];
                expected = static_cast<std::uint32_t>((from / 7 + d.dy) * 7 + from % 7 + d.dx);
            }
            wrong += cache.next_cell(g, s, goal, from) != expected;
        }
        return wrong;
    };
    EXPECT_EQ(cache.next_cell(g, s, goal, 13), std::optional<std::uint32_t>(12));
    // A wall across column 3 but for its last row.
    for (std::uint32_t y = 0; y < 3; ++y) g.set_cost(3, y, 0);
    EXPECT_EQ(wrong_cells(), 0u);
    EXPECT_EQ(cache.next_cell(g, s, goal, 11), std::optional<std::uint32_t>(18));
    // Columns 4 on stand a level higher, with no ramp: the far side cannot reach the goal.
    std::vector<std::int8_t> levels(g.cell_count(), 0);
    for (std::uint32_t c = 0; c < g.cell_count(); ++c) levels[c] = c % 7 >= 4 ? 1 : 0;
    ASSERT_TRUE(g.set_tiers(levels, std::vector<std::uint8_t>(g.cell_count(), 0)));
    EXPECT_EQ(wrong_cells(), 0u);
    EXPECT_FALSE(cache.next_cell(g, s, goal, 13));
}

// A lookup beyond what a field has settled goes on with its build instead of starting again: a
// corridor asked near the goal and then at its far end expands each cell once, as one whole build
// does, and the field keeps its distances only until it is whole.
TEST(FlowFieldCache, GoesOnWithABuildWhereItStopped) {
    const NavGrid g = grid_of(60, 1);
    PathScratch whole_scratch;
    FlowField whole;
    whole.rebuild(g, whole_scratch, 0);
    PathScratch s;
    FlowFieldCache c;
    EXPECT_EQ(c.next_cell(g, s, 0, 2), std::optional<std::uint32_t>(1));
    EXPECT_LT(s.flow_expanded, whole_scratch.flow_expanded);
    EXPECT_FALSE(c.fields()[0].distance.empty());
    EXPECT_EQ(c.fields()[0].direction[59], UNSETTLED);
    EXPECT_EQ(c.next_cell(g, s, 0, 59), std::optional<std::uint32_t>(58));
    EXPECT_EQ(s.flow_expanded, whole_scratch.flow_expanded);
    EXPECT_EQ(c.fields()[0].direction, whole.direction);
    EXPECT_TRUE(c.fields()[0].distance.empty());
    EXPECT_EQ(c.rebuilds(), 1u);
    EXPECT_EQ(c.hits(), 1u);
}

TEST(FlowFieldCache, CapacityFollowsTheByteBound) {
    const NavGrid g = grid_of(96, 96);  // 46 081 bytes a field
    EXPECT_EQ(FlowFieldCache().capacity(g), 728u);
    EXPECT_EQ(FlowFieldCache(46081 * 20).capacity(g), 20u);
    EXPECT_EQ(FlowFieldCache(0).capacity(g), FLOW_CACHE_SLOTS);
}

TEST(FlowFieldCache, ReusesAnIdleFieldBeforeGrowing) {
    const NavGrid g = grid_of(4, 4);
    PathScratch s;
    FlowFieldCache c;
    c.next_cell(g, s, 0, 15);
    for (std::uint64_t i = 1; i < FLOW_CACHE_IDLE_LOOKUPS; ++i) c.next_cell(g, s, 1, 15);
    // Goal 0 was asked FLOW_CACHE_IDLE_LOOKUPS lookups before this one: not idle yet.
    c.next_cell(g, s, 2, 15);
    ASSERT_EQ(c.fields().size(), 3u);
    c.next_cell(g, s, 1, 15);
    // Now it is, and goal 3 takes its slot; the others stay.
    c.next_cell(g, s, 3, 15);
    ASSERT_EQ(c.fields().size(), 3u);
    EXPECT_EQ(c.fields()[0].goal, 3u);
    EXPECT_EQ(c.fields()[1].goal, 1u);
    EXPECT_EQ(c.fields()[2].goal, 2u);
    EXPECT_EQ(c.next_cell(g, s, 3, 15), std::optional<std::uint32_t>(11));
    EXPECT_EQ(c.rebuilds(), 4u);
    EXPECT_EQ(c.lookups(), c.hits() + c.rebuilds());
}

TEST(FlowFieldCache, EvictsLeastRecentlyUsedAtCapacity) {
    NavGrid g = grid_of(4, 4);
    PathScratch s;
    FlowFieldCache c(0);
    for (std::uint32_t goal = 0; goal < 8; ++goal) c.next_cell(g, s, goal, 15);
    c.next_cell(g, s, 0, 15);  // goal 0 is now the most recent; goal 1 the oldest
    ASSERT_EQ(c.fields().size(), 8u);
    EXPECT_EQ(c.rebuilds(), 8u);

    c.next_cell(g, s, 8, 15);
    EXPECT_EQ(c.fields().size(), 8u);
    EXPECT_EQ(c.fields()[1].goal, 8u);
    c.next_cell(g, s, 1, 15);  // rebuilt in the slot of the then oldest, goal 2
    EXPECT_EQ(c.fields()[2].goal, 1u);
    EXPECT_EQ(c.rebuilds(), 10u);
    EXPECT_EQ(c.hits(), 1u);
    EXPECT_EQ(c.lookups(), c.hits() + c.rebuilds());
}

}  // namespace
}  // namespace engine_sim
