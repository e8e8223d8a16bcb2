#pragma once
// Whole-file reads with the system's own error, for the readers that report it in their messages.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace engine_assets {

// The file's bytes, or the system's error (a directory gives "Is a directory").
std::expected<std::string, std::error_code> read_whole_file(const std::filesystem::path& path);

// The bytes of a regular file; none for anything else that exists (a folder, FIFO, device or
// socket), which is never read, so a FIFO without a writer cannot block the caller.
std::expected<std::optional<std::string>, std::error_code> read_regular_file(
    const std::filesystem::path& path);

}  // namespace engine_assets
