#pragma once
// Replacing a file's whole content atomically: a reader sees the old file or the new one, never a
// torn one, even when the writer is interrupted.

#include <expected>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace engine_core {

// Writes `bytes` to a new file in the target's folder, flushes it to disk and renames it over
// `path`. The file gets the mode a plainly created one would (`mode`, by default 0666, less the
// umask), also when it replaces one with other permissions. On failure the
// temporary file is removed, the old file is left as it was, and the failing step's error is
// returned. Missing parent folders are not created.
//
// Only a regular file or a missing one is replaced this way. A symbolic link (a chain of them
// too) is followed and the file it ends at is replaced, so the link stays. Anything else that
// exists (a device such as /dev/null or /dev/stdout, a FIFO, a socket) is opened and written in
// place, as a plain write would.
std::expected<void, std::error_code> write_file_atomically(const std::filesystem::path& path,
                                                           std::string_view bytes, unsigned mode = 0666);

}  // namespace engine_core
