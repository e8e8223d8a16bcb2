#pragma once
// The static side of the service: files of the built web page, the built-in fallback page and the
// token bootstrap redirect that turns "?token=" in a page address into the `editor_token` cookie.
// No token is needed here.

#include <filesystem>
#include <string_view>

#include "engine/editor/service.hpp"

namespace engine_editor {

// Answers one GET or HEAD of a path outside "/api/".
Reply static_page(std::string_view path, std::string_view query, const Served& served);

// The built-in page for "index.html", else 404.
Reply embedded_or_missing(std::string_view name);

// The content type for a requested name's extension (case-sensitive).
std::string_view content_type_for(std::string_view name);

// Whether `inner` lies inside `outer`, compared part by part.
bool lies_inside(const std::filesystem::path& inner, const std::filesystem::path& outer);

// The built-in German page.
std::string_view builtin_page();

}  // namespace engine_editor
