/*
 * Pins down the built-in map, the opening world made from it, the refusal of unplayable maps, and
 * the outcome, tallies and entity report read from a match. The cases share one game from
 * shared_game(), whose map, sight, effects and focus are set anew by a build, so a test reads them
 * after its own build and before the next. The worlds themselves are separate values and can be
 * changed freely. Entities are addressed by fixed indexes, which hold only while build keeps its
 * spawn order.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/sim/checksum.hpp"
#include "engine/sim/full_snapshot.hpp"
#include "engine/test_support/error_matchers.hpp"
#include "platform/json/tree.hpp"
#include "spiele/common/computer.hpp"
#include "spiele/kalmor3d/game/game_fixture_test.hpp"
#include "spiele/kalmor3d/game/texts.hpp"
#include "spiele/kalmor3d/rules/ai.hpp"
#include "spiele/kalmor3d/rules/catalog.hpp"
#include "spiele/kalmor3d/rules/parts.hpp"

namespace kalmor3d::game {
namespace {

using engine_core::ErrorCode;
using engine_test_support::FailsWith;
using engine_test_support::HasHint;
using ::testing::AllOf;

// Reduces a world to player, kind and place of whatever has an owner and a position, leaving out
// ids, health and the world's own state. Two worlds can so be compared for their layout even when
// their seeds differ. Whatever has no Unit part is labelled a building.
std::vector<std::tuple<std::uint8_t, std::string, float, float>> things(const World& world) {
    std::vector<std::tuple<std::uint8_t, std::string, float, float>> out;
    for (const auto& [id, owner, pos] : world.ecs.collect<parts::Owner, parts::Position>())
        out.emplace_back(owner.player, world.ecs.get<parts::Unit>(id) ? "unit" : "building", pos.x, pos.y);
    return out;
}

TEST(BuiltInMap, IsTheCanonicalTextOfAFairTwoPlayerMap) {
    const auto map = builtin_map();
    EXPECT_EQ(map.to_text(), presentation_role(shared_game()).default_map_text());
    EXPECT_EQ(map.width(), 96u);
    EXPECT_EQ(map.height(), 96u);
    EXPECT_EQ(map.players(), 2u);
    EXPECT_EQ(map.start_value(), 481516u);
    // On a width of 96 these are column 50, row 8 and column 45, row 87. They are each other's
    // image under the half turn checked below: 9215 - 818 = 8397.
    EXPECT_EQ(std::vector<std::uint32_t>(map.starts().begin(), map.starts().end()),
              (std::vector<std::uint32_t>{818, 8397}));
    EXPECT_EQ(map.blossoms().size(), 18u);
    EXPECT_TRUE(map.elevation().has_value());
    EXPECT_FALSE(map.tiers().has_value());
    EXPECT_TRUE(map.starts_are_mutually_reachable());
    // Fair: the map maps onto itself turned half way round, ground, resources and heights alike.
    for (std::uint32_t i = 0; i < map.tile_count(); ++i) {
        // A half turn sends column c, row r to 95 - c, 95 - r, which in the flat list is simply
        // the index counted from the other end: tile 0 meets tile 9215. An uneven map would favour
        // one of the two starts.
        const std::uint32_t j = map.tile_count() - 1 - i;
        ASSERT_EQ(map.ground()[i], map.ground()[j]) << i;
        ASSERT_EQ(map.kalmor()[i], map.kalmor()[j]) << i;
        ASSERT_EQ((*map.elevation())[i], (*map.elevation())[j]) << i;
    }
    // Makes sure the map has at least one tile of each of these grounds, since the symmetry above
    // would also hold for a map of one ground throughout.
    for (const auto g : {engine_assets::Ground::Water, engine_assets::Ground::Road,
                         engine_assets::Ground::Tree, engine_assets::Ground::Cliff})
        EXPECT_NE(std::find(map.ground().begin(), map.ground().end(), g), map.ground().end());
    EXPECT_GT(map.kalmor_total(), 1000u);
}

TEST(MatchBuild, TheBuiltInMapBuildsTheOpeningWorld) {
    Kalmor& game = shared_game();
    const auto map = builtin_map();
    auto world = game_role(game).build(SetupFor{}.of(map));
    ASSERT_TRUE(world.has_value()) << world.error().to_text();
    const auto ids = world->ecs.live_entities();
    // One map entity, one computer entity, two accounts, and a base with three riflemen for both
    // players: 1 + 1 + 2 + 2 * 4 = 12. Generation 0 throughout shows that no index was freed and
    // used again during the build.
    ASSERT_EQ(ids.size(), 12u);
    for (std::uint32_t i = 0; i < 12; ++i) EXPECT_EQ(ids[i], (EntityId{i, 0}));

    const auto& ecs = world->ecs;
    ASSERT_NE(ecs.get<parts::Field>(ids[0]), nullptr);
    EXPECT_EQ(ecs.get<parts::Field>(ids[0])->total(), map.kalmor_total());
    ASSERT_NE(ecs.get<parts::Heights>(ids[0]), nullptr);
    EXPECT_EQ(ecs.get<parts::Heights>(ids[0])->amount, *map.elevation());
    EXPECT_FALSE(game.map().tiered());
    ASSERT_NE(ecs.get<common::computer::Computer>(ids[1]), nullptr);
    // In this setup player 1 is the computer and player 0 is not.
    EXPECT_EQ(ecs.get<common::computer::Computer>(ids[1])->players, (std::vector<std::uint8_t>{1}));
    EXPECT_EQ(ecs.get<common::computer::Computer>(ids[1])->levels, (std::vector<std::uint8_t>{1}));
    for (std::uint8_t p = 0; p < 2; ++p) {
        // The account was opened with 0 produced, so the 3 comes from the opening riflemen. They
        // are counted as produced but not paid for: the credits are still 1500.
        EXPECT_EQ(*ecs.get<parts::Treasury>(ids[2 + p]), (parts::Treasury{p, 1500, 0, 3}));
        EXPECT_NE(ecs.get<parts::ProductionQueue>(ids[2 + p]), nullptr);
        // Each player takes a run of four indexes, the base first: 4 and 5 to 7 for player 0, 8
        // and 9 to 11 for player 1.
        const auto& base = *ecs.get<parts::Building>(ids[4 + 4 * p]);
        EXPECT_EQ(base.kind, parts::BuildingKind::Base);
        EXPECT_EQ(ecs.get<parts::Owner>(ids[4 + 4 * p])->player, p);
        for (std::uint32_t r = 0; r < 3; ++r) {
            EXPECT_EQ(ecs.get<parts::Unit>(ids[5 + 4 * p + r])->kind, parts::UnitKind::Rifleman);
            EXPECT_EQ(ecs.get<parts::Owner>(ids[5 + 4 * p + r])->player, p);
        }
    }
    // The base covers the start tile and its eight neighbours.
    EXPECT_EQ(ecs.get<parts::Building>(ids[4])->tile, 7u * 96 + 49);
    // Start 8397 is column 45, row 87, and the base is stored by its top left tile, one less in
    // both directions.
    EXPECT_EQ(ecs.get<parts::Building>(ids[8])->tile, 86u * 96 + 44);
    // The focus is the start tile itself as column and row, not the corner of the base.
    EXPECT_EQ(game_role(game).window_prefs().focus_cell, std::pair(50u, 8u));
    EXPECT_EQ(game.sight().width(), 96u);
    EXPECT_EQ(game.sight().visible().size(), 96u * 96);
    // The build sizes the sight for the map but leaves its tick at NEVER.
    EXPECT_EQ(game.sight().tick(), NEVER);
    // These are the riflemen and, below, the two bases by entity index. An index missing here
    // would mean that an opening entity was not handed over as already seen.
    EXPECT_EQ(game.effects().seen_units(), (std::vector<std::uint32_t>{5, 6, 7, 9, 10, 11}));
    EXPECT_EQ(game.effects().seen_buildings(), (std::vector<std::uint32_t>{4, 8}));
    EXPECT_EQ(game.map().ground().value().ground.size(), 96u * 96);
    EXPECT_EQ(game.map().heights(), map.elevation());

    // The opening world is fixed: its fingerprint only changes when the rules or the map do.
    EXPECT_EQ(engine_sim::checksum(*world).checksum, 0x0ab997a2db0261d2ull)
        << std::hex << engine_sim::checksum(*world).checksum;
}

TEST(MatchBuild, EqualSetupsGiveEqualWorldsAndTheSeedMovesNothing) {
    Kalmor& game = shared_game();
    const auto map = builtin_map();
    auto a = game_role(game).build(SetupFor{}.of(map));
    auto b = game_role(game).build(SetupFor{}.of(map));
    SetupFor other;
    // The world is built with the seed as well, so its checksum isn't compared for this one. What
    // must agree is the layout: same owners, kinds and places.
    other.seed = 7;
    auto c = game_role(game).build(other.of(map));
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(engine_sim::checksum(*a), engine_sim::checksum(*b));
    EXPECT_EQ(a->ecs.live_entities(), b->ecs.live_entities());
    EXPECT_EQ(things(*a), things(*c));
}

// Two games of one process, one with a catalog to preview: each match holds the catalog of the
// game that built it, which enters neither its checksum nor its save.
TEST(MatchBuild, EveryMatchHoldsTheCatalogOfItsGame) {
    // The replaced text differs in the cost alone, 640 for 200. The build times read below, 200
    // and 62, therefore show that the time follows from the cost and that each world uses its own
    // catalog.
    Kalmor previewing(kalmor_default_controls(),
                      fixtures::shipped_catalog_with("id: \"rifleman\", category: Infantry, cost: 200,",
                                                     "id: \"rifleman\", category: Infantry, cost: 640,"));

    const auto map = builtin_map();
    auto shipped = game_role(shared_game()).build(SetupFor{}.of(map));
    auto priced = game_role(previewing).build(SetupFor{}.of(map));
    ASSERT_TRUE(shipped && priced);
    // Compares addresses: the world refers to the shipped catalog object itself and not to a copy
    // of equal content.
    EXPECT_EQ(&catalog::of(*shipped), catalog::shipped().get());
    EXPECT_EQ(catalog::of(*shipped).unit(parts::UnitKind::Rifleman).build_time, 62u);
    EXPECT_EQ(catalog::of(*priced).unit(parts::UnitKind::Rifleman).build_time, 200u);
    EXPECT_EQ(engine_sim::checksum(*priced), engine_sim::checksum(*shipped));

    auto registry = game_role(previewing).snapshot_registry(*priced);
    // The result and the pointer in it are both checked, because **registry below goes through the
    // two of them.
    ASSERT_TRUE(registry && *registry);
    // Both worlds are saved through the same registry, so a difference in the bytes could come
    // only from the worlds.
    const auto bytes = engine_sim::save_full(*shipped, **registry);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(engine_sim::save_full(*priced, **registry), bytes);
}

TEST(MatchBuild, SwappedStartsTradePlaces) {
    Kalmor& game = shared_game();
    const auto map = builtin_map();
    SetupFor swapped;
    swapped.swap = true;
    auto world = game_role(game).build(swapped.of(map));
    ASSERT_TRUE(world.has_value());
    // Entity 4 is still the base of player 0 and entity 8 that of player 1. Only the tiles have
    // changed hands, and the focus follows player 0 to the second start.
    EXPECT_EQ(world->ecs.get<parts::Building>(EntityId{4, 0})->tile, 86u * 96 + 44);
    EXPECT_EQ(world->ecs.get<parts::Building>(EntityId{8, 0})->tile, 7u * 96 + 49);
    EXPECT_EQ(game_role(game).window_prefs().focus_cell, std::pair(45u, 87u));
}

TEST(MatchBuild, LevelsAreCutOrFilledToTheComputerPlayers) {
    Kalmor& game = shared_game();
    const auto map = builtin_map();
    SetupFor setup;
    // Three levels for a single computer player: the first is kept and the other two are dropped.
    setup.levels = {2, 0, 1};
    auto world = game_role(game).build(setup.of(map));
    ASSERT_TRUE(world.has_value());
    EXPECT_EQ(world->ecs.get<common::computer::Computer>(EntityId{1, 0})->levels,
              (std::vector<std::uint8_t>{2}));
}

// Eight open rows around whatever a case puts in.
std::vector<std::string> open_rows() {
    return std::vector<std::string>(8, std::string(12, '0'));
}

TEST(MatchBuild, UnplayableMapsAreRefusedWithAHintForTheirAuthor) {
    // Row 2, column 2 is tile 2 * 12 + 2 = 26, the start of player 0 itself.
    auto rubble = open_rows();
    rubble[2][2] = '2';
    auto water = open_rows();
    // The start of player 1 is row 5, column 9, tile 69, and is open. The base reaches one tile
    // further on each side, columns 8 to 10, so the water in column 10 alone is enough to refuse
    // it.
    water[5][10] = '4';
    auto walled = open_rows();
    // A full column 6 parts the start in column 2 from the one in column 9, with no row left open
    // to pass.
    for (auto& row : walled) row[6] = '3';
    struct Case {
        std::vector<std::string> rows;
        std::vector<std::uint32_t> starts;
        std::string message;
        std::string hint;
    };
    // The cases follow the order of the checks in build: number of starts, reachability, then the
    // bases. Each map passes the checks before the one it is meant to fail, otherwise a different
    // message would come back.
    const Case cases[] = {
        {open_rows(),
         {2 * 12 + 2},
         "this map names 1 start positions and a match needs 2",
         "pick a map made for this many players"},
        {walled,
         {2 * 12 + 2, 5 * 12 + 9},
         "the start positions of this map cannot reach one another",
         "a match on such a map can never be decided and would run to its step limit"},
        {rubble,
         {2 * 12 + 2, 5 * 12 + 9},
         "start position 26 of player 0 cannot hold a base",
         "a start position must be on buildable ground: earth, sand or road, not rubble"},
        {water,
         {2 * 12 + 2, 5 * 12 + 9},
         "start position 69 of player 1 cannot hold a base",
         "a start position must be on buildable ground: earth, sand or road, not rubble"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const auto map = small_map(c.rows, c.starts);
        EXPECT_THAT(game_role(shared_game()).build(SetupFor{}.of(map)),
                    AllOf(FailsWith(ErrorCode::MAP_NOT_PLAYABLE, c.message), HasHint(c.hint)));
        // The presentation already describes the refused map.
        EXPECT_EQ(shared_game().sight().width(), map.width());
        EXPECT_EQ(shared_game().sight().visible().size(), map.tile_count());
    }
}

TEST(MatchBuild, CornerStartsAndExtraStartsStillBuild) {
    Kalmor& game = shared_game();
    // Start 0 has no row above and no column to its left, so the anchor stays on the start. The
    // second start is an ordinary one, 5 * 12 + 9 with its anchor at 4 * 12 + 8. The third is
    // ignored, which the count of 12 entities confirms.
    const auto map = small_map(open_rows(), {0, 5 * 12 + 9, 3 * 12 + 6});
    auto world = game_role(game).build(SetupFor{}.of(map));
    ASSERT_TRUE(world.has_value()) << world.error().to_text();
    EXPECT_EQ(world->ecs.get<parts::Building>(EntityId{4, 0})->tile, 0u);  // the corner block itself
    EXPECT_EQ(world->ecs.get<parts::Building>(EntityId{8, 0})->tile, 4u * 12 + 8);
    EXPECT_EQ(world->ecs.live_entities().size(), 12u);
    EXPECT_EQ(game_role(game).window_prefs().focus_cell, std::pair(0u, 0u));
}

// --- reports and outcome ---

TEST(MatchReports, AFreshMatchRunsWithFourThingsASide) {
    Kalmor& game = shared_game();
    const auto map = builtin_map();
    auto world = game_role(game).build(SetupFor{}.of(map));
    ASSERT_TRUE(world.has_value());
    EXPECT_EQ(game_role(game).outcome(*world), engine_app::Outcome(engine_app::outcome::Running{}));
    const auto rows = game_role(game).sides(*world);
    ASSERT_EQ(rows.size(), 2u);
    for (std::uint8_t p = 0; p < 2; ++p) {
        EXPECT_EQ(rows[p].player, p);
        // A base and three riflemen. The player's account is alive too but has no owner, so it
        // isn't in the count.
        EXPECT_EQ(rows[p].alive, 4u);
        // Compared as a list, so the order of the tallies is held fixed along with their names and
        // values.
        EXPECT_EQ(rows[p].tallies,
                  (std::vector<std::pair<std::string_view, std::uint64_t>>{
                      {"units", 3}, {"buildings", 1}, {"credits", 1500}, {"harvested", 0}, {"produced", 3}}));
    }
}

TEST(MatchReports, TheLastBuildingAndConstructionVehicleDecide) {
    Kalmor& game = shared_game();
    const auto map = builtin_map();
    // The bases as build numbers them, both in generation 0. Each block below builds a world of
    // its own, so what one removes is there again in the next.
    const EntityId base0{4, 0};
    const EntityId base1{8, 0};
    {
        auto world = game_role(game).build(SetupFor{}.of(map));
        ASSERT_TRUE(world && world->ecs.despawn(base1));
        EXPECT_EQ(game_role(game).outcome(*world),
                  engine_app::Outcome(engine_app::outcome::Won{0}));  // riflemen don't count
        // Owner and kind are the two parts the outcome asks of a vehicle, so the Mcv needs no
        // position or health to bring player 1 back into the match.
        const EntityId mcv = world->ecs.spawn();
        ASSERT_TRUE(world->ecs.insert(mcv, parts::Owner{1}));
        ASSERT_TRUE(world->ecs.insert(mcv, parts::Unit{parts::UnitKind::Mcv}));
        EXPECT_EQ(game_role(game).outcome(*world), engine_app::Outcome(engine_app::outcome::Running{}));
    }
    {
        auto world = game_role(game).build(SetupFor{}.of(map));
        ASSERT_TRUE(world && world->ecs.despawn(base0) && world->ecs.despawn(base1));
        EXPECT_EQ(game_role(game).outcome(*world), engine_app::Outcome(engine_app::outcome::Drawn{}));
        // With both bases gone the six riflemen are still there, yet the match is drawn. A
        // building of a player outside 0 and 1 then wins it, as owners are read from the entities.
        const EntityId third = world->ecs.spawn();
        ASSERT_TRUE(world->ecs.insert(third, parts::Owner{7}));
        ASSERT_TRUE(world->ecs.insert(third, parts::Building{}));
        EXPECT_EQ(game_role(game).outcome(*world), engine_app::Outcome(engine_app::outcome::Won{7}));
        // The rows still cover players 0 and 1 alone. Player 0 keeps three riflemen, and
        // tallies[1], the buildings, has fallen to 0.
        const auto rows = game_role(game).sides(*world);
        EXPECT_EQ(rows[0].alive, 3u);
        EXPECT_EQ(rows[0].tallies[1].second, 0u);
    }
}

TEST(MatchReports, TheEntityReportHasFourteenKeysPerEntity) {
    Kalmor& game = shared_game();
    const auto map = builtin_map();
    auto world = game_role(game).build(SetupFor{}.of(map));
    ASSERT_TRUE(world.has_value());
    const auto values = game_role(game).entity_report(*world);
    std::vector<nlohmann::json> report;
    // Written out and parsed again, so the checks below see what a reader of the JSON text gets.
    for (const auto& v : values) report.push_back(nlohmann::json::parse(platform_json::json_text(v)));
    ASSERT_EQ(report.size(), 12u);
    // The map entity has a field and none of the other reported parts, so its row shows the null
    // for each missing part next to the one number it has. Keys are sorted here to make the text
    // comparable.
    EXPECT_EQ(platform_json::json_text(values[0], platform_json::JsonStyle::Compact,
                                       platform_json::KeyOrder::Sorted),
              "{\"building\":null,\"cargo\":null,\"cooldown\":null,\"credits\":null,\"generation\":0,"
              "\"harvested_kalmor\":null,\"health\":null,\"index\":0,\"kalmor_left\":" +
                  std::to_string(map.kalmor_total()) +
                  ",\"order\":null,\"owner\":null,\"position\":null,\"produced\":null,\"unit\":null}");
    // Entity 2 is the account of player 0. Its owner is null because the player number sits in the
    // treasury and the report takes the owner from the Owner part.
    EXPECT_EQ(report[2]["credits"], 1500);
    EXPECT_EQ(report[2]["produced"], 3);
    EXPECT_EQ(report[2]["owner"], nullptr);
    EXPECT_EQ(report[4]["building"], "base");
    EXPECT_EQ(report[4]["owner"], 0);
    const auto& rifleman = report[5];
    EXPECT_EQ(rifleman.size(), 14u);
    EXPECT_EQ(rifleman["unit"], "rifleman");
    EXPECT_EQ(rifleman["owner"], 0);
    const auto* pos = world->ecs.get<parts::Position>(EntityId{5, 0});
    // Position and health are written as two-element lists: x then y, and current then maximum.
    EXPECT_EQ(rifleman["position"], nlohmann::json::array({pos->x, pos->y}));
    const auto* health = world->ecs.get<parts::Health>(EntityId{5, 0});
    EXPECT_EQ(rifleman["health"], nlohmann::json::array({health->current, health->max}));
}

TEST(MatchReports, ComputerPlayersDecideEveryThirtiethStep) {
    Kalmor& game = shared_game();
    const auto map = builtin_map();
    auto world = game_role(game).build(SetupFor{}.of(map));
    ASSERT_TRUE(world.has_value());
    std::vector<engine_sim::PlayerCommand> out;
    // Tick 31 is no multiple of thirty, so nothing may be added to the list. Tick 60 is one.
    world->tick = 31;
    game_role(game).computer_commands(*world, out);
    EXPECT_TRUE(out.empty());
    world->tick = 60;
    game_role(game).computer_commands(*world, out);
    std::vector<engine_sim::PlayerCommand> direct;
    // Asks the rules directly for the same world and tick, so the game must pass their commands on
    // unchanged and in order. The check for a non-empty list is needed because two empty lists
    // would be equal as well.
    ai::all_computer_commands(*world, direct);
    EXPECT_EQ(out, direct);
    EXPECT_FALSE(out.empty());
}

}  // namespace
}  // namespace kalmor3d::game
