#include "engine/core/atomic_write.hpp"
#include "build_paths.hpp"
#include "engine/test_support/process.hpp"
#include "engine/test_support/temp_dir.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace engine_core {
namespace {

namespace fs = std::filesystem;
using engine_test_support::TempDir;

std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(WriteFileAtomically, ReplacesContentAndLeavesNoTemporaryFile) {
    const fs::path dir = fs::path(ENGINE_BINARY_DIR) / "atomic_write_test";
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path target = dir / "a.txt";
    ASSERT_TRUE(write_file_atomically(target, "first"));
    ASSERT_TRUE(write_file_atomically(target, "second, longer"));
    EXPECT_EQ(read(target), "second, longer");
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(fs::status(target).permissions(), static_cast<fs::perms>(0666 & ~mask));
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++entries;
    EXPECT_EQ(entries, 1u);

    // A target that is a folder cannot be renamed over: the folder stays and nothing is left behind.
    fs::create_directories(dir / "folder" / "inside");
    auto failed = write_file_atomically(dir / "folder", "x");
    ASSERT_FALSE(failed);
    EXPECT_TRUE(fs::is_directory(dir / "folder" / "inside"));
    entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++entries;
    EXPECT_EQ(entries, 2u);
    EXPECT_FALSE(write_file_atomically(dir / "missing" / "b.txt", "x"));
    fs::remove_all(dir);
}

// A private file stays private: the replacement never passes through the old, wider mode.
TEST(WriteFileAtomically, GivesTheAskedModeAlsoOverAWiderFile) {
    const fs::path dir = fs::path(ENGINE_BINARY_DIR) / "atomic_write_mode";
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path target = dir / "secret";
    std::ofstream(target) << "old";
    fs::permissions(target, static_cast<fs::perms>(0644));
    ASSERT_TRUE(write_file_atomically(target, "new", 0600));
    EXPECT_EQ(read(target), "new");
    EXPECT_EQ(fs::status(target).permissions(), static_cast<fs::perms>(0600));
    fs::remove(target);
    ASSERT_TRUE(write_file_atomically(target, "fresh", 0600));
    EXPECT_EQ(fs::status(target).permissions(), static_cast<fs::perms>(0600));
    fs::remove_all(dir);
}

// A replacement is the same file to its users: a program stays executable, a private file private.
TEST(WriteFileAtomically, AReplacementKeepsThePermissionBitsOfTheFileItReplaces) {
    TempDir dir("atomic_keep");
    for (const unsigned bits : {0755u, 0600u, 0640u, 0700u}) {
        SCOPED_TRACE(bits);
        const fs::path target = dir.write("file", "old");
        fs::permissions(target, static_cast<fs::perms>(bits));
        ASSERT_TRUE(write_file_atomically(target, "new"));
        EXPECT_EQ(read(target), "new");
        EXPECT_EQ(fs::status(target).permissions(), static_cast<fs::perms>(bits));
    }
    // Through a link, the file it ends at keeps its bits.
    const fs::path real = dir.write("tool", "#!/bin/sh\n");
    fs::permissions(real, static_cast<fs::perms>(0750));
    fs::create_symlink("tool", dir / "link");
    ASSERT_TRUE(write_file_atomically(dir / "link", "#!/bin/sh\nexit 0\n"));
    EXPECT_EQ(fs::status(real).permissions(), static_cast<fs::perms>(0750));
}

TEST(WriteFileAtomically, ReplacesTheFileALinkEndsAtAndKeepsTheLink) {
    const fs::path dir = fs::path(ENGINE_BINARY_DIR) / "atomic_write_links";
    fs::remove_all(dir);
    fs::create_directories(dir / "sub");
    std::ofstream(dir / "sub" / "real.txt") << "old";
    fs::create_symlink("sub/real.txt", dir / "one");
    fs::create_symlink(dir / "one", dir / "two");
    fs::create_symlink("sub/absent.txt", dir / "dangling");
    struct Case {
        const char* link;
        const char* ends_at;
    };
    const Case cases[] = {{"one", "sub/real.txt"}, {"two", "sub/real.txt"}, {"dangling", "sub/absent.txt"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        const std::string text = std::string("through ") + c.link;
        ASSERT_TRUE(write_file_atomically(dir / c.link, text));
        EXPECT_TRUE(fs::is_symlink(dir / c.link));
        EXPECT_EQ(read(dir / c.ends_at), text);
    }
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir / "sub")) ++entries;
    EXPECT_EQ(entries, 2u);
    fs::remove_all(dir);
}

