// The local player's state between frames: groups keep the ids they were given, recalls and the
// drags hand out what is still there, and the window's focus requests go out once.
#include "spiele/kalmor3d/game/input/local_player.hpp"

#include <gtest/gtest.h>

#include "spiele/kalmor3d/test_support/match_world.hpp"

namespace kalmor3d::game {
namespace {

using parts::UnitKind;

// Unit a sits in groups 4 and 7 and c only in group 2, so group_of has to search upward and stop
// at 4 for a.
TEST(LocalPlayer, GroupsAreCopiesAndARecallChoosesTheLivingMembers) {
    fixtures::TestWorld m(20, 20);
    const auto a = m.unit(0, UnitKind::Tank, 3, 3);
    const auto b = m.unit(0, UnitKind::Tank, 4, 3);
    const auto c = m.unit(0, UnitKind::Rifleman, 5, 3);
    LocalPlayer player;
    player.select_units({a, b});
    player.assign_group(4);
    player.assign_group(7);
    player.select_units({c});
    player.assign_group(2);
    EXPECT_EQ(player.group(4), (std::vector{a, b})) << "a later selection leaves the group as it was";
    EXPECT_EQ(player.group_of(a), 4u) << "the lowest group holding the unit";
    EXPECT_EQ(player.group_of(c), 2u);

    // Must succeed, or the recall below would have no dead member to leave out.
    ASSERT_TRUE(m.world.ecs.despawn(a));
    // Any id will do for the panel, so the rifleman serves. The call also empties the units, so b
    // can only come back through the recall.
    player.select_building(c);
    player.recall_group(m.world, 4);
    EXPECT_EQ(player.selection(), std::vector{b});
    EXPECT_EQ(player.selected_building(), c) << "a recall keeps the building's panel";
    EXPECT_EQ(player.group(4), (std::vector{a, b})) << "the group keeps the dead";
    // Group 0 was never assigned, so recalling it empties the selection instead of keeping b.
    player.recall_group(m.world, 0);
    EXPECT_TRUE(player.selection().empty());
}

TEST(LocalPlayer, ClicksChooseUnitsOrABuildingNeverBoth) {
    fixtures::TestWorld m(20, 20);
    const auto unit = m.unit(0, UnitKind::Tank, 3, 3);
    const auto base = m.building(0, parts::BuildingKind::Base, 8, 8);
    LocalPlayer player;
    player.select_units({unit});
    player.select_building(base);
    EXPECT_TRUE(player.selection().empty());
    EXPECT_EQ(player.selected_building(), base);
    // The exclusion runs one way: choosing units leaves the panel open, so unit and building are
    // held together here.
    player.select_units({unit});
    EXPECT_EQ(player.selected(), unit);
    EXPECT_EQ(player.selected_building(), base);
    player.close_building();
    EXPECT_EQ(player.selection(), std::vector{unit});
    EXPECT_FALSE(player.selected_building());
    // This already drops the unit, which leaves select_nothing only the building to clear.
    player.select_building(base);
    player.select_nothing();
    EXPECT_FALSE(player.selected() || player.selected_building());
}

TEST(LocalPlayer, DragsEndOnceWithWhereTheyStarted) {
    fixtures::TestWorld m(20, 20);
    const auto factory = m.building(0, parts::BuildingKind::WarFactory, 8, 8);
    LocalPlayer player;
    // No drag was started, so the end yields nothing, not the point 0, 0 that a fresh Drag holds.
    EXPECT_FALSE(player.end_drag());
    player.start_drag({120, 90});
    EXPECT_TRUE(player.drag().active);
    EXPECT_EQ(player.end_drag(), (LocalPlayer::Point{120, 90}));
    EXPECT_FALSE(player.end_drag());
    player.start_drag({5, 6});
    // The cancelled drag still holds 5, 6; only its active flag keeps the next end empty.
    player.cancel_drag();
    EXPECT_FALSE(player.end_drag());

    EXPECT_FALSE(player.end_rally());
    player.start_rally(factory, {300, 200});
    EXPECT_EQ(player.end_rally(), (std::pair{factory, LocalPlayer::Point{300, 200}}));
    EXPECT_FALSE(player.rally_source());
}

TEST(LocalPlayer, TheStartFocusGoesBeforeAMinimapClickAndBothGoOutOnce) {
    struct Case {
        std::optional<LocalPlayer::Cell> start, click;
        std::optional<LocalPlayer::Cell> focus;
        bool starting;
    };
    // The third row starts at cell 0, 0 to show that presence decides, not the value.
    const Case cases[] = {
        {LocalPlayer::Cell{50, 8}, LocalPlayer::Cell{3, 4}, LocalPlayer::Cell{50, 8}, true},
        {std::nullopt, LocalPlayer::Cell{3, 4}, LocalPlayer::Cell{3, 4}, false},
        {LocalPlayer::Cell{0, 0}, std::nullopt, LocalPlayer::Cell{0, 0}, true},
        {std::nullopt, std::nullopt, std::nullopt, false},
    };
    for (const Case& c : cases) {
        LocalPlayer player;
        player.focus_on_start(c.start);
        if (c.click) player.request_focus(*c.click);
        const auto first = player.take_focus();
        EXPECT_EQ(first.cell, c.focus);
        EXPECT_EQ(first.starting, c.starting);
        // In the first row this also proves that the losing click at 3, 4 was dropped, not kept
        // for the next frame.
        const auto second = player.take_focus();
        EXPECT_FALSE(second.cell || second.starting);
    }
}

}  // namespace
}  // namespace kalmor3d::game
