/*
 * Checks game_build_jobs against a table of level pairs: a usable build level wins over the test
 * level, a test level of 1 lowers GAME_BUILD_JOBS while 8 does not raise it, and empty, zero,
 * negative or malformed text counts as unset.
 */
#include "engine/test_support/process.hpp"

#include <gtest/gtest.h>

#include <string>

namespace engine_test_support {
namespace {

TEST(GameBuildJobs, TheBuildLevelThenTheTestLevelBoundTheJobs) {
    struct Case {
        const char* build_level;
        const char* test_level;
        int jobs;
    };
    const Case cases[] = {
        {nullptr, nullptr, GAME_BUILD_JOBS},
        {"6", nullptr, 6},
        {"3", "1", 3},  // a level set for builds is taken as it is
        {nullptr, "1", 1},
        {nullptr, "8", GAME_BUILD_JOBS},
        {"", "", GAME_BUILD_JOBS},
        {"0", "1", 1},
        {"four", nullptr, GAME_BUILD_JOBS},
        {"2x", "-1", GAME_BUILD_JOBS},
    };
    for (const Case& c : cases) {
        // A null becomes text first, since std::string cannot be made from a null pointer.
        SCOPED_TRACE(std::string(c.build_level ? c.build_level : "(unset)") + " / " +
                     (c.test_level ? c.test_level : "(unset)"));
        EXPECT_EQ(game_build_jobs(c.build_level, c.test_level), c.jobs);
    }
}

}  // namespace
}  // namespace engine_test_support
