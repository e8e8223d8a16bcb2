#include "engine/project/file_tree.hpp"

#include <algorithm>

#include "engine/project/path_text.hpp"
#include "engine/project/safe_write.hpp"

namespace engine_project {

namespace fs = std::filesystem;

namespace {

struct Entry {
    std::string raw_name;
    fs::path path;
    bool is_dir;
};

}  // namespace

engine_core::Result<std::vector<FileNode>, std::error_code> walk(const fs::path& root, const fs::path& dir,
                                                                 std::uint32_t& budget) {
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec) return std::unexpected(ec);
    std::vector<Entry> entries;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return std::unexpected(ec);
        // The entry's own type, never what a link points to: a link to a folder, to nothing or to
        // itself is a file. An entry whose type cannot be read at all is listed as a file too,
        // which the file read then refuses, so one bad entry costs the tree nothing else.
        std::error_code type_error;
        const bool is_dir = it->symlink_status(type_error).type() == fs::file_type::directory;
        std::string name = it->path().filename().string();
        if (is_dir && is_tool_folder(name)) continue;
        entries.push_back({std::move(name), it->path(), is_dir});
    }
    if (ec) return std::unexpected(ec);
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.is_dir != b.is_dir) return a.is_dir;
        return a.raw_name < b.raw_name;
    });
    std::vector<FileNode> nodes;
    for (Entry& e : entries) {
        if (budget == 0) break;
        --budget;
        FileNode node;
        node.name = lossy_utf8(e.raw_name);
        node.path = relative_text(root, e.path);
        node.is_dir = e.is_dir;
        // A folder that cannot be listed shows empty; only the root's own listing fails the walk.
        if (e.is_dir) node.children = walk(root, e.path, budget).value_or(std::vector<FileNode>{});
        nodes.push_back(std::move(node));
    }
    return nodes;
}

std::string root_name(const fs::path& root) {
    // "/srv/game/" ends in an empty part; its name is the part before.
    fs::path last = root.filename().empty() ? root.parent_path().filename() : root.filename();
    std::string name = lossy_utf8(last.string());
    return name.empty() || name == ".." ? "." : name;
}

FileNode walk_project(const fs::path& root) {
    FileNode node;
    node.name = root_name(root);
    node.is_dir = true;
    std::uint32_t budget = WALK_BUDGET;
    if (auto children = walk(root, root, budget)) node.children = std::move(*children);
    return node;
}

}  // namespace engine_project
