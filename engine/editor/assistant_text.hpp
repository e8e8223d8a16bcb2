#pragma once
// Finding the assistant program; until the assistant turn's own lookup is merged.

#include <filesystem>
#include <optional>
#include <string_view>

namespace engine_editor::claude {

std::optional<std::filesystem::path> search_path(std::string_view name);
std::optional<std::filesystem::path> discover_claude(const std::optional<std::filesystem::path>& configured);

}  // namespace engine_editor::claude
