#include "engine/core/atomic_write.hpp"
#include "build_paths.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

namespace engine_core {
namespace {

namespace fs = std::filesystem;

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

}  // namespace
}  // namespace engine_core
