#pragma once
// Whole-file reads in one read sized from the file's length, instead of small pieces appended
// to a growing buffer.

#include <cstddef>
#include <filesystem>
#include <string>
#include <system_error>

#include "engine/core/error.hpp"

namespace engine_core {

// Reads an open descriptor from where it stands to its end; the caller keeps and closes it.
// `expected` is the length the file is believed to have (0 when unknown): one read of that size
// fills the buffer and the next confirms the end, and a file that grew meanwhile or a stream
// with no length keeps reading into a doubling buffer.
Result<std::string, std::error_code> read_to_end(int fd, std::size_t expected);

// The file's bytes, or the system's error (a directory gives "Is a directory").
Result<std::string, std::error_code> read_file(const std::filesystem::path& path);

}  // namespace engine_core
