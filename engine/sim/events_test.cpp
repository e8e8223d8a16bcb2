/*
 * Checks that a full log keeps its first events and only counts later ones, and that queries match
 * the whole kind and, where asked, the player, returning events in push order.
 */
#include "engine/sim/events.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace engine_sim {
namespace {

using engine_ecs::EntityId;

TEST(EventLog, FullLogOnlyCountsDrops) {
    EventLog log;
    EXPECT_EQ(log.capacity, 100000u);
    // Each value is its index, so front 0 and back 99999 below show that nothing was evicted.
    for (std::uint64_t i = 0; i < 100000; ++i) log.push("hit", std::nullopt, std::nullopt, std::nullopt, i);
    EXPECT_EQ(log.dropped, 0u);
    log.push("destroyed", 1, std::nullopt, std::nullopt, 7);
    EXPECT_EQ(log.dropped, 1u);
    ASSERT_EQ(log.events.size(), 100000u);
    EXPECT_EQ(log.events.front().value, 0u);
    EXPECT_EQ(log.events.back().value, 99999u);
    EXPECT_EQ(log.count_of("destroyed"), 0u);
}

TEST(EventLog, QueriesMatchKindsExactlyAndPlayersWhenPresent) {
    EventLog log;
    EXPECT_EQ(log.count_of("refused"), 0u);
    EXPECT_TRUE(log.of_kind_for("refused", 0).empty());

    log.tick = 4;
    log.push("refused", 1, EntityId{3, 0}, std::nullopt, 10);
    // A longer kind with the same start, and later one differing only in case, must not count as
    // "refused".
    log.push("refused-funds", 1);
    log.push("refused");  // no player
    // The tick moves on between pushes to show that stored events keep their own.
    log.tick = 5;
    log.push("refused", 2, std::nullopt, EntityId{8, 1}, 11);
    log.push("Refused", 1);
    log.push("refused", 1, std::nullopt, std::nullopt, 12);

    // Values 10, 11 and 12 plus the event without a player; player 1 alone has 10 and 12.
    EXPECT_EQ(log.count_of("refused"), 4u);
    EXPECT_EQ(log.count_of("refused-funds"), 1u);
    EXPECT_EQ(log.count_of_for("refused", 1), 2u);
    EXPECT_EQ(log.count_of_for("refused", 2), 1u);
    EXPECT_EQ(log.count_of_for("refused", 3), 0u);

    const auto mine = log.of_kind_for("refused", 1);
    ASSERT_EQ(mine.size(), 2u);
    EXPECT_EQ(mine[0].get().value, 10u);
    EXPECT_EQ(mine[0].get().tick, 4u);
    EXPECT_EQ(mine[0].get().entity, (EntityId{3, 0}));
    EXPECT_EQ(mine[1].get().value, 12u);
    EXPECT_EQ(mine[1].get().tick, 5u);
    EXPECT_TRUE(log.of_kind_for("moved", 1).empty());
}

}  // namespace
}  // namespace engine_sim
