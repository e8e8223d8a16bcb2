/*
 * Checks the files an assistant turn reports as edited and writes one JSON event per distinct
 * report to the descriptor out, then a closing "done" event with the totals. A reported path is
 * first brought to a "/"-separated form below the root, then asked against the locks, then
 * resolved, and only then is the file looked at. Whichever stage says no ends the work on that
 * path and puts it on the refused list. A file that fails validation is not refused: it stays
 * among the changed ones with status "invalid".
 */
#include "engine/editor/post_turn.hpp"

#include <algorithm>

#include "engine/editor/claude_guard.hpp"
#include "engine/editor/event_stream.hpp"
#include "engine/editor/project_api.hpp"
#include "engine/project/path_text.hpp"
#include "engine/project/validation.hpp"
#include "platform/json/tree.hpp"

namespace engine_editor::claude {

namespace {

namespace fs = std::filesystem;
using platform_json::json_object;
using platform_json::text_or_null;
using platform_json::TextValue;

// Both this and UNRESOLVED are sent under the event "outside_tree". This one is for an absolute
// path that does not begin with the root, the other for a path that could not be resolved below
// it.
constexpr std::string_view OUTSIDE = "Claude reported editing a path outside the project tree; refused";
constexpr std::string_view UNRESOLVED =
    "a changed path could not be resolved inside the project tree; refused";
constexpr std::string_view LOCKED = "Claude reported editing a locked path; refused";

// The part of an absolute path below the root, component by component; nothing when the path
// does not begin with the root.
std::optional<std::string> below_root(const fs::path& root, const fs::path& path) {
    // Comparing whole components keeps "/root2/a" from passing as a path below "/root", which a
    // comparison of text prefixes would allow. Nothing is looked up on disk, so a root and a path
    // that reach the same folder through different links do not match. The root itself gives "".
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

// fs::status follows links, so the type is that of the file behind one. A missing file is not
// caught by the test for odd types; it goes on to validate_on_disk, whose failure becomes an
// "invalid" record like a parse error.
TextValue file_record(const engine_project::ProjectPath& target) {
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
    if (kind)
        return json_object({{"kind", TextValue::of_text(std::string(*kind))},
                            {"path", TextValue::of_text(target.relative)},
                            {"status", TextValue::of_text("ok")}});
    const auto& e = kind.error();
    return json_object({{"error", TextValue::of_text(std::string(engine_core::as_str(e.code)))},
                        {"hint", text_or_null(e.hint)},
                        {"line", e.line ? TextValue::of_unsigned(*e.line) : TextValue::of_unit()},
                        {"message", TextValue::of_text(e.message)},
                        {"path", TextValue::of_text(target.relative)},
                        {"status", TextValue::of_text("invalid")}});
}

}  // namespace

void post_turn(int out, const fs::path& root, const std::vector<std::string>& changed,
               std::string_view stderr_text, std::optional<int> exit_code) {
    // The views point into the strings of changed, which outlives this call. Reports are compared
    // as raw text before any conversion, so "levels\a.txt" and "levels/a.txt" are checked
    // separately.
    std::vector<std::string_view> seen;
    TextValue records = TextValue::of_seq();
    TextValue refused = TextValue::of_seq();
    // Sends the event at once and also notes the path for the closing event, where
    // "locked_refused" thus holds outside and locked paths alike. The result of emit is dropped,
    // here and below, so a failed write does not stop the remaining checks.
    auto refuse = [&](std::string_view event, std::string_view path, std::string_view message) {
        (void)emit(out, json_object({{"event", TextValue::of_text(std::string(event))},
                                     {"kind", TextValue::of_text("editor")},
                                     {"message", TextValue::of_text(std::string(message))},
                                     {"path", TextValue::of_text(std::string(path))}}));
        refused.push(TextValue::of_text(std::string(path)));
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
        // Has to come before the lock check and the resolving, which then both see "/" as the
        // separator: "levels\b.ron" becomes "levels/b.ron".
        std::replace(relative.begin(), relative.end(), '\\', '/');

        // Asked before resolving, so a locked path is reported as locked even if no such file
        // exists.
        if (turn_locked(relative) || project::is_locked(relative)) {
            refuse("locked", relative, LOCKED);
            continue;
        }
        auto target = project::resolve_in_project(root, relative);
        if (!target) {
            refuse("outside_tree", relative, UNRESOLVED);
            continue;
        }
        // Asked again for the resolved form, because that is the path validated below. The event
        // still shows the path as it was before resolving.
        if (turn_locked(target->relative)) {
            refuse("locked", relative, LOCKED);
            continue;
        }
        // The record is copied into the event and then moved into the list, so the "changed" entry
        // of the closing event equals what was sent here.
        TextValue record = file_record(*target);
        (void)emit(out, json_object({{"event", TextValue::of_text("validated")},
                                     {"file", record},
                                     {"kind", TextValue::of_text("editor")}}));
        records.push(std::move(record));
    }
    (void)emit(
        out, json_object({{"changed", std::move(records)},
                          {"event", TextValue::of_text("done")},
                          {"exit_code", exit_code ? TextValue::of_signed(*exit_code) : TextValue::of_unit()},
                          {"kind", TextValue::of_text("editor")},
                          {"locked_refused", std::move(refused)},
                          {"stderr", TextValue::of_text(truncate(stderr_text, STDERR_LIMIT))}}));
}

}  // namespace engine_editor::claude
