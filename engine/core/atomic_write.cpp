#include "engine/core/atomic_write.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/core/error.hpp"

namespace engine_core {
namespace {

namespace fs = std::filesystem;

std::unexpected<std::error_code> system_error(int err) {
    return std::unexpected(std::error_code(err, std::generic_category()));
}

class OutputRefusalCategory final : public std::error_category {
public:
    const char* name() const noexcept override { return "output"; }
    std::string message(int value) const override {
        switch (static_cast<OutputRefusal>(value)) {
            case OutputRefusal::LINK:
                return "a symbolic link stands there; output is never written through one";
            case OutputRefusal::NOT_REGULAR:
                return "something other than a regular file stands there (a FIFO, device, socket or folder)";
            case OutputRefusal::OUTSIDE:
                return "the path does not stay inside the output folder";
        }
        return "unknown output refusal";
    }
};

// The path a chain of symbolic links starting at `path` ends at; `path` itself when it is none.
std::expected<fs::path, std::error_code> follow_links(const fs::path& path) {
    fs::path at = path;
    // The kernel's own limit on links followed in one lookup.
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
        std::string link(4096, '\0');
        const ssize_t n = ::readlink(at.c_str(), link.data(), link.size());
        if (n < 0) return system_error(errno);
        link.resize(static_cast<std::size_t>(n));
        at = link.starts_with('/') ? fs::path(link) : at.parent_path() / link;
    }
    return system_error(ELOOP);
}

std::expected<void, std::error_code> write_all(int fd, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return system_error(errno);
        }
        done += static_cast<std::size_t>(n);
    }
    return {};
}

// Devices, FIFOs and sockets cannot be renamed over; they take the bytes like any plain write.
std::expected<void, std::error_code> write_in_place(const fs::path& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return system_error(errno);
    auto written = write_all(fd, bytes);
    if (::close(fd) != 0 && written) return system_error(errno);
    return written;
}

// Six of a-z and 0-9: unique enough among the writers of one folder, and a clash just takes
// another.
std::string temp_suffix() {
    static constexpr char DIGITS[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[6];
    std::size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0 && errno != EINTR) break;
        if (n > 0) got += static_cast<std::size_t>(n);
    }
    std::string s;
    for (std::size_t i = 0; i < sizeof bytes; ++i) s += DIGITS[(i < got ? bytes[i] : std::rand()) % 36];
    return s;
}

constexpr std::size_t SUFFIX_LENGTH = 6;

// "." + a name + `mark` + the six characters of `temp_suffix`: a temporary of this writer.
bool is_temporary_of(std::string_view name, std::string_view mark) {
    if (name.size() < 2 + mark.size() + SUFFIX_LENGTH || name.front() != '.') return false;
    const std::string_view suffix = name.substr(name.size() - SUFFIX_LENGTH);
    if (name.substr(name.size() - SUFFIX_LENGTH - mark.size(), mark.size()) != mark) return false;
    for (const char c : suffix)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
    return true;
}

// Removes the temporaries of `mark` that a killed writer left in the open folder `dir`: a writer
// that is alive holds its temporary's lock, the lock of a killed one went with it. Only a regular
// file of this user with no other name goes; a link, a FIFO, a folder or a file named otherwise
// stays whatever its name. Nothing here fails a write.
void sweep_temporaries(int dir, std::string_view mark) {
    const int listed = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listed < 0) return;
    DIR* folder = ::fdopendir(listed);
    if (folder == nullptr) {
        ::close(listed);
        return;
    }
    const auto one_of_ours = [&](const struct stat& st) {
        return S_ISREG(st.st_mode) && st.st_nlink == 1 && st.st_uid == ::geteuid();
    };
    while (const dirent* entry = ::readdir(folder)) {
        const char* name = entry->d_name;
        if (!is_temporary_of(name, mark)) continue;
        struct stat named {};
        if (::fstatat(dir, name, &named, AT_SYMLINK_NOFOLLOW) != 0 || !one_of_ours(named)) continue;
        const int fd = ::openat(dir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat held {};
        // The name must still be the file locked: a writer that renamed it meanwhile is done.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 && one_of_ours(held) &&
            ::fstatat(dir, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == held.st_dev &&
            named.st_ino == held.st_ino)
            ::unlinkat(dir, name, 0);
        ::close(fd);
    }
    ::closedir(folder);
}

