#pragma once
// Theme files edited through the theme form: `theme_read` opens a theme file of the project as
// the form value, `theme_save` turns a form value into theme RON text, checks it as the file it
// replaces and writes it over that file. A save never creates a file, and the saved text is the
// whole conversion: comments and formatting of the old file are not kept.
//
//     POST /api/theme-read {"path": "ui/theme.ron"}            -> {"status":"ok","theme":{...}}
//     POST /api/theme-save {"path": "ui/theme.ron", "theme": {...}, "base": sha256 or absent}
//
// With a base (the hash of the file as the sender last read it) the save is made only over that
// file: 409 CONFLICT naming it otherwise.

#include <filesystem>
#include <string_view>

#include "engine/editor/service.hpp"

namespace engine_editor::project {

Reply theme_read(std::string_view body, const std::filesystem::path& root);
Reply theme_save(std::string_view body, const std::filesystem::path& root);

}  // namespace engine_editor::project
