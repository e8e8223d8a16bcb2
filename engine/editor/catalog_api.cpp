#include "engine/editor/catalog_api.hpp"

#include <nlohmann/json.hpp>

#include "engine/editor/game_calls.hpp"
#include "engine/editor/project_api.hpp"
#include "engine/project/validation.hpp"

namespace engine_editor::project {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

const json* member(const json& report, const char* key) {
    if (!report.is_object()) return nullptr;
    auto it = report.find(key);
    return it == report.end() ? nullptr : &*it;
}

bool reports_ok(const json& report) {
    const json* status = member(report, "status");
    return status && status->is_string() && *status == "ok";
}

// The check of `content` by the game program: its parsed report and the text as printed, or the
// finished error reply.
struct Checked {
    json report;
    std::string text;
};

engine_core::Result<Checked, Reply> check(const std::string& content, const fs::path& root,
                                          const std::optional<fs::path>& game_binary,
                                          const ChildLimits& limits) {
    auto program = discover_game_binary(game_binary, root);
    if (!program) return std::unexpected(game_binary_missing());
    auto text = run_game_json(*program, {"check", "--catalog", "-", "--json"}, content, limits);
    if (!text) return std::unexpected(std::move(text.error()));
    try {
        json report = json::parse(*text);
        return Checked{std::move(report), std::move(*text)};
    } catch (const json::parse_error& e) {
        // The library's text after its "[json.exception...] " tag.
        std::string_view what = e.what();
        if (std::size_t tag = what.find("] "); what.starts_with('[') && tag != std::string_view::npos)
            what.remove_prefix(tag + 2);
        return std::unexpected(game_binary_bad_output("not JSON: " + std::string(what)));
    }
}

}  // namespace

Reply catalog_error_reply(const json& report) {
    auto text_or = [&](const char* key, const char* fallback) {
        const json* v = member(report, key);
        return v && v->is_string() ? *v : json(fallback);
    };
    auto copied = [&](const char* key) {
        const json* v = member(report, key);
        return v ? *v : json(nullptr);
    };
    const json body = {{"column", nullptr},      {"error", text_or("code", "CATALOG_INVALID")},
                       {"file", copied("file")}, {"hint", copied("hint")},
                       {"line", copied("line")}, {"message", text_or("message", "the catalog is invalid")}};
    return json_text_reply(422, body.dump(-1, ' ', false, json::error_handler_t::replace));
}

Reply catalog_parse(std::string_view body, const fs::path& root, const std::optional<fs::path>& game_binary,
                    const ChildLimits& limits) {
    auto payload = parse_payload(body);
    if (!payload) return std::move(payload.error());
    auto checked = check(payload->content, root, game_binary, limits);
    if (!checked) return std::move(checked.error());
    if (!reports_ok(checked->report)) return catalog_error_reply(checked->report);
    return json_text_reply(200, std::move(checked->text));
}

Reply catalog_save(std::string_view body, const fs::path& root, const std::optional<fs::path>& game_binary,
                   const ChildLimits& limits) {
    auto payload = parse_payload(body);
    if (!payload) return std::move(payload.error());
    auto target = resolve_in_project(root, payload->path);
    if (!target) return std::move(target.error());
    if (engine_project::category_of(target->relative) != "catalog")
        return plain_error(400, "NOT_A_CATALOG", "the catalog save endpoint writes only catalog.ron");
    (void)is_locked(target->relative);
    auto checked = check(payload->content, root, game_binary, limits);
    if (!checked) return std::move(checked.error());
    if (!reports_ok(checked->report)) return catalog_error_reply(checked->report);
    const json* canonical = member(checked->report, "canonical");
    if (!canonical || !canonical->is_string())
        return game_binary_bad_output("reported ok but returned no canonical text");
    const std::string& text = canonical->get_ref<const std::string&>();
    if (auto written = engine_project::atomic_write(root, target->relative, text); !written)
        return error_reply(500, written.error());
    const json answer = {
        {"bytes", text.size()}, {"canonical", text}, {"path", target->relative}, {"status", "saved"}};
    return json_text_reply(200, answer.dump(-1, ' ', false, json::error_handler_t::replace));
}

}  // namespace engine_editor::project
