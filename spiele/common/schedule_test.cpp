/*
 * Checks the table-to-schedule builder through the names, size and error it yields; the systems do
 * nothing, as none is run here.
 */
#include "spiele/common/schedule.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "engine/test_support/error_matchers.hpp"

namespace common::schedule {
namespace {

using engine_core::ErrorCode;
using engine_test_support::FailsWith;

void noop(engine_sim::World&, std::span<const engine_sim::PlayerCommand>, engine_sim::EventLog&) {}

// Copies the names into owned strings so that ElementsAre can compare them with literals, position
// by position.
std::vector<std::string> names_of(const engine_sim::Schedule& s) {
    std::vector<std::string> out;
    for (const auto& n : s.names()) out.emplace_back(n.view());
    return out;
}

TEST(BuildSchedule, KeepsTableOrder) {
    // The names are out of alphabetical order on purpose: a sorted result would read a, b, c and
    // fail.
    const std::array<SystemEntry, 3> table = {{{"b", noop}, {"a", noop}, {"c", noop}}};
    auto s = build_schedule(table);
    ASSERT_TRUE(s.has_value());
    EXPECT_THAT(names_of(*s), ::testing::ElementsAre("b", "a", "c"));
}

TEST(BuildSchedule, EmptyTableGivesEmptySchedule) {
    auto s = build_schedule({});
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->size(), 0u);
}

TEST(BuildSchedule, DuplicateNameFailsWithTheCoreError) {
    // Another entry stands between the equal names, so comparing neighbours alone would not find
    // the duplicate.
    const std::array<SystemEntry, 4> table = {{{"a", noop}, {"twice", noop}, {"c", noop}, {"twice", noop}}};
    auto s = build_schedule(table);
    EXPECT_THAT(s, FailsWith(ErrorCode::SYSTEM_NAME_DUPLICATE,
                             "a system named twice is already registered in this schedule"));
}

}  // namespace
}  // namespace common::schedule