// Targets that cannot be renamed over take the bytes as a plain write would, and stay what they are.
TEST(WriteFileAtomically, WritesDevicesAndFifosInPlace) {
    const fs::path dir = fs::path(ENGINE_BINARY_DIR) / "atomic_write_in_place";
    fs::remove_all(dir);
    fs::create_directories(dir);

    const fs::path fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    ASSERT_TRUE(write_file_atomically(fifo, "into the fifo"));
    EXPECT_EQ(fs::status(fifo).type(), fs::file_type::fifo);
    char buf[64] = {};
    EXPECT_EQ(
        std::string(buf, static_cast<std::size_t>(std::max<ssize_t>(0, ::read(reader, buf, sizeof buf)))),
        "into the fifo");
    ::close(reader);

    // What --out /dev/stdout names when standard output is a pipe.
    int pipe_ends[2];
    ASSERT_EQ(::pipe(pipe_ends), 0);
    const fs::path stdout_like = "/proc/self/fd/" + std::to_string(pipe_ends[1]);
    ASSERT_TRUE(write_file_atomically(stdout_like, "into the pipe"));
    ::close(pipe_ends[1]);
    EXPECT_EQ(std::string(
                  buf, static_cast<std::size_t>(std::max<ssize_t>(0, ::read(pipe_ends[0], buf, sizeof buf)))),
              "into the pipe");
    ::close(pipe_ends[0]);

    fs::create_symlink("/dev/null", dir / "null");
    ASSERT_TRUE(write_file_atomically(dir / "null", "gone"));
    EXPECT_TRUE(fs::is_symlink(dir / "null"));
    EXPECT_EQ(fs::status("/dev/null").type(), fs::file_type::character);

    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++entries;
    EXPECT_EQ(entries, 2u);
    fs::remove_all(dir);
}

std::size_t entries_in(const fs::path& folder) {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder)) ++n;
    return n;
}

// Output folders take regular files only: whatever else stands at an output path is refused with
// its path, nothing outside the folder changes, and nothing waits (a FIFO has no reader here).
TEST(WriteOutputFile, RefusesLinksAndSpecialFilesInTheOutputFolder) {
    TempDir dir("output_write");
    const fs::path out = dir / "out";
    dir.write("outside/kept.txt", "kept");
    fs::create_directories(out);
    fs::create_symlink(dir / "outside/kept.txt", out / "leaf-link");
    fs::create_symlink(dir / "outside", out / "folder-link");
    fs::create_symlink(dir / "outside/missing.txt", out / "dangling");
    ASSERT_EQ(::mkfifo((out / "fifo").c_str(), 0644), 0);
    fs::create_directories(out / "folder");
    struct Case {
        const char* relative;
        fs::path at;  // the path named
        bool folder;
        std::error_code code;
    };
    const Case cases[] = {
        {"leaf-link", out / "leaf-link", false, make_error_code(OutputRefusal::LINK)},
        {"dangling", out / "dangling", false, make_error_code(OutputRefusal::LINK)},
        {"folder-link/kept.txt", out / "folder-link", true, make_error_code(OutputRefusal::LINK)},
        {"folder-link/new.txt", out / "folder-link", true, make_error_code(OutputRefusal::LINK)},
        {"fifo", out / "fifo", false, make_error_code(OutputRefusal::NOT_REGULAR)},
        {"fifo/x", out / "fifo", true, std::make_error_code(std::errc::not_a_directory)},
        {"folder", out / "folder", false, make_error_code(OutputRefusal::NOT_REGULAR)},
        {"../outside/kept.txt", out / "../outside/kept.txt", false, make_error_code(OutputRefusal::OUTSIDE)},
        {"a/../../x", out / "a/../../x", false, make_error_code(OutputRefusal::OUTSIDE)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.relative);
        const auto written = write_output_file(out, c.relative, "planted?");
        ASSERT_FALSE(written);
        EXPECT_EQ(written.error().path, c.at);
        EXPECT_EQ(written.error().folder, c.folder);
        EXPECT_EQ(written.error().code, c.code) << written.error().reason();
    }
    EXPECT_EQ(dir.read("outside/kept.txt"), "kept");
    EXPECT_EQ(entries_in(dir / "outside"), 1u);
    EXPECT_EQ(entries_in(out), 5u);
    EXPECT_EQ(fs::status(out / "fifo").type(), fs::file_type::fifo);
}

