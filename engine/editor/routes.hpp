#pragma once
// The API surface under "/api/": which route name and method reach which operation. Names are
// compared exactly; a name known only for the other method answers 405, any other 404. A fault
// (an exception) escaping an operation is answered 500 and the worker goes on.

#include <functional>
#include <string_view>
#include <vector>

#include "engine/editor/service.hpp"
#include "engine/editor/work_lanes.hpp"

namespace engine_editor {

struct RouteInput {
    std::string_view query;  // raw, not decoded
    std::string_view body;   // POST only
    const Served& served;
};

using Operation = std::function<Reply(const RouteInput&)>;

struct Route {
    std::string_view name;
    Operation operation;        // empty: the route exists but its endpoint is not part of this build
    Lane lane = Lane::Request;  // where it runs: long work has a lane of its own
};

struct RouteTables {
    std::vector<Route> read;   // GET and HEAD
    std::vector<Route> write;  // POST
};

// The editor's own tables.
const RouteTables& editor_routes();

// The lane of the route the name reaches; Lane::Request for any other name.
Lane route_lane(const RouteTables& tables, bool post, std::string_view name);

// Routes one API request (the token check has passed): `post` picks the write table.
Reply route_api(const RouteTables& tables, bool post, std::string_view name, const RouteInput& input);

// The fixed reply of "health" and "version".
Reply health();

// 500 with the fixed INTERNAL body, for a fault caught while a reply was prepared.
Reply caught_fault();

}  // namespace engine_editor
