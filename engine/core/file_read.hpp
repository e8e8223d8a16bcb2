#pragma once
// Whole-file reads in one read sized from the file's length, instead of small pieces appended
// to a growing buffer.

#include <cstddef>
#include <filesystem>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>

#include "engine/core/error.hpp"

namespace engine_core {

inline constexpr std::size_t NO_SIZE_LIMIT = std::numeric_limits<std::size_t>::max();

// Reads an open descriptor from where it stands to its end; the caller keeps and closes it.
// `expected` is the length the file is believed to have (0 when unknown): one read of that size
// fills the buffer and the next confirms the end, and a file that grew meanwhile or a stream
// with no length keeps reading into a doubling buffer. More than `limit` bytes is "File too
// large" (EFBIG), found after reading at most one byte beyond the limit.
Result<std::string, std::error_code> read_to_end(int fd, std::size_t expected,
                                                 std::size_t limit = NO_SIZE_LIMIT);

// The bytes of a regular file, or the system's error. Anything else is never read: a folder is
// "Is a directory" (EISDIR), a FIFO, device or socket "Invalid argument" (EINVAL), so neither a
// FIFO without a writer nor an endless device can hold the caller. A file longer than `limit`
// bytes is "File too large" (EFBIG).
Result<std::string, std::error_code> read_file(const std::filesystem::path& path,
                                               std::size_t limit = NO_SIZE_LIMIT);

// The words for a failure of `read_file` with this `limit`, for a reader's own message: "not a
// regular file", "larger than the 16 MiB {what} may hold" (what: "a scene"), else the system's text.
std::string read_error_text(const std::error_code& error, std::size_t limit, std::string_view what);

}  // namespace engine_core
