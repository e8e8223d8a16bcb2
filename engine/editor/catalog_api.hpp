#pragma once
// Catalog editing: only the game program knows the value catalog's record types and rules, so the
// edited text is handed to its `check` subcommand on standard input and its JSON answer decides.
// `catalog_parse` returns the answer; `catalog_save` writes the program's canonical form of a
// valid text (never the text as sent) over a project file named exactly "catalog.ron"; given the
// payload's "base", only over the file that hashes to it (409 CONFLICT otherwise).

#include <filesystem>
#include <optional>
#include <string_view>

#include "engine/editor/child_process.hpp"
#include "engine/editor/service.hpp"
#include "platform/json/value.hpp"

namespace engine_editor::project {

// 422 with {"column": null, "error", "file", "hint", "line", "message"} taken from a check report
// that did not say "ok": missing texts become "CATALOG_INVALID" and "the catalog is invalid",
// missing "file", "hint" and "line" null; other values are copied as they are.
Reply catalog_error_reply(const platform_json::TextValue& report);

Reply catalog_parse(std::string_view body, const std::filesystem::path& root,
                    const std::optional<std::filesystem::path>& game_binary, const ChildLimits& limits = {});
Reply catalog_save(std::string_view body, const std::filesystem::path& root,
                   const std::optional<std::filesystem::path>& game_binary, const ChildLimits& limits = {});

}  // namespace engine_editor::project
