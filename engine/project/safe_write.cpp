#include "engine/project/safe_write.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/core/atomic_write.hpp"
#include "engine/project/content_hash.hpp"
#include "engine/project/path_text.hpp"

namespace engine_project {

namespace fs = std::filesystem;
using engine_core::ErrorCode;

namespace {

engine_core::EngineError escape() {
    return engine_core::EngineError(ErrorCode::PROJECT_PATH_ESCAPE, "that path leaves the project tree");
}

bool lies_inside(const fs::path& inner, const fs::path& outer) {
    auto i = inner.begin();
    for (auto o = outer.begin(); o != outer.end(); ++o, ++i)
        if (i == inner.end() || *i != *o) return false;
    return true;
}

std::vector<std::string> parts_of(std::string_view relative) {
    std::vector<std::string> parts;
    while (!relative.empty()) {
        std::size_t slash = relative.find('/');
        std::string_view part = relative.substr(0, slash);
        if (!part.empty()) parts.emplace_back(part);
        relative = slash == std::string_view::npos ? std::string_view() : relative.substr(slash + 1);
    }
    return parts;
}

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(Fd&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
    Fd& operator=(Fd&& o) noexcept {
        std::swap(fd_, o.fd_);
        return *this;
    }
    int get() const { return fd_; }
    int release() {
        int f = fd_;
        fd_ = -1;
        return f;
    }

private:
    int fd_;
};

// The folder holding the last part of `parts`, opened part by part from the root without
// following a link anywhere.
Fd open_parent(const fs::path& root, const std::vector<std::string>& parts) {
    Fd dir(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (std::size_t i = 0; dir.get() >= 0 && i + 1 < parts.size(); ++i)
        dir = Fd(::openat(dir.get(), parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    return dir;
}

constexpr std::string_view TEMPORARY_MARK = ".editor-tmp-";
constexpr std::size_t SUFFIX_LENGTH = 6;

// A control character (U+0000 to U+001F, U+007F to U+009F) has no place in a project path: a NUL
// would end the name the system calls see before the name that was checked, and a name holding a C1
// control (UTF-8 C2 80 to C2 9F) cannot be shown or typed back as it is.
bool has_control_character(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7f) return true;
        if (c == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
            static_cast<unsigned char>(text[i + 1]) <= 0x9f)
            return true;
    }
    return false;
}

// The folder of `parts` that cannot be looked up. Where the deepest part that exists lies inside
// the tree, and the next one simply is not there, that folder is missing; anything else (a link to
// nowhere, a file used as a folder, a place outside the tree reached through a link) stays an
// escape, since what lies behind it is not the tree's to report.
std::unexpected<engine_core::EngineError> missing_folder(const fs::path& root,
                                                         const std::vector<std::string>& parts) {
    fs::path reached = root;
    std::size_t present = 0;
    std::error_code ec;
    while (present + 1 < parts.size() && fs::is_directory(reached / parts[present], ec)) {
        reached /= parts[present];
        ++present;
    }
    if (present + 1 == parts.size()) return std::unexpected(escape());
    if (fs::symlink_status(reached / parts[present], ec).type() != fs::file_type::not_found)
        return std::unexpected(escape());
    const fs::path canonical_reached = fs::canonical(reached, ec);
    if (ec || !lies_inside(canonical_reached, root)) return std::unexpected(escape());
    const std::string folder = relative_text(root, canonical_reached / parts[present]);
    if (in_tool_folder(folder + "/x")) return std::unexpected(escape());
    return engine_core::fail(ErrorCode::IO_READ_FAILED, "the folder " + folder + " does not exist");
}

// The writes of this process to one file are made one at a time, from the look at the file to its
// rename, so that a write made only over the file as it was seen is never overtaken in between by
// another of this process. Writes to other files go on beside it.
class TargetHold {
public:
    TargetHold(int dir, const std::string& name) {
        struct stat st {};
        if (::fstat(dir, &st) == 0)
            key_ = Key{st.st_dev, st.st_ino, name};
        else
            key_.name = name;
        {
            std::lock_guard hold(table_lock());
            entry_ = &table()[key_];
            ++entry_->users;
        }
        entry_->lock.lock();
    }
    ~TargetHold() {
        entry_->lock.unlock();
        std::lock_guard hold(table_lock());
        if (--entry_->users == 0) table().erase(key_);
    }
    TargetHold(const TargetHold&) = delete;
    TargetHold& operator=(const TargetHold&) = delete;

private:
    struct Key {
        dev_t device = 0;
        ino_t folder = 0;
        std::string name;
        auto operator<=>(const Key&) const = default;
    };
    struct Entry {
        std::mutex lock;
        int users = 0;
    };
    static std::mutex& table_lock() {
        static std::mutex lock;
        return lock;
    }
    static std::map<Key, Entry>& table() {
        static std::map<Key, Entry> entries;
        return entries;
    }

    Key key_;
    Entry* entry_ = nullptr;
};

}  // namespace

bool is_tool_folder(std::string_view name) {
    return name == ".git" || name == "target" || name == "node_modules" || name == BUILD_FOLDER;
}

bool in_tool_folder(std::string_view relative) {
    auto parts = parts_of(relative);
    // The last part may be a file of that name; only folders are off limits.
    for (std::size_t i = 0; i + 1 < parts.size(); ++i)
        if (is_tool_folder(parts[i])) return true;
    return false;
}

engine_core::Result<ProjectPath> resolve_in_project(const fs::path& root, std::string_view relative) {
    if (relative.empty() || relative.find('\\') != std::string_view::npos || relative.front() == '/' ||
        has_control_character(relative))
        return std::unexpected(escape());
    // Plain names only, written once each as the project tree writes them: ".." nowhere, and no
    // "." part or empty part anywhere, so that one file has one path text.
    const auto all_parts = parts_of(relative);
    if (std::find(all_parts.begin(), all_parts.end(), "..") != all_parts.end())
        return std::unexpected(escape());
    std::vector<std::string> parts;
    for (auto& p : all_parts)
        if (p != ".") parts.push_back(p);
    if (all_parts.front() == ".") {
        std::string named;
        for (const auto& p : parts) named += (named.empty() ? "" : "/") + p;
        return engine_core::fail(ErrorCode::INVALID_ARGUMENT,
                                 "the path " + lossy_utf8(relative) +
                                     " starts with \".\": a project path begins with a name, as the project "
                                     "tree writes it" +
                                     (named.empty() ? "" : " (" + lossy_utf8(named) + ")"));
    }
    if (parts.empty()) return std::unexpected(escape());
    // "notes.txt/" names a folder; taken as the file before the separator it was written over it.
    const std::string_view last = relative.substr(relative.rfind('/') + 1);
    if (relative.find('/') != std::string_view::npos && (last.empty() || last == "."))
        return engine_core::fail(
            ErrorCode::INVALID_ARGUMENT,
            "the path " + lossy_utf8(relative) + " ends in a separator: it names a folder, not a file");
    std::string plain;
    for (const auto& p : parts) plain += (plain.empty() ? "" : "/") + p;
    if (plain != relative)
        return engine_core::fail(
            ErrorCode::INVALID_ARGUMENT,
            "the path " + lossy_utf8(relative) +
                " holds a \".\" part or a doubled separator: a project path is written as "
                "the project tree writes it (" +
                lossy_utf8(plain) + ")");
    fs::path joined = root;
    for (const auto& p : parts) joined /= p;

    std::error_code ec;
    fs::path candidate = fs::canonical(joined, ec);
    if (ec) {
        fs::path parent = joined.parent_path();
        if (parent.empty()) return std::unexpected(escape());
        fs::path canonical_parent = fs::canonical(parent, ec);
        if (ec) return missing_folder(root, parts);
        if (!lies_inside(canonical_parent, root)) return std::unexpected(escape());
        if (joined.filename().empty()) return std::unexpected(escape());
        candidate = canonical_parent / joined.filename();
    }
    if (!lies_inside(candidate, root)) return std::unexpected(escape());
    std::string text = relative_text(root, candidate);
    // A ".git" file (a worktree's pointer to its store) is as much off limits as the folder.
    if (text.empty() || in_tool_folder(text) || candidate.filename() == ".git")
        return std::unexpected(escape());
    return ProjectPath{candidate, std::move(text)};
}

int open_in_project(const fs::path& root, std::string_view relative) {
    auto parts = parts_of(relative);
    if (parts.empty() || has_control_character(relative)) {
        errno = EINVAL;
        return -1;
    }
    Fd dir = open_parent(root, parts);
    if (dir.get() < 0) return -1;
    return ::openat(dir.get(), parts.back().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
}

engine_core::Result<void> atomic_write(const fs::path& root, std::string_view relative,
                                       std::string_view bytes) {
    auto written = atomic_write_over(root, relative, bytes, std::nullopt);
    if (!written) return std::unexpected(std::move(written.error()));
    return {};
}

namespace {

// What a write may replace: whatever stands there, only the file that hashes to a base, or nothing.
enum class WriteExpect : std::uint8_t { Anything, Base, Nothing };

engine_core::Result<WriteOutcome> write_expecting(const fs::path& root, std::string_view relative,
                                                  std::string_view bytes, WriteExpect expect,
                                                  std::string_view base) {
    const fs::path shown = root / std::string(relative);
    auto failed = [&](int error) {
        return engine_core::fail(ErrorCode::IO_WRITE_FAILED,
                                 "cannot write " + shown.string() + ": " + std::strerror(error));
    };
    auto parts = parts_of(relative);
    if (parts.empty())
        return engine_core::fail(ErrorCode::IO_WRITE_FAILED, "the target has no parent directory");
    if (has_control_character(relative)) return failed(EINVAL);
    Fd dir = open_parent(root, parts);
    if (dir.get() < 0) return failed(errno);
    const std::string& name = parts.back();
    TargetHold hold(dir.get(), name);

    // The target's mode is kept; a link or anything but a regular file in its place is refused.
    std::optional<unsigned> mode;
    struct stat st {};
    if (::fstatat(dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (expect == WriteExpect::Nothing) return WriteOutcome::Changed;
        if (S_ISLNK(st.st_mode)) return failed(ELOOP);
        if (!S_ISREG(st.st_mode)) return failed(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
        mode = st.st_mode;
    } else if (errno != ENOENT) {
        return failed(errno);
    }
    // The file as it was seen, which alone the write may replace; held open until then, so that
    // its inode number cannot pass to another file meanwhile.
    std::optional<std::pair<dev_t, ino_t>> seen;
    Fd file;
    if (expect == WriteExpect::Base) {
        // A target that is gone, or cannot be read, is not the file that was seen either.
        if (!mode) return WriteOutcome::Changed;
        file = Fd(::openat(dir.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat held {};
        if (file.get() < 0 || ::fstat(file.get(), &held) != 0 || !S_ISREG(held.st_mode))
            return WriteOutcome::Changed;
        auto hash = sha256_hex_of_fd(file.get());
        if (!hash || *hash != base) return WriteOutcome::Changed;
        seen = std::pair(held.st_dev, held.st_ino);
    }

    auto staged = engine_core::stage_in_folder(dir.get(), name, bytes, 0666, mode, TEMPORARY_MARK);
    if (!staged) return failed(staged.error().value());
    if (seen) {
        // What came out of the swap is hashed once more: a program that wrote the file in place
        // meanwhile kept its inode, and its bytes are not the ones the sender saw.
        const auto still_base = [&] {
            if (::lseek(file.get(), 0, SEEK_SET) != 0) return false;
            auto hash = sha256_hex_of_fd(file.get());
            return hash && *hash == base;
        };
        auto replaced = staged->commit_over(seen->first, seen->second, still_base);
        if (!replaced) return failed(replaced.error().code.value());
        if (!*replaced) return WriteOutcome::Changed;
    } else if (expect == WriteExpect::Nothing) {
        auto created = staged->commit_new();
        if (!created) return failed(created.error().code.value());
        if (!*created) return WriteOutcome::Changed;
    } else if (auto committed = staged->commit(); !committed) {
        return failed(committed.error().code.value());
    }
    // The rename itself is made durable by flushing the folder.
    ::fsync(dir.get());
    return WriteOutcome::Written;
}

}  // namespace

engine_core::Result<WriteOutcome> atomic_write_over(const fs::path& root, std::string_view relative,
                                                    std::string_view bytes,
                                                    std::optional<std::string_view> base) {
    return write_expecting(root, relative, bytes, base ? WriteExpect::Base : WriteExpect::Anything,
                           base.value_or(""));
}

engine_core::Result<WriteOutcome> atomic_create(const fs::path& root, std::string_view relative,
                                                std::string_view bytes) {
    return write_expecting(root, relative, bytes, WriteExpect::Nothing, "");
}

bool is_write_temporary(std::string_view name) {
    // "." + the target's name + the mark + the suffix of `random_suffix`.
    const std::size_t fixed = 1 + TEMPORARY_MARK.size() + SUFFIX_LENGTH;
    if (name.size() <= fixed || name.front() != '.') return false;
    const std::string_view suffix = name.substr(name.size() - SUFFIX_LENGTH);
    const std::string_view mark =
        name.substr(name.size() - SUFFIX_LENGTH - TEMPORARY_MARK.size(), TEMPORARY_MARK.size());
    return mark == TEMPORARY_MARK && std::all_of(suffix.begin(), suffix.end(), [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
           });
}

std::size_t remove_stale_temporaries(const fs::path& root) {
    std::size_t removed = 0;
    std::error_code ec;
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        std::error_code type_error;
        const fs::file_type type = it->symlink_status(type_error).type();
        const std::string name = it->path().filename().string();
        if (type == fs::file_type::directory) {
            if (is_tool_folder(name)) it.disable_recursion_pending();
            continue;
        }
        if (type != fs::file_type::regular || !is_write_temporary(name)) continue;
        Fd dir(::open(it->path().parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (dir.get() < 0) continue;
        Fd file(::openat(dir.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        // A writer that is alive holds the lock; the lock of a killed one went with it.
        if (file.get() < 0 || ::flock(file.get(), LOCK_EX | LOCK_NB) != 0) continue;
        struct stat held {
        }, named{};
        if (::fstat(file.get(), &held) != 0 ||
            ::fstatat(dir.get(), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
            held.st_ino != named.st_ino || held.st_dev != named.st_dev)
            continue;
        if (::unlinkat(dir.get(), name.c_str(), 0) == 0) ++removed;
    }
    return removed;
}

}  // namespace engine_project
