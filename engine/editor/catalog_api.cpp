/*
 * Answers the two catalog requests by running the game program on the sent text and turning its
 * JSON report into an HTTP reply. Both requests parse the payload, call check() and stop at the
 * first failure, whose finished reply travels back as the error of a Result. A report that is not
 * "ok" becomes a 422 through catalog_error_reply. Parsing then returns the program's output, while
 * saving goes on to write the report's canonical text.
 */
#include "engine/editor/catalog_api.hpp"

#include "engine/editor/game_calls.hpp"
#include "engine/editor/project_api.hpp"
#include "engine/project/content_hash.hpp"
#include "engine/project/validation.hpp"
#include "platform/json/tree.hpp"

namespace engine_editor::project {

namespace fs = std::filesystem;
using platform_json::TextValue;

namespace {

using platform_json::member;

// A report with no "status", or with one that is not a string, counts as not ok, so it ends in the
// 422 reply.
bool reports_ok(const TextValue& report) {
    const TextValue* status = member(report, "status");
    return status && platform_json::is_text(*status, "ok");
}

// The check of `content` by the game program: its parsed report and the text as printed, or the
// finished error reply.
struct Checked {
    TextValue report;
    std::string text;
};

engine_core::Result<Checked, Reply> check(const std::string& content, const fs::path& root,
                                          const std::optional<fs::path>& game_binary,
                                          const ChildLimits& limits) {
    auto program = discover_game_binary(game_binary, root);
    if (!program) return std::unexpected(game_binary_missing());
    auto text = run_game_json(*program, {"check", "--catalog", "-", "--json"}, content, limits);
    if (!text) return std::unexpected(std::move(text.error()));
    auto report = platform_json::parse_tree(*text);
    if (!report) {
        // "parse error at line 1, column 1: expected value"
        const platform_json::JsonError& e = report.error();
        // The parser may give no position; the default JsonPosition then fills the line and column
        // of the message.
        const platform_json::JsonPosition at = e.position.value_or(platform_json::JsonPosition{});
        return std::unexpected(game_binary_bad_output("not JSON: parse error at line " +
                                                      std::to_string(at.line) + ", column " +
                                                      std::to_string(at.column) + ": " + e.message));
    }
    return Checked{std::move(*report), std::move(*text)};
}

}  // namespace

// "error" and "message" must be strings, so a value of another type gives way to the fallback just
// as a missing one does. "file", "hint" and "line" are copied whatever their type: a line of "x"
// stays "x".
Reply catalog_error_reply(const TextValue& report) {
    auto text_or = [&](const char* key, const char* fallback) {
        const TextValue* v = member(report, key);
        return v && platform_json::is_string(*v) ? *v : TextValue::of_text(fallback);
    };
    auto copied = [&](const char* key) {
        const TextValue* v = member(report, key);
        return v ? *v : TextValue::of_unit();
    };
    const TextValue body =
        platform_json::json_object({{"column", TextValue::of_unit()},
                                    {"error", text_or("code", "CATALOG_INVALID")},
                                    {"file", copied("file")},
                                    {"hint", copied("hint")},
                                    {"line", copied("line")},
                                    {"message", text_or("message", "the catalog is invalid")}});
    return json_text_reply(422, platform_json::json_text(body, platform_json::JsonStyle::Compact,
                                                         platform_json::KeyOrder::Sorted));
}

Reply catalog_parse(std::string_view body, const fs::path& root, const std::optional<fs::path>& game_binary,
                    const ChildLimits& limits) {
    auto payload = parse_payload(body);
    if (!payload) return std::move(payload.error());
    auto checked = check(payload->content, root, game_binary, limits);
    if (!checked) return std::move(checked.error());
    // Reaching this point means only that the program ran and printed JSON; its verdict on the
    // catalog is read here.
    if (!reports_ok(checked->report)) return catalog_error_reply(checked->report);
    // The printed text is sent on instead of the parsed tree, so key order and spacing stay as the
    // program wrote them.
    return json_text_reply(200, std::move(checked->text));
}

Reply catalog_save(std::string_view body, const fs::path& root, const std::optional<fs::path>& game_binary,
                   const ChildLimits& limits) {
    auto payload = parse_payload(body);
    if (!payload) return std::move(payload.error());
    // The path is resolved and its category tested before the program is started, so a wrong path
    // gets its own 400 even where no game program can be found.
    auto target = resolve_in_project(root, payload->path);
    if (!target) return std::move(target.error());
    if (engine_project::category_of(target->relative) != "catalog")
        return plain_error(400, "NOT_A_CATALOG", "the catalog save endpoint writes only catalog.ron");
    (void)is_locked(target->relative);
    // The check comes before the write, so a refused text leaves the file on disk as it was.
    auto checked = check(payload->content, root, game_binary, limits);
    if (!checked) return std::move(checked.error());
    if (!reports_ok(checked->report)) return catalog_error_reply(checked->report);
    // This points into checked->report, and `text` below refers to the same string, so `checked`
    // must stay alive and unmoved until the answer is built.
    const TextValue* canonical = member(checked->report, "canonical");
    if (!canonical || !platform_json::is_string(*canonical))
        return game_binary_bad_output("reported ok but returned no canonical text");
    const std::string& text = canonical->text();
    if (auto written = write_checked(root, *target, text, payload->base, payload->base_none); !written)
        return std::move(written.error());
    // Size and hash describe the canonical text, not the text sent: "ok   b  a" comes back as
    // "b\na\n" with 4 bytes.
    const TextValue answer =
        platform_json::json_object({{"bytes", TextValue::of_unsigned(text.size())},
                                    {"canonical", TextValue::of_text(text)},
                                    {"path", TextValue::of_text(target->relative)},
                                    {"sha256", TextValue::of_text(engine_project::sha256_hex(text))},
                                    {"status", TextValue::of_text("saved")}});
    return json_text_reply(200, platform_json::json_text(answer, platform_json::JsonStyle::Compact,
                                                         platform_json::KeyOrder::Sorted));
}

}  // namespace engine_editor::project
