#include "engine/assets/async_load.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace engine_assets {
namespace {

TEST(AsyncLoader, ZeroThreadsStillGivesOneWorker) {
    AsyncLoader pool(0);
    EXPECT_EQ(pool.workers(), 1u);
    std::promise<int> done;
    auto result = done.get_future();
    pool.queue([&done] { done.set_value(42); });
    EXPECT_EQ(result.get(), 42);
}

TEST(AsyncLoader, RunsJobsOnSeveralThreadsAtOnce) {
    constexpr int WORKERS = 4;
    std::mutex m;
    std::set<std::thread::id> threads;
    std::atomic<int> arrived = 0;
    std::promise<void> all_in;
    auto gate = all_in.get_future().share();
    {
        AsyncLoader pool(WORKERS);
        // Each job waits until all of them have started: only possible if they run side by side.
        for (int i = 0; i < WORKERS; ++i)
            pool.queue([&, gate] {
                {
                    std::lock_guard lock(m);
                    threads.insert(std::this_thread::get_id());
                }
                if (++arrived == WORKERS) all_in.set_value();
                gate.wait();
            });
        ASSERT_EQ(gate.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    }
    EXPECT_EQ(threads.size(), std::size_t{WORKERS});
    EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);
}

TEST(AsyncLoader, OneWorkerRunsJobsInQueueOrderAndDropWaitsForAll) {
    std::vector<int> order;
    {
        AsyncLoader pool(1);
        for (int i = 0; i < 100; ++i)
            pool.queue([&order, i] {
                if (i == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
                order.push_back(i);
            });
    }
    ASSERT_EQ(order.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(order[i], i);
}

TEST(AsyncLoader, AFailingJobReportsAndItsWorkerGoesOn) {
    std::atomic<int> ran = 0;
    std::promise<bool> outcome;
    auto failed = outcome.get_future();
    {
        AsyncLoader pool(1);
        pool.queue([&outcome] {
            outcome.set_value(false);
            throw std::runtime_error("decoder gave up");
        });
        for (int i = 0; i < 10; ++i) pool.queue([&ran] { ++ran; });
    }
    EXPECT_FALSE(failed.get());
    // The only worker survived the throw and ran everything after it.
    EXPECT_EQ(ran.load(), 10);
}

TEST(AsyncLoader, DroppingAnIdlePoolEndsAtOnce) {
    for (int i = 0; i < 20; ++i) AsyncLoader pool(8);
}

}  // namespace
}  // namespace engine_assets
