#include "engine/core/file_read.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "engine/test_support/temp_dir.hpp"

namespace engine_core {
namespace {

using engine_test_support::TempDir;

std::string pattern(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + i / 7) & 0xff);
    return s;
}

// A writer that feeds `bytes` into a pipe's write end and closes it, as a slow producer would.
std::thread write_then_close(int fd, const std::string& bytes) {
    return std::thread([fd, &bytes] {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        ::close(fd);
    });
}

TEST(ReadFile, ReadsEveryByteWhateverTheLength) {
    TempDir dir("file_read");
    // The last one is large enough to ask for huge pages, and ends inside one.
    for (std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{65536}, std::size_t{3 << 20},
                          (std::size_t{9} << 20) + 4097}) {
        const auto path = dir.path() / ("f" + std::to_string(n));
        const std::string bytes = pattern(n);
        std::ofstream(path, std::ios::binary) << bytes;
        auto got = read_file(path);
        ASSERT_TRUE(got) << n;
        EXPECT_EQ(*got, bytes) << n;
    }
}

TEST(ReadFile, ErrorsAreTheSystemsOwn) {
    TempDir dir("file_read");
    auto missing = read_file(dir.path() / "nope");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().value(), ENOENT);
    auto folder = read_file(dir.path());
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error().message(), "Is a directory");
}

// Only a regular file is read: a FIFO without a writer would hold the open (and with a writer
// the read), and a device such as /dev/zero has no end.
TEST(ReadFile, RefusesWhatIsNoRegularFileWithoutWaitingOnIt) {
    TempDir dir("file_read");
    const auto fifo = dir.path() / "pipe.png";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    struct Case {
        std::filesystem::path path;
        int error;
    };
    for (const Case& c : {Case{fifo, EINVAL}, Case{"/dev/zero", EINVAL}, Case{"/dev/null", EINVAL},
                          Case{dir.path(), EISDIR}}) {
        auto got = read_file(c.path);
        ASSERT_FALSE(got) << c.path;
        EXPECT_EQ(got.error().value(), c.error) << c.path;
    }
    // A link is followed to what it names.
    const auto target = dir.write("target.txt", "through the link");
    std::filesystem::create_symlink(target, dir.path() / "link.txt");
    EXPECT_EQ(read_file(dir.path() / "link.txt").value(), "through the link");
}

TEST(ReadFile, AFileLongerThanTheLimitIsTooLarge) {
    TempDir dir("file_read");
    const auto path = dir.write("ten.txt", "0123456789");
    struct Case {
        std::size_t limit;
        bool read;
    };
    for (const Case& c : {Case{10, true}, Case{11, true}, Case{9, false}, Case{0, false}}) {
        auto got = read_file(path, c.limit);
        EXPECT_EQ(got.has_value(), c.read) << c.limit;
        if (got) {
            EXPECT_EQ(*got, "0123456789");
        }
        if (!got) {
            EXPECT_EQ(got.error().value(), EFBIG) << c.limit;
        }
    }
    const auto empty = dir.write("empty.txt", "");
    EXPECT_EQ(read_file(empty, 0).value(), "");
}

// A stream without a length (a pipe, a file of the proc tree) stops one byte past the limit
// instead of reading on, whatever the writer still has.
TEST(ReadToEnd, StopsAStreamThatGoesPastTheLimit) {
    struct Case {
        std::size_t sent;
        std::size_t limit;
        bool read;
    };
    for (const Case& c : {Case{1 << 20, 100000, false}, Case{300000, 300000, true},
                          Case{300000, 299999, false}, Case{0, 0, true}}) {
        const std::string bytes = pattern(c.sent);
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        std::thread writer = write_then_close(fds[1], bytes);
        auto got = read_to_end(fds[0], 0, c.limit);
        // What the reader left is drained, so the writer finishes.
        char rest[4096];
        while (::read(fds[0], rest, sizeof rest) > 0) {
        }
        writer.join();
        ::close(fds[0]);
        ASSERT_EQ(got.has_value(), c.read) << c.sent << " " << c.limit;
        if (got) {
            EXPECT_EQ(*got, bytes);
        }
        if (!got) {
            EXPECT_EQ(got.error().value(), EFBIG);
        }
    }
}

// A length that was wrong by the time of the read, too short or unknown, still gives the whole.
TEST(ReadToEnd, ReadsPastAnExpectedLengthThatIsTooShortOrUnknown) {
    const std::string bytes = pattern(300000);
    for (std::size_t expected : {std::size_t{0}, std::size_t{10}, std::size_t{299999}}) {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        std::thread writer = write_then_close(fds[1], bytes);
        auto got = read_to_end(fds[0], expected);
        writer.join();
        ::close(fds[0]);
        ASSERT_TRUE(got) << expected;
        EXPECT_EQ(*got, bytes) << expected;
    }
}

}  // namespace
}  // namespace engine_core
