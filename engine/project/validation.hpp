#pragma once
// What the editor knows of a project file: its category (from the path alone), the editor
// language that highlights it, and whether a text is a version of it that the game will load,
// judged with the engine's own readers for scenes, terrain maps, UI trees, themes and input maps.
//
//     category_of("data/catalog.ron")   // "catalog"
//     auto kind = validate_content(full, "ui/menu.ron", text);   // ValidatedKind::Ui, or the error
//
// Whether a ".ron" file is a scene, a theme, a UI tree or the HUD colours is read from the saved
// file when there is one, so that an edit that breaks its first line is still checked as what
// it was; input maps and data files are recognised from the new text. A ".ron" file directly in a
// folder named "scenes" that names no other record is a scene too (the game's scenes are written
// without the record name). All functions are pure apart from reading the saved file, and take no
// lock.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "engine/core/error.hpp"

namespace engine_project {

// The largest file the editor opens as text, and reads as the saved version of a file.
inline constexpr std::size_t MAX_TEXT_FILE = 4 * 1024 * 1024;

enum class ValidatedKind : std::uint8_t { Scene, Map, Ui, Theme, Eingabe, Hud, Text };

// "scene", "map", "ui", "theme", "eingabe", "hud", "text".
std::string_view kind_name(ValidatedKind kind);

// One of the thirteen category words.
std::string_view category_of(std::string_view path);

// "rust", "json" or "text".
std::string_view language_of(std::string_view path);

// Whether the first line that is neither blank nor a "//" comment begins with `name` and then
// "(" or " (".
bool first_struct_is(std::string_view text, std::string_view name);

// `full` is where the file lies (it may not exist yet); `relative` its project path, which the
// errors name and whose extension decides how the content is checked.
engine_core::Result<ValidatedKind> validate_content(const std::filesystem::path& full,
                                                    std::string_view relative, std::string_view content);

// Reads the file as UTF-8 and validates it; gives the kind's word.
engine_core::Result<std::string_view> validate_on_disk(const std::filesystem::path& full,
                                                       std::string_view relative);

}  // namespace engine_project
