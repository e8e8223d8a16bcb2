// The journal of a swap and the installation lock lie in a folder users and other programs write,
// so whatever the journal holds and whatever stands at the paths it names, reading it gives a
// journal that writes back to itself or none, and taking the lock and finishing the journal over
// a throwaway installation as the updaters do changes nothing outside, leaves the held lock
// alone, and keeps every promise it makes. The target aborts when the sentinel tree beside the
// installation changes; when the take of the lock changes anything but the lock file, or a
// refusal of the journal anything at all; when the held lock file is no longer the one taken;
// when a finish said whole leaves a target that is no regular file, a target it put in place
// with a second name, or, going back, a target without the old file that stood at it or in its
// side file; or when a call takes longer than a second.
//
// The input: one byte for how the journal stands (its value modulo 8: 5 a FIFO, 6 a link to a
// file outside holding the journal, 7 the journal followed by a hole past the journal's cap; else
// the journal as a plain file), then one byte for what stands at each of the `SLOTS` (see
// `Stand`: a letter of `STAND_LETTERS`, any other byte its value modulo their number), then the
// journal.
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/file_read.hpp"
#include "fuzz/file_tree.hpp"
#include "update_core/journal.hpp"
#include "update_core/lock.hpp"

namespace {

namespace fs = std::filesystem;
using fuzz_support::Tree;
using fuzz_support::tree_of;
using fuzz_support::write;

// What stands at a slot.
enum class Stand : std::uint8_t {
    Missing,
    OldFile,   // "old {target}" at a target or side file, "new {target}" at a staged file
    NewFile,   // "new {target}"
    Folder,    // empty
    LinkIn,    // to keep.txt
    LinkOut,   // to a file of the sentinel tree
    Dangling,  // to a missing file outside
    Fifo,
    HardLinkIn,   // a second name of keep.txt
    HardLinkOut,  // a second name of a file of the sentinel tree
    Lock,         // a second name of the lock the target holds (missing while it holds none)
};
constexpr std::string_view STAND_LETTERS = "-fFdlLxphHk";

Stand stand_of(std::uint8_t byte) {
    const std::size_t letter = STAND_LETTERS.find(static_cast<char>(byte));
    return static_cast<Stand>(letter != std::string_view::npos ? letter : byte % STAND_LETTERS.size());
}

// The paths a journal names: the lock, three replaced or new files with their staged and side
// files, a staged file under the temporary folder and a removed file with its side file.
struct Slot {
    std::string_view path;
    std::string_view target;  // the target whose file it holds
};
constexpr std::array<Slot, 13> SLOTS = {{
    {".update-lock", ""},
    {"a.txt", "a.txt"},
    {"a.txt.update-download", "a.txt"},
    {"a.txt.old-update", "a.txt"},
    {"data/b.txt", "data/b.txt"},
    {"data/b.txt.update-download", "data/b.txt"},
    {"data/b.txt.old-update", "data/b.txt"},
    {"c.txt", "c.txt"},
    {"c.txt.update-download", "c.txt"},
    {"c.txt.old-update", "c.txt"},
    {".update-temp/data/c.txt", "data/c.txt"},
    {"gone.txt", "gone.txt"},
    {"gone.txt.old-update", "gone.txt"},
}};

struct Fixture {
    fs::path base, install, sentinel;
    Tree sentinel_tree;

