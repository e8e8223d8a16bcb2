#pragma once
// The journal of a swap: before the first file of an update is swapped in, every target with its
// staged file and the side file that keeps the old one is written to `.update-journal.ron` in
// the installation, whole and flushed; it goes once the swap is over, in or taken back. A process
// killed in between leaves it, and `finish_interrupted_update`, run by both updaters before they
// start and by `launch` and the launcher before they start the game, finishes the swap: forward
// when every staged file is in place (the side files go), else back to the old release from the
// side files. Either way one whole release stays, byte for byte, with no working file left.
//
//     if (auto finished = finish_interrupted_update(root); !finished) ...   // cannot finish it
//     else if (*finished) log(finished->text());
//
// Only one process at a time may write or finish it: every caller holds the installation lock
// (lock.hpp), which `hold_installation` (road.hpp) takes before it finishes the journal.
// Durability costs one flush of the staged files' file system before the journal, the journal's
// own flush, and one more flush before the side files go, not one per file.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "engine/core/error.hpp"

namespace update_core {

using engine_core::Result;

inline constexpr std::string_view JOURNAL_FILE_NAME = ".update-journal.ron";

// Paths relative to the installation, with '/' between their parts.
struct JournalChange {
    std::string target;
    std::string staged;   // empty: a removal
    std::string kept;     // the side file of the old file; empty when there was none
    bool folder = false;  // a removal of a folder, which goes only when empty
    bool operator==(const JournalChange&) const = default;
};

struct Journal {
    std::vector<JournalChange> changes;  // in the order they are swapped
    std::vector<std::string> made;       // folders the update made, top down
    bool operator==(const Journal&) const = default;

    std::string to_ron() const;
    // Nothing when the text is no journal, or names a path that is not plainly inside.
    static std::optional<Journal> from_ron(std::string_view text);
};

// The journal of a running swap, written and flushed; the file stays should the process die.
class OpenJournal {
public:
    // Written under a staging name, flushed, and renamed into place, so that it is never cut.
    static std::expected<OpenJournal, std::error_code> write(const std::filesystem::path& root,
                                                             const Journal& journal);
    OpenJournal(OpenJournal&& other) noexcept;
    OpenJournal& operator=(OpenJournal&&) = delete;
    ~OpenJournal();
    // The swap is over: the journal goes.
    void remove();

private:
    OpenJournal(std::filesystem::path path, int fd) : path_(std::move(path)), fd_(fd) {}
    std::filesystem::path path_;
    int fd_ = -1;
};

// Every file system holding one of these paths flushed to its disk, once each.
std::expected<void, std::error_code> flush_file_systems(std::span<const std::filesystem::path> paths);

struct FinishedUpdate {
    bool forward = false;     // the new release was kept; otherwise the old one came back
    std::size_t changes = 0;  // the changes of the interrupted swap
    // The line the callers print: what was finished.
    std::string text() const;
};

// Finishes the swap a killed update left (see above), then sweeps what earlier updates left under
// the updaters' working names (`reserved_name_problem`: staging files, rebuilt packs, side files,
// the folder `.update-temp`). Nothing when there was no journal. Called only under the installation
// lock. IO_READ_FAILED for a journal that does not read, IO_WRITE_FAILED when
// a file cannot be put back; the journal then stays for the next start.
Result<std::optional<FinishedUpdate>> finish_interrupted_update(const std::filesystem::path& root);

}  // namespace update_core
