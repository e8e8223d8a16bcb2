#include "update_core/apply.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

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

Manifest with_block(std::string_view game_exe, std::string_view more = "") {
    Manifest m;
    m.files = {{"kalmor", 1, std::string(64, 'a')}, {"data/units.ron", 1, std::string(64, 'b')}};
    m.launcher_config = R"((title:"K",game_exe:")" + std::string(game_exe) +
                        R"(",update_source:"",news_url:"",feedback_url:"")" + std::string(more) + ")";
    return m;
}

TEST(CheckLauncherBlock, TheGameProgramAndPicturesFollowTheReleasedFilesPathRule) {
    TempDir root("install");
    TempDir outside("outside");
    root.write("tools/editor", "installed");
    fs::create_directory_symlink(outside.path(), root / "lnk");
    struct Case {
        Manifest release;
        std::vector<std::string> removed;
        ErrorCode code;
        std::string part;
    };
    const Case refused[] = {
        {with_block("../../../../bin/true"),
         {},
         ErrorCode::UPDATE_PATH_ESCAPE,
         "its game_exe \"../../../../bin/true\" is no path a released file may have: it contains an empty, "
         "'.' or '..' component"},
        {with_block("/bin/true"), {}, ErrorCode::UPDATE_PATH_ESCAPE, "it is absolute"},
        {with_block("data/../../../bin/true"), {}, ErrorCode::UPDATE_PATH_ESCAPE, "'..' component"},
        {with_block("lnk/true"), {}, ErrorCode::UPDATE_PATH_ESCAPE, "symbolic link \"lnk\""},
        {with_block(""), {}, ErrorCode::UPDATE_PATH_ESCAPE, "it is empty"},
        {with_block("kalmor.old-update"), {}, ErrorCode::UPDATE_PATH_ESCAPE, ".old-update"},
        {with_block("spiel"),
         {},
         ErrorCode::GAME_MISSING,
         "its game_exe \"spiel\" names no file of the release and none installed"},
        {with_block("tools/editor"), {"tools/editor"}, ErrorCode::GAME_MISSING, "names no file"},
        {with_block("kalmor", R"(,logo:"../logo.png")"),
         {},
         ErrorCode::UPDATE_PATH_ESCAPE,
         "its logo \"../logo.png\""},
        {with_block("kalmor", R"(,background:"/tmp/b.png")"),
         {},
         ErrorCode::UPDATE_PATH_ESCAPE,
         "its background \"/tmp/b.png\""},
        {with_block("kalmor", ",title:\"twice\""),
         {},
         ErrorCode::RECORD_PARSE_FAILED,
         "refusing the release's launcher block: it does not read: "},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(*c.release.launcher_config);
        EXPECT_THAT(check_launcher_block(root.path(), c.release, c.removed),
                    AllOf(FailsWith(c.code), MessageContains(c.part)));
        EXPECT_THAT(check_release(root.path(), c.release, c.removed),
                    AllOf(FailsWith(c.code), MessageContains(c.part)));
    }
    // "." parts and doubled slashes the launcher skips; a missing picture is no refusal.
    for (const Manifest& m : {with_block("kalmor"), with_block("./kalmor"), with_block("tools//editor"),
                              with_block("kalmor", R"(,logo:"img/logo.png",background:"./bg.png")")}) {
        SCOPED_TRACE(*m.launcher_config);
        EXPECT_TRUE(check_release(root.path(), m));
    }
    EXPECT_TRUE(check_release(root.path(), Manifest{}));
}

TEST(CheckRelease, RefusesEveryFileAndPackThatTheInstallationRefuses) {
    TempDir root("install");
    TempDir outside("outside");
    fs::create_directories(root / "data");
    fs::create_directory_symlink(outside.path(), root / "data/lnk");
    fs::create_directory_symlink(root / "data", root / "alias");
    const std::pair<std::string, std::string> cases[] = {
        {"data/lnk/evil.txt", "it leads through the symbolic link \"data/lnk\" in the installation"},
        {"alias/a.txt", "it leads through the symbolic link \"alias\" in the installation"},
        {"data/b.update-download", "it ends in .update-download, the updaters' staging name"},
        {"x.old-update", "it ends in .old-update, the updaters' side-file name"},
        {"data.sk2.rebuild-temp/a", "it ends in .rebuild-temp, the name of a pack being rebuilt"},
        {".update-temp/x", "it lies in the updaters' own temporary folder .update-temp"},
        {".update-cache.ron", "it names the updater's own cache"},
        {".update-journal.ron", "it names the updaters' own journal of a swap"},
    };
    for (const auto& [path, reason] : cases) {
        SCOPED_TRACE(path);
        const std::string refusal = "refusing the update path " + engine_core::quoted(path) + ": " + reason;
        Manifest file;
        file.files = {{"kalmor", 1, "x"}, {path, 1, "y"}};
        EXPECT_THAT(check_release(root.path(), file), FailsWith(ErrorCode::UPDATE_PATH_ESCAPE, refusal));
        Manifest pack;
        pack.pack_entries = {{path, std::string(64, 'a'), 1, std::string(64, 'b')}};
        EXPECT_THAT(check_release(root.path(), pack), FailsWith(ErrorCode::UPDATE_PATH_ESCAPE, refusal));
    }
    Manifest over_folder;
    over_folder.files = {{"data", 1, "x"}};
    EXPECT_THAT(check_release(root.path(), over_folder),
                FailsWith(ErrorCode::UPDATE_PATH_ESCAPE,
                          "refusing the update path \"data\": a folder of the installation stands there"));
    // Working names inside other names are plain names.
    Manifest fine;
    fine.files = {
        {"data/x.update-download.txt", 1, "x"}, {"data/.update-temp", 1, "y"}, {"old-update", 1, "z"}};
    EXPECT_TRUE(check_release(root.path(), fine));
}

}  // namespace
}  // namespace update_core
