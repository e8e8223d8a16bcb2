#include "engine/editor/child_process.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <future>
#include <thread>

#include "engine/test_support/temp_dir.hpp"

namespace engine_editor {
namespace {

using engine_test_support::TempDir;

// A stop ends every running group, a child that ignores the request to end included (it is killed
// after the grace time), and no child starts until the groups are opened again.
TEST(ChildGroups, AStopEndsEveryGroupAndStartsNoNewChild) {
    TempDir dir("children");
    const auto marker = dir / "started";
    ChildLimits limits;
    limits.timeout = std::chrono::minutes(2);
    auto stubborn = std::async(std::launch::async, [&] {
        return run_child("/bin/sh", {"-c", "trap '' TERM; : > " + marker.string() + "; sleep 60"},
                         std::nullopt, limits);
    });
    for (int i = 0; i < 3000 && !std::filesystem::exists(marker); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(std::filesystem::exists(marker));

    child_groups().stop_all(std::chrono::milliseconds(200));
    // Ended long before its time limit, and said to be the stop's doing rather than its answer.
    auto ended = stubborn.get();
    ASSERT_FALSE(ended);
    EXPECT_EQ(ended.error(), std::errc::operation_canceled);

    auto refused = run_child("/bin/true", {}, std::nullopt);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), std::errc::operation_canceled);
    child_groups().reopen();
    auto again = run_child("/bin/true", {}, std::nullopt);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->exit_status, 0);
}

}  // namespace
}  // namespace engine_editor
