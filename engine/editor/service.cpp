/*
 * Runs the editor's HTTP service: it validates the options, binds a loopback socket, and takes
 * requests on four threads until receiving fails. A request passes `head_refusal`, then `lane_of`
 * decides whether the worker answers it itself or hands it to a work lane; either way `answer`
 * makes the result and `send_answer` writes it out, as a plain reply or as a stream read from a
 * pipe. `Served` is filled completely during start and then shared by the workers, the lanes and
 * the server's head check, so it must outlive them. Shutdown depends on order: the workers are
 * joined first, then `stop_long_work` ends the lanes and child processes.
 */
#include "engine/editor/service.hpp"

#include <arpa/inet.h>
#include <unistd.h>

#include <cstdio>
#include <thread>

#include "build_paths.hpp"
#include "engine/core/text.hpp"
#include "engine/editor/ascii.hpp"
#include "engine/editor/child_process.hpp"
#include "engine/editor/claude.hpp"
#include "engine/editor/claude_auth.hpp"
#include "engine/editor/routes.hpp"
#include "engine/editor/static_files.hpp"
#include "engine/editor/work_lanes.hpp"
#include "engine/project/safe_write.hpp"

namespace engine_editor {

namespace fs = std::filesystem;
using engine_core::EngineError;
using engine_core::ErrorCode;

namespace {

bool starts_with(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

EngineError refusal(std::string message, std::optional<std::string> hint = std::nullopt) {
    EngineError e(ErrorCode::INVALID_ARGUMENT, std::move(message));
    if (hint) e = std::move(e).with_hint(std::move(*hint));
    return e;
}

bool is_loopback(const sockaddr_storage& address) {
    if (address.ss_family == AF_INET) {
        const auto& a = reinterpret_cast<const sockaddr_in&>(address);
        return (ntohl(a.sin_addr.s_addr) >> 24) == 127;
    }
    if (address.ss_family == AF_INET6) {
        const auto& a = reinterpret_cast<const sockaddr_in6&>(address);
        return IN6_IS_ADDR_LOOPBACK(&a.sin6_addr);
    }
    return false;
}

// The newline is joined to the text first, so the line goes out in one write call and is less
// likely to be split by output from another thread.
void say(const std::string& line) {
    std::string text = line + "\n";
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

// The two sources are kept apart because `check_token` asks more of a write whose token came from
// the cookie.
struct Tokens {
    std::optional<std::string> header;
    std::optional<std::string> cookie;
};

// The first usable header token wins. An Authorization value that does not start with exactly
// "Bearer " is passed over, so a later X-Editor-Token can still count. An X-Editor-Token with an
// empty value does count as presented, and so takes precedence over a cookie.
Tokens tokens_of(const http::Request& request) {
    Tokens t;
    for (const auto& [name, value] : request.headers) {
        if (t.header) break;
        if (http::equals_ignoring_case(name, "Authorization")) {
            if (starts_with(value, "Bearer "))
                t.header = std::string(engine_core::trim_space(std::string_view(value).substr(7)));
        } else if (http::equals_ignoring_case(name, "X-Editor-Token")) {
            t.header = std::string(engine_core::trim_space(value));
        }
    }
    for (const auto& [name, value] : request.headers) {
        if (t.cookie) break;
        if (!http::equals_ignoring_case(name, "Cookie")) continue;
        // Walks the pairs between semicolons. For "a=1; editor_token=abc" the first piece is
        // "a=1"; the second, once trimmed, starts with the 13 characters "editor_token=", so the
        // token is "abc". The first match ends the search.
        std::string_view rest = value;
        while (!t.cookie) {
            std::size_t semi = rest.find(';');
            std::string_view piece = engine_core::trim_space(rest.substr(0, semi));
            if (starts_with(piece, "editor_token=")) t.cookie = std::string(piece.substr(13));
            if (semi == std::string_view::npos) break;
            rest.remove_prefix(semi + 1);
        }
    }
    return t;
}

// The result is a view into the request's own header text, so it must not be used after the
// request is gone. An absent header gives nothing, while an empty one gives an empty view.
std::optional<std::string_view> trimmed_header(const http::Request& request, std::string_view name) {
    const std::string* v = request.header(name);
    if (!v) return std::nullopt;
    return engine_core::trim_space(*v);
}

// The authority of an origin: after the first "://", up to the first "/", "?" or "#".
std::optional<std::string_view> origin_authority(std::string_view origin) {
    std::size_t scheme = origin.find("://");
    // An Origin of "null", which browsers send for opaque origins, has no "://" and so has no
    // authority; `from_own_page` then treats it as foreign.
    if (scheme == std::string_view::npos) return std::nullopt;
    std::string_view rest = origin.substr(scheme + 3);
    rest = rest.substr(0, rest.find_first_of("/?#"));
    if (rest.empty()) return std::nullopt;
    return rest;
}

// Whether a request comes from this service's own page: its origin's authority is the Host it
// was sent to. Every other page is another origin, one on another loopback port included.
bool from_own_page(std::optional<std::string_view> origin, std::optional<std::string_view> host) {
    // A missing Origin or a missing Host gives false here. Callers that want to let a request
    // without an Origin through must test for that before calling.
    auto authority = origin ? origin_authority(*origin) : std::nullopt;
    return authority && host && equal_ignoring_ascii_case(*authority, *host);
}

// Without a token the only guard is the loopback address, and a page whose own host name was
// made to resolve to 127.0.0.1 would be inside it: so the Host must name this service itself,
// a loopback literal or localhost with the bound port.
bool host_is_this_service(std::optional<std::string_view> host, std::uint16_t port) {
    if (!host) return false;
    std::string_view name = host_without_port(*host);
    std::string_view rest = host->substr(name.size());
    if (rest.empty()) {
        // A Host without a port means the HTTP default, so it names this service just when the
        // bound port is 80.
        if (port != 80) return false;
    } else if (rest != ":" + std::to_string(port)) {
        return false;
    }
    if (equal_ignoring_ascii_case(name, "localhost") || name == "[::1]") return true;
    in_addr v4{};
    // `inet_pton` needs a terminated string, which a view does not promise, hence the copy. It
    // accepts nothing but a full dotted quad, so a host name that merely begins with "127." does
    // not pass.
    std::string text(name);
    return ::inet_pton(AF_INET, text.c_str(), &v4) == 1 && (ntohl(v4.s_addr) >> 24) == 127;
}

Reply forbidden_host() {
    return json_text_reply(
        403, R"({"error":"FORBIDDEN_HOST","message":"the Host header does not name this loopback service"})");
}

// The token check of the API routes. A write that carries the token only as the cookie must also
// come from this service's own page: the browser sends the cookie along with requests from other
// loopback ports too, which count as the same site.
std::optional<Reply> check_token(const http::Request& request, const Served& served, bool post) {
    if (!served.token) return std::nullopt;
    Tokens t = tokens_of(request);
    // A header token is decisive even when it is wrong: a valid cookie beside it is not tried.
    // Both operands are members of `t`, so the reference stays valid for the rest of the function.
    const std::optional<std::string>& presented = t.header ? t.header : t.cookie;
    if (!presented || !tokens_match(*presented, *served.token)) return unauthorized();
    // A cookie-only write without an Origin header is refused as well, since `from_own_page` needs
    // both headers. A header token skips this test because a browser does not attach one by
    // itself.
    if (post && !t.header &&
        !from_own_page(trimmed_header(request, "Origin"), trimmed_header(request, "Host")))
        return forbidden_origin();
    return std::nullopt;
}

// Turns an exception from an endpoint into a reply. `accept_loop` has no handler of its own, so an
// exception that got past this point on a spawned worker would end the whole process.
Reply guarded(const std::function<Reply()>& make) {
    try {
        return make();
    } catch (...) {
        return caught_fault();
    }
}

// Both views borrow from the request's target and are valid only as long as it is.
struct Target {
    std::string_view path;
    std::string_view query;
};

// "/api/tree?x=1" gives "/api/tree" and "x=1". Without a "?", `q` is `npos`, so the first `substr`
// takes the whole target and the query is empty.
Target split_target(std::string_view target) {
    std::size_t q = target.find('?');
    return {target.substr(0, q), q == std::string_view::npos ? std::string_view() : target.substr(q + 1)};
}

// Must classify paths the same way `answer` does: the assistant POST is matched before the route
// table, and `substr(5)` drops "/api/" so that the table sees the bare route name.
Lane lane_of(const http::Request& request) {
    const bool post = request.method == "POST";
    const std::string_view path = split_target(request.target).path;
    if (post && path == "/api/claude") return Lane::Assistant;
    if (starts_with(path, "/api/")) return route_lane(editor_routes(), post, path.substr(5));
    return Lane::Request;
}

// Takes over the pipe descriptor of a streamed answer. In that case `a.reply` is ignored, so the
// status and the headers, including the fixed security ones, are set here.
void send_answer(http::Exchange& exchange, Answer a) {
    if (a.stream_fd < 0) {
        (void)exchange.respond(a.reply.into_response());
        return;
    }
    int fd = a.stream_fd;
    http::Response response;
    response.status = 200;
    // The events are one JSON text per line and should reach the page as they happen;
    // "no-transform" and "X-Accel-Buffering: no" ask proxies in between not to alter or buffer
    // them.
    response.headers = {{"Content-Type", "application/x-ndjson; charset=utf-8"},
                        {"X-Content-Type-Options", "nosniff"},
                        {"Referrer-Policy", "no-referrer"},
                        {"X-Frame-Options", "SAMEORIGIN"},
                        {"Cache-Control", "no-cache, no-transform"},
                        {"X-Accel-Buffering", "no"}};
    // Each call blocks until the pipe has data and returns one chunk of up to 8192 bytes, which
    // need not end at a line boundary. End of file and a read error both end the stream; a read
    // interrupted by a signal is repeated.
    response.stream = [fd]() -> std::optional<std::string> {
        char buffer[8192];
        for (;;) {
            ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n > 0) return std::string(buffer, static_cast<std::size_t>(n));
            if (n < 0 && errno == EINTR) continue;
            return std::nullopt;
        }
    };
    (void)exchange.respond(response);  // a client gone mid-stream ends it like the turn's end
    ::close(fd);
}

Reply stream_failure(const std::error_code& error) {
    std::string body = R"({"error":"CLAUDE_STREAM","message":)";
    body += engine_core::json_string("cannot start the Claude stream: " + error.message());
    // `json_string` supplies the quotes as well as the escaping, so none are added around the
    // message here.
    body += "}";
    return json_text_reply(500, std::move(body));
}

}  // namespace

// Looks at the method, target and headers but never at the body, since the server's head check
// calls it before a body has been read. `handle` and `answer` call it again, so it must stay free
// of side effects.
std::optional<Reply> head_refusal(const http::Request& request, const Served& served) {
    const std::string& method = request.method;
    const bool post = method == "POST";
    auto host = trimmed_header(request, "Host");
    // With a token configured, the token protects the API and the Host may be any name, for
    // example that of a proxy in front.
    if (!served.token && !host_is_this_service(host, served.port)) return forbidden_host();
    // Without a token any page the browser shows may send a write here, so one that names its
    // origin must be this service's own page; callers that send no Origin (curl, scripts) pass.
    if (!served.token && post) {
        if (auto origin = trimmed_header(request, "Origin"); origin && !from_own_page(origin, host))
            return forbidden_origin();
    }
    const std::string_view path = split_target(request.target).path;
    if (post && path == "/api/claude") return check_token(request, served, true);
    // Comes before the general API check, so an unsupported method gets 405 whether or not a token
    // was presented.
    if (method != "GET" && method != "HEAD" && !post) return method_not_allowed();
    if (starts_with(path, "/api/")) return check_token(request, served, post);
    // Requests outside /api/ reach `answer` without a token check here; a POST among them is
    // turned away there.
    return std::nullopt;
}

http::Response Reply::into_response() const {
    http::Headers h{{"Content-Type", std::string(content_type)},
                    {"X-Content-Type-Options", "nosniff"},
                    {"Referrer-Policy", "no-referrer"},
                    {"X-Frame-Options", "SAMEORIGIN"}};
    // Extra headers are appended, not merged: one that repeats a fixed name would be sent a second
    // time, not replace it.
    for (const auto& header : headers) h.push_back(header);
    return http::Response::with_body(status, std::move(h), body);
}

Reply json_text_reply(std::uint16_t status, std::string body) {
    Reply r;
    r.status = status;
    r.body = std::move(body);
    return r;
}

Reply unauthorized() {
    return json_text_reply(401, R"({"error":"UNAUTHORIZED","message":"a valid editor token is required"})");
}
Reply forbidden_origin() {
    return json_text_reply(403,
                           R"({"error":"FORBIDDEN_ORIGIN","message":"a cross-origin write is refused"})");
}
Reply not_found() {
    return json_text_reply(404, R"({"error":"NOT_FOUND"})");
}
Reply method_not_allowed() {
    return json_text_reply(405, R"({"error":"METHOD_NOT_ALLOWED"})");
}
Reply service_stopping() {
    return json_text_reply(503, R"({"error":"UNAVAILABLE","message":"the editor is stopping"})");
}
Reply lane_full() {
    return json_text_reply(
        503, R"({"error":"BUSY","message":"too much work of this kind is waiting; try again shortly"})");
}

std::string_view host_without_port(std::string_view text) {
    // A bracketed IPv6 literal is cut at its closing bracket, and whatever follows is dropped
    // unexamined. `host_is_this_service` therefore checks the remainder itself.
    if (!text.empty() && text.front() == '[') {
        std::size_t close = text.find(']');
        if (close != std::string_view::npos) return text.substr(0, close + 1);
    }
    std::size_t colon = text.rfind(':');
    // Text without a port is returned whole, and so is text whose last colon is followed by
    // nothing or by a non-digit: "localhost:" and "localhost:80a" keep their colon and so match no
    // plain host name.
    if (colon == std::string_view::npos || colon + 1 == text.size()) return text;
    for (char c : text.substr(colon + 1))
        if (c < '0' || c > '9') return text;
    return text.substr(0, colon);
}

bool tokens_match(std::string_view presented, std::string_view expected) {
    if (presented.size() != expected.size()) return false;
    // Collects every differing bit, so one mismatch anywhere leaves it nonzero: "abc" against
    // "abd" gives 0x63 ^ 0x64 = 0x07. Two empty strings would match, which is why `start` refuses
    // an empty token.
    unsigned char diff = 0;
    for (std::size_t i = 0; i < presented.size(); ++i)
        diff |= static_cast<unsigned char>(presented[i] ^ expected[i]);
    // The volatile read keeps the compiler from turning the loop into an early-exit compare.
    volatile unsigned char result = diff;
    return result == 0;
}

std::optional<std::string> presented_token(const http::Request& request) {
    Tokens t = tokens_of(request);
    return t.header ? t.header : t.cookie;
}

// Repeats the refusals although `handle` has already made them, so the rules also hold for a
// caller that uses this function directly. A returned `stream_fd` of 0 or more belongs to the
// caller, who must close it.
Answer answer(const http::Request& request, const Served& served) {
    if (auto refused = head_refusal(request, served)) return {*refused};
    const bool post = request.method == "POST";
    const auto [path, query] = split_target(request.target);
    // A body sent with GET or HEAD is ignored: endpoints see an empty one.
    std::string_view body = post ? std::string_view(request.body) : std::string_view();

    if (post && path == "/api/claude") {
        if (!served.start_stream)
            return {stream_failure(std::make_error_code(std::errc::function_not_supported))};
        // Built anew for each turn from copies of the shared settings, so moving it into the
        // stream start leaves `served` untouched.
        ClaudeConfig config{served.root, served.claude_binary, served.engine_context,
                            served.claude_turn_timeout};
        auto started = served.start_stream(std::string(body), std::move(config), served.auth);
        if (!started) return {stream_failure(started.error())};
        return {Reply{}, *started};
    }
    if (starts_with(path, "/api/")) {
        RouteInput input{query, body, served};
        std::string_view name = path.substr(5);
        return {guarded([&] { return route_api(editor_routes(), post, name, input); })};
    }
    // `head_refusal` lets a POST to a path outside /api/ through; it ends here because pages are
    // only read.
    if (post) return {method_not_allowed()};
    return {guarded([&] { return static_page(path, query, served); })};
}

void handle(http::Exchange exchange, const Served& served) {
    const http::Request& request = exchange.request();
    // Refused before a lane is chosen, so a refused request takes up no place in a queue.
    if (auto refused = head_refusal(request, served)) {
        (void)exchange.respond(refused->into_response());
        return;
    }
    // Decided before the exchange is moved into the lane: `request` refers to the exchange's own
    // data and must not be used after that move.
    const Lane lane = lane_of(request);
    if (lane == Lane::Request || !served.lanes) return send_answer(exchange, answer(request, served));
    // The lane's thread answers it; `served` outlives the lanes (run joins them).
    served.lanes->submit(lane, std::move(exchange), [&served](http::Exchange& queued) {
        send_answer(queued, answer(queued.request(), served));
    });
}

void stop_long_work(const Served& served) {
    // The lanes close first, so that no queued work starts a new child while the running ones are
    // being stopped.
    if (served.lanes) served.lanes->close();
    if (served.preview) served.preview->close();
    if (served.auth) kill_pending(*served.auth);
    child_groups().stop_all(STOP_GRACE);
    // A turn ends soon after its program has: it reports, removes its work folder and closes.
    if (served.auth) (void)served.auth->wait_for_turns(STOP_GRACE);
    // Joined only after the children were told to stop, since a lane thread may be blocked waiting
    // for one of them. Once this returns, no lane thread uses `served` any more.
    if (served.lanes) served.lanes->join();
    // Comes last, when the lane threads that could start children are gone; children can be
    // started again from here on, for instance by another service in the same process.
    child_groups().reopen();
}

void accept_loop(const std::shared_ptr<http::Server>& server, const std::shared_ptr<Served>& served) {
    for (;;) {
        auto exchange = server->receive();
        // Receiving nothing is the sole way out of this loop, so `run` can join the workers only
        // once the server has stopped.
        if (!exchange) return;
        handle(std::move(*exchange), *served);
    }
}

std::optional<std::filesystem::path> default_static_dir() {
    std::error_code ec;
    // `canonical` fails for a path that does not exist, so a page that was never built ends up as
    // "nothing", not as an error.
    fs::path dir = fs::canonical(fs::path(ENGINE_EDITOR_WEB_DIST), ec);
    if (ec || !fs::is_directory(dir, ec)) return std::nullopt;
    return dir;
}

// Settles the options and paths before it binds, so a refused option never takes the port. No
// request is received here; that begins with `run`.
engine_core::Result<EditorService> EditorService::start(EditorOptions options) {
    const std::string bind_text = http::format_socket_address(options.bind);
    if (!is_loopback(options.bind))
        return std::unexpected(
            refusal("the editor binds loopback only, not " + bind_text +
                        "; it writes source files and must not be reachable off this machine directly",
                    "bind 127.0.0.1 or ::1 and reach it through Caddy, never the open network"));
    // An absent token and an empty one differ: absent means the caller chose to run without one
    // and gets a warning, while empty, as from a blank token file, is refused.
    if (!options.token) {
        say("the editor runs WITHOUT a token; it is reachable only on 127.0.0.1 and whatever sits in front "
            "of it is "
            "the only thing authenticating callers");
    } else if (options.token->empty()) {
        return std::unexpected(
            refusal("the editor refuses to start without a token: an unauthenticated editor is a remote "
                    "file-write hole",
                    "pass --token <value>, --token-file <path>, or --no-token"));
    }

    std::error_code ec;
    if (!fs::is_directory(options.project, ec))
        return std::unexpected(
            refusal("the project root " + options.project.string() + " is not a directory",
                    "pass --project <dir> pointing at the engine or game project to edit"));
    fs::path root = fs::canonical(options.project, ec);
    if (ec)
        return std::unexpected(
            refusal("the project root " + options.project.string() + " cannot be resolved: " + ec.message()));

    // A directory the caller named must exist and resolve, or the start fails. The default one may
    // be missing, and then the built-in page is served.
    std::optional<fs::path> static_dir;
    if (options.static_dir) {
        fs::path dir = fs::canonical(*options.static_dir, ec);
        if (ec)
            return std::unexpected(
                refusal("--static-dir " + options.static_dir->string() + " cannot be read: " + ec.message(),
                        "point it at the built web UI, the vite dist directory"));
        if (!fs::is_directory(dir, ec))
            return std::unexpected(refusal("--static-dir " + dir.string() + " is not a directory"));
        static_dir = dir;
    } else {
        static_dir = default_static_dir();
    }

    // Optional, so nothing here fails the start. If the given path is not a regular file, the
    // project's default is tried, and if that is missing too the context stays empty.
    std::optional<fs::path> context;
    if (options.engine_context && fs::is_regular_file(*options.engine_context, ec)) {
        fs::path c = fs::canonical(*options.engine_context, ec);
        if (!ec) context = c;
    } else if (fs::is_regular_file(claude::default_engine_context(root), ec)) {
        context = claude::default_engine_context(root);
    }

    // Binding comes before the cleanup of stale temporaries below, so a start that fails on a
    // taken port has not touched the project's files.
    auto server = http::Server::bind(options.bind, options.bind_length);
    if (!server)
        return std::unexpected(
            refusal("cannot bind the editor service to " + bind_text + ": " + server.error(),
                    "another service may already hold that port; pass a free --bind"));
    // What a write of a service that was killed left behind; before the first request, so that no
    // write of this one can be mistaken for it (and a live one of another writer holds its lock).
    (void)engine_project::remove_stale_temporaries(root);

    // With port 0 the lines name the port the system chose, so a caller can connect to it.
    sockaddr_storage bound = options.bind;
    // `is_loopback` has let only the two IP families through, so whatever is not IPv6 is IPv4. The
    // port field is in network byte order, hence `htons`.
    if (bound.ss_family == AF_INET6) {
        reinterpret_cast<sockaddr_in6&>(bound).sin6_port = htons((*server)->port());
    } else {
        reinterpret_cast<sockaddr_in&>(bound).sin_port = htons((*server)->port());
    }
    const std::string bound_text = http::format_socket_address(bound);
    // Without a token nothing is required for /api, and the warning above has said so.
    say("engine editor listening on http://" + bound_text +
        (options.token ? " (token required for /api)" : ""));
    if (static_dir) {
        say("serving the web UI from " + static_dir->string());
    } else {
        say("serving the built-in page (no web/dist found)");
    }
    if (options.open) say("open this URL in a browser: http://" + bound_text + "/");

    auto served = std::make_shared<Served>();
    served->root = root;
    served->token = std::move(options.token);
    served->static_dir = std::move(static_dir);
    served->game_binary = std::move(options.game_binary);
    served->claude_binary = std::move(options.claude_binary);
    served->engine_context = std::move(context);
    // The port really bound, not the requested one: if port 0 was asked for and the system chose
    // 41234, the Host rule must compare with ":41234".
    served->port = (*server)->port();
    // Reads the binary path from `served`, because the one in `options` was moved away above; the
    // assignments must stay ahead of the two `create` calls.
    served->preview = PreviewState::create(root, served->game_binary);
    served->auth = AuthState::create(served->claude_binary);
    served->start_stream = claude::start_stream;
    // Called for work a lane does not take or will not start. `closed` tells a stopping service
    // from a full queue; both are answered 503, with different bodies.
    served->lanes = std::make_shared<WorkLanes>([](http::Exchange& exchange, bool closed) {
        (void)exchange.respond((closed ? service_stopping() : lane_full()).into_response());
    });
    // The pipeline's refusals reach a request before its body is read or "100 Continue" is sent.
    (*server)->set_head_check([served](const http::Request& head) -> std::optional<http::Response> {
        // The check captured its own share of `served`, so the context stays alive for as long as
        // the server keeps the check.
        if (auto refused = head_refusal(head, *served)) return refused->into_response();
        return std::nullopt;
    });
    return EditorService(std::move(*server), std::move(served), bound_text);
}

engine_core::Result<void> EditorService::run(EditorService service) {
    std::vector<std::thread> workers;
    // Three threads plus the calling one make four loops. Each thread holds its own shares of the
    // server and the context.
    for (int i = 0; i < 3; ++i)
        workers.emplace_back(
            [server = service.server_, served = service.served_] { accept_loop(server, served); });
    accept_loop(service.server_, service.served_);
    for (auto& worker : workers) worker.join();
    // Must follow the joins: with no worker left, nobody can submit to a lane that is closing.
    // `service` still owns the context here, which the queued callbacks refer to by plain
    // reference.
    stop_long_work(*service.served_);
    return {};
}

engine_core::Result<void> serve(EditorOptions options) {
    auto service = ENGINE_TRY(EditorService::start(std::move(options)));
    return EditorService::run(std::move(service));
}

}  // namespace engine_editor
