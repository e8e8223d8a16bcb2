#include "engine/core/time.hpp"

#include <gtest/gtest.h>

namespace engine_core {
namespace {

TEST(TickRate, AcceptsOneToAThousandOnly) {
    for (std::uint32_t hz : {1u, 60u, 1000u}) {
        auto r = TickRate::new_(hz);
        ASSERT_TRUE(r) << hz;
        EXPECT_EQ(r->hz(), hz);
    }
    for (std::uint32_t hz : {0u, 1001u, 4294967295u}) {
        auto r = TickRate::new_(hz);
        ASSERT_FALSE(r) << hz;
        EXPECT_EQ(r.error().code, ErrorCode::INVALID_TICK_RATE);
        EXPECT_EQ(r.error().message,
                  "a tick rate of " + std::to_string(hz) + " hz is outside the accepted range 1..=1000");
        EXPECT_EQ(r.error().hint, "60 is the engine default; pick a rate between 1 and 1000");
    }
}

}  // namespace
}  // namespace engine_core
