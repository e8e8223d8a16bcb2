#include "engine/core/file_read.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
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

TEST(ReadFile, ReadsEveryByteWhateverTheLength) {
    TempDir dir("file_read");
    for (std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{65536}, std::size_t{3 << 20}}) {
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

// A length that was wrong by the time of the read, too short or unknown, still gives the whole.
TEST(ReadToEnd, ReadsPastAnExpectedLengthThatIsTooShortOrUnknown) {
    const std::string bytes = pattern(300000);
    for (std::size_t expected : {std::size_t{0}, std::size_t{10}, std::size_t{299999}}) {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        std::thread writer([&] {
            std::size_t done = 0;
            while (done < bytes.size()) {
                const ssize_t n = ::write(fds[1], bytes.data() + done, bytes.size() - done);
                if (n <= 0) break;
                done += static_cast<std::size_t>(n);
            }
            ::close(fds[1]);
        });
        auto got = read_to_end(fds[0], expected);
        writer.join();
        ::close(fds[0]);
        ASSERT_TRUE(got) << expected;
        EXPECT_EQ(*got, bytes) << expected;
    }
}

}  // namespace
}  // namespace engine_core
