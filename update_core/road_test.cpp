#include "update_core/road.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cstdio>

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
using Tree = std::map<std::string, std::string>;

const std::string BUSY = "another update of this installation is running";

TEST(InstallationLock, IsHeldOnceAndLeavesNoFileWhenItGoes) {
    TempDir root("install");
    {
        auto first = InstallationLock::take(root.path());
        ASSERT_TRUE(first);
        // A second take, in this process as in any other, is refused and names the holder.
        EXPECT_THAT(InstallationLock::take(root.path()),
                    FailsWith(ErrorCode::IO_WRITE_FAILED,
                              BUSY + " (process " + std::to_string(::getpid()) + "); nothing was changed"));
    }
    EXPECT_TRUE(fs::is_empty(root.path()));
    // The file a killed holder left names a process that is gone: it is no holder.
    root.write(std::string(LOCK_FILE_NAME), "999999999\n");
    EXPECT_TRUE(InstallationLock::take(root.path()));
    EXPECT_TRUE(fs::is_empty(root.path()));
}

// Running games share the lock; an update is kept out while one runs, and a game while an
// update runs, each told which.
TEST(InstallationLock, GamesShareItAndAnUpdateTakesItOnlyWhenNoneRuns) {
    TempDir root("install");
    {
        auto game = hold_for_game(root.path());
        ASSERT_TRUE(game);
        EXPECT_FALSE(game->finished());
        EXPECT_TRUE(hold_for_game(root.path()));
        EXPECT_THAT(
            hold_installation(root.path()),
            FailsWith(ErrorCode::IO_WRITE_FAILED,
                      "the game is running from this installation; end it first; nothing was changed"));
    }
    {
        auto update = InstallationLock::take(root.path());
        ASSERT_TRUE(update);
        EXPECT_THAT(hold_for_game(root.path()),
                    FailsWith(ErrorCode::IO_WRITE_FAILED,
                              BUSY + " (process " + std::to_string(::getpid()) + "); nothing was changed"));
    }
    EXPECT_TRUE(InstallationLock::take(root.path()));
}

