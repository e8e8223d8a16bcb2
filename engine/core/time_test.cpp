/*
 * Checks TickRate::new_ at both ends of its range and pins the exact error text and hint, so
 * rewording either means changing this test too.
 */
#include "engine/core/time.hpp"

#include <gtest/gtest.h>

#include "engine/test_support/error_matchers.hpp"

namespace engine_core {
namespace {

using engine_test_support::FailsWith;
using engine_test_support::HasHint;
using ::testing::AllOf;

TEST(TickRate, AcceptsOneToAThousandOnly) {
    for (std::uint32_t hz : {1u, 60u, 1000u}) {
        auto r = TickRate::new_(hz);
        ASSERT_TRUE(r) << hz;
        EXPECT_EQ(r->hz(), hz);
    }
    // 0 and 1001 lie just outside the range; 4294967295 is the largest uint32_t, which -1 becomes
    // when converted.
    for (std::uint32_t hz : {0u, 1001u, 4294967295u}) {
        auto r = TickRate::new_(hz);
        EXPECT_THAT(r, AllOf(FailsWith(ErrorCode::INVALID_TICK_RATE,
                                       "a tick rate of " + std::to_string(hz) +
                                           " hz is outside the accepted range 1..=1000"),
                             HasHint("60 is the engine default; pick a rate between 1 and 1000")))
            << hz;
    }
}

}  // namespace
}  // namespace engine_core
