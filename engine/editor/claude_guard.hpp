#pragma once
// What keeps an assistant turn off the files that are not the project's to change: the locked
// paths, and the PreToolUse hook script the assistant runs before every tool call. The hook
// allows every tool call (the owner's decision: full access, so no permission prompts and no
// switch that skips every check) except file edits of a locked path:
//
//   - anything in a ".git" folder (the version store), at any depth, any letter case;
//   - the assistant's settings files, ".claude/settings.json" and ".claude/settings.local.json",
//     which would change the guard of every later turn;
//   - the turn's own work folder (this hook script and the settings file that names it) and the
//     editor's session file;
//   - any path with a ".." part, so that none of the above is reached around the match.
//
// The hook sees only the path a file tool names; what a shell command does is not judged here,
// and the post-turn check reports what the turn changed.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace engine_editor::claude {

// A project-relative path ("/" separators) that no turn may edit.
bool turn_locked(std::string_view relative);

struct GuardPaths {
    std::filesystem::path root;      // canonical project root
    std::filesystem::path work_dir;  // the turn's work folder
    std::optional<std::filesystem::path> session_file;
};

// The text of "deny-hook.sh".
std::string deny_hook_script(const GuardPaths& paths);

// The text in double quotes with a backslash before each ", \, $ and `, as the shell reads it back.
std::string shell_quoted(std::string_view text);

}  // namespace engine_editor::claude