// Whether this is the process's first write into the open folder `dir` with `mark`: each folder
// is swept once a process, since listing it at every write would make a tool that writes many
// files into one folder pay for the whole folder once per file. A forked child sweeps afresh.
bool first_write_into(int dir, std::string_view mark) {
    struct stat folder {};
    if (::fstat(dir, &folder) != 0) return true;
    static std::mutex mutex;
    static pid_t owner = 0;
    static std::set<std::tuple<dev_t, ino_t, std::string>> swept;
    const std::lock_guard lock(mutex);
    if (owner != ::getpid()) {
        swept.clear();
        owner = ::getpid();
    }
    return swept.emplace(folder.st_dev, folder.st_ino, std::string(mark)).second;
}

std::atomic<RenameHook> rename_hook{nullptr};

std::expected<void, std::error_code> replace(const fs::path& path, std::string_view bytes,
                                             std::optional<unsigned> mode) {
    fs::path folder = path.parent_path();
    if (folder.empty()) folder = ".";
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return system_error(errno);
    std::optional<unsigned> keep;
    struct stat old {};
    if (!mode && ::lstat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) keep = old.st_mode;
    auto staged = stage_in_folder(dir, path.filename().string(), bytes, mode.value_or(0666), keep);
    ::close(dir);
    if (!staged) return std::unexpected(staged.error());
    if (auto committed = staged->commit(); !committed) return std::unexpected(committed.error().code);
    return {};
}

std::unexpected<OutputError> refused(fs::path path, bool folder, std::error_code code) {
    return std::unexpected(OutputError{std::move(path), folder, code});
}

std::error_code system_code(int err) {
    return std::error_code(err, std::generic_category());
}

// Opens the folder `name` inside `dir`, making it when it is missing, never through a link.
std::expected<int, std::error_code> open_folder_below(int dir, const std::string& name) {
    constexpr int FLAGS = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::openat(dir, name.c_str(), FLAGS);
    if (fd < 0 && errno == ENOENT) {
        if (::mkdirat(dir, name.c_str(), 0777) != 0 && errno != EEXIST)
            return std::unexpected(system_code(errno));
        fd = ::openat(dir, name.c_str(), FLAGS);
    }
    if (fd >= 0) return fd;
    const int err = errno;
    struct stat st {};
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
        return std::unexpected(make_error_code(OutputRefusal::LINK));
    return std::unexpected(system_code(err));
}

}  // namespace

std::expected<void, std::error_code> write_file_atomically(const fs::path& path, std::string_view bytes,
                                                           std::optional<unsigned> mode) {
    struct stat seen {};
    const bool exists = ::stat(path.c_str(), &seen) == 0;
    if (exists && !S_ISREG(seen.st_mode)) return write_in_place(path, bytes);
    auto target = ENGINE_TRY(follow_links(path));
    if (!exists) return replace(target, bytes, mode);
    // A link's text need not name the file it opens (/proc/self/fd/1 of a deleted file reads
    // "… (deleted)"); only a path to that very file can be renamed over.
    struct stat found {};
    if (::lstat(target.c_str(), &found) != 0 || found.st_dev != seen.st_dev || found.st_ino != seen.st_ino)
        return write_in_place(path, bytes);
    return replace(target, bytes, mode);
}

void set_rename_hook(RenameHook hook) {
    rename_hook.store(hook, std::memory_order_release);
}

std::error_code make_error_code(OutputRefusal refusal) {
    static const OutputRefusalCategory category;
    return std::error_code(static_cast<int>(refusal), category);
}

StagedOutput::StagedOutput(StagedOutput&& other) noexcept
    : folder_fd_(std::exchange(other.folder_fd_, -1)),
      file_fd_(std::exchange(other.file_fd_, -1)),
      temp_(std::move(other.temp_)),
      name_(std::move(other.name_)),
      path_(std::move(other.path_)) {
    other.temp_.clear();
}

StagedOutput::~StagedOutput() {
    if (folder_fd_ < 0) return;
    if (!temp_.empty()) ::unlinkat(folder_fd_, temp_.c_str(), 0);
    release();
    ::close(folder_fd_);
}

