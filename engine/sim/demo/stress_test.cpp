/*
 * Tests the stress world from its layout to its report: wall and gate over time, starting columns,
 * single units that must move or stand still, repeatable counts, and the field limits. Several
 * tests start from a world with no units, so that only the grid matters or a single spawned unit
 * can be followed as entity 0. Expected cells and positions are written as plain numbers rather
 * than through the constants of the header, so a changed constant shows up here.
 */
#include "engine/sim/demo/stress.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "engine/sim/demo/components.hpp"

namespace engine_sim::demo {
namespace {

Vec2 position_of(const World& w, std::uint32_t index) {
    // Generation 0 suffices because no test despawns a unit. The entity must exist and have a
    // Position, as the pointer is not checked.
    return w.ecs.get<Position>({index, 0})->value;
}

TEST(StressRun, WallGateAndVersions) {
    World w = stress_world(1, 0);
    EXPECT_EQ(w.nav().width(), 96u);
    EXPECT_EQ(w.nav().height(), 96u);
    // One version step for each blocked wall cell: 96 rows less the two openings.
    EXPECT_EQ(w.nav().version(), 94u);
    for (std::uint32_t y = 0; y < 96; ++y) {
        SCOPED_TRACE(y);
        EXPECT_EQ(w.nav().costs()[y * 96 + 48] == 0, y != 47 && y != 48);
        // The neighbouring column must stay open over its full height, which would fail if x and y
        // were exchanged.
        EXPECT_EQ(w.nav().costs()[y * 96 + 47], 1);
    }
    const std::uint32_t gate = 48 * 96 + 48;
    struct Step {
        std::uint64_t ticks;
        std::uint8_t gate_cost;
        std::uint64_t version;
    };
    // The gate flips inside the call that starts at tick 23, so it is still open after 23 ticks
    // and closed after 24. Tick counts must ascend, since the loop only steps forward.
    for (const Step s :
         {Step{23, 1, 94}, Step{24, 0, 95}, Step{46, 0, 95}, Step{47, 1, 96}, Step{70, 0, 97}}) {
        while (w.tick < s.ticks) stress_tick(w);
        EXPECT_EQ(w.nav().costs()[gate], s.gate_cost) << "after " << s.ticks << " ticks";
        EXPECT_EQ(w.nav().version(), s.version) << "after " << s.ticks << " ticks";
    }
}

TEST(StressRun, ArmiesFillColumnsFromTheirEdges) {
    // 9121 units a team: the last of each runs out of grid columns.
    const World w = stress_world(1, 2 * 9121);
    struct Case {
        std::uint32_t index;
        Vec2 at;
        std::uint8_t team;
    };
    // At j = 4512 = 47 * 96 the armies have reached the middle, and team 0 stands in wall column
    // 48. At j = 9120 the columns are 96 and -1, just off the grid on either side.
    const std::vector<Case> cases = {
        {0, {1.5f, 0.5f}, 0},          {1, {94.5f, 0.5f}, 1},
        {2, {1.5f, 1.5f}, 0},          {2 * 95, {1.5f, 95.5f}, 0},
        {2 * 96, {2.5f, 0.5f}, 0},     {2 * 96 + 1, {93.5f, 0.5f}, 1},
        {2 * 4512, {48.5f, 0.5f}, 0},  {2 * 4512 + 1, {47.5f, 0.5f}, 1},
        {2 * 9119, {95.5f, 95.5f}, 0}, {2 * 9119 + 1, {0.5f, 95.5f}, 1},
        {2 * 9120, {96.5f, 0.5f}, 0},  {2 * 9120 + 1, {-0.5f, 0.5f}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(position_of(w, c.index), c.at);
        EXPECT_EQ(w.ecs.get<Team>({c.index, 0})->value, c.team);
        EXPECT_EQ(*w.ecs.get<Health>({c.index, 0}), (Health{30, 30}));
    }
}

TEST(StressRun, UnitsWithoutANextCellStandStill) {
    struct Case {
        const char* what;
        std::uint32_t cell;
        std::uint8_t team;
        std::uint64_t ticks_before;
        bool moves;
    };
    const std::uint32_t gate = 48 * 96 + 48;
    // The last two cases differ by one tick: at 23 the gate closes before steering, so the unit
    // already finds itself in a blocked cell.
    const std::vector<Case> cases = {
        {"on its goal", 4702, 0, 0, false},
        {"in the wall", 48, 1, 0, false},
        {"far from its goal", 4609, 0, 0, true},
        {"any team byte but 0 heads left", 4702, 7, 0, true},
        {"in the gate while it is open", gate, 0, 22, true},
        {"in the gate as it closes", gate, 0, 23, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        World w = stress_world(3, 0);
        while (w.tick < c.ticks_before) stress_tick(w);
        // Spawned after the warm-up ticks, so the unit is still at its cell centre when the one
        // measured tick begins.
        spawn_at(w, c.team, c.cell);
        const Vec2 start = position_of(w, 0);
        EXPECT_EQ(start,
                  (Vec2{static_cast<float>(c.cell % 96) + 0.5f, static_cast<float>(c.cell / 96) + 0.5f}));
        stress_tick(w);
        EXPECT_EQ(position_of(w, 0) != start, c.moves);
        EXPECT_EQ(w.ecs.get<Velocity>({0, 0})->value != (Vec2{0, 0}), c.moves);
    }
}

TEST(StressRun, ReportsAreRepeatableAndCountTheWork) {
    const StressReport a = run(9, 400, 250);
    EXPECT_EQ(run(9, 400, 250), a);
    EXPECT_EQ(a.ticks, 250u);
    EXPECT_EQ(a.units, 400u);
    EXPECT_EQ(a.report.entity_count, 400u);
    // Four components on each of 400 units.
    EXPECT_EQ(a.report.component_values, 1600u);
    // Two goals per grid version at the least: the gate flipped ten times, the goals swapped twice.
    EXPECT_GE(a.flow_field_rebuilds, 22u);
    EXPECT_GT(a.cells_expanded, a.flow_field_rebuilds);

    const StressReport other_seed = run(10, 400, 250);
    EXPECT_NE(other_seed.report.checksum, a.report.checksum);
    // Another seed changes the whole checksum but not the entity part, because motion uses no
    // random numbers.
    EXPECT_EQ(other_seed.report.entity_checksum, a.report.entity_checksum);

    const StressReport empty = run(9, 0, 30);
    EXPECT_EQ(empty.report.entity_count, 0u);
    // With no units, no path is asked for, so the gate flip at tick 23 causes no rebuild.
    EXPECT_EQ(empty.flow_field_rebuilds, 0u);
    const StressReport layout = run(9, 10, 0);
    EXPECT_EQ(layout.report, checksum(stress_world(9, 10)));
    EXPECT_EQ(layout.cells_expanded, 0u);
}

TEST(StressRun, MotionStaysInsideTheField) {
    // The last unit of each team starts outside the field, at x = 96.5 and -0.5, and one tick must
    // bring both back to the edge.
    World w = stress_world(5, 2 * 9121);
    stress_tick(w);
    for (const auto& [e, p] : w.ecs.collect1<Position>()) {
        ASSERT_GE(p.value.x, 0.0f) << engine_ecs::to_text(e);
        ASSERT_LE(p.value.x, 96.0f) << engine_ecs::to_text(e);
        ASSERT_GE(p.value.y, 0.0f);
        ASSERT_LE(p.value.y, 96.0f);
    }
}

}  // namespace
}  // namespace engine_sim::demo
