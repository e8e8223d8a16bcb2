#include "update_core/journal.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "engine/core/fault.hpp"
#include "engine/core/file_replace.hpp"
#include "engine/core/text.hpp"
#include "platform/ron/fields.hpp"
#include "update_core/cache.hpp"
#include "update_core/fault_hook.hpp"
#include "update_core/lock.hpp"
#include "update_core/paths.hpp"
#include "update_core/update.hpp"

namespace update_core {
namespace {

namespace fs = std::filesystem;
using engine_core::ErrorCode;
using engine_core::fail;
using platform_ron::field;
using platform_ron::required;

const platform_ron::Record<JournalChange>& change_record() {
    static const platform_ron::Record<JournalChange> record{"JournalChange",
                                                            {
                                                                required("target", &JournalChange::target),
                                                                field("staged", &JournalChange::staged),
                                                                field("kept", &JournalChange::kept),
                                                                field("folder", &JournalChange::folder),
                                                            }};
    return record;
}

const platform_ron::Record<Journal>& journal_record() {
    static const platform_ron::Record<Journal> record{
        "UpdateJournal",
        {
            required("changes", &Journal::changes, platform_ron::list_of(change_record())),
            required("made", &Journal::made),
            platform_ron::field_when_some("forward", &Journal::forward),
        }};
    return record;
}

static_assert(JOURNAL_LIMIT == 8 * RELEASE_DOCUMENT_LIMIT);

std::error_code system_error_now() {
    return std::error_code(errno, std::system_category());
}

// What stands at a path, links not followed.
struct Entry {
    fs::file_type type = fs::file_type::not_found;
    dev_t dev = 0;
    ino_t ino = 0;
    nlink_t links = 0;
    bool present() const { return type != fs::file_type::not_found; }
    bool file() const { return type == fs::file_type::regular; }
    bool same_as(const Entry& other) const { return present() && dev == other.dev && ino == other.ino; }
};

Entry entry_at(const fs::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return {};
    fs::file_type type = fs::file_type::unknown;
    if (S_ISREG(info.st_mode))
        type = fs::file_type::regular;
    else if (S_ISDIR(info.st_mode))
        type = fs::file_type::directory;
    else if (S_ISLNK(info.st_mode))
        type = fs::file_type::symlink;
    return {type, info.st_dev, info.st_ino, info.st_nlink};
}

// Up to `size` bytes from the file, fewer only at its end; -1 on an error.
ssize_t read_piece(int fd, char* into, std::size_t size) {
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, into + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(got);
}

// Whether two regular files hold the same bytes: a side file made where no hard link can be is
// a copy of its target.
bool same_bytes(const fs::path& a, const fs::path& b) {
    const int fa = ::open(a.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    const int fb = ::open(b.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    struct stat sa {
    }, sb{};
    bool same = fa >= 0 && fb >= 0 && ::fstat(fa, &sa) == 0 && ::fstat(fb, &sb) == 0 && S_ISREG(sa.st_mode) &&
                S_ISREG(sb.st_mode) && sa.st_size == sb.st_size;
    std::string x(65536, '\0'), y(65536, '\0');
    while (same) {
        const ssize_t n = read_piece(fa, x.data(), x.size());
        const ssize_t m = read_piece(fb, y.data(), y.size());
        same = n >= 0 && n == m && std::equal(x.begin(), x.begin() + n, y.begin());
        if (n == 0) break;
    }
    if (fa >= 0) ::close(fa);
    if (fb >= 0) ::close(fb);
    return same;
}

// A side file made before its target's rename, while the target still holds the old file: its
// other name, or a copy of it.
bool side_of_unrenamed(const fs::path& target, const fs::path& kept) {
    const Entry at = entry_at(target);
    return at.file() && (entry_at(kept).same_as(at) || same_bytes(target, kept));
}

std::string names_refused(std::string_view path, std::string_view why) {
    return "names the path " + engine_core::quoted(path) + ", which " + std::string(why);
}

// The names the updaters stage a target's file under: beside it with ".update-download" or
// ".rebuild-temp" after its name, or at its path in the folder `.update-temp`. Nothing else, not
// the lock, a side file or another target's staged file, which a way back would delete.
bool staging_name_of(std::string_view target, std::string_view staged) {
    const auto after = [&](std::string_view head, std::string_view tail) {
        return staged.size() == head.size() + tail.size() && staged.starts_with(head) &&
               staged.ends_with(tail);
    };
    return after(target, ".update-download") || after(target, ".rebuild-temp") ||
           (staged.size() == TEMP_FOLDER_NAME.size() + 1 + target.size() &&
            staged.starts_with(TEMP_FOLDER_NAME) && staged[TEMP_FOLDER_NAME.size()] == '/' &&
            staged.ends_with(target));
}

// The journal's paths, by the release's own rule: a target is a released file's path or the
// cache, listed once; a staged file lies under one of its target's staging names, a side file is
// its target's side name. The first path refused, with why.
std::optional<std::string> spelling_problem(const Journal& journal) {
    std::vector<std::string_view> targets;
    targets.reserve(journal.changes.size());
    for (const JournalChange& c : journal.changes) {
        if (c.target != CACHE_FILE_NAME)
            if (auto rule = path_rule(c.target)) return names_refused(c.target, rule->reason);
        targets.push_back(c.target);
        if (!c.staged.empty() && !staging_name_of(c.target, c.staged))
            return names_refused(c.staged, "is no staging name of " + engine_core::quoted(c.target));
        if (!c.kept.empty() && c.kept != engine_core::old_update_side_name(c.target).string())
            return names_refused(c.kept, "is not the side name of " + engine_core::quoted(c.target));
        if (c.folder && !(c.staged.empty() && c.kept.empty()))
            return names_refused(c.target, "is a folder to remove, yet has a staged or side file");
    }
    for (const std::string& folder : journal.made)
        if (auto rule = path_rule(folder)) return names_refused(folder, rule->reason);
    // One change a target: a second one would undo what the first put back.
    std::sort(targets.begin(), targets.end());
    if (const auto twice = std::adjacent_find(targets.begin(), targets.end()); twice != targets.end())
        return names_refused(*twice, "it lists twice");
    return std::nullopt;
}

// No path of the journal leads through a link in the installation, nor ends in one out of it.
std::optional<std::string> link_problem(PathChecker& paths, const Journal& journal) {
    const auto check = [&](const std::string& path) -> std::optional<std::string> {
        if (path.empty()) return std::nullopt;
        if (auto problem = paths.link_problem(path)) return names_refused(path, *problem);
        return std::nullopt;
    };
    for (const JournalChange& c : journal.changes)
        for (const std::string* path : {&c.target, &c.staged, &c.kept})
            if (auto problem = check(*path)) return problem;
    for (const std::string& folder : journal.made)
        if (auto problem = check(folder)) return problem;
    return std::nullopt;
}

// Only regular files are ever renamed into place or taken for staged bytes, and a side file has
// no name but its own and, before its target's rename, its target's: one with another name would
// put that other file in place of the old one.
std::optional<std::string> entry_problem(const fs::path& root, const Journal& journal) {
    for (const JournalChange& c : journal.changes)
        for (const std::string* path : {&c.staged, &c.kept}) {
            if (path->empty()) continue;
            const Entry entry = entry_at(root / *path);
            if (entry.present() && !entry.file())
                return "names " + engine_core::quoted(*path) + ", which is not a regular file";
            if (path == &c.kept && entry.present() && entry.links != 1 &&
                !(entry.links == 2 && entry.same_as(entry_at(root / c.target))))
                return "names " + engine_core::quoted(*path) + ", which is a hard link to another file";
        }
    return std::nullopt;
}

// Back, checked as forward is: each target holds its old file (its staged file is still there,
// or it was put back), or its side file is there to put back, or it is new. The swap and its
// taking back both go one change after another, so no change holds its new file after one that
// holds its old. The first change that does not add up, with why.
std::optional<std::string> way_back_problem(const fs::path& root, const Journal& journal) {
    const auto names = [](const std::string& target, std::string_view why) {
        return "names " + engine_core::quoted(target) + ", which " + std::string(why);
    };
    bool old_before = false;
    for (const JournalChange& c : journal.changes) {
        if (c.folder) continue;
        const Entry target = entry_at(root / c.target);
        if (target.present() && !target.file())
            return names(c.target, "is neither a regular file nor missing");
        const bool staged = !c.staged.empty() && entry_at(root / c.staged).present();
        const bool kept = !c.kept.empty() && entry_at(root / c.kept).present();
        if (c.staged.empty()) {
            // A removal, made or not, in any order: a failed one is no failure of the swap.
            if (kept && target.present()) return names(c.target, "stands beside its side file");
            if (!kept && !target.present()) return names(c.target, "is gone, and so is its side file");
            continue;
        }
        if (!c.kept.empty() && !kept && !target.present())
            return names(c.target, "is gone, and so is its side file");
        if (staged && kept && target.present() && !side_of_unrenamed(root / c.target, root / c.kept))
            return names(c.target, "is not yet replaced, yet its side file is no copy of it");
        // Renamed in: a side file waits, or a file new to the installation stands there.
        const bool holds_new = !staged && (c.kept.empty() ? target.present() : kept);
        if (holds_new && old_before)
            return names(c.target, "holds its new file after a change that holds its old one");
        old_before = old_before || !holds_new;
    }
    return std::nullopt;
}

std::expected<void, std::error_code> write_all(int fd, std::string_view bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::unexpected(system_error_now());
        written += static_cast<std::size_t>(n);
    }
    return {};
}

std::expected<void, std::error_code> flush_folder(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(system_error_now());
    const int rc = ::fsync(fd);
    const std::error_code ec = rc != 0 ? system_error_now() : std::error_code();
    ::close(fd);
    if (ec) return std::unexpected(ec);
    return {};
}

// The whole file, or why not: at most `JOURNAL_LIMIT` bytes, never waiting on a writer.
std::expected<std::string, std::string> read_capped(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return std::unexpected("cannot be looked at: " + system_error_now().message());
    if (!S_ISREG(info.st_mode)) return std::unexpected(std::string("is not a regular file"));
    if (static_cast<std::uint64_t>(info.st_size) > JOURNAL_LIMIT)
        return std::unexpected("holds more than the " + std::to_string(JOURNAL_LIMIT) +
                               " bytes a journal may");
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::unexpected("cannot be read: " + system_error_now().message());
        if (n == 0) return text;
        // A file that grows while it is read is held to the same cap.
        if (text.size() + static_cast<std::size_t>(n) > JOURNAL_LIMIT)
            return std::unexpected("holds more than the " + std::to_string(JOURNAL_LIMIT) +
                                   " bytes a journal may");
        text.append(buffer, static_cast<std::size_t>(n));
    }
}

engine_core::EngineError cannot_finish(ErrorCode code, const std::string& why) {
    return engine_core::EngineError(code, "cannot finish the interrupted update: " + why);
}

// A journal that is not acted on: nothing was changed, and what the user can do.
engine_core::EngineError refused_journal(const fs::path& path, std::string_view why) {
    return cannot_finish(ErrorCode::IO_READ_FAILED,
                         "its journal " + path.string() + " " + std::string(why) +
                             "; nothing was changed. The installation may hold files of two releases: "
                             "remove that file and update again, or reinstall the game");
}

// Forward: every staged file was renamed over its target (which is then a regular file, and not
// its own side file) and, with `removals`, every removed file moved aside (a removal that failed
// is no failure of the update, so a journal marked whole may keep one).
bool swapped_in_whole(const fs::path& root, const Journal& journal, bool removals) {
    return std::all_of(journal.changes.begin(), journal.changes.end(), [&](const JournalChange& c) {
        if (c.folder) return true;
        const Entry target = entry_at(root / c.target);
        if (c.staged.empty()) return !removals || !target.present();
        if (entry_at(root / c.staged).present() || !target.file()) return false;
        const Entry kept = c.kept.empty() ? Entry{} : entry_at(root / c.kept);
        return !kept.present() || kept.dev != target.dev || kept.ino != target.ino;
    });
}

// Each step of the finish, named to the fault hook first.
void about_to_change(const fs::path& path) {
    (void)fault_hook::at(fault_hook::Point::Recover, path);
}

// The first error is kept, the rest of the steps still tried.
class Problems {
public:
    void note(const fs::path& path, int rc) {
        if (rc != 0 && errno != ENOENT && !first_)
            first_ = "cannot put back " + path.string() + ": " + system_error_now().message();
    }
    void refuse(const fs::path& path, std::string_view why) {
        if (!first_) first_ = "cannot put back " + path.string() + ": it " + std::string(why);
    }
    const std::optional<std::string>& first() const { return first_; }

private:
    std::optional<std::string> first_;
};

// The side files go; so do staged files left over and folders the release removes (when empty).
// Every step can run again.
void go_forward(const fs::path& root, const Journal& journal) {
    for (const JournalChange& c : journal.changes) {
        for (const std::string* path : {&c.kept, &c.staged})
            if (!path->empty() && entry_at(root / *path).present()) {
                about_to_change(root / *path);
                ::unlink((root / *path).c_str());
            }
        if (c.folder && entry_at(root / c.target).type == fs::file_type::directory) {
            about_to_change(root / c.target);
            ::rmdir((root / c.target).c_str());
        }
    }
}

// Each change undone from the last to the first. Every step can run again: a side file is removed
// only while its target still holds the old file, and before the staged file that tells so.
std::optional<std::string> go_back(const fs::path& root, const Journal& journal) {
    Problems problems;
    for (auto it = journal.changes.rbegin(); it != journal.changes.rend(); ++it) {
        const fs::path target = root / it->target;
        const fs::path kept = it->kept.empty() ? fs::path() : root / it->kept;
        const Entry now = entry_at(target);
        if (it->folder) {
            if (!now.present()) {
                about_to_change(target);
                problems.note(target, ::mkdir(target.c_str(), 0755));
            }
            continue;
        }
        const bool has_kept = !kept.empty() && entry_at(kept).file();
        const fs::path staged = it->staged.empty() ? fs::path() : root / it->staged;
        if (!staged.empty() && entry_at(staged).present()) {
            // Not renamed in: the side file is the target's other name or a copy of it, and goes;
            // or it is all that is left of a target moved aside while its rename ran, and goes
            // back in its place. Never the only copy is removed.
            if (has_kept) {
                about_to_change(kept);
                if (!now.present())
                    problems.note(target, ::rename(kept.c_str(), target.c_str()));
                else if (side_of_unrenamed(target, kept))
                    problems.note(kept, ::unlink(kept.c_str()));
                else
                    problems.refuse(target, "holds no old file its side file is a copy of");
            }
            about_to_change(staged);
            problems.note(staged, ::unlink(staged.c_str()));
            continue;
        }
        if (has_kept) {
            about_to_change(target);
            problems.note(target, ::rename(kept.c_str(), target.c_str()));
        } else if (kept.empty() && !staged.empty() && now.file()) {
            // A file new to the installation.
            about_to_change(target);
            problems.note(target, ::unlink(target.c_str()));
        }
        // Else already put back: its side file is gone.
    }
    for (auto it = journal.made.rbegin(); it != journal.made.rend(); ++it)
        if (entry_at(root / *it).type == fs::file_type::directory) {
            about_to_change(root / *it);
            ::rmdir((root / *it).c_str());
        }
    return problems.first();
}

// Every folder the finish changed an entry of, flushed before the journal goes: without it a
// file system that does not keep its metadata in order could keep the journal's removal and
// lose the renames. The first folder that does not flush, with why.
std::optional<std::string> flush_changed_folders(const fs::path& root, const Journal& journal) {
    std::vector<fs::path> folders;
    folders.reserve(journal.changes.size() + journal.made.size());
    for (const JournalChange& c : journal.changes) folders.push_back((root / c.target).parent_path());
    for (const std::string& folder : journal.made) folders.push_back((root / folder).parent_path());
    std::sort(folders.begin(), folders.end());
    folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
    for (const fs::path& folder : folders) {
        if (auto injected = fault_hook::at(fault_hook::Point::Flush, folder))
            return "cannot flush " + folder.string() + ": " + injected->message();
        // A folder the way back removed is flushed in its parent.
        if (auto flushed = flush_folder(folder);
            !flushed && flushed.error() != std::errc::no_such_file_or_directory)
            return "cannot flush " + folder.string() + ": " + flushed.error().message();
    }
    return std::nullopt;
}

// The journal in the text, or why it is none.
std::expected<Journal, std::string> read_journal(std::string_view text) {
    if (text.empty()) return std::unexpected(std::string("is empty"));
    if (!engine_core::is_valid_utf8(text)) return std::unexpected(std::string("is not UTF-8 text"));
    auto journal = platform_ron::read_document<Journal>(
        text, [](platform_ron::Reader& r) { return journal_record().read(r); });
    if (!journal) return std::unexpected("is cut or no journal (" + journal.error().message() + ")");
    if (auto problem = spelling_problem(*journal)) return std::unexpected(std::move(*problem));
    return std::move(*journal);
}

// What earlier updates left below the root under the updaters' working names: staging files,
// rebuilt packs, side files and the plug-in's temporary folder. A folder that is a link is not
// entered; the cache, the journal and the lock stay.
void sweep_working_files(const fs::path& root) {
    std::error_code ec;
    fs::remove_all(root / TEMP_FOLDER_NAME, ec);
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
    if (ec) return;
    for (const fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
        if (ec) return;
        // The name first: only a working name costs a look at what stands there.
        const std::string name = it->path().filename().string();
        if (name == CACHE_FILE_NAME || name == JOURNAL_FILE_NAME || name == LOCK_FILE_NAME ||
            !reserved_name_problem(name))
            continue;
        std::error_code status_ec;
        const fs::file_status status = it->symlink_status(status_ec);
        if (status_ec || fs::is_directory(status)) continue;
        std::error_code ignored;
        fs::remove(it->path(), ignored);
    }
}

}  // namespace

std::string Journal::to_ron() const {
    platform_ron::Writer w(platform_ron::pretty("\n", false));
    journal_record().write(w, *this);
    auto text = w.finish();
    // Texts and flags only, three levels deep: nothing the writer can refuse.
    if (!text) engine_core::fault("the update journal could not be written: " + text.error().message());
    return std::move(*text);
}

std::optional<Journal> Journal::from_ron(std::string_view text) {
    auto journal = read_journal(text);
    if (!journal) return std::nullopt;
    return std::move(*journal);
}

namespace {

// The journal written under a staging name and renamed into place, so that it is never cut;
// flushed with its folder when asked. Its open descriptor.
std::expected<int, std::error_code> write_journal_file(const fs::path& root, const Journal& journal,
                                                       bool flush) {
    const fs::path path = root / JOURNAL_FILE_NAME;
    const fs::path staging = root / (std::string(JOURNAL_FILE_NAME) + ".update-download");
    std::error_code ignored;
    fs::remove(staging, ignored);
    const int fd = ::open(staging.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return std::unexpected(system_error_now());
    const auto given_up = [&](std::error_code ec) -> std::expected<int, std::error_code> {
        ::close(fd);
        fs::remove(staging, ignored);
        return std::unexpected(ec);
    };
    if (flush)
        if (auto injected = fault_hook::at(fault_hook::Point::Journal, path)) return given_up(*injected);
    if (auto written = write_all(fd, journal.to_ron()); !written) return given_up(written.error());
    if (flush && ::fsync(fd) != 0) return given_up(system_error_now());
    std::error_code ec;
    fs::rename(staging, path, ec);
    if (ec) return given_up(ec);
    if (!flush) return fd;
    if (auto flushed = flush_folder(root); !flushed) {
        fs::remove(path, ignored);
        return given_up(flushed.error());
    }
    return fd;
}

}  // namespace

std::expected<OpenJournal, std::error_code> OpenJournal::write(const fs::path& root, const Journal& journal) {
    auto fd = write_journal_file(root, journal, true);
    if (!fd) return std::unexpected(fd.error());
    return OpenJournal(root / JOURNAL_FILE_NAME, *fd);
}

OpenJournal::OpenJournal(OpenJournal&& other) noexcept
    : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)) {}

