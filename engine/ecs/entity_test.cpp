/*
 * Checks the entity allocator through its public calls: the order in which slots are reused, the
 * retirement of a slot, the exact input of the checksum, and the snapshot checks. Tests either
 * drive an allocator from empty or start it from a handmade snapshot, which reaches states that
 * would otherwise take billions of frees. Ids are compared whole, so both the slot and its
 * generation must be right.
 */
#include "engine/ecs/entity.hpp"

#include <gtest/gtest.h>

#include "engine/test_support/error_matchers.hpp"

namespace engine_ecs {
namespace {

using engine_test_support::FailsWith;
using engine_test_support::HasHint;
using engine_test_support::HasNoFile;
using ::testing::AllOf;

using engine_core::ChecksumHasher;

TEST(EntityAllocator, HandsOutFreshSlotsThenReusesTheLastFreedFirst) {
    EntityAllocator a;
    EXPECT_EQ(a.allocate(), (EntityId{0, 0}));
    EXPECT_EQ(a.allocate(), (EntityId{1, 0}));
    EXPECT_EQ(a.allocate(), (EntityId{2, 0}));
    EXPECT_TRUE(a.free({1, 0}));
    EXPECT_TRUE(a.free({0, 0}));
    // Slot 1 was freed before slot 0, so slot 0 is on top of the stack and comes back first. Both
    // return under generation 1.
    EXPECT_EQ(a.allocate(), (EntityId{0, 1}));
    EXPECT_EQ(a.allocate(), (EntityId{1, 1}));
    EXPECT_EQ(a.live_count(), 3u);

    // Stale, wrong-generation, beyond-the-slots and double frees change nothing.
    EXPECT_FALSE(a.free({1, 0}));
    EXPECT_FALSE(a.free({2, 7}));
    EXPECT_FALSE(a.free({9, 0}));
    EXPECT_EQ(a.live_count(), 3u);
    // This free raises slot 2 to generation 1, so the same id no longer matches the second time.
    EXPECT_TRUE(a.free({2, 0}));
    EXPECT_FALSE(a.free({2, 0}));
    EXPECT_FALSE(a.is_alive({2, 0}));
    EXPECT_EQ(a.allocate(), (EntityId{2, 1}));
}

TEST(EntityAllocator, RetiresASlotAtTheLastGeneration) {
    // Slot 0 starts one short of RETIRED_GENERATION, so a single free retires it. With the free
    // list still empty, the next allocate opens slot 2.
    auto a = EntityAllocator::from_snapshot({{0xfffffffeu, 0}, {true, true}, {}, 2});
    ASSERT_TRUE(a);
    EXPECT_TRUE(a->free({0, 0xfffffffeu}));
    EXPECT_EQ(a->generations()[0], RETIRED_GENERATION);
    EXPECT_TRUE(a->free_list().empty());
    EXPECT_EQ(a->allocate(), (EntityId{2, 0}));
    // The generation matches here, so only the cleared live flag makes the answer false.
    EXPECT_FALSE(a->is_alive({0, RETIRED_GENERATION}));
}

TEST(EntityAllocator, FingerprintMixesSlotsGenerationsAndTheFreeListInOrder) {
    ChecksumHasher empty, expected_empty;
    EntityAllocator().write_checksum(empty);
    // An empty allocator still mixes its two lengths, slot count and free-list length.
    expected_empty.write_u32(0);
    expected_empty.write_u32(0);
    EXPECT_EQ(empty.finish(), expected_empty.finish());

    EntityAllocator a;
    for (int i = 0; i < 3; ++i) a.allocate();
    a.free({2, 0});
    a.free({0, 0});
    ChecksumHasher got, want;
    a.write_checksum(got);
    // Three slots; generations 1, 0, 1, as slots 0 and 2 were freed once each; then a free list of
    // two entries, 2 below 0 in the order of the frees.
    for (std::uint32_t v : {3u, 1u, 0u, 1u, 2u, 2u, 0u}) want.write_u32(v);
    EXPECT_EQ(got.finish(), want.finish());
}

TEST(EntityAllocator, SnapshotRoundTripContinuesTheSameSequence) {
    EntityAllocator a;
    for (int i = 0; i < 5; ++i) a.allocate();
    a.free({3, 0});
    a.free({1, 0});
    auto b = EntityAllocator::from_snapshot(a.snapshot());
    ASSERT_TRUE(b);
    EXPECT_EQ(*b, a);
    // The first two calls reuse slots 1 and 3, the last two open slots 5 and 6, so both the
    // free-list order and the slot count must survive the round trip.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(a.allocate(), b->allocate());
}

TEST(EntityAllocator, SnapshotChecksReportTheFirstFailureInOrder) {
    const std::string hint = "an allocator snapshot must come from EntityAllocator::snapshot, unaltered";
    const std::uint32_t R = RETIRED_GENERATION;
    struct Case {
        AllocatorSnapshot snapshot;
        std::string message;  // empty: valid
    };
    // The fields of a snapshot stand in the order generations, live flags, free list, live count.
    // Where a case breaks two rules at once, the expected message fixes which check runs first.
    const Case cases[] = {
        {{{}, {}, {}, 0}, ""},
        {{{R, 0}, {false, true}, {}, 1}, ""},  // a dead retired slot off the free list is fine
        {{{R}, {true}, {}, 1}, ""},            // a live slot at the retired generation too
        {{{0, 0}, {true}, {}, 1},
         "an allocator snapshot needs one generation per slot, but it holds 2 generations and 1 liveness "
         "flags"},
        // The length check comes first even when the live count is wrong too.
        {{{0}, {true, true}, {}, 0},
         "an allocator snapshot needs one generation per slot, but it holds 1 generations and 2 liveness "
         "flags"},
        {{{0, 0}, {true, false}, {1}, 2},
         "an allocator snapshot says 2 slots are live, but 1 of its liveness flags are set"},
        {{{}, {}, {0}, 0}, "an allocator snapshot's free list names slot 0, but only 0 slots exist"},
        {{{0, 0}, {false, false}, {1, 1, 0}, 0},
         "an allocator snapshot's free list names slot 1 more than once"},
        // A live slot listed twice is reported as live at its first listing.
        {{{0, 0}, {false, true}, {1, 1, 0}, 1},
         "an allocator snapshot's free list names slot 1, which it also marks live"},
        {{{0, R}, {false, false}, {0, 1}, 0},
         "an allocator snapshot's free list names slot 1, whose generation is retired and must never be "
         "handed out "
         "again"},
        {{{0, 0}, {false, false}, {1}, 0},
         "an allocator snapshot leaves slot 0 dead and reusable but off the free list; a resumed run would "
         "never "
         "hand it out again"},
    };
    for (const Case& c : cases) {
        auto result = EntityAllocator::from_snapshot(c.snapshot);
        if (c.message.empty()) {
            ASSERT_TRUE(result) << result.error().message;
            // A valid snapshot must come back unchanged, so from_snapshot may not reorder or mend
            // anything.
            EXPECT_EQ(result->snapshot(), c.snapshot);
            continue;
        }
        EXPECT_THAT(result, AllOf(FailsWith(engine_core::ErrorCode::INVALID_ARGUMENT, c.message),
                                  HasHint(hint), HasNoFile()))
            << c.message;
    }
}

}  // namespace
}  // namespace engine_ecs
