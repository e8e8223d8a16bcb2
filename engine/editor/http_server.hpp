#pragma once
// A small HTTP/1.1 server for the editor service: one listening socket on a loopback address,
// persistent connections watched with poll, and a blocking `receive` that several worker threads
// call at once, each request going to exactly one of them.
//
//     auto server = ENGINE_TRY(Server::bind(address));      // port 0: the system picks one
//     while (auto exchange = server->receive())              // fails once the server stopped
//         exchange->respond(Response::with_body(200, {{"Content-Type", "text/plain"}}, "hi"));
//
// Requests are read whole before `receive` returns: the request line, the headers in arrival
// order and the body (by Content-Length or chunked). Only a request that arrived whole is handed
// on: one whose body ends early is answered 400, one whose body passes `MAX_BODY` 413. Reading
// never waits on one client: all connections are read as their bytes arrive, and a request goes
// to a worker only once it is complete, so slow clients hold no worker. The head follows HTTP/1.1:
// exactly one Host (none only in HTTP/1.0), a body framed by one Content-Length or by a single
// "chunked" coding (another coding 501), and no expectation but "100-continue" (else 417). A
// request that asks for "100-continue" gets that interim answer once its head has passed every
// check, the caller's `HeadCheck` included, and before its body is read. Responses carry
// the caller's headers in the caller's order, then the framing the server adds (Content-Length,
// or chunked transfer for a stream, and "Connection: close" when the connection ends).

#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/error.hpp"
#include "platform/http/framing.hpp"

namespace engine_editor::http {

using Headers = std::vector<std::pair<std::string, std::string>>;

// What the server takes of a request body at most: 16 MiB. A longer one is refused as soon as it
// is announced (its Content-Length, or the chunk that passes the cap).
inline constexpr std::size_t MAX_BODY = 16 * 1024 * 1024;
// The request line and headers together; a longer head is answered 431 and the connection closed,
// however its bytes arrive.
inline constexpr std::size_t MAX_HEAD = platform_http::MAX_HEAD_BYTES;

using platform_http::equals_ignoring_case;

struct Request {
    std::string method;  // as sent: "GET", "HEAD", "POST", ...
    std::string target;  // raw request target, not decoded
    int minor_version = 1;
    Headers headers;   // arrival order, names as sent
    std::string body;  // at most MAX_BODY bytes

    // Value of the first header with that name (case-insensitive), or nullptr.
    const std::string* header(std::string_view name) const;
};

// The head of a request, parsed from the bytes before the blank line (the blank line excluded).
// Also the fuzzed entry point of the parser.
struct RequestHead {
    std::string method;
    std::string target;
    int minor_version = 1;
    Headers headers;
};
engine_core::Result<RequestHead, std::string> parse_request_head(std::string_view head);

// A reply body of unknown length: called until it gives nothing; each piece is sent as a chunk.
using StreamSource = std::function<std::optional<std::string>()>;

struct Response {
    std::uint16_t status = 200;
    Headers headers;
    std::string body;
    StreamSource stream;  // set: chunked, `body` unused

    static Response with_body(std::uint16_t status, Headers headers, std::string body);
};

// A look at a request's head before its body is read (and before a client that asked for it is
// told "100 Continue"): a response refuses the request. It is sent at once, the body is dropped
// unread and the connection closed. Called on the thread that reads, so it must not wait.
using HeadCheck = std::function<std::optional<Response>(const Request& head)>;

class Server;

// One received request and the right to answer it once. Dropping it unanswered closes the
// connection.
class Exchange {
public:
    Exchange(Exchange&&) noexcept;
    Exchange& operator=(Exchange&&) noexcept;
    ~Exchange();

    Request& request() { return request_; }
    const Request& request() const { return request_; }
    // Sends the response (no body for HEAD) and hands the connection back to the server when it
    // stays open. A failed write is returned and the connection dropped.
    engine_core::Result<void, std::string> respond(const Response& response);

    struct Connection;  // the server's own: one accepted socket

private:
    friend class Server;
    Exchange(std::shared_ptr<Server> server, std::unique_ptr<Connection> connection, Request request);

    std::shared_ptr<Server> server_;
    std::unique_ptr<Connection> connection_;
    Request request_;
};

struct ServerLimits {
    // A request must have arrived whole this long after its first byte, and a second more for each
    // mebibyte of body it announces; one that has not is answered 408 and its connection closed.
    std::chrono::milliseconds request_time{10000};
};

class Server : public std::enable_shared_from_this<Server> {
public:
    // Binds and listens; the text of a failure says which step failed and why.
    static engine_core::Result<std::shared_ptr<Server>, std::string> bind(const sockaddr_storage& address,
                                                                          socklen_t length,
                                                                          ServerLimits limits = {});
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // The port the socket is bound to (the system's choice for port 0).
    std::uint16_t port() const { return port_; }

    // Blocks until a complete request arrives; fails once the server is stopped.
    engine_core::Result<Exchange, std::string> receive();

    // Makes every `receive` fail from now on. Safe to call from a signal handler.
    void stop() noexcept;

    // Checks the head of every request with a body; set before the first `receive`.
    void set_head_check(HeadCheck check) { head_check_ = std::move(check); }

private:
    friend class Exchange;
    struct Private {};

public:
    Server(Private, int listen_fd, int wake_read, int wake_write, std::uint16_t port, ServerLimits limits);

private:
    void give_back(std::unique_ptr<Exchange::Connection> connection);
    void wake() noexcept;
    // Reads what a connection's buffer holds into its request: a whole request moves it to
    // `ready_`, a refused or closed one drops it (the pointer is left empty).
    void settle(std::unique_ptr<Exchange::Connection>& connection, bool ended);

    int listen_fd_;
    int wake_read_;
    int wake_write_;
    std::uint16_t port_;
    ServerLimits limits_;
    HeadCheck head_check_;
    std::atomic<bool> stopped_{false};
    std::mutex poll_mutex_;  // one thread polls, and reads, at a time
    std::mutex idle_mutex_;  // guards idle_ and ready_
    // Open connections between requests or with a request still arriving, and those whose
    // request has arrived whole and waits for a worker.
    std::vector<std::unique_ptr<Exchange::Connection>> idle_;
    std::vector<std::unique_ptr<Exchange::Connection>> ready_;
};

// What the server makes of the bytes one client sent, read from memory in pieces of `piece` bytes
// with the client closing after the last: the requests it hands on, in order, and what it answered
// by itself (refusals, "100 Continue"). The framing rules of `receive` without a socket or a
// clock; the fuzzed entry point of them.
struct Reading {
    std::vector<Request> requests;
    std::string answers;
};
Reading read_connection(std::string_view bytes, std::size_t piece, const HeadCheck& check = {});

// Parses an IP socket address with port: "127.0.0.1:8310" or "[::1]:8310" (no host names).
engine_core::Result<std::pair<sockaddr_storage, socklen_t>, std::string> parse_socket_address(
    std::string_view text);
// "127.0.0.1:8310" or "[::1]:8310".
std::string format_socket_address(const sockaddr_storage& address);

}  // namespace engine_editor::http
