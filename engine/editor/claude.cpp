/*
 * Turns a request body into what one run of the assistant program needs, and takes apart the lines
 * that run prints. A body passes through read_request and then plan_turn, which settles the focus,
 * the prompt and the system prompt; claude_arguments puts the system prompt, or a session to
 * resume, on the command line, but not the prompt itself. On the way back, read_output_line gives
 * a tree that collect_edited_paths can walk. Apart from the request record, built once, nothing is
 * kept between calls: PATH and the context files are looked up anew each time.
 */
#include "engine/editor/claude.hpp"

#include <cstdlib>

#include "engine/core/file_read.hpp"
#include "engine/core/text.hpp"
#include "engine/editor/event_stream.hpp"
#include "engine/editor/project_api.hpp"
#include "engine/project/path_text.hpp"
#include "platform/json/fields.hpp"
#include "platform/json/reader.hpp"
#include "platform/json/tree.hpp"

namespace engine_editor::claude {

namespace {

namespace fs = std::filesystem;
using platform_json::JsonError;
using platform_json::JsonReader;
using platform_json::TextValue;

const platform_json::Record<ClaudeRequest>& claude_request_record() {
    static const platform_json::Record<ClaudeRequest> record{
        "ClaudeRequest",
        {
            platform_json::required("prompt", &ClaudeRequest::prompt),
            platform_json::field("path", &ClaudeRequest::path),
            platform_json::field("scope", &ClaudeRequest::scope),
        },
        {.skip_unknown_fields = true}};
    return record;
}

// The array form: one to three elements, the missing trailing ones absent.
engine_core::Result<ClaudeRequest, JsonError> read_request_array(JsonReader& reader) {
    ClaudeRequest request;
    platform_json::DefaultCodec<std::string>::type text;
    platform_json::DefaultCodec<std::optional<std::string>>::type optional_text;
    ENGINE_TRY(reader.begin_array());
    // Even an empty array is an error, because the prompt is required in this form as it is in the
    // object form.
    if (!ENGINE_TRY(reader.next_element()))
        return std::unexpected(
            reader.error("invalid length 0, expected struct ClaudeRequest with 1 to 3 elements"));
    ENGINE_TRY(text.read(reader, request.prompt));
    for (std::optional<std::string>* member : {&request.path, &request.scope}) {
        // An array that ends early is a complete request: ["p"] returns here on the first pass
        // with path and scope both unset.
        if (!ENGINE_TRY(reader.next_element())) return request;
        ENGINE_TRY(optional_text.read(reader, *member));
    }
    // Reached only after three elements were read. The message says length 4 however many more
    // follow, since reading stops at the first one too many.
    if (ENGINE_TRY(reader.next_element()))
        return std::unexpected(
            reader.error("invalid length 4, expected struct ClaudeRequest with 1 to 3 elements"));
    return request;
}

// Accepts 1 to 64 bytes of a-z, 0-9 and '_'. Neither '/' nor '.' passes, so a name joined to
// spiele/ stays a single folder directly below it; plan_turn relies on this when it builds paths
// from the scope.
bool game_name(std::string_view scope) {
    if (scope.empty() || scope.size() > 64) return false;
    for (char c : scope)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

// A null name, meaning the call has no such member, counts as no edit. Names must match whole and
// in case, so a new editing tool goes unnoticed until it is added here.
bool is_edit_tool(const TextValue* name) {
    if (!name || !platform_json::is_string(*name)) return false;
    const std::string& n = name->text();
    return n == "Edit" || n == "Write" || n == "Update" || n == "MultiEdit" || n == "NotebookEdit";
}

std::string text_of(const fs::path& path) {
    return engine_project::lossy_utf8(path.string());
}

// Output lines nested deeper than this are not taken apart, so that a hostile line cannot exhaust
// the stack of the writer that gives them back out; they arrive as text.
constexpr std::uint32_t MAX_NESTING = 128;

}  // namespace

std::optional<TextValue> read_output_line(std::string_view line) {
    auto value = platform_json::parse_tree(line, MAX_NESTING + 1);
    if (!value) return std::nullopt;
    return std::move(*value);
}

engine_core::Result<ClaudeRequest, std::string> read_request(std::string_view body) {
    JsonReader reader(body);
    // The first character picks the form: '[' means the array, and everything else goes to the
    // object record, which then reports the error for a body that is neither.
    auto request = reader.peek() == '[' ? read_request_array(reader) : claude_request_record().read(reader);
    if (!request) return std::unexpected(request.error().to_text());
    if (auto end = reader.finish(); !end) return std::unexpected(end.error().to_text());
    return std::move(*request);
}

std::optional<fs::path> search_path(std::string_view name) {
    const char* path = std::getenv("PATH");
    if (!path) return std::nullopt;
    std::string_view rest = path;
    for (;;) {
        std::size_t colon = rest.find(':');
        // At the last entry `colon` is npos and substr takes all that is left. With
        // "/usr/bin:/bin" the candidates are /usr/bin/NAME, then /bin/NAME. An empty entry gives
        // the bare name, which is looked up in the current folder.
        fs::path candidate = fs::path(std::string(rest.substr(0, colon))) / std::string(name);
        std::error_code ec;
        if (fs::is_regular_file(candidate, ec)) return candidate;
        if (colon == std::string_view::npos) return std::nullopt;
        rest.remove_prefix(colon + 1);
    }
}

std::optional<fs::path> discover_claude(const std::optional<fs::path>& configured) {
    if (!configured) return search_path("claude");
    std::error_code ec;
    if (fs::is_regular_file(*configured, ec)) return *configured;
    // Only a bare name may fall through to PATH: "claude" has one part and is searched, while
    // "tools/claude" has two and yields nothing, so a mistyped path is not replaced by some other
    // program of that name.
    if (configured->is_absolute() || std::distance(configured->begin(), configured->end()) > 1)
        return std::nullopt;
    return search_path(configured->string());
}

std::optional<std::string> read_context(const fs::path& path) {
    auto text = engine_core::read_file(path);
    if (!text || text->empty() || !engine_core::is_valid_utf8(*text)) return std::nullopt;
    return std::move(*text);
}

fs::path default_engine_context(const fs::path& root) {
    return root / "engine-claude.md";
}

// Walks the whole tree depth first, because a tool call may sit at any level of an output line.
// The recursion goes as deep as the value does; for values from read_output_line the parser's
// nesting limit bounds it.
void collect_edited_paths(const TextValue& value, std::vector<std::string>& paths) {
    if (value.kind() == TextValue::Kind::Seq) {
        for (const TextValue& element : value.items()) collect_edited_paths(element, paths);
        return;
    }
    if (!platform_json::is_object(value)) return;
    const TextValue* type = platform_json::member(value, "type");
    const TextValue* input = platform_json::member(value, "input");
    if (type && platform_json::is_text(*type, "tool_use") &&
        is_edit_tool(platform_json::member(value, "name")) && input && platform_json::is_object(*input)) {
        for (const char* key : {"file_path", "notebook_path"})
            if (const TextValue* p = platform_json::member(*input, key); p && platform_json::is_string(*p))
                paths.push_back(p->text());
    }
    // Runs for a matched tool call too, after its own paths were added, so calls nested inside it
    // are found as well.
    for (std::size_t i : platform_json::sorted_entries(value)) collect_edited_paths(value.value(i), paths);
}

TurnPlan plan_turn(const ClaudeRequest& request, const fs::path& root,
                   const std::optional<std::string>& engine_context) {
    std::string first = request.prompt;
    if (request.path && !request.path->empty())
        first = "Die gerade im Editor geöffnete Datei ist `" + *request.path + "`.\n\n" + request.prompt;

    std::string_view scope = request.scope ? engine_core::trim_space(*request.scope) : std::string_view();
    // "engine" is excluded by name because it would pass game_name. The name is checked before the
    // folder, so no path is built from an unchecked scope. For example, " chess " is trimmed and
    // accepted if spiele/chess is a game folder, while "Chess" fails on its capital letter.
    const bool game = !scope.empty() && scope != "engine" && game_name(scope) &&
                      project::is_game_folder(root / "spiele" / std::string(scope));
    // An unknown or malformed scope is no error: the turn runs with the engine focus and the
    // prompt has no focus text.
    if (!game) return {"engine", std::move(first), engine_context};

    const std::string g(scope);
    auto game_context = read_context(root / "spiele" / g / "CLAUDE.md");
    std::optional<std::string> system;
    const std::string focus_line = "# Fokus: Spiel " + g + "\n\n";
    // The engine context comes first and the game's follows under its focus heading. With only one
    // of them present that one stands alone, and with neither the system prompt stays unset.
    if (game_context && engine_context) {
        system = *engine_context + "\n\n---\n\n" + focus_line + *game_context;
    } else if (game_context) {
        system = focus_line + *game_context;
    } else {
        system = engine_context;
    }
    std::string prompt =
        "Fokus für diese Aufgabe: das Spiel `spiele/" + g +
        "`. Arbeite primär dort. Die Engine-Bibliotheken unter `engine/` und die geteilten Teile "
        "unter `spiele/common` sind erreichbar, ändere sie aber nur, wenn die Aufgabe es "
        "verlangt.\n\n" +
        first;
    return {g, std::move(prompt), std::move(system)};
}

std::vector<std::string> claude_arguments(const fs::path& root, const fs::path& settings_path,
                                          const std::optional<std::string>& session_id,
                                          const std::optional<std::string>& system_prompt) {
    std::vector<std::string> args = {"--print",           "--output-format",     "stream-json", "--verbose",
                                     "--permission-mode", "acceptEdits",         "--add-dir",   text_of(root),
                                     "--settings",        text_of(settings_path)};
    // A resumed conversation already carries the system prompt of its first turn.
    if (session_id) {
        args.insert(args.end(), {"--resume", *session_id});
    } else if (system_prompt) {
        // Reached only without a session. When a conversation is resumed under another scope, the
        // change therefore shows only in the focus text that plan_turn puts before the prompt.
        args.insert(args.end(), {"--append-system-prompt", *system_prompt});
    }
    return args;
}

std::string settings_json(const fs::path& hook_path) {
    using platform_json::json_object;
    const TextValue hook = json_object(
        {{"command", TextValue::of_text(text_of(hook_path))}, {"type", TextValue::of_text("command")}});
    // The "*" matcher makes the hook run before every tool call, whichever tool it is. The deny
    // list below stays empty, so these settings block no tool by themselves.
    const TextValue matcher =
        json_object({{"hooks", TextValue::of_seq({hook})}, {"matcher", TextValue::of_text("*")}});
    const TextValue settings =
        json_object({{"hooks", json_object({{"PreToolUse", TextValue::of_seq({matcher})}})},
                     {"permissions", json_object({{"deny", TextValue::of_seq()}})}});
    return pretty_json(settings);
}

}  // namespace engine_editor::claude
