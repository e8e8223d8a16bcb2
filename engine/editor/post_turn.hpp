#pragma once
// After an assistant turn: every file the assistant reported editing is resolved inside the
// project and validated as it now lies on disk, one event each, then the closing "done" event.
// The check only reports; it changes and undoes nothing.
//
//     post_turn(out, root, {"/root/levels/a.ron", "levels\\b.ron"}, stderr_text, 0);
//
// Events (all "kind": "editor"): "outside_tree" {message, path} for a path outside the tree or
// not resolvable, "locked" {message, path} for a path no turn may edit, "validated" {file}, and
// last "done" {changed, exit_code, locked_refused, stderr}.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine_editor::claude {

inline constexpr std::size_t STDERR_LIMIT = 4000;

void post_turn(int out, const std::filesystem::path& root, const std::vector<std::string>& changed,
               std::string_view stderr_text, std::optional<int> exit_code);

}  // namespace engine_editor::claude
