#pragma once
// Launcher block editing: the thirteen text settings of a game's launcher block in
// "spiele/<game>/project.ron" as a form, and the write of edited values back into the file. The
// write puts the compact text of the edited record in place of the old block and leaves every
// other byte of the file as it was; it writes only when the new text reads back as the project
// that was meant.
//
//     GET  /api/launcher-config?game=kalmor3d  -> {"fields":[{"default":"Kalmor",...}],"status":"ok"}
//     POST /api/launcher-save {"game":"kalmor3d","values":{"title":"Kalmor 3D"}}

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/error.hpp"
#include "engine/editor/service.hpp"
#include "engine/project/launcher_record.hpp"

namespace engine_editor::project {

// One row of the form: the field's key, its current text, its label and its help text.
struct LauncherFormField {
    std::string_view key;
    std::string value;
    std::string_view label;
    std::string_view help;
};

// The thirteen text fields of the record in their fixed order (`components` is not among them).
std::vector<LauncherFormField> launcher_config_fields(const engine_project::LauncherConfig& config);

// The old file text with its launcher block (the parenthesised value of the `launcher` key)
// replaced by `block`; or one of the four messages when no block is found. The key is looked for
// as a field name of the outermost record, outside comments, strings and character literals, so
// that a comment or a text that mentions the word is never rewritten.
engine_core::Result<std::string, std::string> splice_launcher_block(std::string_view old_text,
                                                                    std::string_view block);

Reply launcher_config(std::string_view query, const std::filesystem::path& root);
Reply launcher_save(std::string_view body, const std::filesystem::path& root);

}  // namespace engine_editor::project
