#pragma once
// The project tree for the editor's file browser: folders before files, each group in byte order
// of the names, the tool folders of `is_tool_folder` left out, symbolic links listed as files and
// never followed (broken ones too), and at most 20000 nodes below the root, taken depth first.

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "engine/core/error.hpp"

namespace engine_project {

inline constexpr std::uint32_t WALK_BUDGET = 20000;

struct FileNode {
    std::string name;
    std::string path;  // relative path form; empty for the root
    std::vector<FileNode> children;
    bool is_dir = false;
};

// The entries of `dir` and, recursively, of its folders; each node takes one unit of `budget`.
// Only a failure to list `dir` itself fails the walk: a subfolder that cannot be listed is an
// empty folder, and an entry whose type cannot be read is a file.
engine_core::Result<std::vector<FileNode>, std::error_code> walk(const std::filesystem::path& root,
                                                                 const std::filesystem::path& dir,
                                                                 std::uint32_t& budget);

// The root node with the whole walk below it; a failed walk leaves it without children.
FileNode walk_project(const std::filesystem::path& root);

// The root's own name as the tree shows it: its last part, or "." when it has none.
std::string root_name(const std::filesystem::path& root);

}  // namespace engine_project
