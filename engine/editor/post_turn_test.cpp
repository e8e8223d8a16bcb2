/*
 * Runs post_turn against real files in temporary folders and reads back the events it wrote
 * through an EventSink. Events are looked up by position, so the tests also fix their order: that
 * of the reports, with "done" last. Covered are valid, broken, missing, outside and locked paths,
 * a FIFO, and the shortening of standard error.
 */
#include "engine/editor/post_turn.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "engine/editor/claude_stand_in_test.hpp"
#include "engine/test_support/temp_dir.hpp"

namespace engine_editor::claude {
namespace {

namespace fs = std::filesystem;
using engine_test_support::TempDir;
using nlohmann::json;
using testing::EventSink;

// The list mixes spellings of the same files with broken, outside and missing ones, in an order
// the indexes below rely on.
TEST(PostTurn, ValidatesEachChangedFileOnceAndRefusesWhatLiesOutside) {
    TempDir dir("post-turn");
    const fs::path root = fs::canonical(dir.path());
    dir.write("notes.txt", "fine");
    dir.write("ui/broken.ron", "Theme(\n  farben: ]\n");
    dir.write("levels/a.txt", "x");
    EventSink sink;
    post_turn(sink.fd(), root,
              {(root / "notes.txt").string(), "notes.txt", (root / "notes.txt").string(), "levels\\a.txt",
               "levels/a.txt", "ui/broken.ron", "/etc/passwd", "../outside.txt", "gone.txt"},
              "warn\n", 0);
    const auto events = sink.events();
    // Nine paths are reported; the repeated absolute "notes.txt" is skipped, which leaves eight
    // events, and "done" makes nine.
    ASSERT_EQ(events.size(), 9u) << sink.text();
    EXPECT_EQ(events[0], json::parse(R"({"event":"validated","kind":"editor",
        "file":{"kind":"text","path":"notes.txt","status":"ok"}})"));
    EXPECT_EQ(events[1]["file"]["path"], "notes.txt");  // the relative spelling is another text
    // The "\" form and the "/" form are two reports of one file.
    EXPECT_EQ(events[2]["file"]["path"], "levels/a.txt");
    EXPECT_EQ(events[3]["file"]["path"], "levels/a.txt");
    // The check names the line of the stray "]".
    EXPECT_EQ(events[4]["file"], json::parse(R"({"error":"THEME_PARSE_FAILED","hint":null,"line":2,
        "message":")" + events[4]["file"]["message"].get<std::string>() +
                                             R"(","path":"ui/broken.ron","status":"invalid"})"));
    EXPECT_EQ(events[5], json::parse(R"({"event":"outside_tree","kind":"editor","path":"/etc/passwd",
        "message":"Claude reported editing a path outside the project tree; refused"})"));
    EXPECT_EQ(events[6], json::parse(R"({"event":"outside_tree","kind":"editor","path":"../outside.txt",
        "message":"a changed path could not be resolved inside the project tree; refused"})"));
    EXPECT_EQ(events[7]["file"]["error"], "IO_READ_FAILED");  // deleted by the assistant
    // rfind with position 0 gives 0 only if the message starts with this text. The system's reason
    // after the colon is not compared.
    EXPECT_EQ(events[7]["file"]["message"].get<std::string>().rfind(
                  "cannot read " + (root / "gone.txt").string() + ": ", 0),
              0u);
    const json& done = events[8];
    EXPECT_EQ(done["event"], "done");
    // Eight events less the two refusals make six. The broken and the deleted file count as
    // changed, in the same records that were sent as events.
    EXPECT_EQ(done["changed"].size(), 6u);
    EXPECT_EQ(done["changed"][4], events[4]["file"]);
    EXPECT_EQ(done["locked_refused"], json::parse(R"(["/etc/passwd","../outside.txt"])"));
    EXPECT_EQ(done["exit_code"], 0);
    EXPECT_EQ(done["stderr"], "warn\n");
}

TEST(PostTurn, EndsWithDoneAloneAndShortensStandardError) {
    TempDir dir("post-turn");
    EventSink sink;
    // With nothing reported, "done" is the whole output. Of 5000 bytes STDERR_LIMIT keeps 4000,
    // with "…" in front, and a missing exit code is written as null.
    post_turn(sink.fd(), fs::canonical(dir.path()), {}, std::string(5000, 'e'), std::nullopt);
    EXPECT_EQ(sink.text(),
              R"({"changed":[],"event":"done","exit_code":null,"kind":"editor","locked_refused":[],)"
              R"("stderr":"…)" +
                  std::string(4000, 'e') + "\"}\n");
}

TEST(PostTurn, RefusesLockedPathsAndNeverReadsAFifo) {
    TempDir dir("post-turn");
    const fs::path root = fs::canonical(dir.path());
    dir.write(".claude/settings.json", "{}");
    dir.write("x/.Git/config", "");
    // Nobody writes to this FIFO, so opening it for reading in the ordinary way would wait forever
    // and hang the test; file_record has to judge it by its type.
    ASSERT_EQ(::mkfifo((root / "pipe.txt").c_str(), 0600), 0);
    EventSink sink;
    // ".git/config" was not created here, yet it must be reported as locked because the lock is
    // asked before the file is looked for. "x/.Git/config" shows that the lock also holds in a
    // subfolder and in other capitals.
    post_turn(sink.fd(), root,
              {(root / ".git/config").string(), ".claude/settings.json", "x/.Git/config", "pipe.txt"}, "", 1);
    const auto events = sink.events();
    ASSERT_EQ(events.size(), 5u) << sink.text();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(events[i]["event"], "locked") << i;
        EXPECT_EQ(events[i]["message"], "Claude reported editing a locked path; refused");
    }
    EXPECT_EQ(events[0]["path"], ".git/config");
    // The FIFO is a changed file that fails its check, not a refusal, so it is missing from the
    // refused list below.
    EXPECT_EQ(events[3]["file"]["status"], "invalid");
    EXPECT_EQ(events[3]["file"]["error"], "IO_READ_FAILED");
    EXPECT_EQ(events[4]["locked_refused"],
              json::parse(R"([".git/config",".claude/settings.json","x/.Git/config"])"));
}

}  // namespace
}  // namespace engine_editor::claude