TEST(WriteOutputFile, MakesItsFoldersAndReplacesRegularFilesKeepingTheirBits) {
    TempDir dir("output_write");
    ASSERT_TRUE(write_output_file(dir.path(), "./a//b/c.txt", "first"));
    EXPECT_EQ(dir.read("a/b/c.txt"), "first");
    fs::permissions(dir / "a/b/c.txt", static_cast<fs::perms>(0751));
    ASSERT_TRUE(write_output_file(dir.path(), "a/b/c.txt", "second"));
    EXPECT_EQ(dir.read("a/b/c.txt"), "second");
    EXPECT_EQ(fs::status(dir / "a/b/c.txt").permissions(), static_cast<fs::perms>(0751));
    EXPECT_EQ(entries_in(dir / "a/b"), 1u);
    // The output folder itself is the user's to name, a link included.
    fs::create_directory_symlink(dir / "a", dir / "named");
    ASSERT_TRUE(write_output_file(dir / "named", "d.txt", "via the named folder"));
    EXPECT_EQ(dir.read("a/d.txt"), "via the named folder");
    const auto missing = write_output_file(dir / "absent", "e.txt", "x");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().path, dir / "absent");
    EXPECT_TRUE(missing.error().folder);
}

// A build artifact is copied with its own bits, whatever the file it replaces had.
TEST(WriteOutputFile, AGivenModeHoldsForANewFileAndAReplacedOne) {
    TempDir dir("output_write");
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ASSERT_TRUE(write_output_file(dir.path(), "game", "one", 0755));
    EXPECT_EQ(fs::status(dir / "game").permissions(), static_cast<fs::perms>(0755 & ~mask));
    fs::permissions(dir / "game", static_cast<fs::perms>(0600));
    ASSERT_TRUE(write_output_file(dir.path(), "game", "two", 0750));
    EXPECT_EQ(fs::status(dir / "game").permissions(), static_cast<fs::perms>(0750 & ~mask));
    EXPECT_EQ(dir.read("game"), "two");
}

// A single file the user named: its folder is the one the path names, the working folder when it
// names none, and a refusal names the path as it was given.
TEST(WriteOutputPath, WritesIntoThePathsFolderAndNamesThePathAsGiven) {
    TempDir dir("output_write");
    dir.write("outside/kept.txt", "kept");
    fs::create_directories(dir / "out");
    ASSERT_TRUE(write_output_path(dir / "out/a.png", "a"));
    EXPECT_EQ(dir.read("out/a.png"), "a");
    fs::create_symlink(dir / "outside/kept.txt", dir / "out/link.png");
    const auto linked = write_output_path(dir / "out/link.png", "b");
    ASSERT_FALSE(linked);
    EXPECT_EQ(linked.error().message(), "cannot write " + (dir / "out/link.png").string() + ": " +
                                            make_error_code(OutputRefusal::LINK).message());
    const fs::path before = fs::current_path();
    fs::current_path(dir / "out");
    const auto bare = write_output_path("link.png", "c");
    ASSERT_TRUE(write_output_path("here.png", "d"));
    fs::current_path(before);
    ASSERT_FALSE(bare);
    EXPECT_EQ(bare.error().path, fs::path("link.png"));
    EXPECT_EQ(dir.read("out/here.png"), "d");
    EXPECT_EQ(dir.read("outside/kept.txt"), "kept");
}

