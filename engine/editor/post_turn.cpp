#include "engine/editor/post_turn.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "engine/editor/claude_guard.hpp"
#include "engine/editor/event_stream.hpp"
#include "engine/editor/project_api.hpp"
#include "engine/project/path_text.hpp"
#include "engine/project/validation.hpp"

namespace engine_editor::claude {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr std::string_view OUTSIDE = "Claude reported editing a path outside the project tree; refused";
constexpr std::string_view UNRESOLVED =
    "a changed path could not be resolved inside the project tree; refused";
constexpr std::string_view LOCKED = "Claude reported editing a locked path; refused";

// The part of an absolute path below the root, component by component; nothing when the path
// does not begin with the root.
std::optional<std::string> below_root(const fs::path& root, const fs::path& path) {
    auto r = root.begin();
    auto p = path.begin();
    for (; r != root.end(); ++r, ++p) {
        if (r->empty()) continue;  // the empty last part of a root written with a trailing "/"
        if (p == path.end() || *p != *r) return std::nullopt;
    }
    std::string rest;
    for (; p != path.end(); ++p) {
        if (p->empty()) continue;
        if (!rest.empty()) rest += '/';
        rest += engine_project::lossy_utf8(p->string());
    }
    return rest;
}

json text_or_null(const std::optional<std::string>& text) {
    return text ? json(*text) : json(nullptr);
}

json file_record(const engine_project::ProjectPath& target) {
    std::error_code ec;
    auto status = fs::status(target.full, ec);
    engine_core::Result<std::string_view> kind = "";
    if (fs::exists(status) && !fs::is_regular_file(status)) {
        // A FIFO or a device would block the read, or never end it.
        kind = engine_core::fail(engine_core::ErrorCode::IO_READ_FAILED,
                                 "cannot read " + target.full.string() + ": not a regular file");
    } else {
        kind = engine_project::validate_on_disk(target.full, target.relative);
    }
    if (kind) return {{"kind", *kind}, {"path", target.relative}, {"status", "ok"}};
    const auto& e = kind.error();
    return {{"error", engine_core::as_str(e.code)},
            {"hint", text_or_null(e.hint)},
            {"line", e.line ? json(*e.line) : json(nullptr)},
            {"message", e.message},
            {"path", target.relative},
            {"status", "invalid"}};
}

}  // namespace

void post_turn(int out, const fs::path& root, const std::vector<std::string>& changed,
               std::string_view stderr_text, std::optional<int> exit_code) {
    std::vector<std::string_view> seen;
    json records = json::array();
    json refused = json::array();
    auto refuse = [&](std::string_view event, std::string_view path, std::string_view message) {
        (void)emit(out, {{"event", event}, {"kind", "editor"}, {"message", message}, {"path", path}});
        refused.push_back(path);
    };
    for (const std::string& reported : changed) {
        if (std::find(seen.begin(), seen.end(), reported) != seen.end()) continue;
        seen.push_back(reported);

        std::string relative;
        if (fs::path(reported).is_absolute()) {
            auto rest = below_root(root, fs::path(reported));
            if (!rest) {
                refuse("outside_tree", reported, OUTSIDE);
                continue;
            }
            relative = std::move(*rest);
        } else {
            relative = reported;
        }
        std::replace(relative.begin(), relative.end(), '\\', '/');

        if (turn_locked(relative) || project::is_locked(relative)) {
            refuse("locked", relative, LOCKED);
            continue;
        }
        auto target = project::resolve_in_project(root, relative);
        if (!target) {
            refuse("outside_tree", relative, UNRESOLVED);
            continue;
        }
        if (turn_locked(target->relative)) {
            refuse("locked", relative, LOCKED);
            continue;
        }
        json record = file_record(*target);
        (void)emit(out, {{"event", "validated"}, {"file", record}, {"kind", "editor"}});
        records.push_back(std::move(record));
    }
    (void)emit(out, {{"changed", std::move(records)},
                     {"event", "done"},
                     {"exit_code", exit_code ? json(*exit_code) : json(nullptr)},
                     {"kind", "editor"},
                     {"locked_refused", std::move(refused)},
                     {"stderr", truncate(stderr_text, STDERR_LIMIT)}});
}

}  // namespace engine_editor::claude