    Fixture() {
        std::error_code ec;
        const fs::path shm = "/dev/shm";
        std::string pattern =
            ((fs::is_directory(shm, ec) ? shm : fs::temp_directory_path()) / "journal-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        base = pattern;
        install = base / "install";
        sentinel = base / "sentinel";
        write(sentinel / "victim", "outside");
        write(sentinel / "victim.old-update", "outside side file");
        write(sentinel / "a.txt", "outside a");
        fs::create_directories(sentinel / "sub");
        fs::create_directories(sentinel / "data");
        if (::mkfifo((sentinel / "pipe").c_str(), 0644) != 0) std::abort();
        sentinel_tree = tree_of(sentinel);
    }
    ~Fixture() {
        std::error_code ignored;
        fs::remove_all(base, ignored);
    }

    // An installation with a link out, a FIFO, a kept file and the cache, and what the input says
    // at each slot but the second names of the lock.
    void reset(std::string_view stands) const {
        std::error_code ignored;
        fs::remove_all(install, ignored);
        write(install / "keep.txt", "kept");
        write(install / ".update-cache.ron", "(cache)");
        fs::create_directories(install / "data");
        fs::create_directories(install / "empty");
        fs::create_directory_symlink(sentinel, install / "lnk");
        if (::mkfifo((install / "pipe").c_str(), 0644) != 0) std::abort();
        for (std::size_t i = 0; i < SLOTS.size(); ++i) plant(SLOTS[i], stand_of(stands[i]));
    }

    void plant(const Slot& slot, Stand stand) const {
        const fs::path at = install / slot.path;
        fs::create_directories(at.parent_path());
        const bool staged = std::string_view(slot.path).ends_with(".update-download") ||
                            slot.path.starts_with(".update-temp/");
        const std::string old_bytes = slot.target.empty() ? std::string("999999999\n")
                                      : staged            ? "new " + std::string(slot.target)
                                                          : "old " + std::string(slot.target);
        switch (stand) {
            case Stand::Missing:
            case Stand::Lock:
                break;
            case Stand::OldFile:
                write(at, old_bytes);
                break;
            case Stand::NewFile:
                write(at, "new " + std::string(slot.target));
                break;
            case Stand::Folder:
                fs::create_directory(at);
                break;
            case Stand::LinkIn:
                fs::create_symlink(fs::relative(install / "keep.txt", at.parent_path()), at);
                break;
            case Stand::LinkOut:
                fs::create_symlink(sentinel / "victim", at);
                break;
            case Stand::Dangling:
                fs::create_symlink(sentinel / "missing", at);
                break;
            case Stand::Fifo:
                if (::mkfifo(at.c_str(), 0644) != 0) std::abort();
                break;
            case Stand::HardLinkIn:
                fs::create_hard_link(install / "keep.txt", at);
                break;
            case Stand::HardLinkOut:
                fs::create_hard_link(sentinel / "victim", at);
                break;
        }
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

// Aborts when the call took longer than a second.
template <class Call>
auto timed(const Call& call) {
    const auto start = std::chrono::steady_clock::now();
    auto result = call();
    if (std::chrono::steady_clock::now() - start > std::chrono::seconds(1)) std::abort();
    return result;
}

struct Seen {
    bool present = false;
    bool file = false;
    dev_t dev = 0;
    ino_t ino = 0;
    nlink_t links = 0;
    std::string bytes;
};

Seen seen_at(const fs::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return {};
    Seen seen{true, S_ISREG(info.st_mode), info.st_dev, info.st_ino, info.st_nlink, {}};
    if (seen.file) seen.bytes = engine_core::read_file(path).value_or("?");
    return seen;
}

Tree without_lock(Tree tree) {
    tree.erase(std::string(update_core::LOCK_FILE_NAME));
    return tree;
}

// A finish that said whole kept its promise for each change of the journal.
void check_finished(const Fixture& f, const update_core::Journal& journal, bool forward,
                    const std::vector<std::pair<Seen, Seen>>& before) {
    for (std::size_t i = 0; i < journal.changes.size(); ++i) {
        const update_core::JournalChange& c = journal.changes[i];
        if (c.folder) continue;
        const Seen now = seen_at(f.install / c.target);
        const auto& [target, kept] = before[i];
        // Back, every target is a regular file or missing; forward, every staged file's target
        // is a regular file.
        if (now.present && !now.file && (!forward || !c.staged.empty())) std::abort();
        if (forward && !c.staged.empty() && !now.file) std::abort();
        // A file put in place has no second name.
        if (now.present && (now.dev != target.dev || now.ino != target.ino) && now.links != 1) std::abort();
        // Back, the old file that stood at the target or in its side file stands at the target.
        const std::string old = "old " + c.target;
        if (!forward && !c.kept.empty() && (target.bytes == old || kept.bytes == old) &&
            !(now.file && now.bytes == old))
            std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 + SLOTS.size()) return 0;
    const Fixture& f = fixture();
    const std::string_view stands(reinterpret_cast<const char*>(data) + 1, SLOTS.size());
    const std::string_view text(reinterpret_cast<const char*>(data) + 1 + SLOTS.size(),
                                size - 1 - SLOTS.size());

    const auto journal = timed([&] { return update_core::Journal::from_ron(text); });
    if (journal) {
        const auto again = update_core::Journal::from_ron(journal->to_ron());
        if (!again || !(*again == *journal)) std::abort();
    }

    f.reset(stands);
    const fs::path path = f.install / update_core::JOURNAL_FILE_NAME;
    switch (data[0] % 8) {
        case 5:
            if (::mkfifo(path.c_str(), 0644) != 0) std::abort();
            break;
        case 6:
            write(f.base / "journal-outside", text);
            fs::create_symlink(f.base / "journal-outside", path);
            break;
        case 7:
            write(path, text);
            fs::resize_file(path, update_core::JOURNAL_LIMIT + 1);
            break;
        default:
            write(path, text);
    }

    // The lock first, as every updater takes it: a refusal changes nothing, a take only the lock.
    const fs::path lock_path = f.install / update_core::LOCK_FILE_NAME;
    const Tree planted = tree_of(f.install);
    auto lock = timed([&] { return update_core::InstallationLock::take(f.install); });
    if (tree_of(f.sentinel) != f.sentinel_tree) std::abort();
    if (!lock) {
        if (tree_of(f.install) != planted) std::abort();
        return 0;
    }
    if (without_lock(tree_of(f.install)) != without_lock(planted)) std::abort();
    const Seen held = seen_at(lock_path);
    if (!held.file) std::abort();
    for (std::size_t i = 1; i < SLOTS.size(); ++i)
        if (stand_of(stands[i]) == Stand::Lock) {
            const fs::path at = f.install / SLOTS[i].path;
            fs::create_directories(at.parent_path());
            fs::create_hard_link(lock_path, at);
        }

    const Tree before = tree_of(f.install);
    std::vector<std::pair<Seen, Seen>> seen;
    if (journal)
        for (const update_core::JournalChange& c : journal->changes)
            seen.emplace_back(seen_at(f.install / c.target),
                              c.kept.empty() ? Seen{} : seen_at(f.install / c.kept));
    const auto finished = timed([&] { return update_core::finish_interrupted_update(f.install); });
    if (tree_of(f.sentinel) != f.sentinel_tree) std::abort();
    const Seen lock_now = seen_at(lock_path);
    if (!lock_now.file || lock_now.dev != held.dev || lock_now.ino != held.ino ||
        lock_now.bytes != held.bytes)
        std::abort();
    if (!finished && finished.error().code == engine_core::ErrorCode::IO_READ_FAILED &&
        tree_of(f.install) != before)
        std::abort();
    if (finished && finished->has_value()) {
        // Only a plain journal is finished, and it is the one read above.
        if (!journal) std::abort();
        check_finished(f, *journal, (*finished)->forward, seen);
    }
    return 0;
}
