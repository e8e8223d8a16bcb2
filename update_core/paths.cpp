#include "update_core/paths.hpp"

#include "engine/core/text.hpp"
#include "update_core/cache.hpp"
#include "update_core/journal.hpp"
#include "update_core/lock.hpp"

namespace update_core {
namespace {

namespace fs = std::filesystem;
using engine_core::ErrorCode;

constexpr std::string_view WORKING_ENDINGS[] = {".update-download", ".old-update", ".rebuild-temp"};

bool ascii_letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Calls `each` with every "/"-separated part of the path, in order.
template <class Each>
void for_each_part(std::string_view path, const Each& each) {
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = path.find('/', start);
        each(path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
        if (slash == std::string_view::npos) return;
        start = slash + 1;
    }
}

// The path below `root`, part by part.
fs::path under(const fs::path& root, std::string_view path) {
    fs::path full = root;
    for_each_part(path, [&](std::string_view part) { full /= std::string(part); });
    return full;
}

EntryKind kind_at(const fs::path& path) {
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(path, ec);
    if (ec || status.type() == fs::file_type::not_found) return EntryKind::Missing;
    if (fs::is_symlink(status)) return EntryKind::Link;
    if (fs::is_directory(status)) return EntryKind::Folder;
    return EntryKind::File;
}

// Where the path leads once every link on its way is followed, to what is missing too (which
// `weakly_canonical` does not follow: it stops at a link to a missing file and keeps its name);
// nothing for a loop or a path that cannot be looked at.
std::optional<fs::path> followed(fs::path path) {
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code ec;
        const fs::path real = fs::weakly_canonical(path, ec);
        if (ec) return std::nullopt;
        // The parts that exist are resolved; the first that does not may be a dangling link.
        fs::path prefix;
        std::optional<fs::path> next;
        for (auto part = real.begin(); part != real.end(); ++part) {
            prefix /= *part;
            const fs::file_status status = fs::symlink_status(prefix, ec);
            if (ec || status.type() == fs::file_type::not_found) break;
            if (!fs::is_symlink(status)) continue;
            const fs::path to = fs::read_symlink(prefix, ec);
            if (ec) return std::nullopt;
            fs::path rest = to.is_absolute() ? to : prefix.parent_path() / to;
            for (++part; part != real.end(); ++part) rest /= *part;
            next = std::move(rest);
            break;
        }
        if (!next) return real;
        path = std::move(*next);
    }
    return std::nullopt;
}

}  // namespace

std::optional<PathProblem> path_rule(std::string_view path) {
    using enum PathFault;
    if (path.empty()) return PathProblem{Empty, "it is empty"};
    if (path.find('\\') != std::string_view::npos) return PathProblem{Backslash, "it contains a backslash"};
    if (path.front() == '/') return PathProblem{Absolute, "it is absolute"};
    if (path.size() >= 2 && ascii_letter(path[0]) && path[1] == ':')
        return PathProblem{DriveLetter, "it contains a drive or scheme prefix"};
    std::optional<PathProblem> part_problem;
    for_each_part(path, [&](std::string_view part) {
        if (part_problem) return;
        if (part == "." || part == "..")
            part_problem = PathProblem{DotPart, "it contains an empty, '.' or '..' component"};
        else if (part.empty())
            part_problem = PathProblem{EmptyPart, "it contains an empty, '.' or '..' component"};
    });
    if (part_problem) return part_problem;
    if (path.find(':') != std::string_view::npos)
        return PathProblem{Colon, "it contains a drive or scheme prefix"};
    for (unsigned char c : path)
        if (c < 0x20 || c == 0x7F) return PathProblem{Control, "it contains a NUL or control character"};
    // No name of the release's own could be served under it, nor be created for it.
    if (!engine_core::is_valid_utf8(path)) return PathProblem{NotUtf8, "it is not valid UTF-8"};
    if (auto reserved = reserved_name_problem(path)) return PathProblem{Reserved, *reserved};
    return std::nullopt;
}

