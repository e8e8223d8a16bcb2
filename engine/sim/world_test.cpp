/*
 * Checks a new world's state, the storage it owns and the checksum taken over it. The checksum
 * tests change one input at a time and compare whole reports or single fields, which shows what is
 * mixed into the entity part, what only into the total, and what into neither. Several expected
 * values are pinned constants, so a change to seeding or to the mixing order fails here.
 */
#include "engine/sim/world.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/checksum.hpp"
#include "engine/sim/checksum.hpp"

namespace engine_sim {
namespace {

// Two float fields, so that a test can place zero, one or two NaNs in a single component value.
struct Spot {
    static constexpr std::string_view REGISTRY_NAME = "engine_sim::tests::Spot";
    float a = 0, b = 0;
    void write_checksum(engine_core::ChecksumHasher& h) const {
        h.write_f32(a);
        h.write_f32(b);
    }
};

World world_with_seed(std::uint64_t seed) {
    return World(*engine_core::TickRate::new_(60), seed);
}

TEST(World, NewWorldState) {
    World w(*engine_core::TickRate::new_(30), 0);
    EXPECT_EQ(w.tick, 0u);
    EXPECT_EQ(w.rng_state(), 0x1a08ee1184ba6d32ull);
    EXPECT_EQ(w.rng_increment(), 0x14057b7ef767814full);
    EXPECT_EQ(w.seed(), 0u);
    EXPECT_EQ(w.tick_rate().hz(), 30u);
    EXPECT_EQ(w.nav().width(), 0u);
    EXPECT_EQ(w.nav().height(), 0u);
    EXPECT_TRUE(w.ecs.live_entities().empty());

    World a = world_with_seed(42), b = world_with_seed(42), c = world_with_seed(43);
    EXPECT_EQ(a.next_u32(), 3270867926u);
    EXPECT_EQ(b.next_u32(), 3270867926u);
    // Both streams have made one draw by now; equal results need the same calls in the same order
    // on each.
    EXPECT_EQ(a.below(10), b.below(10));
    EXPECT_EQ(a.range_f32(-12.f, 12.f), b.range_f32(-12.f, 12.f));
    // The seed moves only the state; the increment is the same for both seeds.
    EXPECT_EQ(c.rng_increment(), a.rng_increment());
    // Compared with a fresh world, because the draws above have already advanced a.
    EXPECT_NE(c.rng_state(), world_with_seed(42).rng_state());
}

TEST(World, ScratchKeepsOneValuePerTypeForTheWorldsLife) {
    struct Lists {
        std::vector<int> values;
    };
    // Same layout as Lists but a distinct type, so it must get a slot of its own.
    struct Others {
        std::vector<int> values;
    };
    World w = world_with_seed(1);
    Lists& lists = w.scratch().get<Lists>();
    lists.values.assign(100, 7);
    // Adds a second slot while the reference to the first is held. It stays valid because each
    // value is allocated on its own, and growing the slot list moves only the pointers.
    w.scratch().get<Others>().values.push_back(1);
    lists.values.clear();
    EXPECT_EQ(&w.scratch().get<Lists>(), &lists);
    // Clearing a vector keeps its capacity, which is what the systems reuse from tick to tick.
    EXPECT_GE(w.scratch().get<Lists>().values.capacity(), 100u);
    EXPECT_EQ(w.scratch().get<Others>().values, std::vector<int>{1});

    // Moved with the world; every other world starts with its own, empty.
    World moved = std::move(w);
    // The move hands over the slots and not the values in them, so even the address is unchanged.
    EXPECT_EQ(&moved.scratch().get<Lists>(), &lists);
    EXPECT_EQ(world_with_seed(1).scratch().get<Others>().values.size(), 0u);
}

TEST(Checksum, EmptyWorldsAndWhatTheyMix) {
    const ChecksumReport zero = checksum(world_with_seed(0));
    EXPECT_EQ(zero.entity_checksum, 0x2b823922ba348813ull);
    EXPECT_EQ(zero.checksum, 0xaa02a19f4529e707ull);
    EXPECT_EQ(zero.entity_count, 0u);
    EXPECT_EQ(zero.component_values, 0u);
    EXPECT_EQ(zero.nan_fields, 0u);
    EXPECT_EQ(engine_core::to_hex64(zero.checksum), "0xaa02a19f4529e707");

    World w = world_with_seed(42);
    const ChecksumReport forty_two = checksum(w);
    // The seed reaches the total through the stream but not the entity part, which is equal for
    // both empty stores.
    EXPECT_EQ(forty_two.entity_checksum, zero.entity_checksum);
    EXPECT_EQ(forty_two.checksum, 0xc9237ba9906f5d41ull);
    EXPECT_EQ(checksum(w), forty_two);

    // The tick is not mixed; a draw from the stream is, outside the entities.
    w.tick = 900;
    EXPECT_EQ(checksum(w), forty_two);
    w.next_u32();
    const ChecksumReport drawn = checksum(w);
    EXPECT_NE(drawn.checksum, forty_two.checksum);
    EXPECT_EQ(drawn.entity_checksum, forty_two.entity_checksum);

    // A cost edit changes the checksum; setting it back restores it though the version rose.
    w.set_nav(*NavGrid::filled(4, 4, 1));
    const ChecksumReport grid = checksum(w);
    w.set_nav_cost(1, 1, 0);
    EXPECT_NE(checksum(w).checksum, grid.checksum);
    EXPECT_EQ(checksum(w).entity_checksum, grid.entity_checksum);
    w.set_nav_cost(1, 1, 1);
    // Each of the two edits raised the version by one from 0. The report still equals the first
    // one, so the version itself is not mixed.
    EXPECT_EQ(w.nav().version(), 2u);
    EXPECT_EQ(checksum(w), grid);
}

TEST(Checksum, NanFieldsAreCountedAndMixedCanonically) {
    const auto world_with_nans = [](std::uint32_t bits_a, std::uint32_t bits_b) {
        World w = world_with_seed(0);
        EXPECT_TRUE(w.ecs.register_<Spot>());
        const auto e = w.ecs.spawn();
        EXPECT_TRUE(w.ecs.insert(e, Spot{std::bit_cast<float>(bits_a), std::bit_cast<float>(bits_b)}));
        // An entity without components counts as an entity but adds no component value, hence 2
        // and 1 below.
        w.ecs.spawn();
        return checksum(w);
    };
    // Quiet NaNs, the second with its sign bit and a payload bit set; the next pair are signalling
    // ones. Equal reports mean that neither sign, payload nor kind reaches the checksum.
    const ChecksumReport quiet = world_with_nans(0x7fc00000u, 0xffc00001u);
    const ChecksumReport signalling = world_with_nans(0x7f800001u, 0x7fa00000u);
    EXPECT_EQ(quiet.nan_fields, 2u);
    EXPECT_EQ(quiet.entity_count, 2u);
    EXPECT_EQ(quiet.component_values, 1u);
    EXPECT_EQ(quiet, signalling);
    // The second pattern is 1.0f, so just one field counts as NaN.
    const ChecksumReport one = world_with_nans(0x7fc00000u, 0x3f800000u);
    EXPECT_EQ(one.nan_fields, 1u);
    EXPECT_NE(one.entity_checksum, quiet.entity_checksum);
}

TEST(World, ReplacingTheGridEmptiesTheFlowCache) {
    World w = world_with_seed(1);
    w.set_nav(*NavGrid::filled(3, 1, 1));
    // Cells 0, 1 and 2 lie in one row, so the first step from 0 toward 2 is 1.
    EXPECT_EQ(w.next_cell(2, 0), std::optional<std::uint32_t>(1));
    EXPECT_EQ(w.flow_cache().rebuilds(), 1u);

    // The new grid starts again at version 0 with the same goal index: without a fresh cache
    // the old field would answer "step right" through the new wall.
    NavGrid walled = *NavGrid::filled(3, 1, 1);
    walled.set_cost(1, 0, 0);
    // The edit raised the version of walled, so the grid is made again from its costs at version
    // 0, matching the grid it replaces.
    NavGrid same_version = *NavGrid::from_parts(3, 1, walled.costs(), 0, std::nullopt);
    w.set_nav(same_version);
    EXPECT_TRUE(w.flow_cache().fields().empty());
    EXPECT_FALSE(w.next_cell(2, 0));
    // Again 1 and not 2: the count belongs to the cache, which was replaced along with the grid.
    EXPECT_EQ(w.flow_cache().rebuilds(), 1u);

    std::vector<std::uint32_t> path;
    EXPECT_FALSE(w.find_path(0, 2, path));
    // The two next_cell calls were handed the same scratch but did not add to this count.
    EXPECT_EQ(w.path_scratch().searches, 1u);
}

}  // namespace
}  // namespace engine_sim
