#include "update_core/apply.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "engine/core/text.hpp"
#include "engine/test_support/error_matchers.hpp"
#include "engine/test_support/temp_dir.hpp"

namespace update_core {
namespace {

namespace fs = std::filesystem;
using engine_core::ErrorCode;
using engine_test_support::FailsWith;
using engine_test_support::MessageContains;
using engine_test_support::TempDir;
using engine_test_support::tree_snapshot;

// A swap that fails puts back every change before it: files replaced, files removed, files new
// to the installation and the folders made for them.
TEST(ReleaseApply, AFailedSwapTakesBackEveryChangeBeforeIt) {
    TempDir root("install");
    root.write("a.txt", "old a");
    root.write("b.txt", "old b");
    root.write("gone.txt", "gone");
    const auto before = tree_snapshot(root.path());
    {
        ReleaseApply step(root.path());
        auto stage = [&](const fs::path& target, std::string_view bytes) {
            ASSERT_TRUE(step.make_parents(target));
            const fs::path staged = target.string() + ".update-download";
            ASSERT_TRUE(step.stage_bytes(staged, bytes));
            step.swap_in(staged, target);
        };
        stage(root / "a.txt", "new a");
        stage(root / "data/new/c.txt", "new c");
        step.remove(root / "gone.txt");
        stage(root / "b.txt", "new b");
        fs::remove(root / "b.txt.update-download");  // the swap of b.txt fails
        auto swapped = step.commit();
        ASSERT_FALSE(swapped);
        EXPECT_EQ(swapped.error().target, root / "b.txt");
    }
    EXPECT_EQ(tree_snapshot(root.path()), before);
}

TEST(ReleaseApply, ACommitSwapsEverythingInAndKeepsNoSideFile) {
    TempDir root("install");
    root.write("a.txt", "old a");
    root.write("gone.txt", "gone");
    ReleaseApply step(root.path());
    ASSERT_TRUE(step.make_parents(root / "data/new/c.txt"));
    ASSERT_TRUE(step.stage_bytes(root / "a.txt.update-download", "new a"));
    step.swap_in(root / "a.txt.update-download", root / "a.txt");
    ASSERT_TRUE(step.stage_bytes(root / "data/new/c.txt.update-download", "new c"));
    step.swap_in(root / "data/new/c.txt.update-download", root / "data/new/c.txt");
    step.remove(root / "gone.txt");
    ASSERT_TRUE(step.commit());
    EXPECT_EQ(tree_snapshot(root.path()),
              (std::map<std::string, std::string>{{"a.txt", "file new a"},
                                                  {"data", "folder"},
                                                  {"data/new", "folder"},
                                                  {"data/new/c.txt", "file new c"}}));
}

// The swap takes its working names as free and looks only when one is taken: whatever stands
// there (a link out of the installation, a folder, a stale file) is replaced, never followed.
TEST(ReleaseApply, WhatStandsAtAWorkingNameIsReplacedNotFollowed) {
    TempDir outside("outside");
    outside.write("victim", "not the installation's");
    const std::vector<std::pair<std::string, std::function<void(const fs::path&)>>> plants = {
        {"link", [&](const fs::path& at) { fs::create_symlink(outside / "victim", at); }},
        {"folder", [](const fs::path& at) { fs::create_directory(at); }},
        {"file", [](const fs::path& at) { std::ofstream(at) << "stale"; }},
    };
    for (const auto& [name, plant] : plants) {
        for (const char* ending : {".update-download", ".old-update"}) {
            SCOPED_TRACE(name + " at " + ending);
            TempDir root("install");
            root.write("a.txt", "old a");
            root.write("gone.txt", "gone");
            plant(root / (std::string("a.txt") + ending));
            // A removed file has a side name only.
            if (std::string_view(ending) == ".old-update") plant(root / "gone.txt.old-update");
            ReleaseApply step(root.path());
            ASSERT_TRUE(step.stage_bytes(root / "a.txt.update-download", "new a"));
            step.swap_in(root / "a.txt.update-download", root / "a.txt");
            step.remove(root / "gone.txt");
            ASSERT_TRUE(step.commit());
            EXPECT_EQ(tree_snapshot(root.path()),
                      (std::map<std::string, std::string>{{"a.txt", "file new a"}}));
            EXPECT_EQ(outside.read("victim"), "not the installation's");
        }
    }
}

// A step that never commits leaves nothing behind: its staged files and folders go.
TEST(ReleaseApply, AStepThatEndsUncommittedLeavesNothing) {
    TempDir root("install");
    root.write("a.txt", "a");
    const auto before = tree_snapshot(root.path());
    {
        ReleaseApply step(root.path());
        ASSERT_TRUE(step.make_parents(root / "x/y/z.txt"));
        ASSERT_TRUE(step.stage_bytes(root / "x/y/z.txt.update-download", "z"));
        step.swap_in(root / "x/y/z.txt.update-download", root / "x/y/z.txt");
    }
    EXPECT_EQ(tree_snapshot(root.path()), before);
}

// Broken bookkeeping stops the program: a second change of one target would remove the kept file
// of the first (and with it the old file a failure must put back), a second commit would remove
// what the first one installed.
TEST(ReleaseApplyDeathTest, ASecondChangeOfOneTargetOrASecondCommitIsAFault) {
    TempDir root("install");
    root.write("a.txt", "old a");
    const auto staged = [&](std::string_view name) {
        root.write(name, "new");
        return root / name;
    };
    EXPECT_DEATH(
        {
            ReleaseApply step(root.path());
            step.swap_in(staged("a.1.update-download"), root / "a.txt");
            step.swap_in(staged("a.2.update-download"), root / "a.txt");
        },
        "a release step is given a second change of .*a.txt");
    EXPECT_DEATH(
        {
            ReleaseApply step(root.path());
            step.swap_in(staged("a.1.update-download"), root / "a.txt");
            step.remove(root / "a.txt");
        },
        "a release step is given a second change of .*a.txt");
    EXPECT_DEATH(
        {
            ReleaseApply step(root.path());
            step.swap_in(staged("a.1.update-download"), root / "a.txt");
            (void)step.commit();
            (void)step.commit();
        },
        "a release step is committed twice");
}

}  // namespace
}  // namespace update_core
