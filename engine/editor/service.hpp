#pragma once
// The editor service: a loopback HTTP service over one game project. `EditorService::start`
// checks the options in a fixed order and binds; `EditorService::run` serves on four workers
// until the server stops. Every request goes through `handle`: the Host rule (without a token),
// the token, the origin rules, then the API routes or the static page. Long work (previews,
// playthrough runs, game program calls, assistant turns) leaves the workers for a lane of its own
// (work_lanes.hpp), so the short routes stay answered while it runs.
//
// When the server stops, `run` ends the long work before it returns: queued work is answered 503
// and never started, every child's process group is asked to end (and killed after a grace
// time), and the assistant's turns are waited for, so that their work folders are gone.
//
//     auto service = EditorService::start(std::move(options));  // refusals: INVALID_ARGUMENT
//     if (!service) return std::unexpected(service.error());
//     // ... the caller prints its own status line ...
//     EditorService::run(std::move(*service));                  // returns once stopped
//
// Nothing here prints except the start lines, on standard error; the token is never printed.

#include <netinet/in.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "engine/core/error.hpp"
#include "engine/editor/http_server.hpp"
#include "engine/editor/shared_state.hpp"

namespace engine_editor {

inline constexpr std::string_view DEFAULT_BIND = "127.0.0.1:8310";
inline constexpr std::string_view JSON_TYPE = "application/json; charset=utf-8";

struct EditorOptions {
    std::filesystem::path project = ".";
    std::optional<std::string> token;  // absent: the service runs without a token
    std::optional<std::filesystem::path> static_dir;
    std::optional<std::filesystem::path> game_binary;
    std::optional<std::filesystem::path> claude_binary;
    std::optional<std::filesystem::path> engine_context;
    sockaddr_storage bind{};
    socklen_t bind_length = 0;
    bool open = false;
};

// One reply of an endpoint; sent with the fixed security headers after `Content-Type`.
struct Reply {
    std::string body;
    http::Headers headers;  // extra headers, after the fixed ones
    std::string_view content_type = JSON_TYPE;
    std::uint16_t status = 200;

    http::Response into_response() const;
};

// A reply with a fixed JSON text as its body.
Reply json_text_reply(std::uint16_t status, std::string body);

// How long one assistant turn may run before its processes are stopped.
inline constexpr std::chrono::milliseconds CLAUDE_TURN_TIMEOUT = std::chrono::minutes(30);

// What the assistant stream start is given, fresh for each stream request.
struct ClaudeConfig {
    std::filesystem::path root;
    std::optional<std::filesystem::path> claude_binary;
    std::optional<std::filesystem::path> engine_context;
    std::chrono::milliseconds timeout = CLAUDE_TURN_TIMEOUT;
};

// Starts one assistant turn; gives the reading end of the pipe its events arrive on.
using StartStream = std::function<engine_core::Result<int, std::error_code>(
    std::string body, ClaudeConfig config, std::shared_ptr<AuthState> auth)>;

class WorkLanes;

// The running service's read-only context, shared by the workers.
struct Served {
    std::filesystem::path root;  // canonical
    std::optional<std::string> token;
    std::optional<std::filesystem::path> static_dir;  // canonical
    std::optional<std::filesystem::path> game_binary;
    std::optional<std::filesystem::path> claude_binary;
    std::optional<std::filesystem::path> engine_context;
    std::uint16_t port = 0;  // the bound port, for the Host rule
    std::shared_ptr<PreviewState> preview;
    std::shared_ptr<AuthState> auth;
    std::chrono::milliseconds claude_turn_timeout = CLAUDE_TURN_TIMEOUT;
    StartStream start_stream;          // the assistant turn; until one is set, a stream cannot start
    std::shared_ptr<WorkLanes> lanes;  // absent: everything runs on the request workers
};

class EditorService {
public:
    static engine_core::Result<EditorService> start(EditorOptions options);
    // Serves on three spawned workers and the calling thread until the server stops.
    static engine_core::Result<void> run(EditorService service);

    // The bound address in its usual text form ("127.0.0.1:8310", "[::1]:8310").
    const std::string& bound() const { return bound_; }
    std::uint16_t port() const { return server_->port(); }
    const std::shared_ptr<http::Server>& server() const { return server_; }
    const std::shared_ptr<Served>& served() const { return served_; }

private:
    EditorService(std::shared_ptr<http::Server> server, std::shared_ptr<Served> served, std::string bound)
        : server_(std::move(server)), served_(std::move(served)), bound_(std::move(bound)) {}

    std::shared_ptr<http::Server> server_;
    std::shared_ptr<Served> served_;
    std::string bound_;
};

// The built web page the build put in place, canonical; nothing when it was not built.
std::optional<std::filesystem::path> default_static_dir();

// start, then run.
engine_core::Result<void> serve(EditorOptions options);

// One worker: receive, handle, until receiving fails.
void accept_loop(const std::shared_ptr<http::Server>& server, const std::shared_ptr<Served>& served);

// Answers one request completely.
void handle(http::Exchange exchange, const Served& served);

// The pipeline's refusals, made from the head alone before any endpoint runs: the Host rule and the
// origin rule without a token, the token, the method. Also what the server asks of a head before
// it reads the body.
std::optional<Reply> head_refusal(const http::Request& request, const Served& served);

// The pipeline's decision for one request, short of sending: the reply, or a stream.
struct Answer {
    Reply reply;
    int stream_fd = -1;  // >= 0: a 200 assistant stream read from this pipe
};
Answer answer(const http::Request& request, const Served& served);

// Ends the long work of a service whose workers have stopped (see the top of this file).
void stop_long_work(const Served& served);
// How long a child's group has to end after it was asked to, before it is killed.
inline constexpr std::chrono::milliseconds STOP_GRACE{2000};

// The part of a Host or origin authority before its port: "[::1]:8310" gives "[::1]",
// "localhost:8310" gives "localhost", "::1" gives "::".
std::string_view host_without_port(std::string_view text);

// The token check of every API route and of the token bootstrap: equal length, then every byte
// pair compared without an early exit.
bool tokens_match(std::string_view presented, std::string_view expected);

// The presented token of a request: the header token when there is one, else the cookie token.
std::optional<std::string> presented_token(const http::Request& request);

// The fixed error replies of the pipeline.
Reply unauthorized();
Reply forbidden_origin();
Reply not_found();
Reply method_not_allowed();
// 503: the service is stopping, or too much work of one kind waits already.
Reply service_stopping();
Reply lane_full();

}  // namespace engine_editor
