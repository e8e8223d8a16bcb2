/*
 * Checks that pairs given in mixed order come out sorted and resolve by their full id, that a miss
 * is nullopt from one lookup and an error with a hint from the other, and that a repeated source
 * is refused.
 */
#include "engine/ecs/remap.hpp"

#include <gtest/gtest.h>

#include "engine/test_support/error_matchers.hpp"

namespace engine_ecs {
namespace {

using engine_test_support::FailsWith;
using engine_test_support::HasHint;
using engine_test_support::HasMessage;
using engine_test_support::HasNoHint;
using ::testing::AllOf;

TEST(EntityRemap, ResolvesPairsGivenInAnyOrderByExactId) {
    auto remap =
        EntityRemap::from_pairs({{{5, 0}, {10, 0}}, {{2, 1}, {11, 0}}, {{2, 0}, {12, 0}}, {{7, 0}, {12, 0}}});
    ASSERT_TRUE(remap);
    // The first number of an id orders before the second, so the table runs 2:0, 2:1, 5:0, 7:0.
    EXPECT_EQ(remap->pairs().front().first, (EntityId{2, 0}));
    EXPECT_EQ(remap->pairs().back().first, (EntityId{7, 0}));
    EXPECT_EQ(remap->resolve({5, 0}), (EntityId{10, 0}));
    EXPECT_EQ(remap->resolve({2, 1}), (EntityId{11, 0}));
    EXPECT_EQ(remap->resolve({2, 0}), (EntityId{12, 0}));
    EXPECT_EQ(remap->resolve({7, 0}), (EntityId{12, 0}));  // two sources may share a target
    // For 2:2 and for 3:0 the binary search stops at the 5:0 entry; the equality check makes both
    // a miss.
    EXPECT_EQ(remap->resolve({2, 2}), std::nullopt);
    EXPECT_EQ(remap->resolve({3, 0}), std::nullopt);

    auto miss = remap->resolve_or_err({2, 2});
    EXPECT_THAT(
        miss,
        AllOf(FailsWith(engine_core::ErrorCode::INVALID_ARGUMENT,
                        "a merged reference points at source entity 2:2, which the merge did not carry over; "
                        "leaving it would be a silent pointer into a foreign entity"),
              HasHint(
                  "merge every entity a carried reference can name, or clear the reference before merging")));

    // An empty table is valid, and a lookup in it ends at end().
    auto empty = EntityRemap::from_pairs({});
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->resolve({0, 0}), std::nullopt);
    EXPECT_FALSE(empty->resolve_or_err({0, 0}));
}

TEST(EntityRemap, RefusesARepeatedSourceNamingTheSmallest) {
    struct Case {
        std::vector<EntityRemap::Pair> pairs;
        std::string named;
    };
    // The second case repeats 9:3 before 6:1 in the input; sorting puts the 6:1 pairs in front, so
    // 6:1 is named.
    const Case cases[] = {
        {{{{4, 0}, {1, 0}}, {{4, 0}, {1, 0}}}, "4:0"},  // the same pair twice
        {{{{9, 3}, {1, 0}}, {{6, 1}, {2, 0}}, {{9, 3}, {3, 0}}, {{6, 1}, {4, 0}}}, "6:1"},
    };
    for (const Case& c : cases) {
        auto remap = EntityRemap::from_pairs(c.pairs);
        EXPECT_THAT(remap, AllOf(HasMessage("an entity remap holds two targets for source id " + c.named +
                                            "; a reference to it could not be resolved unambiguously"),
                                 HasNoHint()));
    }
}

}  // namespace
}  // namespace engine_ecs
