/*
 * Takes TempDir through its life: two folders of one prefix, files written and read inside, then
 * removal at the end of the scope.
 */
#include "engine/test_support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace engine_test_support {
namespace {

namespace fs = std::filesystem;

TEST(TempDir, FreshFolderWithFilesRemovedWholeAtTheEnd) {
    fs::path kept;
    {
        TempDir a("probe");
        TempDir b("probe");
        EXPECT_NE(a.path(), b.path());
        EXPECT_TRUE(fs::is_directory(a.path()));
        EXPECT_TRUE(a.path().filename().string().starts_with("probe-")) << a.path();
        EXPECT_TRUE(fs::is_empty(a.path()));
        // The length keeps the zero byte; the bare literal would end at "a".
        const fs::path file = a.write("deep/er/f.bin", std::string("a\0b", 3));
        EXPECT_EQ(file, a / "deep/er/f.bin");
        EXPECT_EQ(a.read("deep/er/f.bin"), std::string("a\0b", 3));
        // A shorter text shows that the old bytes are cut off.
        a.write("deep/er/f.bin", "x");
        EXPECT_EQ(a.read("deep/er/f.bin"), "x");
        EXPECT_EQ(a.read("missing"), "");
        kept = a.path();
    }
    EXPECT_FALSE(fs::exists(kept));
}

}  // namespace
}  // namespace engine_test_support
