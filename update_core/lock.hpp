#pragma once
// The installation lock: one update at a time over one installation, across every road, `launch`
// and the launcher's game start. It is an exclusive `flock` on `.update-lock` in the installation
// root, taken before the recovery of a killed update and held through the commit; the file holds
// the process id of the holder while it holds it. A running game holds it shared, so that no
// update swaps files under it. The holder removes the file before it lets go,
// and a take that won the lock on a file no longer at the path takes the one there now, so no two
// processes ever hold a file of their own under the name. A holder that is killed leaves the file,
// unlocked, for the next take.
//
//     auto held = ENGINE_TRY(InstallationLock::take(root));  // IO_WRITE_FAILED while another holds it
//
// In an installation the user may not write, the lock is taken on the file another user's update
// made, or is no lock at all when there is none: no update of this user can run there.
// A lock taken twice in one process conflicts as it does across processes (each take opens the
// file anew), so the launcher's game start finds its own update thread's lock held. The file lies
// in a folder the user writes: a link, a FIFO or a folder there is refused, never followed or
// waited on, and so is a file with a second name (a hard link to an installed file or one
// outside). A file of another user's (their game's shared hold leaves it) is held as it stands:
// its holder writes no id into it and leaves it in place.

#include <filesystem>
#include <string_view>
#include <utility>

#include "engine/core/error.hpp"

namespace update_core {

using engine_core::Result;

inline constexpr std::string_view LOCK_FILE_NAME = ".update-lock";

class InstallationLock {
public:
    // Without waiting: IO_WRITE_FAILED "another update of this installation is running (process
    // N); nothing was changed" while another holds it (the process id left out where unknown),
    // and IO_WRITE_FAILED "…; nothing was changed" for a lock file that cannot be made or is
    // none of its own (see above).
    static Result<InstallationLock> take(const std::filesystem::path& root);
    // A running game's hold, shared with every other running game: `take` is refused while one
    // lasts ("the game is running from this installation"), and this one while an update holds
    // the lock, with `take`'s words. It leaves the file when it goes.
    static Result<InstallationLock> take_shared(const std::filesystem::path& root);
    InstallationLock(InstallationLock&& other) noexcept
        : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)) {}
    InstallationLock& operator=(InstallationLock&&) = delete;
    ~InstallationLock();

    // The open lock file, for a child process to keep a shared hold for its life: the hold lasts
    // while any process has this file open. -1 where there is no lock file to hold.
    int descriptor() const { return fd_; }

private:
    explicit InstallationLock(int fd) : fd_(fd) {}
    static Result<InstallationLock> take_as(const std::filesystem::path& root, bool shared);
    std::filesystem::path path_;  // removed on release; empty while not held
    int fd_ = -1;
};

}  // namespace update_core