void StagedOutput::release() {
    if (file_fd_ >= 0) ::close(file_fd_);
    file_fd_ = -1;
}

std::unexpected<OutputError> StagedOutput::abandon(int err) {
    ::unlinkat(folder_fd_, temp_.c_str(), 0);
    temp_.clear();
    release();
    return refused(path_, false, system_code(err));
}

std::expected<void, OutputError> StagedOutput::commit() {
    if (temp_.empty()) return refused(path_, false, system_code(EALREADY));
    if (const RenameHook hook = rename_hook.load(std::memory_order_acquire)) hook(name_);
    // A link or FIFO planted since the stage is replaced by the rename, never written through.
    if (::renameat(folder_fd_, temp_.c_str(), folder_fd_, name_.c_str()) != 0) return abandon(errno);
    temp_.clear();
    release();
    return {};
}

std::expected<bool, OutputError> StagedOutput::commit_over(dev_t device, ino_t inode,
                                                           const std::function<bool()>& unchanged) {
    if (temp_.empty()) return refused(path_, false, system_code(EALREADY));
    // Which file a name of the folder holds; {0, 0} for none.
    const auto identity = [&](const std::string& name) {
        struct stat st {};
        if (::fstatat(folder_fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return std::pair<dev_t, ino_t>{};
        return std::pair(st.st_dev, st.st_ino);
    };
    const auto seen = std::pair(device, inode);
    if (const RenameHook hook = rename_hook.load(std::memory_order_acquire)) hook(name_);
    const auto swap = [&] {
        return ::renameat2(folder_fd_, temp_.c_str(), folder_fd_, name_.c_str(), RENAME_EXCHANGE) == 0;
    };
    auto placed = identity(temp_);
    if (!swap()) {
        const int err = errno;
        if (err == ENOENT) {
            abandon(err);
            return false;
        }
        if (err != EINVAL && err != ENOSYS && err != EOPNOTSUPP) return abandon(err);
        // No swap on this file system: the look comes just before the rename.
        if (identity(name_) != seen) {
            abandon(err);
            return false;
        }
        if (auto committed = commit(); !committed) return std::unexpected(committed.error());
        return true;
    }
    auto held = identity(temp_);
    // The file seen, though perhaps written in place since it was looked at: asked once more now
    // that it is out, and put back like any other when it no longer holds what was seen.
    const bool replaced = held == seen && (!unchanged || unchanged());
    // Not the file seen: it goes back. Whatever else a swap brings out than the file put there
    // before was renamed over that one meanwhile, and takes the name in its turn.
    for (int round = 0; !replaced && round < 64 && swap(); ++round) {
        const auto came = identity(temp_);
        if (came == placed || came == std::pair<dev_t, ino_t>{}) break;
        placed = held;
        held = came;
    }
    abandon(0);
    return replaced;
}

std::expected<bool, OutputError> StagedOutput::commit_new() {
    if (temp_.empty()) return refused(path_, false, system_code(EALREADY));
    if (const RenameHook hook = rename_hook.load(std::memory_order_acquire)) hook(name_);
    if (::renameat2(folder_fd_, temp_.c_str(), folder_fd_, name_.c_str(), RENAME_NOREPLACE) == 0) {
        temp_.clear();
        release();
        return true;
    }
    int err = errno;
    if (err == EINVAL || err == ENOSYS || err == EOPNOTSUPP) {
        // A link to a name is made only where none stands either; the temporary's name then goes.
        err = ::linkat(folder_fd_, temp_.c_str(), folder_fd_, name_.c_str(), 0) == 0 ? 0 : errno;
        if (err == 0) {
            abandon(0);
            return true;
        }
    }
    if (err == EEXIST) {
        abandon(err);
        return false;
    }
    return abandon(err);
}

std::expected<StagedOutput, std::error_code> stage_in_folder(int dir, std::string name,
                                                             std::string_view bytes, unsigned create_mode,
                                                             std::optional<unsigned> keep,
                                                             std::string_view mark) {
    const int folder = ::fcntl(dir, F_DUPFD_CLOEXEC, 0);
    if (folder < 0) return system_error(errno);
    if (first_write_into(folder, mark)) sweep_temporaries(folder, mark);
    // Short enough that the temporary's name fits where the file's own does.
    const std::string stem = name.substr(0, 200);
    std::string temp;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temp = "." + stem + std::string(mark) + temp_suffix();
        fd = ::openat(folder, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                      static_cast<mode_t>(create_mode));
        if (fd < 0 && errno != EEXIST) break;
        if (fd < 0) continue;
        // A sweep that took the file before the lock did leaves it nameless: made anew.
        const bool locked = ::flock(fd, LOCK_EX) == 0;
        struct stat held {};
        if (!locked || ::fstat(fd, &held) != 0 || held.st_nlink == 0) {
            if (!locked) ::unlinkat(folder, temp.c_str(), 0);
            ::close(fd);
            fd = -1;
        }
    }
    if (fd < 0) {
        const int err = errno == 0 ? EEXIST : errno;
        ::close(folder);
        return system_error(err);
    }
    // From here on the staged output owns both and removes the temporary if it goes.
    StagedOutput staged(folder, fd, temp, name);
    staged.path_ = std::move(name);
    int err = 0;
    if (auto written = write_all(fd, bytes); !written)
        err = written.error().value();
    else if (keep && ::fchmod(fd, static_cast<mode_t>(*keep) & 0777) != 0)
        err = errno;
    else if (::fsync(fd) != 0)
        err = errno;
    if (err != 0) return system_error(err);
    return staged;
}

std::expected<StagedOutput, OutputError> stage_output_file(const fs::path& folder, const fs::path& relative,
                                                           std::string_view bytes,
                                                           std::optional<unsigned> mode) {
    std::vector<std::string> parts;
    if (relative.is_absolute())
        return refused(folder / relative, false, make_error_code(OutputRefusal::OUTSIDE));
    for (const fs::path& part : relative) {
        std::string text = part.string();
        if (text.empty() || text == ".") continue;
        if (text == "..") return refused(folder / relative, false, make_error_code(OutputRefusal::OUTSIDE));
        parts.push_back(std::move(text));
    }
    if (parts.empty()) return refused(folder / relative, false, system_code(EISDIR));

    int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return refused(folder, true, system_code(errno));
    fs::path at = folder;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        at /= parts[i];
        auto next = open_folder_below(dir, parts[i]);
        ::close(dir);
        if (!next) return refused(at, true, next.error());
        dir = *next;
    }
    const std::string& name = parts.back();
    at /= name;
    std::optional<unsigned> keep;
    struct stat st {};
    std::error_code why;
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISLNK(st.st_mode))
            why = make_error_code(OutputRefusal::LINK);
        else if (!S_ISREG(st.st_mode))
            why = make_error_code(OutputRefusal::NOT_REGULAR);
        else if (!mode)
            keep = st.st_mode;
    } else if (errno != ENOENT) {
        why = system_code(errno);
    }
    if (!why) {
        auto staged = stage_in_folder(dir, name, bytes, mode.value_or(0666), keep);
        if (staged) {
            ::close(dir);
            staged->path_ = std::move(at);
            return std::move(*staged);
        }
        why = staged.error();
    }
    ::close(dir);
    return refused(std::move(at), false, why);
}

std::expected<void, OutputError> write_output_file(const fs::path& folder, const fs::path& relative,
                                                   std::string_view bytes, std::optional<unsigned> mode) {
    StagedOutput staged = ENGINE_TRY(stage_output_file(folder, relative, bytes, mode));
    return staged.commit();
}

std::expected<void, OutputError> write_output_path(const fs::path& path, std::string_view bytes,
                                                   std::optional<unsigned> mode) {
    const fs::path folder = path.parent_path();
    auto written = write_output_file(folder.empty() ? fs::path(".") : folder, path.filename(), bytes, mode);
    // The failure is the named file's, named as the user gave it: its folder is not one this
    // write makes, so a missing one is the file's "No such file or directory".
    if (!written) written.error() = OutputError{path, false, written.error().code};
    return written;
}

std::string OutputError::message() const {
    return std::string(folder ? "cannot make " : "cannot write ") + path.string() + ": " + reason();
}

}  // namespace engine_core
