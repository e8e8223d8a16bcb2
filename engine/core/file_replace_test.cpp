#include "engine/core/file_replace.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <iterator>
#include <optional>

#include "build_paths.hpp"
#include "engine/test_support/temp_dir.hpp"

namespace engine_core {
namespace {

using engine_test_support::TempDir;

namespace fs = std::filesystem;

class FileSwap : public ::testing::Test {
protected:
    void put(const fs::path& rel, std::string_view text) {
        fs::create_directories((dir / rel).parent_path());
        std::ofstream(dir / rel, std::ios::binary) << text;
    }
    std::string get(const fs::path& rel) {
        std::ifstream in(dir / rel, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // Under the build folder: the tests run programs from here, and /tmp may be mounted noexec.
    TempDir temp{"engine_core_swap", ENGINE_BINARY_DIR};
    fs::path dir = temp.path();
};

// Two files of one folder that differ only in their extension never share a side name.
TEST(FileSwapNames, SideNameFollowsTheWholeName) {
    EXPECT_EQ(old_update_side_name("kalmor.exe"), "kalmor.exe.old-update");
    EXPECT_EQ(old_update_side_name("data/ui.sk2"), "data/ui.sk2.old-update");
    EXPECT_EQ(old_update_side_name("data/ui.png"), "data/ui.png.old-update");
    EXPECT_EQ(old_update_side_name("bin/kalmor"), "bin/kalmor.old-update");
    EXPECT_EQ(old_update_side_name("a.tar.gz"), "a.tar.gz.old-update");
}

TEST_F(FileSwap, ReplacesDirectlyAndCreatesMissingFolders) {
    put("stage/new", "new");
    put("app/data.bin", "old");
    ASSERT_TRUE(replace_in_place(dir / "stage/new", dir / "app/data.bin"));
    EXPECT_EQ(get("app/data.bin"), "new");
    EXPECT_FALSE(fs::exists(dir / "stage/new"));
    EXPECT_FALSE(fs::exists(dir / "app/data.bin.old-update"));

    put("stage/deep", "deep");
    ASSERT_TRUE(replace_in_place(dir / "stage/deep", dir / "x/y/z/file.txt"));
    EXPECT_EQ(get("x/y/z/file.txt"), "deep");
}

// An update must not strip the executable bit of the program it replaces, nor hand its set-id
// and sticky bits on.
TEST_F(FileSwap, TheReplacementKeepsTheReplacedFilesPermissionBits) {
    using P = fs::perms;
    struct Case {
        const char* name;
        std::optional<P> old_mode;  // none: the target is new
        P staged_mode;
        P expected;
    };
    const P rw = P::owner_read | P::owner_write;
    const P rwx = P::owner_all | P::group_read | P::group_exec | P::others_read | P::others_exec;
    const P r_only = P::owner_read | P::group_read;
    // A replacement is another program than the one that was given set-id rights.
    const P set_id = rwx | P::set_uid | P::set_gid;
    for (const Case& c :
         {Case{"program", rwx, rw, rwx}, Case{"secret", rw, rwx, rw}, Case{"read-only", r_only, rw, r_only},
          Case{"set-id program", set_id, rw, rwx}, Case{"sticky program", rwx | P::sticky_bit, rw, rwx},
          Case{"new program", std::nullopt, rwx, rwx}, Case{"new file", std::nullopt, rw, rw}}) {
        // Alone, and with both files looked at by the caller as an update's swap does.
        for (const bool known : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (known ? ", looked at" : ""));
            const fs::path target = dir / "app" / c.name;
            fs::remove(target);
            if (c.old_mode) {
                put(fs::path("app") / c.name, "old");
                fs::permissions(target, *c.old_mode);
            }
            put("stage/file", "new");
            fs::permissions(dir / "stage/file", c.staged_mode);
            const SwapStatus looked{fs::symlink_status(dir / "stage/file"), fs::symlink_status(target)};
            ASSERT_TRUE(known ? replace_in_place(dir / "stage/file", target, looked)
                              : replace_in_place(dir / "stage/file", target));
            EXPECT_EQ(get(fs::path("app") / c.name), "new");
            EXPECT_EQ(fs::status(target).permissions(), c.expected);
        }
    }
}

TEST_F(FileSwap, FailedParentCreationIsReturned) {
    put("stage/new", "new");
    put("blocker", "a file where a folder should be");
    auto r = replace_in_place(dir / "stage/new", dir / "blocker/sub/file");
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error());
    EXPECT_EQ(get("stage/new"), "new");
}

TEST_F(FileSwap, FailedFinalRenameLeavesTheOldTargetInPlace) {
    put("app/kalmor.exe", "old program");
    put("app/kalmor.exe.old-update", "stale side file");
    auto r = replace_in_place(dir / "stage/missing", dir / "app/kalmor.exe");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), std::errc::no_such_file_or_directory);
    EXPECT_EQ(get("app/kalmor.exe"), "old program");
    EXPECT_FALSE(fs::exists(dir / "app/kalmor.exe.old-update"));

    // Nothing at the target either: the last rename's error is returned.
    auto none = replace_in_place(dir / "stage/missing", dir / "app/absent");
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error(), std::errc::no_such_file_or_directory);
    EXPECT_FALSE(fs::exists(dir / "app/absent"));
}

TEST_F(FileSwap, TargetThatCannotBeReplacedIsMovedAside) {
    // A file cannot be renamed over a folder; the folder stands in for a locked target.
    put("stage/ui", "new ui");
    put("data/ui.sk2/inner", "held");
    put("data/ui.sk2.old-update", "stale side file");
    ASSERT_TRUE(replace_in_place(dir / "stage/ui", dir / "data/ui.sk2"));
    EXPECT_EQ(get("data/ui.sk2"), "new ui");
    EXPECT_EQ(get("data/ui.sk2.old-update/inner"), "held");

    // A side name that cannot be taken stops the swap before anything changes.
    put("stage/again", "again");
    put("box/t.bin/inner", "held");
    put("box/t.bin.old-update/full", "not empty");
    auto r = replace_in_place(dir / "stage/again", dir / "box/t.bin");
    ASSERT_FALSE(r);
    EXPECT_EQ(get("box/t.bin/inner"), "held");
    EXPECT_EQ(get("stage/again"), "again");
}

TEST_F(FileSwap, RunningProgramKeepsRunningAfterItsFileIsReplaced) {
    fs::copy_file("/bin/sleep", dir / "prog");
    put("stage/prog", "new program");
    const std::string exe = (dir / "prog").string();
    char* argv[] = {const_cast<char*>(exe.c_str()), const_cast<char*>("30"), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, environ), 0);
    ASSERT_TRUE(replace_in_place(dir / "stage/prog", dir / "prog"));
    EXPECT_EQ(get("prog"), "new program");
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, WNOHANG), 0) << "the old program stopped";
    kill(pid, SIGTERM);
    waitpid(pid, &status, 0);
}

}  // namespace
}  // namespace engine_core
