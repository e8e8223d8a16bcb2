#include <gtest/gtest.h>

#include <vector>

#include "engine/core/checksum.hpp"
#include "engine/sim/checksum.hpp"
#include "engine/test_support/sim_scenario.hpp"

namespace engine_sim {
namespace {

using namespace engine_sim::testing;

std::vector<ChecksumReport> run(std::uint64_t seed, int ticks) {
    World w = scenario_world(seed);
    const Schedule s = scenario_schedule();
    EventLog log;
    std::vector<ChecksumReport> reports;
    for (int i = 0; i < ticks; ++i) {
        step(w, s, {}, log);
        reports.push_back(checksum(w));
    }
    return reports;
}

TEST(Run, SameSeedSameChecksumsAtEveryTick) {
    const auto a = run(3, 300);
    const auto b = run(3, 300);
    EXPECT_EQ(a, b);
    EXPECT_GT(a.back().entity_count, 0u);
    EXPECT_NE(run(4, 300).back().checksum, a.back().checksum);
}

// Pinned once, so that any build type, optimisation level or sanitizer that changed a draw, a
// path or a float on the way shows up here.
TEST(Run, ChecksumIsTheSameInEveryBuild) {
    const auto reports = run(3, 300);
    EXPECT_EQ(engine_core::to_hex64(reports.back().checksum), "0xfbc4a884ad1b0b32");
    EXPECT_EQ(reports.back().entity_count, 23u);
}

}  // namespace
}  // namespace engine_sim