std::optional<std::string_view> manifest_path_problem(std::string_view path) {
    if (auto problem = path_rule(path)) return problem->reason;
    return std::nullopt;
}

std::optional<std::string_view> reserved_name_problem(std::string_view path) {
    // The updater's own record of what it applied is never a released file.
    if (path == CACHE_FILE_NAME) return "it names the updater's own cache";
    if (path == JOURNAL_FILE_NAME) return "it names the updaters' own journal of a swap";
    if (path == LOCK_FILE_NAME) return "it names the updaters' own lock of the installation";
    if (path == TEMP_FOLDER_NAME || path.starts_with(std::string(TEMP_FOLDER_NAME) + "/"))
        return "it lies in the updaters' own temporary folder .update-temp";
    std::optional<std::string_view> found;
    for_each_part(path, [&](std::string_view part) {
        for (std::string_view ending : WORKING_ENDINGS)
            if (!found && part.ends_with(ending)) {
                if (ending == ".update-download")
                    found = "it ends in .update-download, the updaters' staging name";
                else if (ending == ".old-update")
                    found = "it ends in .old-update, the updaters' side-file name";
                else
                    found = "it ends in .rebuild-temp, the name of a pack being rebuilt";
            }
    });
    return found;
}

engine_core::EngineError path_refusal(std::string_view path, std::string_view reason) {
    return engine_core::EngineError(
        ErrorCode::UPDATE_PATH_ESCAPE,
        "refusing the update path " + engine_core::quoted(path) + ": " + std::string(reason));
}

PathChecker::PathChecker(fs::path root) : root_(std::move(root)) {}

EntryKind PathChecker::kind(std::string_view path) {
    const std::string key(path);
    if (auto it = seen_.find(key); it != seen_.end()) return it->second;
    const EntryKind found = kind_at(under(root_, path));
    seen_.emplace(key, found);
    return found;
}

std::optional<std::string_view> PathChecker::file_on_the_way(std::string_view path) {
    for (std::size_t slash = path.find('/'); slash != std::string_view::npos;
         slash = path.find('/', slash + 1)) {
        const EntryKind found = kind(path.substr(0, slash));
        if (found == EntryKind::Missing) return std::nullopt;
        if (found == EntryKind::File) return path.substr(0, slash);
    }
    return std::nullopt;
}

std::optional<std::string> PathChecker::problem(std::string_view path) {
    if (auto problem = path_rule(path)) return std::string(problem->reason);
    return link_problem(path);
}

std::optional<std::string> PathChecker::link_problem(std::string_view path) {
    // A folder of the path that is a link would take the file somewhere the release does not
    // name, inside the installation or out of it. Below a missing folder nothing is there yet.
    for (std::size_t slash = path.find('/'); slash != std::string_view::npos;
         slash = path.find('/', slash + 1)) {
        const EntryKind found = kind(path.substr(0, slash));
        if (found == EntryKind::Link)
            return "it leads through the symbolic link " + engine_core::quoted(path.substr(0, slash)) +
                   " in the installation";
        if (found == EntryKind::Missing) return std::nullopt;
    }
    if (kind(path) != EntryKind::Link) return std::nullopt;
    // Only a path that is itself a link is resolved, against the root resolved once.
    std::error_code ec;
    if (!real_root_) {
        real_root_ = fs::weakly_canonical(root_, ec);
        if (ec) real_root_ = fs::path();
    }
    const std::optional<fs::path> real = followed(under(root_, path));
    if (!real) return std::string("it leads through a symbolic link out of the installation");
    const fs::path rel = real->lexically_relative(*real_root_);
    if (real_root_->empty() || rel.empty() || *rel.begin() == ".." || rel == ".")
        return std::string("it leads through a symbolic link out of the installation");
    return std::nullopt;
}

Result<fs::path> PathChecker::join(std::string_view path) {
    if (auto problem = this->problem(path)) return std::unexpected(path_refusal(path, *problem));
    return under(root_, path);
}

Result<fs::path> safe_join(const fs::path& root, std::string_view path) {
    return PathChecker(root).join(path);
}

}  // namespace update_core
