#pragma once
// A fresh temporary folder for one test, removed with everything in it at the end.
//
//     TempDir dir("scene");  // /tmp/scene-Ab12Cd
//     const auto path = dir.write("maps/a.txt", "..");
//     EXPECT_EQ(dir.read("maps/a.txt"), "..");

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace engine_test_support {

class TempDir {
public:
    // Made with mkdtemp in `parent`, by default the system's temporary folder (tests that run
    // programs from the folder pass the build folder: /tmp may be mounted noexec). When that
    // fails the test stops with the reason (an exception, which GoogleTest reports with its
    // text: a constructor cannot return from the test).
    explicit TempDir(std::string_view prefix = "talvex", const std::filesystem::path& parent = {});
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& relative) const { return path_ / relative; }

    // Writes the bytes to a file inside, making its parent folders; gives the file's path.
    std::filesystem::path write(const std::filesystem::path& relative, std::string_view bytes) const;
    // The whole file inside, or an empty text when it cannot be read (a test then fails on the
    // content it expected).
    std::string read(const std::filesystem::path& relative) const;

private:
    std::filesystem::path path_;
};

// The whole file at any path, or an empty text when it cannot be read.
std::string read_whole(const std::filesystem::path& file);

// Everything below `root`, links not followed: each relative path to "file " and its bytes (a
// large file by its size and a hash), "folder", "link " and its target, or "other". Two equal
// snapshots are the same tree, names and bytes.
std::map<std::string, std::string> tree_snapshot(const std::filesystem::path& root);

}  // namespace engine_test_support
