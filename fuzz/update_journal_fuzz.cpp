// The journal of a swap lies in a folder users and other programs write, so whatever it holds,
// reading it gives a journal that writes back to itself or none, and finishing it over a throwaway
// installation changes nothing outside: the installation holds a link out to a sentinel tree
// beside it, a FIFO and the side and staged files of a swap, and the target aborts when anything
// in the sentinel tree changes or a call takes longer than a second.
//
// The first byte picks how the journal stands (its value modulo 8): 5 a FIFO, 6 a link to a file
// outside holding the rest, 7 the rest followed by a hole past the journal's cap; else the rest
// as a plain file.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "fuzz/file_tree.hpp"
#include "update_core/journal.hpp"

namespace {

namespace fs = std::filesystem;
using fuzz_support::Tree;
using fuzz_support::tree_of;
using fuzz_support::write;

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

    // An installation killed in the middle of a swap, with a link out and a FIFO.
    void reset() const {
        std::error_code ignored;
        fs::remove_all(install, ignored);
        write(install / "a.txt", "new a");
        write(install / "a.txt.old-update", "old a");
        write(install / "data/b.txt", "old b");
        write(install / "data/b.txt.update-download", "new b");
        write(install / ".update-temp/data/c.txt", "new c");
        write(install / ".update-cache.ron", "(cache)");
        fs::create_directories(install / "empty");
        fs::create_directory_symlink(sentinel, install / "lnk");
        fs::create_symlink(sentinel / "victim", install / "victim.old-update");
        if (::mkfifo((install / "pipe").c_str(), 0644) != 0) std::abort();
        if (::mkfifo((install / "data/p.update-download").c_str(), 0644) != 0) std::abort();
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const Fixture& f = fixture();
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);

    const auto journal = timed([&] { return update_core::Journal::from_ron(text); });
    if (journal) {
        const auto again = update_core::Journal::from_ron(journal->to_ron());
        if (!again || !(*again == *journal)) std::abort();
    }

    f.reset();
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
    (void)timed([&] { return update_core::finish_interrupted_update(f.install); });
    if (tree_of(f.sentinel) != f.sentinel_tree) std::abort();
    return 0;
}
