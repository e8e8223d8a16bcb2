// Lookups, power, unit delivery, production queues and building placement.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/assets/terrain.hpp"
#include "spiele/kalmor3d/rules/match_fixture_test.hpp"
#include "spiele/kalmor3d/rules/power.hpp"
#include "spiele/kalmor3d/rules/production.hpp"

namespace kalmor3d::rules {
namespace {

using ::testing::ElementsAre;
using ::testing::Optional;

// --- Lookups -------------------------------------------------------------------------------------

TEST(Lookups, NavFromTerrainUsesTheGroundCosts) {
    using engine_assets::Ground;
    // One cell of each ground kind in row order, so the expected costs read off directly: road 1,
    // earth and sand 2, rubble 3, cliff and water 0. A cost of 0 marks a tile that the free-tile
    // searches skip.
    engine_assets::TerrainParts parts;
    parts.width = 3;
    parts.height = 2;
    parts.players = 1;
    parts.ground = {Ground::Road, Ground::Earth, Ground::Sand, Ground::Rubble, Ground::Cliff, Ground::Water};
    parts.kalmor = std::vector<std::uint8_t>(6, 0);
    parts.starts = {0};
    parts.blossoms = {2};
    auto terrain = engine_assets::Terrain::from_parts(std::move(parts));
    ASSERT_TRUE(terrain.has_value()) << terrain.error().message;
    const auto grid = nav_from_terrain(*terrain);
    EXPECT_THAT(grid.costs(), ElementsAre(1, 2, 2, 3, 0, 0));
    // A grid made from terrain alone carries costs but no tiers.
    EXPECT_FALSE(grid.tiers().has_value());
}

// Coordinates round to the nearest tile before the bounds check, so the map reaches almost half a
// tile past its outermost centres. On the ten-wide grid (2.5, 1.5) becomes column 3, row 2, which
// is tile 2 * 10 + 3 = 23. At -0.4 a point still rounds to column 0, while -0.6 rounds to -1 and
// is outside.
TEST(Lookups, PointsBecomeTilesByRoundingHalvesAway) {
    Match m(10, 10);
    const auto& g = m.world.nav();
    EXPECT_THAT(tile_of_point(g, -0.4f, 0.0f), Optional(0u));
    EXPECT_EQ(tile_of_point(g, -0.6f, 0.0f), std::nullopt);
    EXPECT_THAT(tile_of_point(g, 2.5f, 1.5f), Optional(23u));
    EXPECT_EQ(tile_of_point(g, 10.0f, 0.0f), std::nullopt);
    // NaN and infinity have no tile, so they must be turned away before any conversion to an
    // integer.
    EXPECT_EQ(tile_of_point(g, std::nanf(""), 0.0f), std::nullopt);
    EXPECT_EQ(tile_of_point(g, std::numeric_limits<float>::infinity(), 0.0f), std::nullopt);
    // A coordinate too large for the integer type saturates instead of wrapping round to a tile
    // that exists.
    EXPECT_EQ(tile_coord(1e30f), std::numeric_limits<std::uint32_t>::max());
}

TEST(Lookups, ScaleHealthAndCentres) {
    // The first value is scaled by the ratio of the third to the second: 50 * 1500 / 100 = 750.
    EXPECT_EQ(scale_health(50, 100, 1500), 750);
    // The result never drops below 1, so rescaling cannot leave something at zero health.
    EXPECT_EQ(scale_health(0, 100, 1500), 1);
    // A divisor of zero counts as 1, which gives 7 * 3 = 21 rather than a division by zero.
    EXPECT_EQ(scale_health(7, 0, 3), 21);
    // The product is far beyond 32 bits and has to be clamped to the largest value.
    EXPECT_EQ(scale_health(std::numeric_limits<std::int32_t>::max(), 1, 1000),
              std::numeric_limits<std::int32_t>::max());
    Match m(10, 4);
    EXPECT_EQ(centre_of(m.world, 13), (std::pair{3.0f, 1.0f}));
    // The grid holds 10 * 4 = 40 tiles, numbered 0 to 39, so 40 is the first index outside.
    EXPECT_EQ(centre_of(m.world, 40), std::nullopt);
    EXPECT_EQ(treasury_of(m.world, 3), std::nullopt);
}

// The row lookups read the catalog they are handed, so a match built with rows of its own sees those.
TEST(Lookups, StatsSpeedAndFootprintComeFromTheGivenCatalog) {
    using Stats = std::pair<std::uint32_t, std::int32_t>;
    // Stats pairs the cost with the health, in that order.
    const auto& shipped = *catalog::shipped();
    EXPECT_EQ(unit_stats(shipped, UnitKind::Rifleman), (Stats{200, 100}));
    EXPECT_EQ(unit_stats(shipped, UnitKind::Harvester), (Stats{900, 250}));
    EXPECT_EQ(building_stats(shipped, BuildingKind::Refinery), (Stats{1400, 900}));
    EXPECT_EQ(building_stats(shipped, BuildingKind::Base), (Stats{0, 1500}));
    EXPECT_EQ(speed_of(shipped, UnitKind::Rifleman), 2.0f);
    EXPECT_THAT(footprint_cost_uniform(shipped, BuildingKind::Refinery, 9), ElementsAre(9, 9, 9, 9, 9, 9));

    // Cost, health and speed all change in the replacement row. A lookup that still read the
    // shipped catalog would return 200, 100 or 2.0 and fail below.
    const auto units = fixtures::shipped_catalog_with(
        "id: \"rifleman\", category: Infantry, cost: 200, health: 100,\n"
        "            width: 1, height: 1, energy: 0, armor: None,\n"
        "            prerequisites: [\"barracks\"], producers: [\"barracks\"],\n"
        "            speed: 2.0,",
        "id: \"rifleman\", category: Infantry, cost: 250, health: 120,\n"
        "            width: 1, height: 1, energy: 0, armor: None,\n"
        "            prerequisites: [\"barracks\"], producers: [\"barracks\"],\n"
        "            speed: 1.5,");
    EXPECT_EQ(unit_stats(*units, UnitKind::Rifleman), (Stats{250, 120}));
    EXPECT_EQ(speed_of(*units, UnitKind::Rifleman), 1.5f);

    // The new size of 4 by 1 also changes the number of footprint cells from six to four, so the
    // uniform cost list shows whether width and height come from the given rows.
    const auto buildings = fixtures::shipped_catalog_with(
        "id: \"refinery\", category: Building, cost: 1400, health: 900,\n            width: 3, height: 2,",
        "id: \"refinery\", category: Building, cost: 1450, health: 950,\n            width: 4, height: 1,");
    EXPECT_EQ(building_stats(*buildings, BuildingKind::Refinery), (Stats{1450, 950}));
    EXPECT_THAT(footprint_cost_uniform(*buildings, BuildingKind::Refinery, 0), ElementsAre(0, 0, 0, 0));
}

// --- Power ---------------------------------------------------------------------------------------

TEST(Power, SupplyOverDemand) {
    Match m;
    m.add_player(0, 0);
    m.add_building(0, BuildingKind::Base, 0, 0);
    // The breakdown lists power made, power needed and the percentage. The base makes and needs
    // nothing, and with no demand the percentage is 200.
    EXPECT_EQ(power_breakdown(m.world, 0), (PowerBreakdown{0, 0, 200}));
    const EntityId plant = m.add_building(0, BuildingKind::PowerPlant, 4, 0);
    m.add_building(0, BuildingKind::Refinery, 7, 0);
    // The plant makes 100 and the refinery needs 40, so the supply is 100 * 100 / 40 = 250. The
    // 200 seen without demand is therefore no upper limit.
    EXPECT_EQ(power_supply(m.world, 0), 250);
    m.add_building(0, BuildingKind::Barracks, 11, 0);
    m.add_building(0, BuildingKind::WarFactory, 14, 0);
    m.add_building(0, BuildingKind::Radar, 18, 0);
    m.add_building(1, BuildingKind::PowerPlant, 21, 0);  // another player's plant never counts
    // Demand is now 130, and 100 * 100 / 130 = 76.9 is cut to 76.
    EXPECT_EQ(power_breakdown(m.world, 0), (PowerBreakdown{100, 130, 76}));
    ASSERT_TRUE(m.world.ecs.despawn(plant).has_value());
    EXPECT_EQ(power_supply(m.world, 0), 0);
    // Without any supply the tempo stays at 25, so production slows down but does not stop.
    EXPECT_EQ(build_tempo(power_supply(m.world, 0)), 25u);
    (void)m.world.ecs.insert(treasury_of(m.world, 0)->first, parts::CheatFlags{true, false});
    // The first cheat flag lifts only the percentage to 200; the real figures of 0 made and 130
    // needed stay visible.
    EXPECT_EQ(power_breakdown(m.world, 0), (PowerBreakdown{0, 130, 200}));
}

// --- Delivery ------------------------------------------------------------------------------------

TEST(Delivery, ExitTileSearchesTheExitSideCentreFirst) {
    Match m;
    // The reference shows the live grid, so every set_cost below changes what the next search
    // finds.
    const auto& g = m.world.nav();
    // The 3 by 3 building covers rows 10 to 12, so its south side is row 13 and the centre column
    // is 10 + 3 / 2 = 11. As tiles get blocked, the search goes on to the left neighbour, then the
    // right one, and only then to the next row out.
    EXPECT_THAT(exit_tile(g, m.tile(10, 10), 3, 3, catalog::ExitDir::Sued), Optional(m.tile(11, 13)));
    m.set_cost(11, 13, 0);
    EXPECT_THAT(exit_tile(g, m.tile(10, 10), 3, 3, catalog::ExitDir::Sued), Optional(m.tile(10, 13)));
    m.set_cost(10, 13, 0);
    EXPECT_THAT(exit_tile(g, m.tile(10, 10), 3, 3, catalog::ExitDir::Sued), Optional(m.tile(12, 13)));
    m.set_cost(12, 13, 0);
    EXPECT_THAT(exit_tile(g, m.tile(10, 10), 3, 3, catalog::ExitDir::Sued), Optional(m.tile(11, 14)));
    // With an even width the centre is the higher of the two middle columns: 4 + 2 / 2 = 5.
    EXPECT_THAT(exit_tile(g, m.tile(4, 4), 2, 2, catalog::ExitDir::Nord), Optional(m.tile(5, 3)));
    // The building touches the top edge, so its north side has no tiles. The search does not turn
    // to another side.
    EXPECT_EQ(exit_tile(g, m.tile(4, 0), 2, 2, catalog::ExitDir::Nord), std::nullopt);
    EXPECT_THAT(exit_tile(g, m.tile(4, 4), 2, 2, catalog::ExitDir::Ost), Optional(m.tile(6, 5)));
    EXPECT_THAT(exit_tile(g, m.tile(4, 4), 2, 2, catalog::ExitDir::West), Optional(m.tile(3, 5)));
}

TEST(Delivery, FreeTilesWalkTheRings) {
    Match m;
    // All tiles are free here, so the first tile of ring 1, its top left corner, wins.
    EXPECT_THAT(free_tile_near(m.world, m.tile(5, 5)), Optional(m.tile(4, 4)));
    // Blocks the whole of ring 1 and leaves the middle alone, which forces the walk out to the
    // corner of ring 2.
    for (std::uint32_t y = 4; y <= 6; ++y)
        for (std::uint32_t x = 4; x <= 6; ++x)
            if (x != 5 || y != 5) m.set_cost(x, y, 0);
    EXPECT_THAT(free_tile_near(m.world, m.tile(5, 5)), Optional(m.tile(3, 3)));
    EXPECT_THAT(free_tiles_near(m.world, m.tile(10, 10), 3),
                Optional(ElementsAre(m.tile(9, 9), m.tile(10, 9), m.tile(11, 9))));
    // The start tile is free and its only neighbour is blocked. The answer is still none, because
    // the start tile does not count.
    Match tiny(2, 1);
    tiny.set_cost(1, 0, 0);
    EXPECT_EQ(free_tile_near(tiny.world, 0), std::nullopt);
    // Tile numbers start at 0, so 32 * 32 lies past the last tile of the default map. A start
    // outside the map gives no list at all.
    EXPECT_EQ(free_tiles_near(m.world, 32 * 32, 1), std::nullopt);
}

TEST(Delivery, SpawnedAircraftAndPaidUnits) {
    Match m;
    m.add_player(0, 250);
    // The finished unit is not charged for: the 250 credits are still whole when the rifleman is
    // bought below, and 250 - 200 leaves the 50 checked there.
    const auto gunship = spawn_finished_unit(m.world, 0, UnitKind::Gunship, 3, 3, m.log);
    ASSERT_TRUE(gunship.has_value());
    const auto* f = m.world.ecs.get<parts::Flight>(*gunship);
    ASSERT_NE(f, nullptr);
    // An aircraft is delivered with its Flight part already filled: loaded, in the launching phase
    // and with its own flight profile.
    EXPECT_EQ(f->ammo, 6u);
    EXPECT_EQ(f->phase, parts::FlightPhase::Launching);
    EXPECT_EQ(f->profile, parts::FlightProfile::Hover);
    EXPECT_EQ(m.treasury(0).produced, 1u);
    // A refused purchase leaves no trace. The credits, the produced count and the list of events
    // below only fit the gunship and the rifleman.
    EXPECT_EQ(train_unit(m.world, 0, UnitKind::Tank, 4, 4, m.log), std::nullopt);
    EXPECT_TRUE(train_unit(m.world, 0, UnitKind::Rifleman, 4, 4, m.log).has_value());
    EXPECT_EQ(m.treasury(0).credits, 50u);
    EXPECT_EQ(m.treasury(0).produced, 2u);
    EXPECT_THAT(m.words(), ElementsAre("trained", "trained"));
}

// --- Production ----------------------------------------------------------------------------------

TEST(Production, RiflemanAtFullPowerPaysExactlyItsCost) {
    StepState s{10000, 0, 0, 0};
    std::uint32_t ticks = 0;
    // At a supply of 200 each call adds one point of progress, so the loop ends after exactly 62
    // calls.
    while (s.progress < 62) {
        const auto before = s;
        s = produce_step(200, 62, 200, s);
        // Each tick charges the difference between two rounded-down running totals. The totals go
        // 3, 6, 9, 12, 16, so single ticks cost 3 or 4, and the rounding evens out to exactly 200
        // at the end. Charging a fixed 200 / 62 = 3 per tick would collect only 186.
        EXPECT_EQ(before.credits - s.credits, 200 * s.progress / 62 - 200 * before.progress / 62);
        ++ticks;
    }
    EXPECT_EQ(ticks, 62u);
    EXPECT_EQ(s.paid, 200u);
    EXPECT_EQ(s.credits, 9800u);
}

TEST(Production, HalfPowerCarriesTempoPoints) {
    // The values fit 25 plus three quarters of the supply, rounded down: 62.5 gives 62 and 99.25
    // gives 99. A negative supply counts as none.
    EXPECT_EQ(build_tempo(50), 62u);
    EXPECT_EQ(build_tempo(99), 99u);
    EXPECT_EQ(build_tempo(-5), 25u);
    StepState s{10000, 0, 0, 0};
    std::vector<std::uint16_t> akkus;
    std::vector<std::uint32_t> progress;
    // Each call adds 62 tempo points, and every full 100 turns into one point of progress while
    // the rest is carried over. The second call reaches 124, which leaves 24 and progress 1; the
    // fourth reaches 148, which leaves 48 and progress 2.
    for (int i = 0; i < 7; ++i) {
        s = produce_step(50, 62, 200, s);
        akkus.push_back(s.akku);
        progress.push_back(s.progress);
    }
    EXPECT_THAT(akkus, ElementsAre(62, 24, 86, 48, 10, 72, 34));
    EXPECT_THAT(progress, ElementsAre(0, 1, 1, 2, 3, 3, 4));
    // A step that cannot be paid returns the state untouched, so a broke player does not even
    // gather tempo points.
    const StepState broke{0, 3, 9, 50};
    EXPECT_EQ(produce_step(200, 62, 200, broke), broke);
}

// Two matches of one process, each built with its own catalog: the same order takes the time and
// the price of the match's own rows.
TEST(Production, EachMatchProducesByTheCatalogItWasBuiltWith) {
    Match shipped;
    Match priced(32, 32, 2,
                 fixtures::shipped_catalog_with("id: \"rifleman\", category: Infantry, cost: 200,",
                                                "id: \"rifleman\", category: Infantry, cost: 640,"));
    for (Match* m : {&shipped, &priced}) {
        m->add_player(0, 10000);
        // The last three numbers of an entry are its progress, the credits paid so far and the
        // carried tempo points. The post is looked up in the catalog of the match that owns the
        // queue.
        m->queue(0).entries.push_back(
            {rules::post_of(catalog::of(m->world), UnitKind::Rifleman), UnitKind::Rifleman, 0, 0, 0});
    }
    // Nothing needs power here, so both orders run at full tempo, and 62 ticks are just enough for
    // the rifleman at 200 credits.
    for (int tick = 0; tick < 62; ++tick)
        for (Match* m : {&shipped, &priced}) advance_production(m->world, {}, m->log);
    // No barracks to leave: the finished rifleman waits at the head of the queue.
    EXPECT_EQ(shipped.queue(0).entries.front().progress, 62u);
    EXPECT_EQ(shipped.treasury(0).credits, 9800u);
    EXPECT_EQ(priced.queue(0).entries.front().progress, 62u);
    // The dearer rifleman takes 200 ticks. After 62 of them 640 * 62 / 200 = 198 credits are paid,
    // which leaves 9802.
    EXPECT_EQ(priced.treasury(0).credits, 10000u - 640u * 62u / 200u);
    // 262 ticks in all are more than either order needs. The surplus ticks show that a finished
    // entry that has to wait is not charged again.
    for (int tick = 0; tick < 200; ++tick)
        for (Match* m : {&shipped, &priced}) advance_production(m->world, {}, m->log);
    EXPECT_EQ(shipped.treasury(0).credits, 9800u);
    EXPECT_EQ(priced.queue(0).entries.front().progress, 200u);
    EXPECT_EQ(priced.treasury(0).credits, 9360u);
}

TEST(Production, FinishedUnitLeavesTheProducerWithTheSmallerTileNextTick) {
    Match m;
    m.add_player(0, 100000);
    // The barracks with the larger tile is added first on purpose, so the order of creation cannot
    // explain which building delivers.
    m.add_building(0, BuildingKind::Barracks, 20, 20);
    m.add_building(0, BuildingKind::Barracks, 4, 4);
    (void)m.world.ecs.insert(treasury_of(m.world, 0)->first, parts::CheatFlags{false, true});
    m.queue(0).entries.push_back({1, UnitKind::Rifleman, 0, 0, 0});
    // The second cheat flag completes the entry in one tick and for free, but the unit leaves only
    // on the next tick. The log therefore stays empty after this call.
    advance_production(m.world, {}, m.log);
    EXPECT_EQ(m.queue(0).entries.at(0).progress, 62u);
    EXPECT_EQ(m.queue(0).entries.at(0).paid, 0u);
    EXPECT_TRUE(m.log.events.empty());
    advance_production(m.world, {}, m.log);
    EXPECT_TRUE(m.queue(0).entries.empty());
    ASSERT_THAT(m.words(), ElementsAre("trained"));
    const auto* pos = m.world.ecs.get<parts::Position>(*m.last().entity);
    EXPECT_EQ(*pos, (parts::Position{5, 6}));  // barracks at (4, 4) leaves south, centre first
    EXPECT_EQ(m.treasury(0).credits, 100000u);
}

TEST(Production, RallyPointsGiveTheNewUnitItsGoal) {
    Match m(16, 16);
    m.add_player(0, 100000);
    const EntityId barracks = m.add_building(0, BuildingKind::Barracks, 4, 4);
    const auto deliver = [&] {
        // The entry goes in finished and fully paid, so a single advance delivers it. Clearing the
        // log first leaves only the events of this delivery.
        m.queue(0).entries.push_back({1, UnitKind::Rifleman, 62, 200, 0});
        m.log.events.clear();
        advance_production(m.world, {}, m.log);
    };
    (void)m.world.ecs.insert(barracks, parts::Rally{parts::Richtung{0, 1}});
    deliver();
    EXPECT_THAT(m.words(), ElementsAre("trained", "ordered"));
    // A direction is stretched to four tiles from the spawn tile: (5, 6) plus (0, 4) gives (5,
    // 10).
    EXPECT_EQ(m.last().value, m.tile(5, 10));
    (void)m.world.ecs.insert(barracks, parts::Rally{parts::Richtung{0, -1}});
    deliver();  // four tiles north of (5, 6) is still on the map
    EXPECT_EQ(m.last().value, m.tile(5, 2));
    (void)m.world.ecs.insert(barracks, parts::Rally{parts::Richtung{1, 1}});
    m.world.set_nav_cost(5, 6, 2);
    (void)m.world.ecs.insert(barracks, parts::Rally{parts::Richtung{-2, 0}});
    deliver();  // past the west edge: the spawn tile itself
    EXPECT_EQ(m.last().value, m.tile(5, 6));
    // The rally point itself is blocked, so the goal moves to the first free tile of the ring
    // around it, its top left corner (11, 11).
    m.set_cost(12, 12, 0);
    (void)m.world.ecs.insert(barracks, parts::Rally{parts::Punkt{m.tile(12, 12)}});
    deliver();
    EXPECT_EQ(m.last().value, m.tile(11, 11));
}

TEST(Production, PostsAdvanceIndependentlyAndBuildingsWait) {
    Match m;
    m.add_player(0, 100000);
    m.add_building(0, BuildingKind::Barracks, 4, 4);
    m.add_building(0, BuildingKind::PowerPlant, 10, 4);
    auto& q = m.queue(0);
    // This plant is complete. Unlike a unit it does not leave the queue by itself but waits to be
    // placed, and until then it holds up the barracks behind it on post 0.
    q.entries.push_back({0, BuildingKind::PowerPlant, 136, 300, 0});
    q.entries.push_back({0, BuildingKind::Barracks, 0, 0, 0});
    q.entries.push_back({1, UnitKind::Rifleman, 0, 0, 0});
    // Progress does not depend on a producing building: there is no war factory in this match, yet
    // the tank advances.
    q.entries.push_back({2, UnitKind::Tank, 0, 0, 0});
    advance_production(m.world, {}, m.log);
    const auto& e = m.queue(0).entries;
    ASSERT_EQ(e.size(), 4u);
    EXPECT_EQ(e[0].progress, 136u);
    EXPECT_EQ(e[1].progress, 0u);
    EXPECT_EQ(e[2].progress, 1u);
    EXPECT_EQ(e[3].progress, 1u);
}

// --- Placement -----------------------------------------------------------------------------------

TEST(Placement, PreviewPastTheEdgeShowsEveryCell) {
    Match m(10, 10);
    m.add_player(0, 0);
    m.add_building(0, BuildingKind::PowerPlant, 5, 5);
    // The base covers columns 8 to 10, and column 10 is already off the map. The preview still
    // returns all nine cells, so the one at index 2 can be shown as not buildable, and a single
    // such cell makes the whole placement invalid.
    const auto p = placement_preview(m.world, 0, BuildingKind::Base, m.tile(8, 2));
    ASSERT_EQ(p.cells.size(), 9u);
    EXPECT_TRUE(p.cells[0].buildable);
    EXPECT_FALSE(p.cells[2].buildable);
    EXPECT_EQ(p.cells[2].x, 10);
    EXPECT_TRUE(p.near);
    EXPECT_FALSE(p.valid);
}

TEST(Placement, NearnessIsSixTilesFromTheFootprint) {
    Match m;
    m.add_player(0, 0);
    m.add_building(0, BuildingKind::PowerPlant, 5, 5);  // lower-right corner (6, 6)
    // The distance counts per axis, not as a straight line: (12, 12) is six columns and six rows
    // from the corner (6, 6) and passes, while a seventh on either axis fails.
    EXPECT_TRUE(near_own_building(m.world, 0, m.tile(12, 12)));
    EXPECT_FALSE(near_own_building(m.world, 0, m.tile(13, 12)));
    EXPECT_FALSE(near_own_building(m.world, 0, m.tile(12, 13)));
    // The tile belongs to a building of player 0, which does nothing for player 1.
    EXPECT_FALSE(near_own_building(m.world, 1, m.tile(6, 6)));
}

TEST(Placement, PurchaseNeedsTheFullPrice) {
    Match m;
    m.add_player(0, 599);
    m.add_building(0, BuildingKind::Base, 2, 2);
    // The turret costs 600. One credit short, the purchase must change nothing: the credits and
    // the ground cost stay as they were, and no event is written.
    EXPECT_EQ(place_building(m.world, 0, BuildingKind::GunTurret, m.tile(6, 2), m.log), std::nullopt);
    EXPECT_EQ(m.treasury(0).credits, 599u);
    EXPECT_EQ(m.world.nav().costs()[m.tile(6, 2)], 2);
    credit(m.world, 0, 1);
    const auto turret = place_building(m.world, 0, BuildingKind::GunTurret, m.tile(6, 2), m.log);
    ASSERT_TRUE(turret.has_value());
    EXPECT_EQ(m.treasury(0).credits, 0u);
    EXPECT_EQ(m.treasury(0).produced, 2u);  // the base counted once
    EXPECT_NE(m.world.ecs.get<parts::Cooldown>(*turret), nullptr);
    EXPECT_THAT(m.words(), ElementsAre("built"));
}

TEST(Placement, RefineryThroughTheQueueBringsAHarvester) {
    Match m;
    m.add_player(0, 0);
    m.add_building(0, BuildingKind::Base, 2, 2);
    // One cell of the coming footprint gets a cost of its own, so the saved list below shows both
    // the values and their order. Tile (7, 3) is the middle of the second row, index 4.
    m.set_cost(7, 3, 1);
    // The player owns no credits, so neither the refinery nor the harvester that comes with it may
    // be charged here.
    const auto refinery = place_finished_building(m.world, 0, BuildingKind::Refinery, m.tile(6, 2), m.log);
    ASSERT_TRUE(refinery.has_value());
    EXPECT_THAT(m.words(), ElementsAre("built", "trained"));
    EXPECT_EQ(m.treasury(0).produced, 3u);  // the base, the refinery, its harvester
    const auto* b = m.world.ecs.get<parts::Building>(*refinery);
    EXPECT_THAT(b->footprint_cost, ElementsAre(2, 2, 2, 2, 1, 2));
    const auto tiles = footprint_tiles(m.world.nav(), m.tile(6, 2), 3, 2);
    // The building blocks its tiles; the earlier costs survive only in footprint_cost.
    for (const auto t : *tiles) EXPECT_EQ(m.world.nav().costs()[t], 0);
}

TEST(Placement, ReadyBuildingAnswers) {
    Match m;
    m.add_player(0, 0);
    m.add_building(0, BuildingKind::Base, 2, 2);
    place_ready_building(m.world, 0, m.tile(6, 2), m.log);
    EXPECT_EQ(m.words().back(), "nothing-ready");
    m.queue(0).entries.push_back({0, BuildingKind::PowerPlant, 136, 300, 0});
    // Both changes prepare a refusal. Cost 3 can be driven on but not built on, and (7, 7) is a
    // corner of the 2 by 2 plant when it is placed at (6, 6).
    m.set_cost(6, 2, 3);
    m.set_cost(7, 7, 0);
    struct Case {
        std::uint32_t x, y;
        const char* word;
    };
    for (const Case c :
         {Case{6, 2, "refused-ground"}, Case{20, 20, "refused-too-far"}, Case{6, 6, "refused"}}) {
        place_ready_building(m.world, 0, m.tile(c.x, c.y), m.log);
        EXPECT_EQ(m.words().back(), c.word) << c.x << "," << c.y;
        EXPECT_EQ(m.last().value, m.tile(c.x, c.y));
    }
    // A refused click keeps the finished building in the queue, so the player can try another
    // tile.
    EXPECT_EQ(m.queue(0).entries.size(), 1u);
    place_ready_building(m.world, 0, m.tile(3, 6), m.log);
    EXPECT_EQ(m.words().back(), "built");
    EXPECT_TRUE(m.queue(0).entries.empty());
}

TEST(Placement, ClickOnOwnBuildingTrainsAUnit) {
    Match m;
    m.add_player(0, 899);
    m.add_player(1, 0);
    const EntityId refinery = m.add_building(0, BuildingKind::Refinery, 4, 4);
    const EntityId factory = m.add_building(0, BuildingKind::WarFactory, 10, 4);
    const EntityId enemy = m.add_building(1, BuildingKind::Barracks, 20, 4);
    m.log.events.clear();
    // Any footprint tile works as a click target, not only the corner where the building was
    // placed. A harvester costs 900, so 899 credits are one too few.
    order_from_tile(m.world, 0, m.tile(5, 5), m.log);
    EXPECT_EQ(m.last().kind.view(), "refused-funds");
    EXPECT_EQ(m.last().entity, refinery);
    EXPECT_EQ(m.last().value, 2u);
    credit(m.world, 0, 1);
    order_from_tile(m.world, 0, m.tile(5, 5), m.log);
    EXPECT_EQ(m.last().kind.view(), "trained");
    EXPECT_EQ(m.treasury(0).credits, 0u);
    // The player has 0 credits left, yet the answer is the plain refusal and not the one about
    // funds.
    order_from_tile(m.world, 0, m.tile(11, 5), m.log);
    EXPECT_EQ(m.last().kind.view(), "refused");
    EXPECT_EQ(m.last().entity, factory);
    // A click on a foreign building trains nothing, but the event still names that building.
    order_from_tile(m.world, 0, m.tile(21, 5), m.log);
    EXPECT_EQ(m.last().kind.view(), "refused");
    EXPECT_EQ(m.last().entity, enemy);
    order_from_tile(m.world, 0, m.tile(0, 30), m.log);
    EXPECT_EQ(m.last().entity, std::nullopt);
}

}  // namespace
}  // namespace kalmor3d::rules