// Files that go together land together: until the last is staged, none is renamed into place.
TEST(StageOutputFile, NothingLandsUnlessEveryFileWasStaged) {
    TempDir dir("output_stage");
    dir.write("p.sk2", "old pack");
    ASSERT_EQ(::mkfifo((dir / "p.sk2.names").c_str(), 0644), 0);
    {
        auto pack = stage_output_file(dir.path(), "p.sk2", "new pack");
        ASSERT_TRUE(pack);
        auto names = stage_output_file(dir.path(), "p.sk2.names", "new names");
        ASSERT_FALSE(names);
        EXPECT_EQ(names.error().code, make_error_code(OutputRefusal::NOT_REGULAR));
    }
    EXPECT_EQ(dir.read("p.sk2"), "old pack");
    EXPECT_EQ(entries_in(dir.path()), 2u);
    fs::remove(dir / "p.sk2.names");
    auto pack = stage_output_file(dir.path(), "p.sk2", "new pack");
    auto names = stage_output_file(dir.path(), "p.sk2.names", "new names");
    ASSERT_TRUE(pack && names);
    EXPECT_EQ(dir.read("p.sk2"), "old pack");
    ASSERT_TRUE(pack->commit());
    ASSERT_TRUE(names->commit());
    EXPECT_EQ(dir.read("p.sk2"), "new pack");
    EXPECT_EQ(dir.read("p.sk2.names"), "new names");
    EXPECT_EQ(entries_in(dir.path()), 2u);
}

// A staged file takes the name only from the file seen: one renamed over it since stays, and so
// does none at all; nothing is left beside them either way.
TEST(StageInFolder, CommitsOverOnlyTheFileSeen) {
    struct Case {
        const char* what;
        bool replaced_since;  // another file renamed over the one seen after the stage
        bool removed_since;
        bool committed;
        const char* left;               // nullptr: no file
        bool written_in_place = false;  // the file seen truncated and written, as `cp` over it does
    };
    const Case cases[] = {
        {"still the file seen", false, false, true, "mine"},
        {"another renamed over it", true, false, false, "theirs"},
        {"gone", false, true, false, nullptr},
        {"written in place", false, false, false, "theirs", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir("stage_over");
        dir.write("a.txt", "seen");
        const int folder = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(folder, 0);
        // Held open, as a caller does, so that its inode number stays its own.
        const int seen_fd = ::open((dir / "a.txt").c_str(), O_RDONLY | O_CLOEXEC);
        struct stat seen {};
        ASSERT_EQ(::fstat(seen_fd, &seen), 0);
        auto staged = stage_in_folder(folder, "a.txt", "mine", 0666, std::nullopt);
        ASSERT_TRUE(staged);
        if (c.replaced_since) {
            dir.write("b.txt", "theirs");
            fs::rename(dir / "b.txt", dir / "a.txt");
        }
        if (c.removed_since) fs::remove(dir / "a.txt");
        if (c.written_in_place) {
            const int fd = ::open((dir / "a.txt").c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
            ASSERT_EQ(::write(fd, "theirs", 6), 6);
            ::close(fd);
        }
        // Asked of what came out of the swap, as the caller that read the file seen asks it.
        const auto unchanged = [&] {
            char bytes[16];
            return ::pread(seen_fd, bytes, sizeof bytes, 0) == 4 && std::string_view(bytes, 4) == "seen";
        };
        auto committed = staged->commit_over(seen.st_dev, seen.st_ino, unchanged);
        ASSERT_TRUE(committed);
        EXPECT_EQ(*committed, c.committed);
        if (c.left)
            EXPECT_EQ(dir.read("a.txt"), c.left);
        else
            EXPECT_FALSE(fs::exists(dir / "a.txt"));
        EXPECT_EQ(entries_in(dir.path()), c.left ? 1u : 0u);
        ::close(seen_fd);
        ::close(folder);
    }
}

// The names in `dir` that start with `prefix`.
std::vector<std::string> names_starting(const fs::path& dir, std::string_view prefix) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().filename().string().starts_with(prefix)) names.push_back(entry.path().filename());
    return names;
}

