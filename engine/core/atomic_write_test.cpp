#include "engine/core/atomic_write.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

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

}  // namespace
}  // namespace engine_core
