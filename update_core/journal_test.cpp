#include "update_core/journal.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <fcntl.h>

#include "engine/test_support/error_matchers.hpp"
#include "engine/test_support/temp_dir.hpp"
#include "engine/test_support/update_kill.hpp"
#include "update_core/apply.hpp"
#include "update_core/fault_hook.hpp"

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

// An old release, and the step that brings it to the new one: files replaced, one new in new
// folders, one removed, an empty folder removed.
struct Installation {
    TempDir root{"install"};
    Installation() {
        root.write("a.txt", "old a");
        root.write("b.txt", "old b");
        root.write("gone.txt", "gone");
        root.write("keep.txt", "kept");
        fs::create_directory(root / "empty");
    }
    void update() const {
        ReleaseApply step(root.path());
        const auto stage = [&](const fs::path& target, std::string_view bytes) {
            (void)step.make_parents(target);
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

const Tree NEW_TREE = {{"a.txt", "file new a"}, {"b.txt", "file new b"},          {"data", "folder"},
                       {"data/new", "folder"},  {"data/new/c.txt", "file new c"}, {"keep.txt", "file kept"}};

// Wherever the update dies, the next start finds one whole release: the old one until every
// staged file is in, the new one after.
TEST(FinishInterruptedUpdate, LeavesOneWholeReleaseWhereverTheUpdateWasKilled) {
    struct Case {
        Point point;
        int nth;
        bool forward;
    };
    const Case cases[] = {
        {Point::Swap, 1, false},   {Point::Rename, 1, false}, {Point::Swap, 2, false},
        {Point::Rename, 2, false}, {Point::Swap, 3, false},   {Point::Swap, 4, false},
        {Point::Rename, 3, false}, {Point::Cleanup, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "point " << static_cast<int>(c.point) << " #" << c.nth);
        Installation install;
        const Tree before = tree_snapshot(install.root.path());
        ASSERT_TRUE(update_core::test::killed_at(c.point, c.nth, [&] { install.update(); }));
        auto finished = finish_interrupted_update(install.root.path());
        ASSERT_TRUE(finished) << finished.error().to_text();
        EXPECT_EQ(tree_snapshot(install.root.path()), c.forward ? NEW_TREE : before);
        ASSERT_TRUE(finished->has_value());
        EXPECT_EQ((*finished)->forward, c.forward);
        EXPECT_EQ((*finished)->changes, 5u);
        EXPECT_THAT((*finished)->text(), testing::HasSubstr(c.forward ? "the new release is whole"
                                                                      : "the previous release is whole"));
        // Finished once: the next start finds nothing to do.
        auto again = finish_interrupted_update(install.root.path());
        ASSERT_TRUE(again);
        EXPECT_FALSE(again->has_value());
    }
}

// A journal that names a path outside, or does not read, is never acted on.
TEST(FinishInterruptedUpdate, RefusesAJournalThatDoesNotRead) {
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
        EXPECT_EQ(tree_snapshot(root.path()), before);
    }
}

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
