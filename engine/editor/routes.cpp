/*
 * Maps an API route name and method to the function that answers it. One static pair of tables,
 * for reading and for writing, holds a captureless lambda per route, and each lambda picks from
 * RouteInput just the parts its operation takes. The same tables serve two questions: route_lane
 * says where a request should run, and route_api runs it and turns the outcome into a reply. Both
 * functions take the tables as a parameter, so they work as well with tables other than the
 * editor's own.
 */
#include "engine/editor/routes.hpp"

#include <algorithm>

#include "engine/editor/catalog_api.hpp"
#include "engine/editor/claude_auth.hpp"
#include "engine/editor/game_calls.hpp"
#include "engine/editor/launcher_api.hpp"
#include "engine/editor/locale_tools.hpp"
#include "engine/editor/project_api.hpp"
#include "engine/editor/scene_preview.hpp"
#include "engine/editor/szenario.hpp"
#include "engine/editor/theme_api.hpp"
#include "engine/editor/ui_preview.hpp"

namespace engine_editor {

namespace {

// The result points into the vector, so it holds only while the table stays unchanged; null means
// no such name. The scan stops at the first match, so a second route with the same name in one
// table would never be reached.
const Route* find(const std::vector<Route>& table, std::string_view name) {
    auto it = std::find_if(table.begin(), table.end(), [&](const Route& r) { return r.name == name; });
    return it == table.end() ? nullptr : &*it;
}

// Answers a route whose operation is empty: the name is known, so it gets 501 rather than 404.
Reply not_built() {
    return json_text_reply(
        501, R"({"error":"NOT_IMPLEMENTED","message":"this endpoint is not part of this build"})");
}

}  // namespace

Reply health() {
    return json_text_reply(200, R"({"name":"engine-editor","status":"ok","version":"0.1.0","wave":"E4"})");
}

// The body is fixed text, so nothing from the exception itself reaches the client.
Reply caught_fault() {
    return json_text_reply(
        500, R"({"error":"INTERNAL","message":"the editor caught a panic handling this request"})");
}

const RouteTables& editor_routes() {
    // Built once on the first call, with initialisation the language makes thread-safe, and then
    // shared by reference. The first list is read, the second write; "file" stands in both, so GET
    // reads a file and POST writes one.
    static const RouteTables TABLES{
        {
            {"tree", [](const RouteInput& in) { return project::tree(in.served.root); }},
            {"file", [](const RouteInput& in) { return project::read(in.query, in.served.root); }},
            {"games", [](const RouteInput& in) { return project::games(in.served.root); }},
            {"project", [](const RouteInput& in) { return project::project(in.query, in.served.root); }},
            {"plugin-config",
             [](const RouteInput& in) {
                 // Routes that hand over game_binary also name a lane, Game here and Run for
                 // szenario-run. An entry without a lane falls back to Lane::Request, so a new
                 // route that starts a long child process needs one spelled out.
                 return project::plugin_config(in.served.root, in.served.game_binary);
             },
             Lane::Game},
            {"catalog-schema",
             [](const RouteInput& in) {
                 return project::catalog_schema(in.served.root, in.served.game_binary);
             },
             Lane::Game},
            {"service-manifest",
             [](const RouteInput& in) {
                 return project::service_manifest(in.served.root, in.served.game_binary);
             },
             Lane::Game},
            {"launcher-config",
             [](const RouteInput& in) { return project::launcher_config(in.query, in.served.root); }},
            {"locale-list", [](const RouteInput& in) { return locale_list(in.served.root); }},
            {"claude/auth-status", [](const RouteInput& in) { return auth_status(*in.served.auth); },
             Lane::Tool},
            {"health", [](const RouteInput&) { return health(); }},
            {"version", [](const RouteInput&) { return health(); }},
        },
        {
            {"file", [](const RouteInput& in) { return project::write(in.body, in.served.root); }},
            {"validate", [](const RouteInput& in) { return project::validate(in.body, in.served.root); }},
            {"szenario-run",
             [](const RouteInput& in) {
                 return project::szenario_run(in.body, in.served.root, in.served.game_binary);
             },
             Lane::Run},
            {"catalog-parse",
             [](const RouteInput& in) {
                 return project::catalog_parse(in.body, in.served.root, in.served.game_binary);
             },
             Lane::Game},
            {"catalog-save",
             [](const RouteInput& in) {
                 return project::catalog_save(in.body, in.served.root, in.served.game_binary);
             },
             Lane::Game},
            {"launcher-save",
             [](const RouteInput& in) { return project::launcher_save(in.body, in.served.root); }},
            {"theme-read", [](const RouteInput& in) { return project::theme_read(in.body, in.served.root); }},
            {"theme-save", [](const RouteInput& in) { return project::theme_save(in.body, in.served.root); }},
            {"preview", [](const RouteInput& in) { return preview::preview(in.body, *in.served.preview); },
             Lane::Preview},
            {"ui-preview",
             [](const RouteInput& in) { return preview::ui_preview(in.body, *in.served.preview); },
             Lane::Preview},
            {"locale-translate",
             [](const RouteInput& in) {
                 // This one takes claude_binary instead of the game binary and shares Lane::Tool
                 // with the sign-in routes.
                 return locale_translate(in.body, in.served.root, in.served.claude_binary);
             },
             Lane::Tool},
            {"claude/auth-start", [](const RouteInput& in) { return auth_start(in.served.auth); },
             Lane::Tool},
            {"claude/auth-code", [](const RouteInput& in) { return auth_code(in.body, *in.served.auth); },
             Lane::Tool},
            {"claude/logout", [](const RouteInput& in) { return auth_logout(*in.served.auth); }},
            {"claude/new", [](const RouteInput& in) { return auth_new(*in.served.auth); }},
        },
    };
    return TABLES;
}

// An unknown name or a wrong method is no error here: the caller gets Lane::Request, and route_api
// gives the refusal later. A POST to "tree" finds nothing in write, so it runs in Lane::Request
// and ends as 405.
Lane route_lane(const RouteTables& tables, bool post, std::string_view name) {
    const Route* route = find(post ? tables.write : tables.read, name);
    return route ? route->lane : Lane::Request;
}

Reply route_api(const RouteTables& tables, bool post, std::string_view name, const RouteInput& input) {
    const auto& own = post ? tables.write : tables.read;
    const auto& other = post ? tables.read : tables.write;
    if (const Route* route = find(own, name)) {
        // Tested before the call because invoking an empty std::function would throw and come out
        // as 500 instead of 501.
        if (!route->operation) return not_built();
        try {
            // Returned from inside the try, so a throw from the operation is caught whatever its
            // type.
            return route->operation(input);
        } catch (...) {
            return caught_fault();
        }
    }
    // Reached only when the method's own table lacks the name; the other table then decides
    // between 405 and 404.
    if (find(other, name)) return method_not_allowed();
    return not_found();
}

}  // namespace engine_editor
