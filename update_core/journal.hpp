#pragma once
// The journal of a swap: before the first file of an update is swapped in, every target with its
// staged file and the side file that keeps the old one is written to `.update-journal.ron` in
// the installation, whole and flushed; once every change is in, the journal says so (flushed
// before the first side file goes), and it goes once the swap is over, in or taken back. A
// process killed in between leaves it, and `finish_interrupted_update`, run by both updaters
// before they start and by `launch` and the launcher before they start the game, finishes the
// swap: forward when the journal says every change was in, or when every target holds its staged
// file; else back to the old release from the side files. The way is written into the journal
// and flushed before the first step, and every step can run again, so a finish killed at any
// step ends, at the next start, where it began to go. Either way one whole release stays, byte
// for byte, with no working file left.
//
//     if (auto finished = finish_interrupted_update(root); !finished) ...   // cannot finish it
//     else if (*finished) log(finished->text());
//
// The journal lies where users and other programs write, so it is read as outside input: only a
// regular file, not through a link, without blocking, at most `JOURNAL_LIMIT` bytes; every path
// it names is checked with the release's own path rule (inside, no link on the way), each target
// once, each staged file under one of its target's staging names (never the lock, the cache, a
// side file or another target's staged file). Before the first step every side file and staged
// file it names must be a regular file, a side file with no other name than its target's, and
// the way is checked both ways: forward every target holds its staged file, back every target
// holds its old file, its side file or nothing (for a new one), in the order of the swap.
//
// Only one process at a time may write or finish it: every caller holds the installation lock
// (lock.hpp), which `hold_installation` (road.hpp) takes before it finishes the journal.
// Durability costs one flush of the staged files' file system before the journal, the journal's
// own flush, and one more flush before the side files go, not one per file; the finish flushes
// each folder it changed once before its journal goes.

#include <cstddef>
#include <cstdint>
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
    std::optional<bool> forward;         // the way the swap is finished, once that is decided
    bool operator==(const Journal&) const = default;

    std::string to_ron() const;
    // Nothing when the text is no journal, or names a path that is not plainly inside (a target
    // a released file or the cache, a staged file under a working name, a side file its target's
    // `kept_path`).
    static std::optional<Journal> from_ron(std::string_view text);
};

// The most a journal may hold: each change names its target three times, for at most the files
// of two releases, each listed in a release document of at most RELEASE_DOCUMENT_LIMIT bytes.
inline constexpr std::uint64_t JOURNAL_LIMIT = std::uint64_t{32} << 20;

// The journal of a running swap, written and flushed; the file stays should the process die.
class OpenJournal {
public:
    // Written under a staging name, flushed, and renamed into place, so that it is never cut.
    static std::expected<OpenJournal, std::error_code> write(const std::filesystem::path& root,
                                                             const Journal& journal);
    OpenJournal(OpenJournal&& other) noexcept;
    OpenJournal& operator=(OpenJournal&&) = delete;
    ~OpenJournal();
    // Every change is in: the journal is written again saying so, to be flushed with the
    // renames before the first side file goes. A failure leaves the first journal, which the
    // finish then reads by what stands on disk.
    void mark_forward(Journal journal);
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
// the folder `.update-temp`). Nothing when there was no journal. Called only under the
// installation lock. IO_READ_FAILED, with nothing changed, for a journal that does not read (a
// link, a FIFO, too large, cut, not RON, a path refused, a side file that is no regular file, a
// way that does not add up); IO_WRITE_FAILED when a file cannot be put back or its folder not
// flushed, the journal then staying for the next start.
// Either message says what the user can do.
Result<std::optional<FinishedUpdate>> finish_interrupted_update(const std::filesystem::path& root);

}  // namespace update_core