OpenJournal::~OpenJournal() {
    if (fd_ >= 0) ::close(fd_);
}

void OpenJournal::mark_forward(Journal journal) {
    if (fd_ < 0) return;
    journal.forward = true;
    // Flushed by the caller's flush of the renames.
    auto fd = write_journal_file(path_.parent_path(), journal, false);
    if (fd) ::close(std::exchange(fd_, *fd));
}

void OpenJournal::remove() {
    if (fd_ < 0) return;
    std::error_code ignored;
    fs::remove(path_, ignored);
    ::close(std::exchange(fd_, -1));
}

std::expected<void, std::error_code> flush_file_systems(std::span<const fs::path> paths) {
    std::vector<dev_t> flushed;
    for (const fs::path& path : paths) {
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0) return std::unexpected(system_error_now());
        if (std::find(flushed.begin(), flushed.end(), info.st_dev) != flushed.end()) continue;
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return std::unexpected(system_error_now());
        const int rc = ::syncfs(fd);
        const std::error_code ec = rc != 0 ? system_error_now() : std::error_code();
        ::close(fd);
        if (ec) return std::unexpected(ec);
        flushed.push_back(info.st_dev);
    }
    return {};
}

std::string FinishedUpdate::text() const {
    const std::string count = std::to_string(changes) + " change(s)";
    if (forward)
        return "finished an interrupted update: all its " + count +
               " were in place, the new release is whole";
    return "finished an interrupted update: its " + count + " were taken back, the previous release is whole";
}

