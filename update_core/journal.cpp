#include "update_core/journal.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "engine/core/fault.hpp"
#include "engine/core/text.hpp"
#include "platform/ron/fields.hpp"
#include "update_core/cache.hpp"
#include "update_core/fault_hook.hpp"
#include "update_core/lock.hpp"
#include "update_core/paths.hpp"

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
        }};
    return record;
}

std::error_code system_error_now() {
    return std::error_code(errno, std::system_category());
}

// A path the journal may name: relative, inside, every part a plain name.
bool plain_inside(std::string_view path) {
    if (path.empty() || path.front() == '/') return false;
    for (unsigned char c : path)
        if (c < 0x20 || c == 0x7F) return false;
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = path.find('/', start);
        const std::string_view part =
            path.substr(start, slash == std::string_view::npos ? slash : slash - start);
        if (part.empty() || part == "." || part == "..") return false;
        if (slash == std::string_view::npos) return true;
        start = slash + 1;
    }
}

bool present(const fs::path& path) {
    std::error_code ec;
    const fs::file_type type = fs::symlink_status(path, ec).type();
    return !ec && type != fs::file_type::not_found;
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

std::optional<std::string> read_all(int fd) {
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) return text;
        text.append(buffer, static_cast<std::size_t>(n));
    }
}

engine_core::EngineError cannot_finish(ErrorCode code, const std::string& why) {
    return engine_core::EngineError(code, "cannot finish the interrupted update: " + why);
}

// Forward: every staged file was renamed in and every removed file moved aside, so only the
// side files are left to go.
bool swapped_in_whole(const fs::path& root, const Journal& journal) {
    return std::all_of(journal.changes.begin(), journal.changes.end(), [&](const JournalChange& c) {
        if (c.folder) return true;
        return c.staged.empty() ? !present(root / c.target) : !present(root / c.staged);
    });
}

void go_forward(const fs::path& root, const Journal& journal) {
    for (const JournalChange& c : journal.changes) {
        std::error_code ignored;
        if (!c.kept.empty()) fs::remove(root / c.kept, ignored);
        if (c.folder) fs::remove(root / c.target, ignored);
    }
}

// Each change undone from the last to the first; the first error is kept, the rest still tried.
Result<void> go_back(const fs::path& root, const Journal& journal) {
    std::optional<engine_core::EngineError> first;
    const auto note = [&](const fs::path& path, const std::error_code& ec) {
        if (ec && !first)
            first = cannot_finish(ErrorCode::IO_WRITE_FAILED,
                                  "cannot put back " + path.string() + ": " + ec.message());
    };
    for (auto it = journal.changes.rbegin(); it != journal.changes.rend(); ++it) {
        const fs::path target = root / it->target;
        std::error_code ec;
        if (it->folder) {
            if (!present(target)) fs::create_directory(target, ec);
            note(target, ec);
            continue;
        }
        const fs::path kept = it->kept.empty() ? fs::path() : root / it->kept;
        const bool swapped = it->staged.empty() ? !present(target) : !present(root / it->staged);
        if (!swapped) {
            // The target was not touched (a side file made by a copy may be cut): the side file
            // goes, unless the target was moved aside while its rename ran and the side file is
            // all that is left of it.
            if (!kept.empty() && present(kept)) {
                if (present(target))
                    fs::remove(kept, ec);
                else
                    fs::rename(kept, target, ec);
                note(target, ec);
            }
            ec.clear();
            if (!it->staged.empty()) fs::remove(root / it->staged, ec);
            note(root / it->staged, ec);
            continue;
        }
        if (!kept.empty()) {
            // Already put back when the side file is gone.
            if (present(kept)) fs::rename(kept, target, ec);
        } else if (!it->staged.empty()) {
            // A file new to the installation.
            fs::remove(target, ec);
        }
        note(target, ec);
    }
    for (auto it = journal.made.rbegin(); it != journal.made.rend(); ++it) {
        std::error_code ignored;
        fs::remove(root / *it, ignored);
    }
    if (first) return std::unexpected(std::move(*first));
    return {};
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
    if (!engine_core::is_valid_utf8(text)) return std::nullopt;
    auto journal = platform_ron::read_document<Journal>(
        text, [](platform_ron::Reader& r) { return journal_record().read(r); });
    if (!journal) return std::nullopt;
    for (const JournalChange& c : journal->changes) {
        if (!plain_inside(c.target)) return std::nullopt;
        for (const std::string* path : {&c.staged, &c.kept})
            if (!path->empty() && !plain_inside(*path)) return std::nullopt;
    }
    for (const std::string& folder : journal->made)
        if (!plain_inside(folder)) return std::nullopt;
    return std::move(*journal);
}

std::expected<OpenJournal, std::error_code> OpenJournal::write(const fs::path& root, const Journal& journal) {
    const fs::path path = root / JOURNAL_FILE_NAME;
    const fs::path staging = root / (std::string(JOURNAL_FILE_NAME) + ".update-download");
    std::error_code ignored;
    fs::remove(staging, ignored);
    const int fd = ::open(staging.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return std::unexpected(system_error_now());
    OpenJournal open(path, fd);
    const auto given_up = [&](std::error_code ec) -> std::expected<OpenJournal, std::error_code> {
        ::close(std::exchange(open.fd_, -1));
        fs::remove(staging, ignored);
        return std::unexpected(ec);
    };
    if (auto injected = fault_hook::at(fault_hook::Point::Journal, path)) return given_up(*injected);
    if (auto written = write_all(fd, journal.to_ron()); !written) return given_up(written.error());
    if (::fsync(fd) != 0) return given_up(system_error_now());
    std::error_code ec;
    fs::rename(staging, path, ec);
    if (ec) return given_up(ec);
    if (auto flushed = flush_folder(root); !flushed) {
        fs::remove(path, ignored);
        return given_up(flushed.error());
    }
    return open;
}

OpenJournal::OpenJournal(OpenJournal&& other) noexcept
    : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)) {}

OpenJournal::~OpenJournal() {
    if (fd_ >= 0) ::close(fd_);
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
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        if (errno != ENOENT)
            return std::unexpected(
                cannot_finish(ErrorCode::IO_READ_FAILED,
                              "cannot open " + path.string() + ": " + system_error_now().message()));
        sweep_working_files(root);
        return std::optional<FinishedUpdate>();
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    const std::optional<std::string> text = read_all(fd);
    const std::optional<Journal> journal = text ? Journal::from_ron(*text) : std::nullopt;
    if (!journal)
        return std::unexpected(
            cannot_finish(ErrorCode::IO_READ_FAILED, "its journal " + path.string() + " does not read"));
    FinishedUpdate finished{swapped_in_whole(root, *journal), journal->changes.size()};
    if (finished.forward)
        go_forward(root, *journal);
    else
        ENGINE_TRY(go_back(root, *journal));
    std::error_code ignored;
    fs::remove(path, ignored);
    sweep_working_files(root);
    return std::optional<FinishedUpdate>(finished);
}

}  // namespace update_core
