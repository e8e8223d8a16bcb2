#pragma once
// The editor's assistant turn: one POST of "/api/claude" drives the outside assistant program
// `claude` once on the project and streams what it does to the page as events (see
// event_stream.hpp), ending with the post-turn check of every file it edited (post_turn.hpp).
//
//     int events = ENGINE_TRY(claude::start_stream(body, config, auth));  // the pipe's read end
//     // ... the stream route copies `events` to the client until the turn closes it ...
//
// The turn runs on a detached thread of its own. It prepares a private work folder (mkdtemp,
// owner only) with the assistant's settings and its guard hook (claude_guard.hpp), starts the
// program in the project root in a process group of its own with the prompt on standard input,
// forwards each output line as an event, and removes the folder at the end. The conversation id
// the program reports is remembered in the shared `AuthState` (and its session file) so that the
// next turn resumes it.
//
// Bounds the rest of the service relies on: at most MAX_TURNS turns run at once per service,
// whether a page still watches them or went away; a turn that runs past its time limit has its
// whole process group stopped; a turn that ends any other way takes whatever the program left
// running with it; a stopping service signals every turn's group (child_process.hpp) and waits
// for the turns to end. Nothing of a turn is printed except the report of a fault.

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "engine/core/error.hpp"
#include "engine/editor/service.hpp"
#include "engine/editor/shared_state.hpp"
#include "platform/json/value.hpp"

namespace engine_editor::claude {

// Turns at once, watched or not; the assistant's lane streams as many.
inline constexpr std::size_t MAX_TURNS = 2;

struct ClaudeRequest {
    std::string prompt;
    std::optional<std::string> path;
    std::optional<std::string> scope;
};

// The body as an object {prompt, path?, scope?} (other keys skipped) or an array of one to three
// of them in that order; the error is the JSON reader's description.
engine_core::Result<ClaudeRequest, std::string> read_request(std::string_view body);

// The program to run: the configured path when it names a file; a bare configured name, or
// "claude" when none is configured, searched in PATH; nothing for a configured path of several
// parts that names no file.
std::optional<std::filesystem::path> discover_claude(const std::optional<std::filesystem::path>& configured);
// The first regular file called `name` in the folders of PATH, tried in order.
std::optional<std::filesystem::path> search_path(std::string_view name);
// The whole file as text; nothing when it cannot be read, is not UTF-8 or is empty.
std::optional<std::string> read_context(const std::filesystem::path& path);
// "engine-claude.md" in the root.
std::filesystem::path default_engine_context(const std::filesystem::path& root);

// One line of the program's standard output as a JSON value; nothing when it is not JSON or is
// nested more than 128 levels deep.
std::optional<platform_json::TextValue> read_output_line(std::string_view line);

// Appends the paths named by the file-editing tool calls in the value, in order (object members
// in ascending byte order of their keys), repeats kept.
void collect_edited_paths(const platform_json::TextValue& value, std::vector<std::string>& paths);

// What one turn asks of the program.
struct TurnPlan {
    std::string focus;  // "engine" or a game folder under spiele/
    std::string prompt;
    std::optional<std::string> system_prompt;
};
TurnPlan plan_turn(const ClaudeRequest& request, const std::filesystem::path& root,
                   const std::optional<std::string>& engine_context);

// The program's arguments after its name.
std::vector<std::string> claude_arguments(const std::filesystem::path& root,
                                          const std::filesystem::path& settings_path,
                                          const std::optional<std::string>& session_id,
                                          const std::optional<std::string>& system_prompt);
// The text of "settings.json".
std::string settings_json(const std::filesystem::path& hook_path);

// Creates the pipe and starts the turn on its own thread. Refused with
// resource_unavailable_try_again while MAX_TURNS turns run.
engine_core::Result<int, std::error_code> start_stream(std::string body, ClaudeConfig config,
                                                       std::shared_ptr<AuthState> auth);

// One whole turn, every outcome an event on `out`; a failed write to `out` changes nothing.
void run_turn(int out, std::string_view body, const ClaudeConfig& config, AuthState& auth);

}  // namespace engine_editor::claude
