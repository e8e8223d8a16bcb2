/*
 * Round-trips text through the real SDL clipboard on a private X server, then checks the calls
 * with no video layer open.
 */
#include "engine/app/clipboard.hpp"

#include <gtest/gtest.h>

#include <SDL.h>

#include "engine/test_support/xvfb.hpp"

namespace engine_app::clipboard {
namespace {

using engine_test_support::WindowServer;

class ClipboardUnderX : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    }
    void TearDown() override { SDL_QuitSubSystem(SDL_INIT_VIDEO); }

    // As a member, the server is built before SetUp and destroyed after TearDown, so the video
    // layer closes while its display still exists.
    WindowServer server{"64x64x24"};
};

TEST_F(ClipboardUnderX, TextComesBackAsPutIncludingLineBreaksAndWideCharacters) {
    EXPECT_EQ(get_text(), std::nullopt);  // a fresh server's clipboard holds nothing
    for (const std::string text : {"Zeile eins\nZeile zwei", "Kalmor \xF0\x9F\x8E\xAE ok"}) {
        set_text(text);
        EXPECT_EQ(get_text(), text);
    }
}

TEST(ClipboardWithoutWindowLayer, AnswersNothing) {
    // This test avoids the fixture so that SDL video is never initialised here.
    EXPECT_EQ(get_text(), std::nullopt);
    set_text("ignored");
}

}  // namespace
}  // namespace engine_app::clipboard
