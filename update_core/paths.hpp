#pragma once
// The one path rule of both updaters and the release packer, and the check of a manifest path
// against an installation as it stands on disk.
//
//     auto problem = path_rule("data/../x");            // PathFault::DotPart, and why in words
//     PathChecker paths(root);                          // one per update: folders are looked at once
//     auto target = paths.join("data/units.ron");      // UPDATE_PATH_ESCAPE for a link on the way
//
// `PathChecker` looks at each folder of the installation once, however many paths pass through
// it, and resolves a path from the root only when its last part is itself a link: checking a
// release of tens of thousands of files costs one `lstat` a file. It remembers what it saw, so a
// link planted after it looked at a folder goes unseen by the same checker: make one per check.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/core/error.hpp"

namespace update_core {

using engine_core::Result;

// What the path rule finds wrong with a manifest path, in the order it looks.
enum class PathFault : std::uint8_t {
    Empty,
    Backslash,
    Absolute,
    DriveLetter,  // an ASCII letter and ":" in front
    DotPart,      // a "." or ".." part
    EmptyPart,    // a doubled or trailing "/"
    Colon,        // a ":" anywhere else
    Control,      // a NUL or other control character
    NotUtf8,
    Reserved,  // a working name of the updaters (`reserved_name_problem`)
};

struct PathProblem {
    PathFault fault;
    std::string_view reason;  // in the update core's words
};

// Why a manifest path is no plain path inside an installation, or nothing: empty, a backslash, a
// leading "/", a drive letter, a "." or ".." part, an empty part (parts are looked at left to
// right, each against both), a colon, a NUL or other control character, bytes that are not UTF-8,
// or a working name of the updaters. Every other byte is fetched percent-encoded, so the release
// packer refuses exactly this and nothing more.
std::optional<PathProblem> path_rule(std::string_view path);
// The reason of `path_rule` alone.
std::optional<std::string_view> manifest_path_problem(std::string_view path);

// Why a path names what the updaters keep for themselves: the cache `.update-cache.ron`, the
// journal of a swap `.update-journal.ron`, anything in the temporary folder `.update-temp/`, or
// a name ending in ".update-download" (a staging
// file), ".old-update" (a side file, swept before each update) or ".rebuild-temp" (a rebuilt
// pack); nothing for any other path. A released file under such a name would be overwritten,
// swept or removed by the updaters' own work.
std::optional<std::string_view> reserved_name_problem(std::string_view path);

// The refusal of a manifest path: UPDATE_PATH_ESCAPE, "refusing the update path \"..\": {reason}".
engine_core::EngineError path_refusal(std::string_view path, std::string_view reason);

// What stands at a path of the installation, links not followed.
enum class EntryKind : std::uint8_t { Missing, Folder, Link, File };

class PathChecker {
public:
    explicit PathChecker(std::filesystem::path root);

    const std::filesystem::path& root() const { return root_; }
    // Why root/path is no place for a released file: the path rule, a symbolic link on its way (a
    // folder of the path that is a link), or a last part that is a link resolving out of the
    // root (to a missing file too, every link of a chain followed); nothing when it is fine.
    std::optional<std::string> problem(std::string_view path);
    // The part of `problem` after the path rule: a link on the way, or a last part that is a link
    // out of the root. For the updaters' own working names, which the rule refuses.
    std::optional<std::string> link_problem(std::string_view path);
    // The root with the path's parts appended, or `path_refusal` for a path `problem` refuses.
    Result<std::filesystem::path> join(std::string_view path);
    // What stands at root/path (a path the rule accepts), looked at once.
    EntryKind kind(std::string_view path);
    // The first folder of the path that is a file (or anything but a folder or a link) in the
    // installation, or nothing.
    std::optional<std::string_view> file_on_the_way(std::string_view path);

private:
    std::filesystem::path root_;
    std::optional<std::filesystem::path> real_root_;
    std::unordered_map<std::string, EntryKind> seen_;
};

// One `PathChecker` for one path.
Result<std::filesystem::path> safe_join(const std::filesystem::path& root, std::string_view path);

}  // namespace update_core