// What killed writers left goes at a process's first write into the folder, by either writer; a
// live writer's temporary in another process stays and still lands, and nothing that is not a
// temporary of the writer's own naming is touched. Later writes there list the folder no more.
TEST(StageInFolder, SweepsOnlyTheUnlockedTemporariesItsWritersLeft) {
    TempDir dir("sweep");
    struct Writer {
        const char* what;
        std::function<bool(const fs::path&)> write;
        bool editor_mark;  // sweeps the editor's temporaries rather than the tools' own
    };
    const Writer writers[] = {
        {"write_file_atomically",
         [](const fs::path& at) { return bool(write_file_atomically(at / "a.txt", "a")); }, false},
        {"write_output_file", [](const fs::path& at) { return bool(write_output_file(at, "b.txt", "b")); },
         false},
        {"stage_in_folder with the editor's mark",
         [](const fs::path& at) {
             const int folder = ::open(at.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
             auto staged = stage_in_folder(folder, "c.txt", "c", 0666, std::nullopt, ".editor-tmp-");
             ::close(folder);
             return staged && staged->commit();
         },
         true},
    };
    // A folder of its own for each writer, each with a live writer's temporary in it.
    std::vector<fs::path> folders;
    for (const Writer& w : writers) folders.push_back(dir / w.what);
    for (const fs::path& folder : folders) fs::create_directory(folder);
    int staged_pipe[2];
    int go_pipe[2];
    ASSERT_EQ(::pipe(staged_pipe), 0);
    ASSERT_EQ(::pipe(go_pipe), 0);
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        ::close(go_pipe[1]);
        ::close(staged_pipe[0]);
        std::vector<StagedOutput> held;
        for (const fs::path& folder : folders)
            if (auto staged = stage_output_file(folder, "live.txt", "live bytes"))
                held.push_back(std::move(*staged));
        char c = held.size() == folders.size() ? 's' : 'x';
        if (::write(staged_pipe[1], &c, 1) != 1 || ::read(go_pipe[0], &c, 1) != 1) ::_exit(2);
        for (StagedOutput& staged : held)
            if (!staged.commit()) ::_exit(1);
        ::_exit(0);
    }
    // Whatever fails below, the held writer is let go, so it cannot outlive the test.
    struct LetGo {
        int fd;
        ~LetGo() { ::close(fd); }
    } let_go{go_pipe[1]};
    ::close(go_pipe[0]);
    ::close(staged_pipe[1]);
    char c = 0;
    ASSERT_EQ(::read(staged_pipe[0], &c, 1), 1);
    ::close(staged_pipe[0]);
    ASSERT_EQ(c, 's');

    // Of the writer's naming but no file of its own to sweep, and files of other namings.
    const std::vector<std::string> kept = {".link.tmp-abc123", ".fifo.tmp-abc123",   ".folder.tmp-abc123",
                                           ".hard.tmp-abc123", ".upper.tmp-ABC123",  ".short.tmp-abc12",
                                           "nodot.tmp-abc123", ".other.temp-abc123", ".tmp-abc123"};
    for (std::size_t i = 0; i < std::size(writers); ++i) {
        const Writer& w = writers[i];
        const fs::path& at = folders[i];
        SCOPED_TRACE(w.what);
        const auto live = names_starting(at, ".live.txt.tmp-");
        ASSERT_EQ(live.size(), 1u);
        const auto put = [&](const std::string& name, std::string_view bytes) {
            std::ofstream(at / name, std::ios::binary) << bytes;
        };
        put("elsewhere.txt", "kept");
        fs::create_symlink("elsewhere.txt", at / ".link.tmp-abc123");
        ASSERT_EQ(::mkfifo((at / ".fifo.tmp-abc123").c_str(), 0644), 0);
        fs::create_directory(at / ".folder.tmp-abc123");
        fs::create_hard_link(at / "elsewhere.txt", at / ".hard.tmp-abc123");
        for (const std::string& name : kept)
            if (!fs::exists(fs::symlink_status(at / name))) put(name, "not a temporary");
        put(".a.txt.tmp-kil1ed", "left by a killed save");
        put(".ui.sk2.names.tmp-0dead0", "left by a killed pack");
        put(".a.txt.editor-tmp-kil1ed", "left by a killed editor");
        // Each run is a program of its own, so what this test process wrote before does not count.
        const std::string later = w.editor_mark ? ".b.txt.editor-tmp-kil1ed" : ".b.txt.tmp-kil1ed";
        ASSERT_TRUE(engine_test_support::ran_in_child([&] {
            ASSERT_TRUE(w.write(at));
            EXPECT_EQ(fs::exists(at / ".a.txt.tmp-kil1ed"), w.editor_mark);
            EXPECT_EQ(fs::exists(at / ".ui.sk2.names.tmp-0dead0"), w.editor_mark);
            EXPECT_EQ(fs::exists(at / ".a.txt.editor-tmp-kil1ed"), !w.editor_mark);
            EXPECT_EQ(names_starting(at, ".live.txt.tmp-"), live);
            for (const std::string& name : kept)
                EXPECT_TRUE(fs::exists(fs::symlink_status(at / name))) << name;
            std::ifstream elsewhere(at / "elsewhere.txt");
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(elsewhere), {}), "kept");
            // What is left after the process's first write waits for the next process.
            put(later, "left by a killed save since");
            ASSERT_TRUE(w.write(at));
            EXPECT_TRUE(fs::exists(at / later));
        }));
        ASSERT_TRUE(engine_test_support::ran_in_child([&] { EXPECT_TRUE(w.write(at)); }));
        EXPECT_FALSE(fs::exists(at / later));
        EXPECT_EQ(names_starting(at, ".live.txt.tmp-"), live);
    }

    ASSERT_EQ(::write(go_pipe[1], "g", 1), 1);
    int status = 0;
    ASSERT_EQ(::waitpid(writer, &status, 0), writer);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (const fs::path& folder : folders) {
        std::ifstream landed(folder / "live.txt");
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(landed), {}), "live bytes");
        EXPECT_TRUE(names_starting(folder, ".live.txt.tmp-").empty());
    }
}

// A file made only where none stands: one another program made at the name since the stage is
// left as it is, and the temporary goes either way.
TEST(StageInFolder, CommitsANewFileOnlyWhereNoneStands) {
    for (const bool made_since : {false, true}) {
        SCOPED_TRACE(made_since ? "made since" : "still none");
        TempDir dir("stage_new");
        const int folder = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(folder, 0);
        auto staged = stage_in_folder(folder, "a.txt", "mine", 0666, std::nullopt);
        ASSERT_TRUE(staged);
        if (made_since) dir.write("a.txt", "theirs");
        auto committed = staged->commit_new();
        ASSERT_TRUE(committed);
        EXPECT_EQ(*committed, !made_since);
        EXPECT_EQ(dir.read("a.txt"), made_since ? "theirs" : "mine");
        EXPECT_EQ(entries_in(dir.path()), 1u);
        ::close(folder);
    }
}

}  // namespace
}  // namespace engine_core
