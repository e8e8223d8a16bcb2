#pragma once
// Whole-file reads with the system's own error, for the readers that report it in their messages.

#include <expected>
#include <filesystem>
#include <string>
#include <system_error>

namespace engine_assets {

// The file's bytes, or the system's error (a directory gives "Is a directory").
std::expected<std::string, std::error_code> read_whole_file(const std::filesystem::path& path);

}  // namespace engine_assets
