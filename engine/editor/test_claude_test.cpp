// The stand-in assistant itself: the turn tests rely on it replaying what they wrote and recording
// how it was started.
#include <gtest/gtest.h>

#include "engine/editor/child_process.hpp"
#include "engine/editor/claude_stand_in_test.hpp"
#include "engine/test_support/temp_dir.hpp"

namespace engine_editor {
namespace {

using engine_test_support::TempDir;

TEST(StandInClaude, ReplaysItsScenarioAndRecordsHowItWasStarted) {
    TempDir work("claude");
    const auto file = work / "made/by/claude.txt";
    testing::StandInClaude claude(work.path(),
                                  "# a comment\nsession s-1\nout {\"b\":1}\nraw tail\\r\\n\\xff\n"
                                  "err oops\nerrfill 3 z\nwrite " +
                                      file.string() + " a\\nb\nexit 7\nout never\n");
    auto ran = run_child(testing::TEST_CLAUDE, {"--print", "x y"}, std::string("the prompt"));
    ASSERT_TRUE(ran);
    EXPECT_EQ(ran->exit_status, 7);
    EXPECT_EQ(ran->out,
              "{\"session_id\":\"s-1\",\"subtype\":\"init\",\"type\":\"system\"}\n{\"b\":1}\ntail\r\n\xff");
    EXPECT_EQ(ran->err, "oops\nzzz");
    EXPECT_EQ(work.read("made/by/claude.txt"), "a\nb");
    const auto record = claude.record();
    EXPECT_EQ(record["args"], nlohmann::json::array({"--print", "x y"}));
    EXPECT_EQ(record["stdin"], "the prompt");
    EXPECT_EQ(record["pgid"], record["pid"]);  // run_child starts it in a group of its own
}

}  // namespace
}  // namespace engine_editor