Result<std::optional<FinishedUpdate>> finish_interrupted_update(const fs::path& root) {
    const fs::path path = root / JOURNAL_FILE_NAME;
    // Neither a link nor a FIFO is followed or waited on.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ELOOP) return std::unexpected(refused_journal(path, "is a symbolic link"));
        if (errno != ENOENT)
            return std::unexpected(
                refused_journal(path, "cannot be opened: " + system_error_now().message()));
        sweep_working_files(root);
        return std::optional<FinishedUpdate>();
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) == 0 && !S_ISREG(info.st_mode))
        return std::unexpected(refused_journal(path, "is not a regular file"));
    const auto text = read_capped(fd);
    if (!text) return std::unexpected(refused_journal(path, text.error()));
    auto journal = read_journal(*text);
    if (!journal) return std::unexpected(refused_journal(path, journal.error()));
    // Every path and entry is checked before the first step.
    PathChecker paths(root);
    if (auto problem = link_problem(paths, *journal)) return std::unexpected(refused_journal(path, *problem));
    if (auto problem = entry_problem(root, *journal)) return std::unexpected(refused_journal(path, *problem));

    const std::size_t changes = journal->changes.size();
    // The way back is checked before it is written down, as the way forward is.
    const bool forward = journal->forward ? *journal->forward : swapped_in_whole(root, *journal, true);
    if (journal->forward && forward && !swapped_in_whole(root, *journal, false))
        // Said whole, yet a target does not hold its staged file: no honest way to go.
        return std::unexpected(refused_journal(path, "says its update was whole, but it is not"));
    if (!forward)
        if (auto problem = way_back_problem(root, *journal))
            return std::unexpected(refused_journal(path, *problem + ": the way back does not add up"));
    std::optional<OpenJournal> decided;
    if (!journal->forward) {
        // The way is decided once, by what stands now, and kept through any kill from here on.
        journal->forward = forward;
        auto written = OpenJournal::write(root, *journal);
        if (!written)
            return std::unexpected(cannot_finish(
                ErrorCode::IO_WRITE_FAILED,
                "cannot write its journal " + path.string() + ": " + written.error().message() +
                    "; nothing was changed, and the next start tries again once the installation can be "
                    "written. Until then the installation may hold files of two releases"));
        decided.emplace(std::move(*written));
    }
    const auto stays = [&](const std::string& problem, std::string_view until_then) {
        return std::unexpected(cannot_finish(
            ErrorCode::IO_WRITE_FAILED,
            problem + ". Its journal " + path.string() + " stays, and the next start finishes " +
                (forward ? "the update" : "taking the update back") +
                " once the installation can be written; until then the installation " +
                std::string(until_then) + " files of two releases"));
    };
    if (forward) {
        go_forward(root, *journal);
    } else if (auto problem = go_back(root, *journal)) {
        return stays(*problem, "holds");
    }
    if (auto problem = flush_changed_folders(root, *journal)) return stays(*problem, "may hold");
    std::error_code ignored;
    fs::remove(path, ignored);
    if (decided) decided->remove();
    sweep_working_files(root);
    return std::optional<FinishedUpdate>(FinishedUpdate{*journal->forward, changes});
}

}  // namespace update_core
