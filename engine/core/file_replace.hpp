#pragma once
// Swapping a complete staged file in over its target by renames, moving a target that cannot be
// replaced (a running program on some systems) aside under the extension "old-update", and later
// sweeping such side files away.

#include <expected>
#include <filesystem>
#include <system_error>

namespace engine_core {

// Moves `staged` over `target`, creating target's missing parent folders. A regular file it
// replaces hands its read, write and execute bits on (an updated program stays runnable), never
// its set-id or sticky bits; a new one keeps the staged file's. On failure returns the system error of the
// step that failed; a failed final rename moves the old target back, so the target is never left missing.
std::expected<void, std::error_code> replace_in_place(const std::filesystem::path& staged,
                                                      const std::filesystem::path& target);

// `target` with its last extension replaced by "old-update" ("kalmor.exe" -> "kalmor.old-update").
std::filesystem::path old_update_side_name(const std::filesystem::path& target);

// Deletes every non-folder entry below `root` whose name ends in ".old-update"; never fails.
void sweep_old_update_leftovers(const std::filesystem::path& root);

}  // namespace engine_core
