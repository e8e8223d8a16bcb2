#pragma once
// Swapping a complete staged file in over its target by renames, moving a target that cannot be
// replaced (a running program on some systems) aside under its side name, the whole name followed
// by ".old-update".

#include <expected>
#include <filesystem>
#include <system_error>

namespace engine_core {

// What a caller that has just looked at both files knows of them, links not followed, so that
// the swap need not look again.
struct SwapStatus {
    std::filesystem::file_status staged;
    std::filesystem::file_status target;
};

// Moves `staged` over `target`, creating target's missing parent folders. A regular file it
// replaces hands its read, write and execute bits on (an updated program stays runnable), never
// its set-id or sticky bits; a new one keeps the staged file's. On failure returns the system error of the
// step that failed; a failed final rename moves the old target back, so the target is never left missing.
std::expected<void, std::error_code> replace_in_place(const std::filesystem::path& staged,
                                                      const std::filesystem::path& target);
// The same with both files already looked at: the staged file's bits change only when they differ.
std::expected<void, std::error_code> replace_in_place(const std::filesystem::path& staged,
                                                      const std::filesystem::path& target,
                                                      const SwapStatus& known);

// The one side name of every updater: `target`'s whole name followed by ".old-update"
// ("kalmor.exe" -> "kalmor.exe.old-update"), so that no two files of a folder share one.
std::filesystem::path old_update_side_name(const std::filesystem::path& target);

// `from` renamed to `to`; an entry at `to` that a rename cannot replace (a folder) is removed
// first. False with the system error in `ec` when it could not be moved.
bool rename_replacing(const std::filesystem::path& from, const std::filesystem::path& to,
                      std::error_code& ec);

}  // namespace engine_core
