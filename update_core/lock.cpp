#include "update_core/lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <csignal>
#include <optional>
#include <string>
#include <system_error>

namespace update_core {
namespace {

using engine_core::ErrorCode;
using engine_core::fail;

std::string errno_text() {
    return std::error_code(errno, std::system_category()).message();
}

// The holder's process id as its file says, when that process still lives: a holder killed
// before it cleared the file leaves its id, and a foreign process may hold the lock with no id.
std::optional<long> holder_of(int fd) {
    char text[32];
    const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    if (n <= 0) return std::nullopt;
    long pid = 0;
    const auto [end, ec] = std::from_chars(text, text + n, pid);
    if (ec != std::errc() || pid <= 0 || (end != text + n && *end != '\n')) return std::nullopt;
    if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) return std::nullopt;
    return pid;
}

}  // namespace

Result<InstallationLock> InstallationLock::take(const std::filesystem::path& root) {
    return take_as(root, false);
}

Result<InstallationLock> InstallationLock::take_shared(const std::filesystem::path& root) {
    return take_as(root, true);
}

Result<InstallationLock> InstallationLock::take_as(const std::filesystem::path& root, bool shared) {
    const std::filesystem::path path = root / LOCK_FILE_NAME;
    // Every refusal leaves what stands at the path as it was.
    const auto refused = [&](std::string_view why) {
        return fail(ErrorCode::IO_WRITE_FAILED, "cannot lock the installation: " + path.string() + " " +
                                                    std::string(why) +
                                                    "; nothing was changed. Remove it and try again");
    };
    // A holder removes the file before it lets go: a lock won on a file no longer at the path
    // is no lock, and the take begins again on the file there now.
    for (int attempt = 0;; ++attempt) {
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
        const bool writable = fd >= 0;
        if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS)) {
            // An installation this user may not write (a system-wide one): no update of theirs
            // can run in it, but another user's may, and holds the file there.
            fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0 && errno == ENOENT) return InstallationLock(-1);
        }
        if (fd < 0 && errno == ELOOP) return refused("is a symbolic link");
        if (fd < 0 && errno == EISDIR) return refused("is no regular file");
        if (fd < 0)
            return fail(ErrorCode::IO_WRITE_FAILED, "cannot lock the installation: cannot open " +
                                                        path.string() + ": " + errno_text() +
                                                        "; nothing was changed");
        InstallationLock lock(fd);
        struct stat info {};
        if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return refused("is no regular file");
        if (::flock(fd, shared ? LOCK_SH | LOCK_NB : LOCK_EX | LOCK_NB) != 0) {
            lock.path_.clear();
            if (errno != EWOULDBLOCK)
                return fail(ErrorCode::IO_WRITE_FAILED, "cannot lock the installation: " + path.string() +
                                                            ": " + errno_text() + "; nothing was changed");
            // Only running games share the lock.
            if (!shared && ::flock(fd, LOCK_SH | LOCK_NB) == 0)
                return fail(ErrorCode::IO_WRITE_FAILED,
                            "the game is running from this installation; end it first; nothing was changed");
            const std::optional<long> holder = holder_of(fd);
            return fail(ErrorCode::IO_WRITE_FAILED,
                        "another update of this installation is running" +
                            (holder ? " (process " + std::to_string(*holder) + ")" : std::string()) +
                            "; nothing was changed");
        }
        struct stat there {};
        if (::lstat(path.c_str(), &there) != 0 || there.st_dev != info.st_dev ||
            there.st_ino != info.st_ino) {
            lock.path_.clear();
            if (attempt < 100) continue;
            return fail(ErrorCode::IO_WRITE_FAILED, "cannot lock the installation: " + path.string() +
                                                        " keeps being replaced; nothing was changed");
        }
        // Won and still at the path, so no holder removes it now: a second name is another file
        // the process id would be written over (an installed file, one outside).
        if (::fstat(fd, &info) != 0 || info.st_nlink != 1) return refused("is a hard link to another file");
        // The last of several games cannot know that it is the last: a shared hold leaves the
        // file, as a killed holder does. A file another user left (their game's hold) is held as
        // it stands: neither written nor removed, since it is not this user's.
        if (!writable || shared || info.st_uid != ::geteuid()) return lock;
        lock.path_ = path;
        // Only a help for the message of a second process: the lock holds without it.
        const std::string pid = std::to_string(::getpid()) + "\n";
        (void)::pwrite(fd, pid.data(), pid.size(), 0);
        return lock;
    }
}

InstallationLock::~InstallationLock() {
    if (fd_ < 0) return;
    if (!path_.empty()) ::unlink(path_.c_str());
    ::close(fd_);
}

}  // namespace update_core
