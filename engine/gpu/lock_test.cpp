/*
 * Checks how the time-out text is read and what the GPU lock does when it is free, held on the
 * same thread or held on another. The lock belongs to the whole process, so the tests share it:
 * each must have let go of it by its end, which the guards do as they leave scope. A test that
 * kept it would make the next zero-second attempt fail.
 */
#include "engine/gpu/lock.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "engine/test_support/error_matchers.hpp"

namespace engine_gpu {
namespace {

using engine_test_support::FailsWith;
using engine_test_support::HasMessage;
using engine_test_support::HintThat;
using ::testing::HasSubstr;

TEST(GpuLock, TimeoutTextParsesPlusAndDigitsOnly) {
    struct Case {
        std::optional<std::string_view> text;
        std::uint64_t seconds;
    };
    // The last two rows sit on either side of the 64-bit limit: the largest value is kept, and one
    // more gives the default of 120 instead of wrapping round to 0, which would mean do not wait.
    const Case cases[] = {
        {std::nullopt, 120},
        {"+5", 5},
        {"5", 5},
        {"0", 0},
        {"5s", 120},
        {" 5", 120},
        {"-5", 120},
        {"", 120},
        {"+", 120},
        {"-0", 120},
        {"18446744073709551615", 18446744073709551615ull},
        {"18446744073709551616", 120},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parse_lock_timeout(c.text), c.seconds) << (c.text ? std::string(*c.text) : "unset");
}

TEST(GpuLock, HeldLockFailsAtOnceWithZeroTimeoutAndIsHandedToAWaiter) {
    auto first = gpu_lock_with_timeout(0);
    ASSERT_TRUE(first);
    auto second = gpu_lock_with_timeout(0);
    ASSERT_THAT(second, FailsWith(engine_core::ErrorCode::GPU_CONTEXT_BUSY,
                                  "could not acquire the process wide GPU lock within 0 seconds"));
    EXPECT_THAT(second, HintThat(HasSubstr("not reentrant")));

    // A waiter on another thread sleeps until the holder lets go, then gets the lock.
    std::atomic<bool> got{false};
    std::thread waiter([&] {
        auto g = gpu_lock_with_timeout(30);
        got = static_cast<bool>(g);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // A waiter that has not started yet also leaves got false, so a slow start cannot fail this
    // line.
    EXPECT_FALSE(got);
    { auto release = std::move(*first); }
    waiter.join();
    EXPECT_TRUE(got);
    // The waiter's guard went when its thread ended and first was emptied by the move, so even a
    // zero time-out succeeds.
    EXPECT_TRUE(gpu_lock_with_timeout(0));
}

TEST(GpuLock, SecondLockOnTheHoldingThreadWaitsOutItsTimeout) {
    auto first = gpu_lock_with_timeout(0);
    ASSERT_TRUE(first);
    auto start = std::chrono::steady_clock::now();
    auto second = gpu_lock_with_timeout(1);
    auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_THAT(second, HasMessage("could not acquire the process wide GPU lock within 1 seconds"));
    EXPECT_GE(waited, std::chrono::milliseconds(900));
}

}  // namespace
}  // namespace engine_gpu
