/*
 * Builds small folder trees on disk, walks them and compares the result as a single line of text,
 * so that order, nesting and paths are checked together. The cases cover sorting and left-out
 * folders, the node budget, and folders that cannot be listed.
 */
#include "engine/project/file_tree.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/test_support/temp_dir.hpp"

namespace engine_project {
namespace {

namespace fs = std::filesystem;
using engine_test_support::TempDir;

// A folder prints as its path, a slash and its children in brackets, and a blank ends each node:
// folder `a` holding the file `1` gives "a/[a/1 ] ".
std::string outline(const std::vector<FileNode>& nodes) {
    std::string out;
    for (const FileNode& n : nodes) {
        out += n.path + (n.is_dir ? "/" : "");
        if (n.is_dir) out += "[" + outline(n.children) + "]";
        out += " ";
    }
    return out;
}

TEST(FileTree, SortsFoldersFirstInByteOrderAndSkipsToolFolders) {
    TempDir dir("tree");
    fs::path root = fs::canonical(dir.path());
    for (const char* d :
         {"B", "a", "target/debug", "build/CMakeFiles", "a/.git/objects", "a/node_modules/x", "a/.github"})
        fs::create_directories(root / d);
    dir.write("b.txt", "");
    dir.write("A.txt", "");
    dir.write("a/target", "");  // a file of that name is listed
    dir.write("a/.github/ci.yml", "");
    fs::create_directory_symlink(root / "B", root / "a/link");
    std::uint32_t budget = WALK_BUDGET;
    auto nodes = walk(root, root, budget);
    ASSERT_TRUE(nodes);
    EXPECT_EQ(outline(*nodes), "B/[] a/[a/.github/[a/.github/ci.yml ] a/link a/target ] A.txt b.txt ");
    // The eight nodes are B, a, a/.github, its ci.yml, a/link, a/target, A.txt and b.txt; the
    // skipped tool folders cost nothing.
    EXPECT_EQ(budget, WALK_BUDGET - 8);

    FileNode top = walk_project(root);
    EXPECT_EQ(top.name, root.filename().string());
    EXPECT_EQ(top.path, "");
    EXPECT_TRUE(top.is_dir);
    EXPECT_EQ(outline(top.children), outline(*nodes));
    EXPECT_EQ(root_name("/"), ".");
    EXPECT_EQ(root_name("/srv/game/"), "game");
}

TEST(FileTree, StopsAfterTheBudgetInDepthFirstOrder) {
    TempDir dir("tree");
    fs::path root = fs::canonical(dir.path());
    dir.write("a/1", "");
    dir.write("a/2", "");
    dir.write("b/3", "");
    dir.write("z", "");
    std::uint32_t budget = 3;
    auto nodes = walk(root, root, budget);
    ASSERT_TRUE(nodes);
    // `a` and its two files use up the three units, so `b` and `z` are missing, yet the walk still
    // succeeds.
    EXPECT_EQ(outline(*nodes), "a/[a/1 a/2 ] ");
    EXPECT_EQ(budget, 0u);
}

// One folder that cannot be listed costs the tree nothing else; an unreadable root fails it.
TEST(FileTree, AnUnreadableFolderShowsEmptyAndTheRestStays) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every folder";
    TempDir dir("tree");
    fs::path root = fs::canonical(dir.path());
    dir.write("locked/x", "");
    dir.write("open/y", "");
    ::chmod((root / "locked").c_str(), 0);
    std::uint32_t budget = WALK_BUDGET;
    auto nodes = walk(root, root, budget);
    ASSERT_TRUE(nodes);
    EXPECT_EQ(outline(*nodes), "locked/[] open/[open/y ] ");
    ::chmod((root / "locked").c_str(), 0755);
    // Here the folder asked for is itself missing, which is an error, unlike the locked subfolder
    // above.
    EXPECT_FALSE(walk(root, root / "missing", budget));
}

}  // namespace
}  // namespace engine_project
