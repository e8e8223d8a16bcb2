#include "engine/core/file_replace.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <optional>

namespace engine_core {

namespace fs = std::filesystem;

namespace {

// The staged file takes the read, write and execute bits of the file it replaces: an updated
// program must stay runnable. Set-id and sticky bits are not handed on, since the replacement is
// not the program that was given them. A target that is missing or no regular file leaves the
// staged file's own bits.
std::expected<void, std::error_code> keep_target_mode(const fs::path& staged, const fs::path& target) {
    struct stat old_file {};
    if (::stat(target.c_str(), &old_file) != 0 || !S_ISREG(old_file.st_mode)) return {};
    // A missing staged file is the renames' error to report.
    if (::chmod(staged.c_str(), old_file.st_mode & 0777) != 0 && errno != ENOENT)
        return std::unexpected(std::error_code(errno, std::system_category()));
    return {};
}

}  // namespace

fs::path old_update_side_name(const fs::path& target) {
    fs::path side = target;
    side.replace_extension("old-update");
    return side;
}

std::expected<void, std::error_code> replace_in_place(const fs::path& staged, const fs::path& target) {
    std::error_code ec;
    if (target.has_parent_path()) {
        fs::create_directories(target.parent_path(), ec);
        if (ec) return std::unexpected(ec);
    }
    if (auto kept = keep_target_mode(staged, target); !kept) return kept;
    fs::rename(staged, target, ec);
    if (!ec) return {};

    // The target could not be replaced directly: move it aside first.
    std::optional<fs::path> moved_aside;
    const fs::file_status status = fs::symlink_status(target, ec);
    if (!ec && fs::exists(status)) {
        const fs::path side = old_update_side_name(target);
        std::error_code ignored;
        fs::remove(side, ignored);
        fs::rename(target, side, ec);
        if (ec) return std::unexpected(ec);
        moved_aside = side;
    }
    fs::rename(staged, target, ec);
    if (ec) {
        // Put the old file back rather than leave the target missing.
        if (moved_aside) {
            std::error_code ignored;
            fs::rename(*moved_aside, target, ignored);
        }
        return std::unexpected(ec);
    }
    return {};
}

namespace {

bool is_side_file_name(const std::string& name) {
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return false;
    return name.compare(dot + 1, std::string::npos, "old-update") == 0;
}

}  // namespace

void sweep_old_update_leftovers(const fs::path& root) {
    std::error_code ec;
    fs::directory_iterator it(root, ec);
    if (ec) return;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) return;
        const fs::directory_entry& entry = *it;
        std::error_code status_ec;
        const fs::file_status status = entry.symlink_status(status_ec);
        if (status_ec) continue;
        if (fs::is_directory(status)) {
            sweep_old_update_leftovers(entry.path());
        } else if (is_side_file_name(entry.path().filename().string())) {
            std::error_code ignored;
            fs::remove(entry.path(), ignored);
        }
    }
}

}  // namespace engine_core
