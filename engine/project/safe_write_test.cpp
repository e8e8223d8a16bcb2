#include "engine/project/safe_write.hpp"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "engine/project/content_hash.hpp"
#include "engine/test_support/error_matchers.hpp"
#include "engine/test_support/temp_dir.hpp"

namespace engine_project {
namespace {

namespace fs = std::filesystem;
using engine_core::ErrorCode;
using engine_test_support::FailsWith;
using engine_test_support::TempDir;

std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(ResolveInProject, KeepsPathsInsideTheRoot) {
    TempDir dir("resolve");
    TempDir outside("outside");
    fs::path root = fs::canonical(dir.path());
    dir.write("levels/a.ron", "");
    dir.write("real/b.ron", "");
    dir.write(".git/config", "");
    dir.write("target/debug/kalmor", "");
    dir.write("build/kalmor", "");
    fs::create_directory_symlink(root / "real", root / "alias");
    fs::create_directory_symlink(outside.path(), root / "out");
    fs::create_directory_symlink(root / "target", root / "build-link");

    const std::pair<std::string, std::string> accepted[] = {
        {"levels/a.ron", "levels/a.ron"},
        {"levels/new.ron", "levels/new.ron"},
        {"alias/b.ron", "real/b.ron"},
        {".gitignore", ".gitignore"},
    };
    for (const auto& [request, relative] : accepted) {
        auto r = resolve_in_project(root, request);
        ASSERT_TRUE(r) << request;
        EXPECT_EQ(r->relative, relative);
        EXPECT_EQ(r->full, root / relative);
    }
    for (std::string_view refused :
         {"", "/etc/passwd", "a\\b", "../x", "a/../b", "out/x", "out", ".git/config", ".git",
          "target/debug/kalmor", "build/kalmor", "build-link/debug/kalmor", "node_modules/x", "levels/.."})
        EXPECT_THAT(resolve_in_project(root, refused),
                    FailsWith(ErrorCode::PROJECT_PATH_ESCAPE, "that path leaves the project tree"))
            << refused;
}

// What is refused for another reason than leaving the tree says what it is: a path that ends in a
// separator names a folder (and was written as the file before it), and a folder on the way that
// does not exist is not an escape. A missing folder behind a link, or in a tool folder, still is.
TEST(ResolveInProject, SaysWhatIsWrongWithAPathThatStaysInside) {
    TempDir dir("resolve");
    TempDir outside("outside");
    fs::path root = fs::canonical(dir.path());
    dir.write("notes.txt", "old");
    dir.write("target/x", "");
    fs::create_directory_symlink(outside.path(), root / "out");
    fs::create_symlink(root / "nowhere", root / "dangling");
    const std::pair<std::string, std::string> refused[] = {
        {"notes.txt/", "the path notes.txt/ ends in a separator: it names a folder, not a file"},
        {"notes.txt/.", "the path notes.txt/. ends in a separator: it names a folder, not a file"},
        {"levels/", "the path levels/ ends in a separator: it names a folder, not a file"},
        {"newdir/new.ron", "the folder newdir does not exist"},
        {"a/b/c/new.ron", "the folder a does not exist"},
        {"./levels/a.ron",
         "the path ./levels/a.ron starts with \".\": a project path begins with a name, as "
         "the project tree writes it (levels/a.ron)"},
        {"././x",
         "the path ././x starts with \".\": a project path begins with a name, as the project "
         "tree writes it (x)"},
        {".",
         "the path . starts with \".\": a project path begins with a name, as the project tree writes "
         "it"},
        // One file, one path text: what a leading "." is refused for, an inner one is too.
        {"levels//a.ron",
         "the path levels//a.ron holds a \".\" part or a doubled separator: a project path is written "
         "as the project tree writes it (levels/a.ron)"},
        {"levels/./a.ron",
         "the path levels/./a.ron holds a \".\" part or a doubled separator: a project path is "
         "written as the project tree writes it (levels/a.ron)"},
        {"levels/.//new.ron",
         "the path levels/.//new.ron holds a \".\" part or a doubled separator: a project path is "
         "written as the project tree writes it (levels/new.ron)"},
    };
    for (const auto& [request, message] : refused) {
        auto r = resolve_in_project(root, request);
        ASSERT_FALSE(r) << request;
        EXPECT_NE(r.error().code, ErrorCode::PROJECT_PATH_ESCAPE) << request;
        EXPECT_EQ(r.error().message, message);
    }
    EXPECT_THAT(resolve_in_project(root, "notes.txt/"), FailsWith(ErrorCode::INVALID_ARGUMENT));
    EXPECT_THAT(resolve_in_project(root, "newdir/new.ron"), FailsWith(ErrorCode::IO_READ_FAILED));
    for (std::string_view escape : {"out/newdir/x", "dangling/x", "target/newdir/x"})
        EXPECT_THAT(resolve_in_project(root, escape), FailsWith(ErrorCode::PROJECT_PATH_ESCAPE)) << escape;
    EXPECT_EQ(dir.read("notes.txt"), "old");
}

// The system calls stop at a NUL that the checks read past, so "a.ron\0.txt" was checked as a
// text file and written as a.ron; every other control character is refused with it.
TEST(ResolveInProject, RefusesControlCharactersAndTheNamesTheyHide) {
    TempDir dir("resolve");
    fs::path root = fs::canonical(dir.path());
    dir.write("scenes/broken.ron", "old");
    using namespace std::string_literals;
    for (const std::string& refused :
         {"scenes/broken.ron\0.txt"s, ".git\0"s, "scenes\0/x"s, "a\nb"s, "a\x01"s, "a\x1f"s, "a\x7f"s, "\tx"s,
          "scenes/a\xc2\x85"
          "b.ron"s,
          "a\xc2\x80"s, "a\xc2\x9f"s})
        EXPECT_THAT(resolve_in_project(root, refused),
                    FailsWith(ErrorCode::PROJECT_PATH_ESCAPE, "that path leaves the project tree"))
            << refused.size();
    // The same for the opening and writing that follow a check.
    EXPECT_LT(open_in_project(root, "scenes/broken.ron\0.txt"s), 0);
    EXPECT_FALSE(atomic_write(root, "scenes/broken.ron\0.txt"s, "new"));
    EXPECT_FALSE(atomic_write(root, ".git\0"s, "gitdir: /elsewhere"));
    EXPECT_EQ(dir.read("scenes/broken.ron"), "old");
    EXPECT_FALSE(fs::exists(root / ".git"));
    // Other bytes above the control range stay ordinary name bytes, the no-break space after the C1
    // controls too.
    EXPECT_TRUE(resolve_in_project(root, "scenes/Grüße ~.ron"));
    EXPECT_TRUE(resolve_in_project(root,
                                   "scenes/a\xc2\xa0"
                                   "b.ron"));
}

TEST(ResolveInProject, ComparesWholePartsAgainstTheRoot) {
    TempDir dir("resolve");
    fs::path base = fs::canonical(dir.path());
    dir.write("proj/a", "");
    dir.write("project/secret", "");
    fs::create_symlink(base / "project/secret", base / "proj/link");
    EXPECT_FALSE(resolve_in_project(base / "proj", "link"));
    EXPECT_TRUE(resolve_in_project(base / "proj", "a"));
}

TEST(AtomicWrite, ReplacesWholeKeepsTheModeAndLeavesNoTemporaryFile) {
    TempDir dir("write");
    fs::path root = fs::canonical(dir.path());
    dir.write("s/scene.ron", "old");
    ::chmod((root / "s/scene.ron").c_str(), 0640);
    ASSERT_TRUE(atomic_write(root, "s/scene.ron", "new text"));
    EXPECT_EQ(dir.read("s/scene.ron"), "new text");
    struct stat st {};
    ::stat((root / "s/scene.ron").c_str(), &st);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    ASSERT_TRUE(atomic_write(root, "s/fresh.ron", "x"));
    EXPECT_EQ(names_in(root / "s"), (std::vector<std::string>{"fresh.ron", "scene.ron"}));

    EXPECT_THAT(atomic_write(root, "missing/x.ron", "x"),
                FailsWith(ErrorCode::IO_WRITE_FAILED, "cannot write " + (root / "missing/x.ron").string() +
                                                          ": No such file or directory"));
    EXPECT_FALSE(fs::exists(root / "missing"));
}

TEST(AtomicWrite, RefusesALinkSwappedInAfterTheCheck) {
    TempDir dir("write");
    TempDir outside("outside");
    fs::path root = fs::canonical(dir.path());
    dir.write("levels/a.ron", "inside");
    outside.write("a.ron", "outside");
    auto checked = resolve_in_project(root, "levels/a.ron");
    ASSERT_TRUE(checked);
    // Between the check and the write, the folder becomes a link out of the tree.
    fs::rename(root / "levels", root / "moved");
    fs::create_directory_symlink(outside.path(), root / "levels");
    EXPECT_FALSE(atomic_write(root, checked->relative, "written"));
    EXPECT_EQ(outside.read("a.ron"), "outside");
    EXPECT_LT(open_in_project(root, checked->relative), 0);
    // And the file itself swapped for a link.
    fs::remove(root / "levels");
    fs::rename(root / "moved", root / "levels");
    fs::remove(root / "levels/a.ron");
    fs::create_symlink(outside / "a.ron", root / "levels/a.ron");
    EXPECT_FALSE(atomic_write(root, checked->relative, "written"));
    EXPECT_EQ(outside.read("a.ron"), "outside");
    EXPECT_LT(open_in_project(root, checked->relative), 0);
}

TEST(ContentHash, IsTheStandardSha256InLowerCaseHex) {
    EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // Longer than one read of the file form, which must give the same.
    TempDir dir("hash");
    const std::string big(200000, 'x');
    dir.write("big", big);
    const int fd = ::open((dir.path() / "big").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(sha256_hex_of_fd(fd), sha256_hex(big));
    ::close(fd);
}

TEST(AtomicWriteOver, WritesOnlyOverTheFileThatWasSeen) {
    TempDir dir("over");
    const fs::path root = fs::canonical(dir.path());
    dir.write("a.txt", "seen");
    const std::string seen = sha256_hex("seen");
    struct Case {
        const char* what;
        const char* on_disk;  // nullptr: no file
        std::optional<std::string> base;
        bool create = false;  // the sender saw no file: `atomic_create`
        WriteOutcome outcome;
    };
    const Case cases[] = {
        {"the file as it was seen", "seen", seen, false, WriteOutcome::Written},
        {"changed since", "changed", seen, false, WriteOutcome::Changed},
        {"gone since", nullptr, seen, false, WriteOutcome::Changed},
        {"no base: written whatever is there", "changed", std::nullopt, false, WriteOutcome::Written},
        {"no base, no file", nullptr, std::nullopt, false, WriteOutcome::Written},
        {"seen gone, still none", nullptr, std::nullopt, true, WriteOutcome::Written},
        {"seen gone, made since", "theirs", std::nullopt, true, WriteOutcome::Changed},
        {"seen gone, made since as the one seen before", "seen", std::nullopt, true, WriteOutcome::Changed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(root / "a.txt");
        if (c.on_disk) dir.write("a.txt", c.on_disk);
        auto written = c.create ? atomic_create(root, "a.txt", "mine")
                                : atomic_write_over(root, "a.txt", "mine", c.base);
        ASSERT_TRUE(written);
        EXPECT_EQ(*written, c.outcome);
        if (c.outcome == WriteOutcome::Written)
            EXPECT_EQ(dir.read("a.txt"), "mine");
        else if (c.on_disk)
            EXPECT_EQ(dir.read("a.txt"), c.on_disk);
        else
            EXPECT_FALSE(fs::exists(root / "a.txt"));
        EXPECT_EQ(names_in(root).size(), c.on_disk || c.outcome == WriteOutcome::Written ? 1u : 0u);
    }
}

// Saves that all saw one file race for it: one of them replaces it, every other one finds it
// changed, and none is lost unseen.
TEST(AtomicWriteOver, OfSavesOverOneSeenFileExactlyOneIsWritten) {
    TempDir dir("race");
    const fs::path root = fs::canonical(dir.path());
    dir.write("a.txt", "seen");
    const std::string seen = sha256_hex("seen");
    constexpr int SAVES = 8;
    std::atomic<int> written = 0;
    std::atomic<int> winner = -1;
    std::vector<std::thread> savers;
    for (int i = 0; i < SAVES; ++i)
        savers.emplace_back([&, i] {
            auto outcome = atomic_write_over(root, "a.txt", "save " + std::to_string(i), seen);
            ASSERT_TRUE(outcome);
            if (*outcome == WriteOutcome::Written) {
                ++written;
                winner = i;
            }
        });
    for (auto& t : savers) t.join();
    EXPECT_EQ(written.load(), 1);
    EXPECT_EQ(dir.read("a.txt"), "save " + std::to_string(winner.load()));
}

// A program that writes the file in place (truncates and writes, as `cp` over it does) keeps its
// inode: a save whose look at the file came before that write must not replace it. The writer
// changes the file without a pause while the saves run, and keeps still while they do, in turns,
// until saves of both outcomes were seen; each version it wrote into a file that a save then
// replaced must be the version that save was made over.
TEST(AtomicWriteOver, NeverReplacesAFileWrittenInPlaceSinceItWasRead) {
    TempDir dir("in-place");
    const fs::path root = fs::canonical(dir.path());
    dir.write("a.txt", "s0");
    std::atomic<int> rounds{0};
    std::atomic<bool> saving{true};
    // The order of the writes and the saves: a freed inode number passes to a file made later.
    std::atomic<long> clock{0};
    struct Write {
        ino_t inode;
        std::string version;
        long at;
    };
    std::vector<Write> writes;
    std::thread writer([&] {
        for (long k = 1; saving.load();) {
            // Busy until two saves ended, so that one ran wholly beside the writes; then still
            // for two more, so that one ran wholly without them.
            for (const int until = rounds.load() + 2; saving.load() && rounds.load() < until; ++k) {
                const std::string version = "w" + std::to_string(k);
                const int fd = ::open((root / "a.txt").c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
                ASSERT_GE(fd, 0);
                struct stat st {};
                ASSERT_EQ(::fstat(fd, &st), 0);
                ASSERT_EQ(::write(fd, version.data(), version.size()), static_cast<ssize_t>(version.size()));
                ::close(fd);
                writes.push_back({st.st_ino, version, clock.fetch_add(1)});
            }
            for (int seen = rounds.load(); saving.load() && rounds.load() < seen + 2;)
                rounds.wait(rounds.load());
        }
    });

    struct Save {
        ino_t replaced;
        std::string over;
        long at;
    };
    std::vector<Save> saved;
    int refused = 0;
    for (int i = 0; i < 4000 && (i < 200 || saved.empty() || refused == 0); ++i) {
        const int fd = ::open((root / "a.txt").c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        struct stat st {};
        ASSERT_EQ(::fstat(fd, &st), 0);
        char buffer[64];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        ::close(fd);
        ASSERT_GE(n, 0);
        const std::string content(buffer, static_cast<std::size_t>(n));
        // Caught between the writer's truncation and its write: a save over the empty file could
        // not tell the write that follows from none. Not a version the writer left.
        if (content.empty()) {
            rounds.fetch_add(1);
            rounds.notify_all();
            continue;
        }
        auto outcome = atomic_write_over(root, "a.txt", "e" + std::to_string(i), sha256_hex(content));
        ASSERT_TRUE(outcome) << outcome.error().message;
        if (*outcome == WriteOutcome::Written)
            saved.push_back({st.st_ino, content, clock.fetch_add(1)});
        else
            ++refused;
        rounds.fetch_add(1);
        rounds.notify_all();
    }
    saving.store(false);
    rounds.fetch_add(1);
    rounds.notify_all();
    writer.join();

    EXPECT_GT(saved.size(), 0u);
    EXPECT_GT(refused, 0) << "the writer never raced a save";
    // The last version the writer put into the file a save replaced, in that file's life: from the
    // save that made it to the one that replaced it.
    int unseen = 0;
    long made = -1;
    for (const Save& save : saved) {
        const Write* last = nullptr;
        for (const Write& w : writes)
            if (w.inode == save.replaced && w.at > made && w.at < save.at) last = &w;
        if (last && last->version != save.over) {
            ++unseen;
            ADD_FAILURE() << "over " << save.over << ", " << last->version << " written into it";
        }
        made = save.at;
    }
    EXPECT_EQ(unseen, 0) << "saves that replaced a version written in place after they read the file";
    RecordProperty("saved", static_cast<int>(saved.size()));
    RecordProperty("refused", refused);
}

TEST(AtomicWrite, AConcurrentReaderSeesTheOldOrTheNewFileWhole) {
    TempDir dir("write");
    fs::path root = fs::canonical(dir.path());
    const std::string a(256 * 1024, 'a');
    const std::string b(256 * 1024, 'b');
    dir.write("big.txt", a);
    std::atomic<bool> done = false;
    std::atomic<int> torn = 0;
    std::thread reader([&] {
        while (!done) {
            std::string seen = dir.read("big.txt");
            if (seen != a && seen != b) ++torn;
        }
    });
    std::vector<std::thread> writers;
    for (int w = 0; w < 2; ++w)
        writers.emplace_back([&, w] {
            for (int i = 0; i < 40; ++i) ASSERT_TRUE(atomic_write(root, "big.txt", (i + w) % 2 ? a : b));
        });
    for (auto& t : writers) t.join();
    done = true;
    reader.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ(names_in(root), (std::vector<std::string>{"big.txt"}));
}

// A sweep for what killed writes left never takes a write under way: every write succeeds whole
// while sweeps run beside it.
TEST(AtomicWrite, ASweepBesideItNeverTakesAWriteUnderWay) {
    TempDir dir("sweep");
    fs::path root = fs::canonical(dir.path());
    std::atomic<bool> writing{true};
    std::thread sweeper([&] {
        while (writing.load()) (void)remove_stale_temporaries(root);
    });
    bool all_written = true;
    for (int i = 0; i < 300; ++i)
        all_written = atomic_write(root, "notes.txt", std::to_string(i)).has_value() && all_written;
    writing.store(false);
    sweeper.join();
    EXPECT_TRUE(all_written);
    EXPECT_EQ(dir.read("notes.txt"), "299");
    EXPECT_EQ(names_in(root), std::vector<std::string>{"notes.txt"});
}

}  // namespace
}  // namespace engine_project
