#pragma once
// How paths inside a project are shown: as UTF-8 text (broken sequences become U+FFFD), relative
// to the project root, only plain names, joined with "/".

#include <filesystem>
#include <string>
#include <string_view>

namespace engine_project {

// The bytes as UTF-8, each invalid sequence replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);

// The path relative to `root` in the project's path form; the whole path when it does not start
// with the root; the empty text for the root itself.
std::string relative_text(const std::filesystem::path& root, const std::filesystem::path& path);

}  // namespace engine_project
