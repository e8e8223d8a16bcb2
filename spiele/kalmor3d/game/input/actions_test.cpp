/*
 * Holds the names and verb numbers of the input actions to fixed tables. The first test walks the
 * kinds by index and checks each name in both directions along with its cell verb; the second
 * feeds from_slug names at the edge of what it accepts. Both compare whole Action values, so kind
 * and group digit are covered together.
 */
#include "spiele/kalmor3d/game/input/actions.hpp"

#include <gtest/gtest.h>

namespace kalmor3d::game {
namespace {

using K = Action::Kind;

TEST(Actions, EverySlugReadsBackAndTheCellVerbsAreTheGames) {
    const std::vector<std::pair<std::string, std::optional<std::uint16_t>>> table = {
        {"build_refinery", 1},
        {"build_barracks", 2},
        {"build_powerplant", 8},
        {"build_warfactory", 12},
        {"build_radar", 13},
        {"build_techcenter", 14},
        {"build_gunturret", 19},
        {"build_rocketturret", 20},
        {"train_harvester", 3},
        {"train_rifleman", 4},
        {"train_tank", 5},
        {"train_rocketsoldier", 15},
        {"train_scout", 16},
        {"train_heavytank", 17},
        {"rally", 10},
        {"place", 9},
        {"deploy", 18},
        {"stance", {}},
        {"sell", {}},
        {"repair", {}},
        {"control_group_recall_0", {}},
        {"control_group_assign_0", {}},
    };
    // Stops the test at once, because the loop casts row numbers to kinds: an extra row would make
    // a kind that does not exist.
    ASSERT_EQ(table.size(), Action::KIND_COUNT);
    // Rows must stand in enumerator order; row 15, for example, has to be K::Place.
    for (std::size_t i = 0; i < table.size(); ++i) {
        const Action a{static_cast<K>(i), 0};
        EXPECT_EQ(a.slug(), table[i].first);
        EXPECT_EQ(a.cell_verb(), table[i].second) << table[i].first;
        EXPECT_EQ(Action::from_slug(table[i].first), a) << table[i].first;
    }
    // The loop only built group 0, so these show that the digit comes from the group.
    EXPECT_EQ((Action{K::ControlGroupRecall, 3}.slug()), "control_group_recall_3");
    EXPECT_EQ((Action{K::ControlGroupAssign, 9}.slug()), "control_group_assign_9");
}

TEST(Actions, GroupNamesTakeOneDigitWithAnOptionalPlus) {
    // The value counts, not the length: 09 reads as 9, while 12 and 256 are refused.
    const std::vector<std::pair<std::string, std::optional<Action>>> table = {
        {"control_group_recall_4", Action{K::ControlGroupRecall, 4}},
        {"control_group_recall_+4", Action{K::ControlGroupRecall, 4}},
        {"control_group_assign_09", Action{K::ControlGroupAssign, 9}},
        {"control_group_recall_", std::nullopt},
        {"control_group_recall_+", std::nullopt},
        {"control_group_recall_-", std::nullopt},
        {"control_group_recall_-3", std::nullopt},
        {"control_group_recall_++3", std::nullopt},
        {"control_group_recall_12", std::nullopt},
        {"control_group_recall_256", std::nullopt},
        {"control_group_recall_3x", std::nullopt},
        {"control_group_recall_ 3", std::nullopt},
        {"Build_Radar", std::nullopt},
        {"build_radar ", std::nullopt},
        {"", std::nullopt},
        {"pan_left", std::nullopt},
    };
    for (const auto& [name, want] : table) EXPECT_EQ(Action::from_slug(name), want) << '"' << name << '"';
}

}  // namespace
}  // namespace kalmor3d::game
