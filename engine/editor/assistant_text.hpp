#pragma once
// Stand-ins until the assistant turn's own lookup and text shortening are merged.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace engine_editor {

std::optional<std::filesystem::path> search_path(std::string_view name);
std::optional<std::filesystem::path> discover_claude(const std::optional<std::filesystem::path>& configured);
std::string truncate(std::string_view text, std::size_t limit);
std::string tail(std::string_view text, std::size_t count);

}  // namespace engine_editor
