/*
 * Checks that the write is refused and the notice printed.
 */
#include "engine/app/game_dvr.hpp"

#include <gtest/gtest.h>

namespace engine_app {
namespace {

TEST(GameDvr, ChangesNothingAndSaysSoAtEveryStart) {
    EXPECT_FALSE(set_dword("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\GameDVR", "AppCaptureEnabled"));
    // Two rounds show that the notice is not limited to the first call; each captures its own
    // output.
    for (int start = 0; start < 2; ++start) {
        testing::internal::CaptureStderr();
        disable_game_dvr();
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "gamedvr: this system has no game-capture overlay to switch off; nothing was changed\n");
    }
}

}  // namespace
}  // namespace engine_app