TEST(InstallationLock, AForeignHolderIsNamedOnlyByWhatIsKnown) {
    TempDir root("install");
    root.write(std::string(LOCK_FILE_NAME), "");
    const int fd = ::open((root / std::string(LOCK_FILE_NAME)).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    EXPECT_THAT(InstallationLock::take(root.path()),
                FailsWith(ErrorCode::IO_WRITE_FAILED, BUSY + "; nothing was changed"));
    ::close(fd);
}

// A user who may not write the installation (a system-wide one) still starts the game, unless
// another user's update holds it.
TEST(InstallationLock, InAnInstallationTheUserMayNotWriteOnlyAnotherUsersUpdateHoldsIt) {
    TempDir root("install");
    const auto take_as_a_reader = [&]() -> int {
        std::fflush(nullptr);
        const pid_t pid = ::fork();
        if (pid == 0) {
            // The tests may run as root, whom no folder's bits stop.
            if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
            auto lock = InstallationLock::take(root.path());
            if (lock) ::_exit(0);
            ::_exit(lock.error().message.starts_with(BUSY) ? 1 : 2);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    fs::permissions(root.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                     fs::perms::others_read | fs::perms::others_exec);
    {
        auto update = InstallationLock::take(root.path());
        ASSERT_TRUE(update);
        ::chmod(root.path().c_str(), 0555);
        EXPECT_EQ(take_as_a_reader(), 1);
        ::chmod(root.path().c_str(), 0755);
    }
    ::chmod(root.path().c_str(), 0555);
    EXPECT_EQ(take_as_a_reader(), 0);
    ::chmod(root.path().c_str(), 0755);
    EXPECT_TRUE(fs::is_empty(root.path()));
}

// The lock file lies where the user writes: what stands there is never followed, waited on or
// written to unless it is a regular file with no other name, and the refusal says that nothing
// was changed.
TEST(InstallationLock, TakesOnlyAFileOfItsOwnAtItsName) {
    TempDir outside("outside");
    const fs::path target = outside / "victim";
    const std::vector<std::pair<std::string, std::function<void(const TempDir&)>>> plants = {
        {"link",
         [&](const TempDir& root) { fs::create_symlink(target, root / std::string(LOCK_FILE_NAME)); }},
        {"fifo",
         [](const TempDir& root) {
             ASSERT_EQ(::mkfifo((root / std::string(LOCK_FILE_NAME)).c_str(), 0644), 0);
         }},
        {"folder", [](const TempDir& root) { fs::create_directory(root / std::string(LOCK_FILE_NAME)); }},
        {"hard link to a file outside",
         [&](const TempDir& root) {
             outside.write("victim", "outside bytes");
             fs::create_hard_link(target, root / std::string(LOCK_FILE_NAME));
         }},
        {"hard link to an installed file",
         [](const TempDir& root) {
             root.write("kalmor", "the game program");
             fs::create_hard_link(root / "kalmor", root / std::string(LOCK_FILE_NAME));
         }},
    };
    for (const auto& [name, plant] : plants) {
        SCOPED_TRACE(name);
        TempDir root("install");
        plant(root);
        const Tree before = tree_snapshot(root.path());
        const Tree outside_before = tree_snapshot(outside.path());
        EXPECT_THAT(InstallationLock::take(root.path()),
                    testing::AllOf(FailsWith(ErrorCode::IO_WRITE_FAILED),
                                   MessageContains("; nothing was changed. Remove it and try again")));
        EXPECT_EQ(tree_snapshot(root.path()), before);
        EXPECT_EQ(tree_snapshot(outside.path()), outside_before);
        fs::remove(target);
    }
}

// A lock file another user left (the hold of a game they ran) still locks, and is neither written
// nor removed by a user it does not belong to: an update after another user's game goes in.
TEST(InstallationLock, HoldsAnotherUsersLockFileAsItStands) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
    TempDir root("install");
    const fs::path path = root.write(std::string(LOCK_FILE_NAME), "");
    ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    {
        auto held = InstallationLock::take(root.path());
        ASSERT_TRUE(held) << held.error().message;
        EXPECT_THAT(InstallationLock::take(root.path()),
                    MessageContains("another update of this installation"));
        EXPECT_EQ(fs::file_size(path), 0u);
    }
    ASSERT_TRUE(fs::exists(path));
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 65534u);
}

Journal two_changes() {
    Journal journal;
    journal.changes = {{"a.txt", "a.txt.update-download", "a.txt.old-update", false},
                       {"b.txt", "b.txt.update-download", "b.txt.old-update", false}};
    return journal;
}

// Killed after the first of two renames.
void plant_killed_update(TempDir& root) {
    root.write("a.txt", "new a");
    root.write("a.txt.old-update", "old a");
    root.write("b.txt", "old b");
    root.write("b.txt.update-download", "new b");
    root.write(std::string(JOURNAL_FILE_NAME), two_changes().to_ron());
}

TEST(HoldInstallation, RecoversOnlyUnderTheLockAndWhateverHoldsTheJournal) {
    TempDir root("install");
    plant_killed_update(root);
    const Tree before = tree_snapshot(root.path());
    {
        // While another holds the installation, nothing is recovered or swept.
        auto lock = InstallationLock::take(root.path());
        ASSERT_TRUE(lock);
        EXPECT_THAT(hold_installation(root.path()), FailsWith(ErrorCode::IO_WRITE_FAILED));
        Tree locked = before;
        locked[std::string(LOCK_FILE_NAME)] = "file " + std::to_string(::getpid()) + "\n";
        EXPECT_EQ(tree_snapshot(root.path()), locked);
    }
    // A lock some other program holds on the journal itself is no update: the journal is finished.
    const int fd = ::open((root / std::string(JOURNAL_FILE_NAME)).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    {
        auto held = hold_installation(root.path());
        ASSERT_TRUE(held);
        ASSERT_TRUE(held->finished());
        EXPECT_FALSE(held->finished()->forward);
    }
    ::close(fd);
    EXPECT_EQ(tree_snapshot(root.path()), (Tree{{"a.txt", "file old a"}, {"b.txt", "file old b"}}));
}

}  // namespace
}  // namespace update_core
