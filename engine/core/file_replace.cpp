#include "engine/core/file_replace.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <optional>

namespace engine_core {

namespace fs = std::filesystem;

namespace {

std::error_code errno_code() {
    return std::error_code(errno, std::system_category());
}

// The staged file takes the read, write and execute bits of the file it replaces: an updated
// program must stay runnable. Set-id and sticky bits are not handed on, since the replacement is
// not the program that was given them. A target that is missing or no regular file leaves the
// staged file's own bits, and so do bits that are the same already.
std::expected<void, std::error_code> keep_target_mode(const fs::path& staged, const fs::path& target,
                                                      const SwapStatus& known) {
    unsigned mode = 0;
    if (fs::is_symlink(known.target)) {
        // The bits of what the link names, as a plain look at the target gives them.
        struct stat old_file {};
        if (::stat(target.c_str(), &old_file) != 0 || !S_ISREG(old_file.st_mode)) return {};
        mode = old_file.st_mode & 0777;
    } else if (fs::is_regular_file(known.target)) {
        mode = static_cast<unsigned>(known.target.permissions()) & 0777;
    } else {
        return {};
    }
    if (fs::is_regular_file(known.staged) &&
        (static_cast<unsigned>(known.staged.permissions()) & 07777) == mode)
        return {};
    // A missing staged file is the renames' error to report.
    if (::chmod(staged.c_str(), mode) != 0 && errno != ENOENT) return std::unexpected(errno_code());
    return {};
}

}  // namespace

bool rename_replacing(const fs::path& from, const fs::path& to, std::error_code& ec) {
    if (std::rename(from.c_str(), to.c_str()) == 0) return true;
    std::error_code ignored;
    fs::remove(to, ignored);
    fs::rename(from, to, ec);
    return !ec;
}

fs::path old_update_side_name(const fs::path& target) {
    return target.parent_path() / (target.filename().string() + ".old-update");
}

std::expected<void, std::error_code> replace_in_place(const fs::path& staged, const fs::path& target) {
    std::error_code ec;
    SwapStatus known;
    known.target = fs::symlink_status(target, ec);
    return replace_in_place(staged, target, known);
}

std::expected<void, std::error_code> replace_in_place(const fs::path& staged, const fs::path& target,
                                                      const SwapStatus& known) {
    if (auto kept = keep_target_mode(staged, target, known); !kept) return kept;
    if (std::rename(staged.c_str(), target.c_str()) == 0) return {};
    // The parent folders are made only when the rename finds one missing.
    if ((errno == ENOENT || errno == ENOTDIR) && target.has_parent_path()) {
        std::error_code ec;
        fs::create_directories(target.parent_path(), ec);
        if (ec) return std::unexpected(ec);
        if (std::rename(staged.c_str(), target.c_str()) == 0) return {};
    }

    // The target could not be replaced directly: move it aside first.
    std::error_code ec;
    std::optional<fs::path> moved_aside;
    const fs::file_status status = fs::symlink_status(target, ec);
    if (!ec && fs::exists(status)) {
        const fs::path side = old_update_side_name(target);
        if (!rename_replacing(target, side, ec)) return std::unexpected(ec);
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

}  // namespace engine_core
