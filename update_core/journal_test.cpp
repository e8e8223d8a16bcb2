/*
 * Runs updates in temporary folders, has them killed at chosen points, lets
 * `finish_interrupted_update` work on what is left, and compares snapshots of the whole tree, so
 * that a working file left behind fails a test as surely as wrong bytes do. One table of kill
 * points, each with the release that must survive it, drives several of the tests. Others plant a
 * journal and its files by hand, mostly to see them refused with nothing moved. The fault hook
 * outlives the call it is meant for, so a test that sets one clears it before its next ordinary
 * finish.
 */
#include "update_core/journal.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <functional>

#include "engine/test_support/error_matchers.hpp"
#include "engine/test_support/temp_dir.hpp"
#include "engine/test_support/update_kill.hpp"
#include "update_core/apply.hpp"
#include "update_core/fault_hook.hpp"
#include "update_core/lock.hpp"

namespace update_core {
namespace {

namespace fs = std::filesystem;
using engine_core::ErrorCode;
using engine_test_support::FailsWith;
using engine_test_support::MessageContains;
using engine_test_support::TempDir;
using engine_test_support::tree_snapshot;
using fault_hook::Point;
using Tree = std::map<std::string, std::string>;

// Each swap flushes its disk: the many kills of these tests run in memory where the system offers it.
fs::path scratch() {
    // With the error code a missing folder gives false instead of an exception, and the empty path
    // then leaves the choice of place to `TempDir`.
    std::error_code ec;
    return fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::path();
}

// An old release, and the step that brings it to the new one: files replaced, one new in new
// folders, one removed, an empty folder removed.
struct Installation {
    // Declared with its place here, so the folder stands before the constructor's body writes the
    // old release into it.
    TempDir root{"install", scratch()};
    Installation() {
        root.write("a.txt", "old a");
        root.write("b.txt", "old b");
        root.write("gone.txt", "gone");
        root.write("keep.txt", "kept");
        fs::create_directory(root / "empty");
    }
    // Makes five changes: three staged files (a.txt, data/new/c.txt, b.txt) and two removals.
    // b.txt comes last on purpose for the tests: a kill before its rename leaves the removals and
    // the new folders to be undone as well.
    void update() const {
        ReleaseApply step(root.path());
        // Results are dropped because the tests judge an update by the tree it leaves. The order
        // matters: the parents must exist before the staged file is written beside its target, and
        // the staged file must be there before it is handed to `swap_in`.
        const auto stage = [&](const fs::path& target, std::string_view bytes) {
            (void)step.make_parents(target);
            // One of the staging names the journal accepts for this target; a.txt is staged as
            // a.txt.update-download. Another suffix could make the finish refuse the journal.
            const fs::path staged = target.string() + ".update-download";
            (void)step.stage_bytes(staged, bytes);
            step.swap_in(staged, target);
        };
        stage(root / "a.txt", "new a");
        stage(root / "data/new/c.txt", "new c");
        step.remove(root / "gone.txt");
        step.remove(root / "empty");
        stage(root / "b.txt", "new b");
        (void)step.commit();
    }
};

// In the form `tree_snapshot` gives: path to "folder", or to "file " and the bytes. gone.txt and
// the folder empty are missing here, and so are the journal, staged files and side files, so a
// leftover of the swap makes the comparison fail.
const Tree NEW_TREE = {{"a.txt", "file new a"}, {"b.txt", "file new b"},          {"data", "folder"},
                       {"data/new", "folder"},  {"data/new/c.txt", "file new c"}, {"keep.txt", "file kept"}};

// Where the update of `Installation` is killed, and which release its finish keeps.
struct Kill {
    // The kind of step the update dies at.
    Point point;
    // Which pass of that point kills, counted from 1.
    int nth;
    // True when the finish must keep the new release, false when the old one must come back.
    bool forward;
};
// The update has three staged files, so even a kill at the third rename must go back: b.txt is not
// in yet. At the first cleanup every change is in, and the way turns forward. A later test picks
// entries 3 and 7 by index, so a new entry belongs at the end.
const Kill KILLS[] = {
    {Point::Swap, 1, false}, {Point::Rename, 1, false}, {Point::Swap, 2, false},   {Point::Rename, 2, false},
    {Point::Swap, 3, false}, {Point::Swap, 4, false},   {Point::Rename, 3, false}, {Point::Cleanup, 1, true},
};

// Wherever the update dies, the next start finds one whole release: the old one until every
// staged file is in, the new one after.
TEST(FinishInterruptedUpdate, LeavesOneWholeReleaseWhereverTheUpdateWasKilled) {
    for (const Kill& c : KILLS) {
        SCOPED_TRACE(testing::Message() << "point " << static_cast<int>(c.point) << " #" << c.nth);
        Installation install;
        const Tree before = tree_snapshot(install.root.path());
        // Without this check a point that is never reached would let the update run to its end,
        // and the test would say nothing about a kill.
        ASSERT_TRUE(update_core::test::killed_at(c.point, c.nth, [&] { install.update(); }));
        auto finished = finish_interrupted_update(install.root.path());
        ASSERT_TRUE(finished) << finished.error().to_text();
        // Compares the whole tree, not just the files of the update: keep.txt must be untouched,
        // and on the way back the folder empty must be there again and data gone.
        EXPECT_EQ(tree_snapshot(install.root.path()), c.forward ? NEW_TREE : before);
        ASSERT_TRUE(finished->has_value());
        EXPECT_EQ((*finished)->forward, c.forward);
        // The count is that of the whole journal, removals included, and not of the steps the
        // finish still had to take; it is five for every kill in the table.
        EXPECT_EQ((*finished)->changes, 5u);
        EXPECT_THAT((*finished)->text(), testing::HasSubstr(c.forward ? "the new release is whole"
                                                                      : "the previous release is whole"));
        // Finished once: the next start finds nothing to do.
        auto again = finish_interrupted_update(install.root.path());
        // Two checks, since the result has two layers: the call succeeds, and the optional inside
        // it is empty because the journal is gone.
        ASSERT_TRUE(again);
        EXPECT_FALSE(again->has_value());
    }
}

// An update of `files` replaced files, f1 first.
struct WideInstallation {
    // In memory where possible, which counts here: one update writes and swaps 200 files, and the
    // test does that once for each kill of the finish.
    TempDir root{"install", scratch()};
    int files;
    explicit WideInstallation(int n) : files(n) {
        for (int i = 1; i <= files; ++i) root.write("f" + std::to_string(i), "old " + std::to_string(i));
    }
    // Replaces f1 to fn in number order, so the number of the rename that kills tells which files
    // are already new.
    void update() const {
        ReleaseApply step(root.path());
        for (int i = 1; i <= files; ++i) {
            const fs::path target = root / ("f" + std::to_string(i));
            const fs::path staged = target.string() + ".update-download";
            (void)step.stage_bytes(staged, "new " + std::to_string(i));
            step.swap_in(staged, target);
        }
        (void)step.commit();
    }
    // The expected snapshot when every file is of one release: `release("old")` maps f7 to "file
    // old 7". A mixture of old and new files can never equal it.
    Tree release(std::string_view which) const {
        Tree tree;
        for (int i = 1; i <= files; ++i)
            tree["f" + std::to_string(i)] = "file " + std::string(which) + " " + std::to_string(i);
        return tree;
    }
};

// True when the finish died at its nth recovery step, false when it ended before reaching that
// step. The callers use the false answer to learn that there are no more steps to kill.
bool finish_killed_at(const fs::path& root, int nth) {
    return update_core::test::killed_at(Point::Recover, nth, [&] { (void)finish_interrupted_update(root); });
}

// However often the finish is killed, and wherever, it ends where its first try began to go, and
// says so.
TEST(FinishInterruptedUpdate, EndsWhereItBeganToGoWhereverItIsKilled) {
    // Goes through each kill of the update together with each step of the finish: nth grows until
    // a finish runs to its end without being killed.
    for (const Kill& c : KILLS)
        for (int nth = 1;; ++nth) {
            SCOPED_TRACE(testing::Message() << "point " << static_cast<int>(c.point) << " #" << c.nth
                                            << ", finish killed at step " << nth);
            // A fresh installation for each pair, since the finish of the round before has used up
            // its journal.
            Installation install;
            const Tree before = tree_snapshot(install.root.path());
            ASSERT_TRUE(update_core::test::killed_at(c.point, c.nth, [&] { install.update(); }));
            // Killed twice at the same step, which the second time lies further on.
            const bool reached = finish_killed_at(install.root.path(), nth);
            // The second finish runs only if the first was killed. It starts from what the first
            // one left, so its nth step is a different one, or it has fewer than nth steps left
            // and runs to its end.
            const bool again = reached && finish_killed_at(install.root.path(), nth);
            auto finished = finish_interrupted_update(install.root.path());
            ASSERT_TRUE(finished) << finished.error().to_text();
            EXPECT_EQ(tree_snapshot(install.root.path()), c.forward ? NEW_TREE : before);
            // If the second try was killed too, the journal must still be there for this third
            // one. If either try ran to its end, the journal is gone and this call finds nothing
            // to do.
            ASSERT_EQ(finished->has_value(), again);
            if (again) {
                EXPECT_EQ((*finished)->forward, c.forward);
            }
            // Not reached means that nth is past the last step, which ends the inner loop. A
            // failure ends it too; otherwise a broken finish could be killed for ever larger nth
            // with the same report each time.
            if (!reached || HasFailure()) break;
        }
}

// An update of 200 files killed at its 102nd rename, its finish killed at its 1st or 50th step.
TEST(FinishInterruptedUpdate, TakesAWideUpdateBackHoweverItsFinishIsKilled) {
    // The highest number also sets a lower bound: the assertion below fails unless the way back
    // has at least 150 steps.
    for (const int nth : {1, 2, 50, 101, 150}) {
        SCOPED_TRACE(testing::Message() << "finish killed at step " << nth);
        WideInstallation install(200);
        // Dies about halfway through the 200 renames, so both files already swapped and files
        // still waiting must be dealt with.
        ASSERT_TRUE(update_core::test::killed_at(Point::Rename, 102, [&] { install.update(); }));
        ASSERT_TRUE(finish_killed_at(install.root.path(), nth));
        auto finished = finish_interrupted_update(install.root.path());
        ASSERT_TRUE(finished) << finished.error().to_text();
        EXPECT_EQ(tree_snapshot(install.root.path()), install.release("old"));
        ASSERT_TRUE(finished->has_value());
        EXPECT_FALSE((*finished)->forward) << (*finished)->text();
    }
}

// A finish that cannot write (a read-only installation) changes nothing, says what to do, and
// finishes at the next start that can.
TEST(FinishInterruptedUpdate, ChangesNothingWhereItCannotWriteItsWay) {
    Installation install;
    const Tree before = tree_snapshot(install.root.path());
    ASSERT_TRUE(update_core::test::killed_at(Point::Rename, 2, [&] { install.update(); }));
    // The state right after the kill, a mixture of two releases with its journal. The refused
    // finish must leave exactly this, neither a step further nor a step back.
    const Tree killed = tree_snapshot(install.root.path());
    // Fails the point where the finish writes its way into the journal and lets every other point
    // pass. As that write comes before the first step, nothing may have moved when it fails.
    fault_hook::set([](Point at, const fs::path&) -> std::optional<std::error_code> {
        if (at == Point::Journal) return std::make_error_code(std::errc::read_only_file_system);
        return std::nullopt;
    });
    auto refused = finish_interrupted_update(install.root.path());
    // Cleared before the second finish, which has to succeed on the same files; that shows the
    // refusal lost nothing the way back needs.
    fault_hook::set({});
    EXPECT_THAT(refused,
                testing::AllOf(FailsWith(ErrorCode::IO_WRITE_FAILED),
                               MessageContains("nothing was changed, and the next start tries again")));
    EXPECT_EQ(tree_snapshot(install.root.path()), killed);
    auto finished = finish_interrupted_update(install.root.path());
    ASSERT_TRUE(finished) << finished.error().to_text();
    EXPECT_EQ(tree_snapshot(install.root.path()), before);
}

// What the finish changed reaches the disk before its journal goes, either way: a flush that
// fails keeps the journal, and the next start finishes from it.
TEST(FinishInterruptedUpdate, KeepsItsJournalUntilItsStepsAreFlushed) {
    // Entry 3 is the kill at the second rename, which goes back; entry 7 is the kill at the first
    // cleanup, which goes forward. Moving entries in the table changes what is tested here.
    for (const Kill& c : {KILLS[3], KILLS[7]}) {
        SCOPED_TRACE(c.forward ? "forward" : "back");
        Installation install;
        const fs::path root = install.root.path();
        const Tree before = tree_snapshot(root);
        ASSERT_TRUE(update_core::test::killed_at(c.point, c.nth, [&] { install.update(); }));
        bool fail = true;
        std::vector<fs::path> flushed;
        // Stays true only if the journal stood at every flush seen. It is not reset between the
        // two finishes, so it covers both.
        bool journal_there = true;
        // The hook refers to the locals above, which is why it must be cleared before they go out
        // of scope. Nothing between here and the clearing may leave the loop body early, so the
        // checks there are EXPECT and not ASSERT.
        fault_hook::set([&](Point at, const fs::path& what) -> std::optional<std::error_code> {
            if (at != Point::Flush) return std::nullopt;
            flushed.push_back(what);
            // `symlink_status` looks at the name itself, without following a link.
            journal_there = journal_there && fs::exists(fs::symlink_status(root / JOURNAL_FILE_NAME));
            if (fail) return std::make_error_code(std::errc::io_error);
            return std::nullopt;
        });
        auto refused = finish_interrupted_update(root);
        EXPECT_THAT(refused, testing::AllOf(FailsWith(ErrorCode::IO_WRITE_FAILED),
                                            MessageContains("stays, and the next start finishes")));
        EXPECT_TRUE(fs::exists(fs::symlink_status(root / JOURNAL_FILE_NAME)));
        // The hook stays set but now lets flushes pass, so the second finish is still recorded;
        // the list is emptied so that it holds that run alone.
        fail = false;
        flushed.clear();
        auto finished = finish_interrupted_update(root);
        // Cleared ahead of the assertions below, as a failed ASSERT returns from the test at once.
        fault_hook::set({});
        ASSERT_TRUE(finished) << finished.error().to_text();
        ASSERT_TRUE(finished->has_value());
        EXPECT_EQ((*finished)->forward, c.forward);
        EXPECT_EQ(tree_snapshot(root), c.forward ? NEW_TREE : before);
        EXPECT_TRUE(journal_there);
        // The second finish must flush the folders even where the first one had already done the
        // steps in them, because that first flush failed and nothing says those changes reached
        // the disk.
        EXPECT_THAT(flushed, testing::Contains(root));
        if (c.forward) {
            // Going forward, c.txt was renamed into this folder, so flushing the root alone would
            // not cover it.
            EXPECT_THAT(flushed, testing::Contains(root / "data/new"));
        }
    }
}

// A journal that names a path outside, or does not read, is never acted on.
TEST(FinishInterruptedUpdate, RefusesAJournalThatDoesNotRead) {
    // In turn: a target above the installation, an absolute staged path, a made folder that climbs
    // out (data/.. is the root, one more .. its parent), and a list that is never closed.
    const std::string journals[] = {
        R"((changes: [(target: "../outside.txt", staged: "a", kept: "b")], made: []))",
        R"((changes: [(target: "a.txt", staged: "/etc/passwd", kept: "")], made: []))",
        R"((changes: [(target: "a.txt", staged: "x", kept: "")], made: ["data/../.."]))",
        R"((changes: [(target: "a.txt", staged: "x", kept: "")))",
    };
    for (const std::string& text : journals) {
        SCOPED_TRACE(text);
        TempDir root("install");
        root.write("a.txt", "a");
        root.write(std::string(JOURNAL_FILE_NAME), text);
        const Tree before = tree_snapshot(root.path());
        EXPECT_THAT(finish_interrupted_update(root.path()),
                    testing::AllOf(FailsWith(ErrorCode::IO_READ_FAILED),
                                   MessageContains("cannot finish the interrupted update: its journal")));
        // The journal itself is part of the snapshot, so a refused one must also stay where it is.
        EXPECT_EQ(tree_snapshot(root.path()), before);
    }
}

// The journal lies where users write: a link, a FIFO, a huge or cut file, or paths through a link
// out of the installation are refused before the first step, and the refusal says what to do.
TEST(FinishInterruptedUpdate, TakesItsJournalForOutsideInput) {
    // Builds the text by hand instead of through `to_ron`, so that it can name what no update
    // would write. `rest` goes in after `made`, as in ", forward: Some(false)" for a journal whose
    // way is already decided.
    const auto change = [](std::string_view target, std::string_view staged, std::string_view kept,
                           std::string_view rest = "") {
        return "(changes: [(target: \"" + std::string(target) + "\", staged: \"" + std::string(staged) +
               "\", kept: \"" + std::string(kept) + "\")], made: []" + std::string(rest) + ")";
    };
    const std::string journal_name(JOURNAL_FILE_NAME);
    struct Case {
        const char* what;
        // Run after the common files are in place, so a case may rely on a.txt, on the link lnk to
        // the outside folder, and on victim there.
        std::function<void(const TempDir& root, const TempDir& outside)> plant;
    };
    const Case cases[] = {
        {"a side file through a link out",
         [&](const TempDir& root, const TempDir&) {
             // Both lnk/victim and its side file exist outside, so a finish that followed the link
             // would find real files to move.
             root.write(journal_name,
                        change("lnk/victim", "lnk/victim.update-download", "lnk/victim.old-update"));
         }},
        {"a new file through a link out",
         [&](const TempDir& root, const TempDir&) {
             // An empty `kept` marks a new file, and taking back a new file removes its target,
             // which here would be victim outside.
             root.write(journal_name, change("lnk/victim", "a.txt.update-download", ""));
         }},
        {"a made folder through a link out",
         [&](const TempDir& root, const TempDir&) {
             // Going back removes the folders the update made; sub stands empty outside, so a
             // finish that followed the link could really remove it.
             root.write(journal_name, "(changes: [], made: [\"lnk/sub\"])");
         }},
        {"a side file that is a link out",
         [&](const TempDir& root, const TempDir& outside) {
             root.write(journal_name, change("a.txt", "a.txt.update-download", "a.txt.old-update"));
             fs::create_symlink(outside / "victim", root / "a.txt.old-update");
         }},
        {"a side file that is a FIFO",
         [&](const TempDir& root, const TempDir&) {
             root.write(journal_name, change("a.txt", "a.txt.update-download", "a.txt.old-update"));
             // Opening a FIFO to read waits for a writer, and none comes here: a finish that
             // opened it in the plain way would hang the test. A failed ASSERT leaves just this
             // function; the case goes on, but the test counts as failed.
             ASSERT_EQ(::mkfifo((root / "a.txt.old-update").c_str(), 0644), 0);
         }},
        {"a side file not named by its target",
         [&](const TempDir& root, const TempDir&) {
             root.write(journal_name, change("a.txt", "a.txt.update-download", "b.txt.old-update"));
         }},
        {"a journal that is a FIFO",
         [&](const TempDir& root, const TempDir&) {
             ASSERT_EQ(::mkfifo((root / journal_name).c_str(), 0644), 0);
         }},
        {"a journal that is a link",
         [&](const TempDir& root, const TempDir& outside) {
             fs::create_symlink(outside / "victim", root / journal_name);
         }},
        {"a journal larger than any release makes",
         [&](const TempDir& root, const TempDir&) {
             root.write(journal_name, "");
             // Grows the file to 33554433 bytes, one more than the limit of 32 << 20 = 33554432,
             // without writing the bytes one by one.
             fs::resize_file(root / journal_name, JOURNAL_LIMIT + 1);
         }},
        {"an empty journal", [&](const TempDir& root, const TempDir&) { root.write(journal_name, ""); }},
        {"a cut journal",
         [&](const TempDir& root, const TempDir&) {
             // The first 30 characters end in the middle of the word staged, right after the
             // target's name.
             root.write(journal_name, change("a.txt", "a.txt.update-download", "").substr(0, 30));
         }},
        {"no RON",
         [&](const TempDir& root, const TempDir&) {
             // The literal is split because E is a hex digit: written in one piece, the escape
             // would take it in as well.
             root.write(journal_name,
                        "\x7f"
                        "ELF\x01\x02");
         }},
        {"a journal that says whole of files not there",
         [&](const TempDir& root, const TempDir&) {
             // The journal claims that every change is in, yet neither c.txt nor its staged file
             // exists, so the claim must be checked against the disk before it is followed.
             root.write(journal_name,
                        "(changes: [(target: \"c.txt\", staged: \"c.txt.update-download\")], made: [], "
                        "forward: Some(true))");
         }},
        {"the live lock as a staged file",
         [&](const TempDir& root, const TempDir&) {
             // A finish that took the lock for a staged file could move it over a.txt or sweep it
             // away while a process holds it.
             root.write(std::string(LOCK_FILE_NAME), "4242\n");
             root.write(journal_name, change("a.txt", std::string(LOCK_FILE_NAME), ""));
         }},
        {"another change's side file as a staged file",
         [&](const TempDir& root, const TempDir&) {
             // Here the staged name is the side file with the old bytes of a.txt; dropping it as a
             // leftover of b.txt would lose them.
             root.write("b.txt", "new b");
             root.write("a.txt.old-update", "old a");
             root.write(journal_name, change("b.txt", "a.txt.old-update", ""));
         }},
        {"another target's staged file as a staged file",
         [&](const TempDir& root, const TempDir&) {
             root.write("a.txt.update-download", "new a");
             root.write(journal_name, change("c.txt", "a.txt.update-download", ""));
         }},
        {"one target twice",
         [&](const TempDir& root, const TempDir&) {
             // The two entries contradict each other: the first has no side file, so going back
             // would remove a.txt as new, while the second would put the old a.txt there. The
             // result would depend on the order.
             root.write("a.txt.old-update", "old a");
             root.write(journal_name,
                        "(changes: [(target: \"a.txt\", staged: \".update-temp/a.txt\"), (target: "
                        "\"a.txt\", staged: \"a.txt.update-download\", kept: \"a.txt.old-update\")], "
                        "made: [], forward: Some(false))");
         }},
        {"a way back over new files without their side files",
         [&](const TempDir& root, const TempDir&) {
             // c.txt, last in the swap, still has its side file, while b.txt before it holds new
             // bytes and has no side file. Such a state cannot come from a swap in this order, and
             // going back would leave new b among old files.
             root.write("b.txt", "new b");
             root.write("c.txt", "new c");
             root.write("c.txt.old-update", "old c");
             std::string changes;
             for (const char* name : {"a.txt", "b.txt", "c.txt"})
                 changes += "(target: \"" + std::string(name) + "\", staged: \"" + name +
                            ".update-download\", kept: \"" + name + ".old-update\"), ";
             root.write(journal_name, "(changes: [" + changes + "], made: [], forward: Some(false))");
         }},
        {"a target that holds neither its old file nor a side file",
         [&](const TempDir& root, const TempDir&) {
             // `kept` names a side file, so there was an old b.txt, but neither it nor the side
             // file is on disk: there are no old bytes to go back to.
             root.write("b.txt.update-download", "new b");
             root.write(journal_name, change("b.txt", "b.txt.update-download", "b.txt.old-update"));
         }},
        {"a target that is a FIFO while its staged file is there",
         [&](const TempDir& root, const TempDir&) {
             root.write("a.txt.update-download", "new a");
             // The old file stands under its side name and something foreign under the target's,
             // here and in the next two cases. Going back would have to replace a thing the swap
             // never put there.
             fs::rename(root / "a.txt", root / "a.txt.old-update");
             ASSERT_EQ(::mkfifo((root / "a.txt").c_str(), 0644), 0);
             root.write(journal_name, change("a.txt", "a.txt.update-download", "a.txt.old-update"));
         }},
        {"a target that is an empty folder while its staged file is there",
         [&](const TempDir& root, const TempDir&) {
             root.write("a.txt.update-download", "new a");
             fs::rename(root / "a.txt", root / "a.txt.old-update");
             fs::create_directory(root / "a.txt");
             root.write(journal_name, change("a.txt", "a.txt.update-download", "a.txt.old-update"));
         }},
        {"a target that is a link to a missing file while its staged file is there",
         [&](const TempDir& root, const TempDir&) {
             root.write("a.txt.update-download", "new a");
             fs::rename(root / "a.txt", root / "a.txt.old-update");
             // The link points to nothing, so a check that follows links would report the target
             // as missing and go on.
             fs::create_symlink(root / "missing", root / "a.txt");
             root.write(journal_name, change("a.txt", "a.txt.update-download", "a.txt.old-update"));
         }},
        {"a target that is a link out to a missing file",
         [&](const TempDir& root, const TempDir& outside) {
             root.write("d.txt.update-download", "new d");
             fs::create_symlink(outside / "missing", root / "d.txt");
             root.write(journal_name, change("d.txt", "d.txt.update-download", ""));
         }},
        {"a side file that is no copy of its target while its staged file is there",
         [&](const TempDir& root, const TempDir&) {
             root.write("a.txt.update-download", "new a");
             // While the staged file still waits, a.txt is the old file, and its side file must
             // hold the same bytes. These differ, so one of the two is not what the journal says.
             root.write("a.txt.old-update", "other bytes");
             root.write(journal_name, change("a.txt", "a.txt.update-download", "a.txt.old-update"));
         }},
        {"a side file that is a hard link to another installed file",
         [&](const TempDir& root, const TempDir&) {
             root.write("keep.txt", "kept");
             // Putting this side file back would make a.txt and keep.txt two names of one file,
             // and a later write to one would change the other.
             fs::create_hard_link(root / "keep.txt", root / "a.txt.old-update");
             root.write(journal_name, change("a.txt", "a.txt.update-download", "a.txt.old-update",
                                             ", forward: Some(false)"));
         }},
        {"a side file that is a hard link to a file outside",
         [&](const TempDir& root, const TempDir& outside) {
             // Needs both temporary folders on one file system, as a hard link cannot cross to
             // another.
             fs::create_hard_link(outside / "victim", root / "a.txt.old-update");
             root.write(journal_name, change("a.txt", "a.txt.update-download", "a.txt.old-update",
                                             ", forward: Some(false)"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir root("install");
        TempDir outside("outside");
        root.write("a.txt", "a");
        outside.write("victim", "outside");
        outside.write("victim.old-update", "outside side file");
        fs::create_directory(outside / "sub");
        fs::create_directory_symlink(outside.path(), root / "lnk");
        c.plant(root, outside);
        // Taken after the case has planted its files, so these are part of what must stay
        // unchanged.
        const Tree before = tree_snapshot(root.path());
        const Tree outside_before = tree_snapshot(outside.path());
        EXPECT_THAT(
            finish_interrupted_update(root.path()),
            testing::AllOf(FailsWith(ErrorCode::IO_READ_FAILED),
                           MessageContains("nothing was changed. The installation may hold files of two "
                                           "releases: remove that file and update again")));
        EXPECT_EQ(tree_snapshot(root.path()), before);
        EXPECT_EQ(tree_snapshot(outside.path()), outside_before);
    }
}

// Where no hard link can be made the side file is a copy of its target: before the target's
// rename the copy goes and the target stays.
TEST(FinishInterruptedUpdate, TakesBackASwapWhoseSideFileIsACopy) {
    TempDir root("install");
    root.write("a.txt", "old a");
    // Equal bytes in a file of its own, unlike a hard link, so the finish has to compare contents
    // to accept it. The staged file is still there and no way is set in the journal, so the swap
    // goes back: the copy and the staged file go, and a.txt stays as it is.
    root.write("a.txt.old-update", "old a");
    root.write("a.txt.update-download", "new a");
    Journal journal;
    journal.changes = {{"a.txt", "a.txt.update-download", "a.txt.old-update", false}};
    root.write(std::string(JOURNAL_FILE_NAME), journal.to_ron());
    auto finished = finish_interrupted_update(root.path());
    ASSERT_TRUE(finished) << finished.error().to_text();
    ASSERT_TRUE(finished->has_value());
    EXPECT_FALSE((*finished)->forward);
    EXPECT_EQ(tree_snapshot(root.path()), (Tree{{"a.txt", "file old a"}}));
}

// Covers the forms a change can take: a replaced file staged under the temporary folder with a
// space in its name, a removed file with no staged name, and a removed folder with neither name.
// `forward` is left unset and must come back unset, not as false. The paths must keep to the
// naming rules, since `from_ron` gives nothing for others.
TEST(Journal, ReadsBackWhatItWrites) {
    Journal journal;
    journal.changes = {{"data/a b.txt", ".update-temp/data/a b.txt", "data/a b.txt.old-update", false},
                       {"gone.txt", "", "gone.txt.old-update", false},
                       {"empty", "", "", true}};
    journal.made = {"data", "data/new"};
    EXPECT_EQ(Journal::from_ron(journal.to_ron()), journal);
}

}  // namespace
}  // namespace update_core
