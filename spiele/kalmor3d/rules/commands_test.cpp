// Command execution, unit orders, building commands, cheat verbs, weapon reach and the computer
// player's searches.
#include "spiele/kalmor3d/rules/commands.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
#include <tuple>
#include <vector>

#include "spiele/kalmor3d/rules/ai_search.hpp"
#include "spiele/kalmor3d/rules/building_commands.hpp"
#include "spiele/kalmor3d/rules/catalog.hpp"
#include "spiele/kalmor3d/rules/cheat.hpp"
#include "spiele/kalmor3d/rules/match_fixture_test.hpp"
#include "spiele/kalmor3d/rules/orders.hpp"
#include "spiele/kalmor3d/rules/power.hpp"
#include "spiele/kalmor3d/rules/reach.hpp"

namespace kalmor3d::rules {
namespace {

using engine_sim::Command;
using engine_sim::CommandTarget;
using engine_sim::PlayerCommand;
using ::testing::ElementsAre;
using ::testing::Optional;

PlayerCommand move(PlayerId p, EntityId e, float x, float y) {
    return {p, {Command::MoveTo{e, x, y}}};
}
PlayerCommand stop(PlayerId p, EntityId e) {
    return {p, {Command::Stop{e}}};
}
PlayerCommand verb(PlayerId p, std::uint16_t v, CommandTarget t) {
    return {p, {Command::GameVerb{v, t}}};
}
CommandTarget cell(std::uint32_t c) {
    return {CommandTarget::Cell{c}};
}
// The second number travels in the cell field, which some verbs read as a tile and others as a
// stance or a direction.
CommandTarget at(EntityId e, std::uint32_t c) {
    return {CommandTarget::EntityAt{e, c}};
}
CommandTarget none() {
    return {CommandTarget::None{}};
}

// Reads the Order without a null check, so the entity must be a living unit that has one. An empty
// result means the unit has no goal.
std::optional<std::uint32_t> goal_of(const Match& m, EntityId e) {
    return m.world.ecs.get<parts::Order>(e)->goal;
}

// --- Command execution ---------------------------------------------------------------------------

TEST(Commands, AppliedInListOrder) {
    Match m;
    const EntityId tank = m.add_unit(0, UnitKind::Tank, 1, 1);
    // Both moves are in one list, so the second overwrites the goal of the first and (5, 6)
    // remains.
    const std::vector<PlayerCommand> a = {move(0, tank, 3, 3), move(0, tank, 5, 6)};
    apply_commands(m.world, a, m.log);
    EXPECT_EQ(goal_of(m, tank), m.tile(5, 6));
    // The stop comes after the move in the same list and clears the goal just given. In the
    // reverse order the goal would be (3, 3).
    const std::vector<PlayerCommand> b = {move(0, tank, 3, 3), stop(0, tank)};
    apply_commands(m.world, b, m.log);
    EXPECT_EQ(goal_of(m, tank), std::nullopt);
    // The log is not cleared between the two calls, so it holds the words of both lists.
    EXPECT_THAT(m.words(), ElementsAre("ordered", "ordered", "ordered", "stopped"));
}

TEST(Commands, MoveToRoundsAndRefuses) {
    Match m;
    const EntityId tank = m.add_unit(0, UnitKind::Tank, 1, 1);
    const EntityId enemy = m.add_unit(1, UnitKind::Tank, 2, 2);
    // -0.4 rounds to column 0 and is still on the map, while the -0.6 below rounds to -1 and is
    // off it.
    apply_one(m.world, move(0, tank, -0.4f, 2), m.log);
    EXPECT_EQ(m.last().kind.view(), "ordered");
    EXPECT_EQ(m.last().value, m.tile(0, 2));
    struct Case {
        PlayerCommand c;
        EntityId who;
    };
    // The four ways to be refused: a point off the map, a unit of the other player, a coordinate
    // that is not a number, and an infinite one.
    for (const auto& [c, who] : {Case{move(0, tank, -0.6f, 2), tank}, Case{move(0, enemy, 3, 3), enemy},
                                 Case{move(0, tank, std::numeric_limits<float>::quiet_NaN(), 1), tank},
                                 Case{move(0, tank, std::numeric_limits<float>::infinity(), 1), tank}}) {
        apply_one(m.world, c, m.log);
        EXPECT_EQ(m.last().kind.view(), "refused");
        // A refusal names the entity the command was meant for, even when it belongs to someone
        // else.
        EXPECT_EQ(m.last().entity, who);
        EXPECT_EQ(m.last().value, 0u);
    }
    // The goal of the one accepted move is still there, so the four refusals changed nothing on
    // the tank.
    EXPECT_EQ(goal_of(m, tank), m.tile(0, 2));
}

TEST(Commands, GroupVerbsSplitHarvestersFromTheRest) {
    Match m;
    const EntityId h = m.add_unit(0, UnitKind::Harvester, 1, 1);
    const EntityId t = m.add_unit(0, UnitKind::Tank, 2, 1);
    const EntityId r = m.add_unit(0, UnitKind::Rifleman, 3, 1);
    // Verb 7 with a cell sends the units that are not harvesters. The harvester's goal stays
    // empty, and the tank and rifleman share one goal tile.
    apply_one(m.world, verb(0, 7, cell(m.tile(9, 9))), m.log);
    EXPECT_EQ(goal_of(m, h), std::nullopt);
    EXPECT_EQ(goal_of(m, t), m.tile(9, 9));
    EXPECT_EQ(goal_of(m, r), m.tile(9, 9));
    // Verb 6 is the counterpart: the harvester goes to (4, 4) and the tank keeps the goal it got
    // from verb 7.
    apply_one(m.world, verb(0, 6, cell(m.tile(4, 4))), m.log);
    EXPECT_EQ(goal_of(m, h), m.tile(4, 4));
    EXPECT_EQ(goal_of(m, t), m.tile(9, 9));
    m.log.events.clear();
    // Player 1 has no units, so the group is empty. That gives one refusal for the whole command
    // rather than silence.
    apply_one(m.world, verb(1, 6, cell(m.tile(4, 4))), m.log);
    EXPECT_THAT(m.words(), ElementsAre("refused"));
}

TEST(Commands, TargetKindsAndUnknownVerbs) {
    Match m;
    m.add_player(0, 0);
    const EntityId tank = m.add_unit(0, UnitKind::Tank, 1, 1);
    struct Case {
        std::uint16_t verb;
        CommandTarget target;
        const char* word;
    };
    // Verb 9 needs a cell and verb 21 an entity. 40 and 0 fail on the number alone, before the
    // target counts. 35 goes to the cheats, which need a cell, and 18 shows that a Point is not
    // taken for a cell. Verb 1 is queued although it has no target.
    const Case cases[] = {
        {9, at(tank, 3), "wrong-target"},
        {21, cell(3), "wrong-target"},
        {40, cell(3), "unknown-verb"},
        {0, none(), "unknown-verb"},
        {35, at(tank, 1), "wrong-target"},
        {1, none(), "queued"},
        {18, {CommandTarget::Point{1, 1}}, "wrong-target"},
    };
    for (const auto& c : cases) {
        m.log.events.clear();
        apply_one(m.world, verb(0, c.verb, c.target), m.log);
        // The log is cleared before each case, so this also proves that one command gives exactly
        // one event here. The assertion stops the test, because last() would otherwise speak of
        // the wrong event.
        ASSERT_EQ(m.log.events.size(), 1u) << c.verb;
        EXPECT_EQ(m.last().kind.view(), c.word) << c.verb;
        // The two refusal words carry the verb number as their value. A queued order is logged by
        // enqueue with a value of its own, so it is left out.
        if (std::string_view(c.word) != "queued") {
            EXPECT_EQ(m.last().value, c.verb);
        }
    }
}

TEST(Commands, RallyDirectionFromTheTable) {
    Match m;
    const EntityId barracks = m.add_building(0, BuildingKind::Barracks, 4, 4);
    const EntityId plant = m.add_building(0, BuildingKind::PowerPlant, 10, 4);
    // The 10 is a direction number here: 10 % 8 is 2, the third entry of the table, which is one
    // step in x and none in y.
    apply_one(m.world, verb(0, 25, at(barracks, 10)), m.log);
    EXPECT_EQ(m.last().kind.view(), "rally");
    EXPECT_EQ(*m.world.ecs.get<parts::Rally>(barracks), (parts::Rally{parts::Richtung{1, 0}}));
    // The target kind is right for verb 10, so the refusal comes from set_building_rally: a power
    // plant takes no rally point.
    apply_one(m.world, verb(0, 10, at(plant, 3)), m.log);
    EXPECT_EQ(m.last().kind.view(), "wrong-target");
}

TEST(Commands, SpawnPointOffTheMapIsRefused) {
    Match m;
    // The player has plenty of credits, so a lack of money cannot be what stops the spawn.
    m.add_player(0, 5000);
    const auto before = m.world.ecs.live_entities().size();
    // x is -3, so no tile is found and apply_one refuses without calling a spawn routine. The
    // equal entity count shows that nothing half-made was left behind.
    apply_one(m.world, {0, {Command::SpawnUnit{-3, 2}}}, m.log);
    EXPECT_THAT(m.words(), ElementsAre("refused"));
    EXPECT_EQ(m.world.ecs.live_entities().size(), before);
}

// --- Unit orders ---------------------------------------------------------------------------------

TEST(Orders, BlockedGoalsMoveToTheFirstFreeTile) {
    Match m;
    const EntityId tank = m.add_unit(0, UnitKind::Tank, 1, 1);
    // Cost 0 marks a tile as impassable.
    m.set_cost(10, 10, 0);
    order_one(m.world, 0, tank, m.tile(10, 10), m.log);
    // The rings around the goal are walked row by row from the top left, so for (10, 10) the first
    // free tile is (9, 9).
    EXPECT_EQ(m.last().value, m.tile(9, 9));
    EXPECT_EQ(goal_of(m, tank), m.tile(9, 9));
    Match walled(11, 11);
    const EntityId t2 = walled.add_unit(0, UnitKind::Tank, 1, 1);
    // Gives the tank an earlier goal, so that the end of the test can show that a failed order
    // leaves it in place.
    order_one(walled.world, 0, t2, walled.tile(2, 2), walled.log);
    // Blocks the whole map, the goal and the tank's own tile included, so there is no replacement
    // to be found.
    for (std::uint32_t y = 0; y < 11; ++y)
        for (std::uint32_t x = 0; x < 11; ++x) walled.set_cost(x, y, 0);
    order_one(walled.world, 0, t2, walled.tile(5, 5), walled.log);
    EXPECT_EQ(walled.last().kind.view(), "unreachable");
    // The unreachable event names no entity, unlike the refusals of a move.
    EXPECT_EQ(walled.last().entity, std::nullopt);
    EXPECT_EQ(goal_of(walled, t2), walled.tile(2, 2));
}

TEST(Orders, AttackPicksTheSmallerIdOnTheTile) {
    Match m;
    const EntityId tank = m.add_unit(0, UnitKind::Tank, 1, 1);
    const EntityId first = m.add_unit(1, UnitKind::Rifleman, 6, 6);
    // (6.2, 5.9) rounds to tile (6, 6), so both enemy riflemen stand on the attacked tile. The one
    // made first has the smaller id and is chosen.
    m.add_unit(1, UnitKind::Rifleman, 6.2f, 5.9f);
    m.add_unit(0, UnitKind::Rifleman, 8, 8);
    attack_target_at(m.world, 0, tank, m.tile(6, 6), m.log);
    EXPECT_EQ(m.world.ecs.get<parts::AttackTarget>(tank)->entity, first);
    // Only an own rifleman stands on (8, 8), so the attack turns into a plain move: the old target
    // is removed and the tile becomes the goal.
    attack_target_at(m.world, 0, tank, m.tile(8, 8), m.log);
    EXPECT_EQ(m.world.ecs.get<parts::AttackTarget>(tank), nullptr);
    EXPECT_EQ(goal_of(m, tank), m.tile(8, 8));
}

TEST(Orders, Stances) {
    Match m;
    const EntityId tank = m.add_unit(0, UnitKind::Tank, 1, 1);
    // The fourth argument is the stance number, and 2 stands for Hold.
    set_stance_of(m.world, 0, tank, 2, m.log);
    EXPECT_EQ(m.world.ecs.get<parts::Stance>(tank)->value, parts::Stance::Hold);
    // 4 is not a stance. The order is answered with wrong-target and the Hold set before stays.
    set_stance_of(m.world, 0, tank, 4, m.log);
    EXPECT_EQ(m.last().kind.view(), "wrong-target");
    EXPECT_EQ(m.world.ecs.get<parts::Stance>(tank)->value, parts::Stance::Hold);
    // Stance 0 is stored by removing the component, so code that reads stances must treat a
    // missing one as a valid state.
    set_stance_of(m.world, 0, tank, 0, m.log);
    EXPECT_EQ(m.world.ecs.get<parts::Stance>(tank), nullptr);
    // The tank belongs to player 0, so player 1 is refused although stance 1 would be a possible
    // value.
    set_stance_of(m.world, 1, tank, 1, m.log);
    EXPECT_EQ(m.last().kind.view(), "refused");
}

TEST(Orders, FocusReachAimsAtTheNearestFootprintPoint) {
    Match m;
    const EntityId base = m.add_building(1, BuildingKind::Base, 10, 10);
    catalog::Weapon w;
    w.range = 5.0f;
    // The footprint starts at x = 10 and reaches past y = 11.4, so the nearest point lies straight
    // across in x: 10 - 5 gives 5.
    const auto r = focus_reach(m.world, base, false, 0, {5, 11.4f}, w, nullptr);
    ASSERT_TRUE(r.has_value());
    EXPECT_FLOAT_EQ(r->distance, 5.0f);
    // The distance equals the range of 5 exactly, and that still counts as in reach.
    EXPECT_TRUE(r->in_reach);
    // Asked for player 1, who owns the base, there is no result at all rather than one that is out
    // of reach.
    EXPECT_EQ(focus_reach(m.world, base, false, 1, {11, 11}, w, nullptr).has_value(), false);
}

// --- Building commands ---------------------------------------------------------------------------

TEST(BuildingCommands, QueueingFollowsPrerequisitesAndPostLimits) {
    Match m;
    m.add_player(0, 0);
    // The player has no building yet, so the war factory's prerequisite is missing and nothing is
    // queued.
    enqueue(m.world, 0, false, static_cast<std::uint8_t>(BuildingKind::WarFactory), m.log);
    EXPECT_EQ(m.last().kind.view(), "wrong-building");
    EXPECT_EQ(m.last().value, 4u);
    m.add_building(0, BuildingKind::Barracks, 4, 4);
    // The treasury is empty and still nine orders go through: queueing asks for no money. The
    // ninth is the last that fits.
    for (int i = 0; i < 9; ++i) enqueue(m.world, 0, true, 1, m.log);
    EXPECT_EQ(m.last().kind.view(), "queued");
    EXPECT_EQ(m.last().value, 1u);
    // The tenth order for the same post is turned away with queue-full.
    enqueue(m.world, 0, true, 1, m.log);
    EXPECT_EQ(m.last().kind.view(), "queue-full");
    EXPECT_EQ(m.last().value, 2u);
}

TEST(BuildingCommands, CancelRefundsTheLastOrderOfThePost) {
    Match m;
    m.add_player(0, 0);
    auto& q = m.queue(0);
    // The first number of an entry is its post. Post 1 has three orders here and the tank of post
    // 2 stands between them, so the search has to go by post.
    q.entries = {{1, UnitKind::Rifleman, 5, 16, 0},
                 {2, UnitKind::Tank, 0, 0, 0},
                 {1, UnitKind::Rifleman, 0, 0, 0},
                 {1, UnitKind::RocketSoldier, 30, 350, 0}};
    cancel_last(m.world, 0, 1, m.log);
    // The cancelled order is the rocket soldier at the end, which had 350 paid in, and exactly
    // that comes back.
    EXPECT_EQ(m.treasury(0).credits, 350u);
    ASSERT_EQ(m.queue(0).entries.size(), 3u);
    // The rifleman in front belongs to the same post but keeps its progress, because the last
    // order goes and not the one being worked on.
    EXPECT_EQ(m.queue(0).entries[0].progress, 5u);
    // A number without a matching order is answered with wrong-target, and the event returns the
    // number.
    cancel_last(m.world, 0, 7, m.log);
    EXPECT_EQ(m.last().kind.view(), "wrong-target");
    EXPECT_EQ(m.last().value, 7u);
}

TEST(BuildingCommands, SellingRefundsHalfAndGivesTheGroundBack) {
    Match m;
    m.add_player(0, 0);
    // One tile under the future barracks gets a cost that differs from the rest, so the end can
    // tell restored ground from ground filled with one value.
    m.set_cost(5, 5, 1);
    const EntityId barracks = m.add_building(0, BuildingKind::Barracks, 4, 4);
    sell_building(m.world, 0, barracks, m.log);
    EXPECT_EQ(m.last().kind.view(), "sold");
    EXPECT_EQ(m.last().value, 500u);
    // The treasury started at 0, so the 500 in it are the refund alone and match the value of the
    // event.
    EXPECT_EQ(m.treasury(0).credits, 500u);
    EXPECT_FALSE(m.world.ecs.is_alive(barracks));
    // Each tile gets back the cost it had before the building stood on it: 2 here and the special
    // 1 at (5, 5).
    EXPECT_EQ(m.world.nav().costs()[m.tile(4, 4)], 2);
    EXPECT_EQ(m.world.nav().costs()[m.tile(5, 5)], 1);
}

TEST(BuildingCommands, DeployAndPackUpKeepTheHealthRatio) {
    Match m;
    m.add_player(0, 0);
    const EntityId mcv = m.add_unit(0, UnitKind::Mcv, 10, 10);
    m.world.ecs.get_mut<parts::Health>(mcv)->current = 300;  // half of 600
    // Blocks a tile that the base would cover if it were anchored at (10, 10).
    m.set_cost(11, 11, 0);
    deploy_at(m.world, 0, m.tile(10, 10), m.log);
    ASSERT_EQ(m.last().kind.view(), "built");
    const EntityId base = *m.last().entity;
    EXPECT_FALSE(m.world.ecs.is_alive(mcv));
    // The ratio is kept and not the points: 300 of 600 is a half, and half of 1500 is 750.
    EXPECT_EQ(*m.world.ecs.get<parts::Health>(base), (parts::Health{750, 1500}));
    const auto anchor = m.world.ecs.get<parts::Building>(base)->tile;
    EXPECT_NE(anchor, m.tile(10, 10));  // the tree at (11, 11) moved the base
    // The same command on the base's anchor tile works the other way and packs it up into a
    // vehicle. The half survives the way back as 300 of 600.
    deploy_at(m.world, 0, anchor, m.log);
    EXPECT_EQ(m.last().kind.view(), "trained");
    const EntityId again = *m.last().entity;
    EXPECT_EQ(*m.world.ecs.get<parts::Health>(again), (parts::Health{300, 600}));
    EXPECT_FALSE(m.world.ecs.is_alive(base));
    // The base's ground is passable again at its old cost once the vehicle stands there.
    EXPECT_EQ(m.world.nav().costs()[anchor], 2);
    // The old entity goes before the new one comes, so the new one takes its index again.
    EXPECT_EQ(base, (EntityId{mcv.index, mcv.generation + 1}));
    EXPECT_EQ(again, (EntityId{mcv.index, mcv.generation + 2}));
}

// A world whose store lacks one type of the entity to be made: the command is refused before
// anything is removed, so the vehicle or the base still stands where it stood.
TEST(BuildingCommands, ARefusedDeployOrPackUpLeavesTheOriginal) {
    // The arguments serve only as type tags: each type is registered in the store, and the values
    // are thrown away. A type left out is one the world cannot attach.
    const auto world_with = [](auto... registered) {
        auto w = std::make_unique<engine_sim::World>(*engine_core::TickRate::new_(60), 7);
        (void)(w->ecs.register_<decltype(registered)>(), ...);
        catalog::hold(*w, catalog::shipped());
        w->set_nav(*engine_sim::NavGrid::filled(16, 16, 2));
        return w;
    };
    engine_sim::EventLog log;

    // No Building: the vehicle cannot become a base.
    auto w = world_with(parts::Position{}, parts::Owner{}, parts::Health{}, parts::Unit{}, parts::Order{},
                        parts::Cooldown{});
    // The types a vehicle needs are registered here, so the spawn succeeds and the deploy is the
    // first step that can fail.
    const auto mcv = spawn_finished_unit(*w, 0, UnitKind::Mcv, 5, 5, log);
    ASSERT_TRUE(mcv);
    deploy_at(*w, 0, w->nav().index(5, 5), log);
    EXPECT_EQ(log.events.back().kind.view(), "refused");
    EXPECT_TRUE(w->ecs.is_alive(*mcv));
    // The ground is still passable at its old cost, so the refusal came before a footprint was
    // blocked.
    EXPECT_EQ(w->nav().costs()[w->nav().index(5, 5)], 2);

    // No Order: the base cannot become a vehicle.
    w = world_with(parts::Position{}, parts::Owner{}, parts::Health{}, parts::Building{}, parts::Unit{},
                   parts::Cooldown{});
    // The base is put together by hand, with no more than the components this scene needs.
    const EntityId base = w->ecs.spawn();
    (void)w->ecs.insert(base, parts::Position{5, 5});
    (void)w->ecs.insert(base, parts::Owner{0});
    (void)w->ecs.insert(base, parts::Building{BuildingKind::Base, w->nav().index(5, 5), 2, {}});
    // Blocks the base's tile as a standing building does. It has to be 0 at the end too, or the
    // refusal would have given the ground away under a living base.
    w->set_nav_cost(5, 5, 0);
    deploy_at(*w, 0, w->nav().index(5, 5), log);
    EXPECT_EQ(log.events.back().kind.view(), "refused");
    EXPECT_TRUE(w->ecs.is_alive(base));
    EXPECT_EQ(w->nav().costs()[w->nav().index(5, 5)], 0);
}

TEST(BuildingCommands, CanBuild) {
    Match m;
    // Unit kind 1 needs a barracks, while building kind 1 can be built from the start. Adding the
    // barracks turns the first answer round.
    EXPECT_FALSE(can_build(m.world, 0, true, 1));
    EXPECT_TRUE(can_build(m.world, 0, false, 1));
    m.add_building(0, BuildingKind::Barracks, 4, 4);
    EXPECT_TRUE(can_build(m.world, 0, true, 1));
}

// --- Cheats --------------------------------------------------------------------------------------

TEST(Cheats, CreditsGoToTheNamedPlayerAndSaturate) {
    Match m;
    m.add_player(0, 0);
    // Only 10 credits below the largest value, so adding 5000 would wrap round if the sum were not
    // capped.
    m.add_player(1, std::numeric_limits<std::uint32_t>::max() - 10);
    // The cell packs two numbers: the player in the top eight bits and the amount in the lower 24.
    // This one reads as player 1 and 5000 credits.
    cheat::apply(m.world, 0, 32, (1u << 24) + 5000, m.log);
    EXPECT_EQ(m.last().kind.view(), "cheat-credits");
    // The event goes to the player who receives the credits, not to player 0 who gave the command.
    EXPECT_EQ(m.last().player, 1);
    EXPECT_EQ(m.treasury(1).credits, std::numeric_limits<std::uint32_t>::max());
    // 256 does not fit into the eight bits of the player, so no cell is made.
    EXPECT_EQ(cheat::player_cell(256, 0), std::nullopt);
    EXPECT_THAT(cheat::player_cell(1, 5000), Optional((1u << 24) + 5000));
}

TEST(Cheats, SpawnOnWaterUsesTheFirstPassableTile) {
    Match m;
    m.set_cost(5, 5, 0);
    // The kind number sits in the top eight bits. 13 is not accepted, and the answer is
    // wrong-target before a tile matters.
    cheat::apply(m.world, 0, 33, (13u << 24) + m.tile(5, 5), m.log);
    EXPECT_EQ(m.last().kind.view(), "wrong-target");
    m.log.events.clear();
    cheat::apply(m.world, 0, 33, (1u << 24) + m.tile(5, 5), m.log);
    // One cheat gives two events: the ordinary one for the new unit and then the cheat's own.
    EXPECT_THAT(m.words(), ElementsAre("trained", "cheat-spawned"));
    // (5, 5) is blocked, so the first tile of the ring around it is used, which is its top left
    // neighbour.
    EXPECT_EQ(*m.world.ecs.get<parts::Position>(*m.last().entity), (parts::Position{4, 4}));
}

TEST(Cheats, FieldAndFlags) {
    Match m;
    m.add_player(0, 0);
    const EntityId f = m.world.ecs.spawn();
    (void)m.world.ecs.insert(f, parts::Field{3, {0, 3, 12}});
    cheat::apply(m.world, 0, 35, 1, m.log);
    EXPECT_EQ(m.last().value, 1u);
    cheat::apply(m.world, 0, 35, 0, m.log);
    EXPECT_EQ(m.last().value, 2u);
    // Verbs 36 and 37 read the cell as a switch. 1 turns on unlimited power and instant building,
    // which the two queries below confirm.
    cheat::apply(m.world, 0, 36, 1, m.log);
    cheat::apply(m.world, 0, 37, 1, m.log);
    EXPECT_TRUE(unlimited_power(m.world, 0));
    EXPECT_TRUE(instant_build(m.world, 0));
    // 2 is not a valid switch position, and the refusal carries the verb number, not the 2.
    cheat::apply(m.world, 0, 36, 2, m.log);
    EXPECT_EQ(m.last().kind.view(), "wrong-target");
    EXPECT_EQ(m.last().value, 36u);
    // A building spawns through verb 34, with its kind 3 in the top eight bits and the tile in the
    // lower 24.
    const auto [v, c] = cheat::SpawnKind{BuildingKind::PowerPlant}.verb_for(1234);
    EXPECT_EQ(v, 34);
    EXPECT_EQ(c, (3u << 24) + 1234);
    EXPECT_EQ(cheat::SpawnKind{UnitKind::Tank}.label(), "tank (Einheit)");
    // Stepping back from the first entry wraps round to the last one.
    EXPECT_EQ(cheat::SpawnKind::at(0).previous(), cheat::SpawnKind{UnitKind::Artillery});
    EXPECT_FALSE(cheat::is_cheat_button(299));
    EXPECT_TRUE(cheat::is_cheat_button(399));
}

// --- Weapon reach --------------------------------------------------------------------------------

TEST(Reach, HeightBendsTheRange) {
    catalog::Weapon tank;
    tank.range = 4.5f;
    tank.bergauf_reichweite = 16;
    parts::Heights h{3, {0, 10, 17}};
    // Firing uphill costs range: a climb of 10 takes 4.5 down to 4.1.
    EXPECT_THAT(effective_range(tank, &h, {0, 0}, false, {1, 0}, false), Optional(::testing::FloatEq(4.1f)));
    // A climb of 17 is above the weapon's limit of 16, so there is no range at all instead of a
    // shorter one.
    EXPECT_EQ(effective_range(tank, &h, {0, 0}, false, {2, 0}, false), std::nullopt);
    // The shooter is in the air and the target on the ground. Without feuert_bergab the weapon
    // cannot fire down.
    EXPECT_EQ(effective_range(tank, &h, {0, 0}, true, {0, 0}, false), std::nullopt);
    tank.feuert_bergab = true;
    // With feuert_bergab the same shot is possible and even gains range, 5.5 instead of 4.5.
    EXPECT_THAT(effective_range(tank, &h, {0, 0}, true, {0, 0}, false), Optional(5.5f));
    // The shooter's x of -0.6 rounds to -1, outside the height field. Without a height to compare,
    // the plain range holds, even towards the tile that was too high above.
    EXPECT_THAT(effective_range(tank, &h, {-0.6f, 0}, false, {2, 0}, false), Optional(4.5f));
}

TEST(Reach, GridAndScanChooseAlike) {
    catalog::Weapon w;
    w.range = 6.0f;
    w.min_range = 1.5f;
    std::vector<Candidate> many;
    // 200 candidates on scattered tiles. Every third belongs to player 0, who does the searching,
    // so the search has to pass over own units.
    for (std::uint32_t i = 0; i < 200; ++i)
        many.push_back({{i, 0},
                        static_cast<std::uint8_t>(i % 3 == 0 ? 0 : 1),
                        {static_cast<float>((i * 37) % 61), static_cast<float>((i * 11) % 43)}});
    const CombatGrid grid(many);
    // The plain scan is the yardstick. The ids must be equal, not just the distances, so the grid
    // has to settle ties as the scan does.
    for (float x = 0; x < 60; x += 7.5f)
        for (float y = 0; y < 42; y += 5.25f)
            EXPECT_EQ(grid.nearest({x, y}, false, 0, w, {999, 0}, nullptr),
                      nearest_enemy({x, y}, false, 0, w, {999, 0}, many, nullptr))
                << x << "," << y;
    // Three sides, so that buckets hold one, two and three owners; every side searches, on flat
    // and on sloped ground.
    std::vector<Candidate> sides;
    for (std::uint32_t i = 0; i < 600; ++i)
        sides.push_back({{i, 0},
                         static_cast<std::uint8_t>(i * 7 % 11 % 3),
                         {static_cast<float>((i * 37) % 61) + 0.25f, static_cast<float>((i * 11) % 43)}});
    parts::Heights slope_ground{61, std::vector<std::uint8_t>(61 * 43)};
    // The ground rises by 3 per column and is the same in every row. The last column gets 60 * 3 =
    // 180, which still fits into eight bits.
    for (std::size_t k = 0; k < slope_ground.amount.size(); ++k)
        slope_ground.amount[k] = static_cast<std::uint8_t>(k % 61 * 3);
    w.feuert_bergab = true;
    w.bergauf_reichweite = 20;
    const CombatGrid mixed(sides);
    const parts::Heights* const slope = &slope_ground;
    for (const parts::Heights* heights : {static_cast<const parts::Heights*>(nullptr), slope})
        for (std::uint8_t player = 0; player < 4; ++player)
            for (float x = 0; x < 60; x += 3.5f)
                for (float y = 0; y < 42; y += 3.25f)
                    EXPECT_EQ(mixed.nearest({x, y}, false, player, w, {5, 0}, heights),
                              nearest_enemy({x, y}, false, player, w, {5, 0}, sides, heights))
                        << x << "," << y << " player " << int{player};
    // The third candidate is nearest but stands at 0.5, inside the minimum range of 1.5. The other
    // two are both 3 away, and the smaller id wins although it comes later in the list.
    const std::vector<Candidate> tie = {{{5, 0}, 1, {3, 0}}, {{2, 0}, 1, {-3, 0}}, {{1, 0}, 1, {0.5f, 0}}};
    EXPECT_EQ(choose_target({0, 0}, 0, w, {9, 0}, tie, nullptr), (EntityId{2, 0}));
}

// --- Computer player searches --------------------------------------------------------------------

TEST(AiSearch, SitesTargetsAndScouts) {
    // The middle tile is free as well, yet the answer is (9, 9): the search begins with the first
    // ring around the given tile.
    Match m;
    EXPECT_THAT(ai::buildable_tile_near(m.world, m.tile(10, 10), 1, 1, false, 0, false),
                Optional(m.tile(9, 9)));
    const EntityId own = m.add_building(0, BuildingKind::PowerPlant, 2, 2);
    (void)own;
    // Only the player's own building stands, and that is no target.
    EXPECT_EQ(ai::enemy_target(m.world, 0, m.tile(0, 0)), std::nullopt);
    m.add_building(1, BuildingKind::PowerPlant, 20, 0);
    m.add_building(1, BuildingKind::PowerPlant, 0, 20);
    EXPECT_THAT(ai::enemy_target(m.world, 0, 32 * 32 + 5), Optional(m.tile(20, 0)));
    const EntityId scout = m.add_unit(0, UnitKind::Scout, 5, 5);
    EXPECT_THAT(ai::idle_scout(m.world, 0), Optional(scout));
    // A scout with a goal no longer counts as idle, and there is no second one to offer.
    m.world.ecs.get_mut<parts::Order>(scout)->goal = 3;
    EXPECT_EQ(ai::idle_scout(m.world, 0), std::nullopt);
    EXPECT_FALSE(ai::post_busy(m.world, 0, 0));
}

// A 3 x 2 refinery beside a base at (10, 10): the first free site is (8, 8) on ring 2. The
// computer's search passes over every site whose footprint holds a unit (of any side, its position
// rounded to a tile); without that demand (a deploy) the site stays the first free one.
TEST(AiSearch, TheComputersSitesLeaveUnitsStandingFree) {
    struct Case {
        const char* what;
        std::vector<std::tuple<PlayerId, float, float>> units;
        std::pair<std::uint32_t, std::uint32_t> site;
    };
    // The refinery at (8, 8) covers columns 8 to 10 and rows 8 and 9. A unit at (10.4, 9.4) counts
    // as tile (10, 9), which also lies in the sites (9, 8) and (10, 8), so (11, 8) is next. In the
    // last case the units block row 8 and the base the rest of ring 2. On ring 3, (13, 7) covers
    // columns 13 to 15 of rows 7 and 8 and is the first to miss them all.
    const std::vector<Case> cases = {
        {"no unit", {}, {8, 8}},
        {"an own rifleman in the first site", {{0, 9, 8}}, {10, 8}},
        {"another side's unit in the first two", {{1, 9, 9}}, {10, 8}},
        {"a position rounding into the first three", {{0, 10.4f, 9.4f}}, {11, 8}},
        {"a unit beside the first site", {{0, 11, 8}}, {8, 8}},
        {"units on the whole top rows", {{0, 6, 8}, {0, 9, 8}, {0, 12, 8}, {0, 14, 9}}, {13, 7}},
    };
    for (const Case& c : cases) {
        Match m;
        m.add_building(0, BuildingKind::Base, 10, 10);
        for (const auto& [player, x, y] : c.units) m.add_unit(player, UnitKind::Rifleman, x, y);
        const auto& bp = catalog::shipped()->building(BuildingKind::Refinery);
        const auto site =
            ai::buildable_tile_near(m.world, m.tile(10, 10), bp.width, bp.height, true, 0, true);
        EXPECT_THAT(site, Optional(m.tile(c.site.first, c.site.second))) << c.what;
        // The last argument is false here, so units are ignored and the answer is the same in
        // every case.
        EXPECT_THAT(ai::buildable_tile_near(m.world, m.tile(10, 10), bp.width, bp.height, true, 0, false),
                    Optional(m.tile(8, 8)))
            << c.what;
    }
}

TEST(AiSearch, StuckHarvesterFindsTheNearestResource) {
    Match m(10, 10);
    const EntityId f = m.world.ecs.spawn();
    std::vector<std::uint8_t> field(100, 0);
    field[m.tile(7, 2)] = 5;
    field[m.tile(2, 7)] = 5;
    (void)m.world.ecs.insert(f, parts::Field{10, field});
    const EntityId h = m.add_unit(0, UnitKind::Harvester, 2, 2);
    // The harvester stands at (2, 2) and its goal is 3 tiles away, which does not yet count as
    // stuck.
    m.world.ecs.get_mut<parts::Order>(h)->goal = m.tile(5, 2);
    EXPECT_EQ(ai::stuck_harvester(m.world, 0), std::nullopt);  // exactly 3 tiles away
    // Moves the harvester to 3.01 tiles from its goal, just over the limit. From this exact
    // position (2, 7) would be a hair nearer than (7, 2), so the expected answer shows that the
    // choice does not rest on the unrounded position.
    m.world.ecs.get_mut<parts::Position>(h)->x = 1.99f;
    EXPECT_THAT(ai::stuck_harvester(m.world, 0), Optional(std::pair{h, m.tile(7, 2)}));
    // With cargo on board the same harvester is no longer reported, although its position and goal
    // have not changed.
    m.world.ecs.get_mut<parts::Cargo>(h)->amount = 8;
    EXPECT_EQ(ai::stuck_harvester(m.world, 0), std::nullopt);
}

}  // namespace
}  // namespace kalmor3d::rules
