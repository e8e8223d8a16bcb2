#include "engine/editor/http_server.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>

namespace engine_editor::http {

namespace {

using Clock = std::chrono::steady_clock;

// A client that stops reading its answer holds a worker at most this long for each write.
constexpr int SEND_TIMEOUT_SECONDS = 10;
// An idle persistent connection is closed after this long, and the oldest when there are too many.
constexpr auto IDLE_TIMEOUT = std::chrono::seconds(60);
constexpr std::size_t MAX_IDLE = 64;
// After a refusal, what the client still sends is read and dropped up to this much, for this long.
constexpr std::uint64_t MAX_DISCARD = 64ull * 1024 * 1024;
constexpr auto LINGER = std::chrono::seconds(5);

std::string errno_text(int error) {
    return std::strerror(error);
}

bool is_token_char(char c) {
    if (c >= 'a' && c <= 'z') return true;
    if (c >= 'A' && c <= 'Z') return true;
    if (c >= '0' && c <= '9') return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// The registered reason phrases; a status without one gets an empty phrase, which the status line
// allows.
constexpr std::pair<std::uint16_t, std::string_view> REASON_PHRASES[] = {
    {100, "Continue"},
    {101, "Switching Protocols"},
    {200, "OK"},
    {201, "Created"},
    {202, "Accepted"},
    {203, "Non-Authoritative Information"},
    {204, "No Content"},
    {205, "Reset Content"},
    {206, "Partial Content"},
    {300, "Multiple Choices"},
    {301, "Moved Permanently"},
    {302, "Found"},
    {303, "See Other"},
    {304, "Not Modified"},
    {305, "Use Proxy"},
    {307, "Temporary Redirect"},
    {308, "Permanent Redirect"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {402, "Payment Required"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {406, "Not Acceptable"},
    {407, "Proxy Authentication Required"},
    {408, "Request Timeout"},
    {409, "Conflict"},
    {410, "Gone"},
    {411, "Length Required"},
    {412, "Precondition Failed"},
    {413, "Content Too Large"},
    {414, "URI Too Long"},
    {415, "Unsupported Media Type"},
    {416, "Range Not Satisfiable"},
    {417, "Expectation Failed"},
    {421, "Misdirected Request"},
    {422, "Unprocessable Content"},
    {426, "Upgrade Required"},
    {428, "Precondition Required"},
    {429, "Too Many Requests"},
    {431, "Request Header Fields Too Large"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Timeout"},
    {505, "HTTP Version Not Supported"},
};

std::string_view reason_phrase(std::uint16_t status) {
    for (const auto& [code, phrase] : REASON_PHRASES)
        if (code == status) return phrase;
    return "";
}

bool send_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

void set_send_timeout(int fd) {
    timeval tv{};
    tv.tv_sec = SEND_TIMEOUT_SECONDS;
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

// The status line and headers of a response, with the framing the server adds.
std::string response_head(const Response& response, bool keep_alive) {
    std::string out = "HTTP/1.1 " + std::to_string(response.status) + " " +
                      std::string(reason_phrase(response.status)) + "\r\n";
    for (const auto& [name, value] : response.headers) {
        out += name;
        out += ": ";
        out += value;
        out += "\r\n";
    }
    if (response.stream) {
        out += "Transfer-Encoding: chunked\r\n";
    } else {
        out += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
    }
    if (!keep_alive) out += "Connection: close\r\n";
    out += "\r\n";
    return out;
}

}  // namespace

const std::string* Request::header(std::string_view name) const {
    for (const auto& [key, value] : headers)
        if (equals_ignoring_case(key, name)) return &value;
    return nullptr;
}

Response Response::with_body(std::uint16_t status, Headers headers, std::string body) {
    Response r;
    r.status = status;
    r.headers = std::move(headers);
    r.body = std::move(body);
    return r;
}

engine_core::Result<RequestHead, std::string> parse_request_head(std::string_view head) {
    RequestHead out;
    std::vector<std::string_view> lines;
    while (!head.empty()) {
        std::size_t nl = head.find('\n');
        std::string_view line = head.substr(0, nl);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (nl == std::string_view::npos) break;
        head.remove_prefix(nl + 1);
    }
    std::size_t first = 0;
    while (first < lines.size() && lines[first].empty()) ++first;  // stray line ends before a request
    if (first == lines.size()) return std::unexpected("empty request");

    std::string_view line = lines[first];
    std::size_t sp1 = line.find(' ');
    if (sp1 == std::string_view::npos || sp1 == 0) return std::unexpected("malformed request line");
    std::size_t sp2 = line.find(' ', sp1 + 1);
    if (sp2 == std::string_view::npos || sp2 == sp1 + 1) return std::unexpected("malformed request line");
    std::string_view method = line.substr(0, sp1);
    std::string_view target = line.substr(sp1 + 1, sp2 - sp1 - 1);
    std::string_view version = line.substr(sp2 + 1);
    if (!std::all_of(method.begin(), method.end(), is_token_char)) return std::unexpected("malformed method");
    for (char c : target)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return std::unexpected("malformed target");
    if (version == "HTTP/1.1") {
        out.minor_version = 1;
    } else if (version == "HTTP/1.0") {
        out.minor_version = 0;
    } else {
        return std::unexpected("unsupported HTTP version");
    }
    out.method = std::string(method);
    out.target = std::string(target);

    for (std::size_t i = first + 1; i < lines.size(); ++i) {
        std::string_view h = lines[i];
        if (h.empty()) continue;
        if (h.front() == ' ' || h.front() == '\t') return std::unexpected("folded header line");
        std::size_t colon = h.find(':');
        if (colon == std::string_view::npos || colon == 0) return std::unexpected("malformed header");
        std::string_view name = h.substr(0, colon);
        if (!std::all_of(name.begin(), name.end(), is_token_char))
            return std::unexpected("malformed header name");
        std::string_view value = platform_http::trim_blanks(h.substr(colon + 1));
        for (char c : value)
            if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7f)
                return std::unexpected("control character in a header");
        out.headers.emplace_back(std::string(name), std::string(value));
    }
    return out;
}

// One accepted socket, the bytes read past the last request, and the request being read.
struct Exchange::Connection {
    enum class Phase : std::uint8_t { Head, Body, Discard, Chunked };

    int fd;
    std::string buffer;
    Clock::time_point idle_since = Clock::now();
    bool keep_alive = true;
    bool given_back = false;  // the buffer may hold a request sent behind the last one

    // The request being read; it is read piece by piece as its bytes arrive.
    Phase phase = Phase::Head;
    std::optional<Clock::time_point> deadline;  // set by the request's first byte
    std::size_t scanned = 0;                    // head bytes searched for the blank line
    Request request;
    std::uint64_t keep = 0;     // body bytes to keep
    std::uint64_t discard = 0;  // bytes still dropped after a refusal
    bool closing = false;       // refused: what still arrives is dropped, then the connection closed
    platform_http::ChunkedDecoder decoder{MAX_BODY};

    explicit Connection(int socket) : fd(socket) {}
    ~Connection() {
        if (fd >= 0) ::close(fd);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool reading() const { return deadline.has_value(); }

    // Takes what the socket holds without waiting, at most a bounded amount per round so that one
    // fast sender cannot starve the others. False once the client has closed or failed.
    bool read_available() {
        char chunk[16384];
        for (std::size_t taken = 0; taken < 256 * 1024;) {
            ssize_t n = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
            if (n > 0) {
                buffer.append(chunk, static_cast<std::size_t>(n));
                taken += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
            return false;
        }
        return true;
    }
};

namespace {

// A short answer from the reading side: never waits on the client, which may not be reading.
void send_now(int fd, std::string_view bytes) {
    (void)::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

void refuse(Exchange::Connection& c, std::uint16_t status) {
    send_now(c.fd, response_head(Response::with_body(status, {}, ""), false));
}

// How a request's body is framed, or the status that refuses it.
struct Framing {
    bool chunked = false;
    std::optional<std::uint64_t> length;
    bool continue_expected = false;
    std::uint16_t status = 0;
};

Framing framing_of(const Request& req) {
    Framing f;
    // The framing unit's verdict on the codings, as the client's; a coding in HTTP/1.0, which has
    // none, cannot be framed either.
    platform_http::TransferCoding codings;
    platform_http::ContentLength lengths;
    for (const auto& [name, value] : req.headers) {
        if (equals_ignoring_case(name, "Transfer-Encoding")) {
            codings.add(value);
        } else if (equals_ignoring_case(name, "Content-Length")) {
            if (!lengths.add(value)) {
                f.status = 400;
                return f;
            }
            f.length = lengths.length();
        } else if (equals_ignoring_case(name, "Expect")) {
            // 100-continue is the one expectation there is; any other cannot be met.
            platform_http::for_each_list_item(value, [&](std::string_view item) {
                if (equals_ignoring_case(item, "100-continue")) {
                    f.continue_expected = true;
                } else if (f.status == 0) {
                    f.status = 417;
                }
            });
        }
    }
    using Verdict = platform_http::TransferCoding::Verdict;
    if (const Verdict verdict = codings.verdict(); verdict != Verdict::None) {
        if (req.minor_version == 0 || f.length) {
            f.status = 400;
        } else if (verdict == Verdict::Unsupported) {
            f.status = 501;
        } else if (verdict == Verdict::Unframeable) {
            f.status = 400;
        }
        f.chunked = true;
    }
    // A 1.0 client never waits for an interim answer.
    if (req.minor_version == 0) f.continue_expected = false;
    return f;
}

enum class Step : std::uint8_t { More, Ready, Refused, Closed };

// Refuses a request whose body is still arriving. Closing at once would reset the connection under
// the unread bytes, and the client could lose the answer with them; so the answer goes first, then
// what the client still sends (`coming` bytes at most, and no more than MAX_DISCARD) is read and
// dropped for a little while before the connection closes.
Step refuse_while_sending(Exchange::Connection& c, const Response& refusal, std::uint64_t coming) {
    send_now(c.fd, response_head(refusal, false) + refusal.body);
    ::shutdown(c.fd, SHUT_WR);
    c.closing = true;
    c.keep_alive = false;
    c.phase = Exchange::Connection::Phase::Discard;
    c.discard = std::min(coming, MAX_DISCARD);
    c.deadline = Clock::now() + LINGER;
    c.request.body.clear();
    return Step::More;
}

Step refuse_while_sending(Exchange::Connection& c, std::uint16_t status, std::uint64_t coming) {
    return refuse_while_sending(c, Response::with_body(status, {}, ""), coming);
}

// On top of the time for the head, a body gets a second for every mebibyte it announces.
Clock::duration body_allowance(std::uint64_t length) {
    return std::chrono::seconds(static_cast<std::int64_t>(std::min<std::uint64_t>(length, MAX_BODY) >> 20));
}

// Reads the head from the buffer once its blank line is there, and sets up the body.
Step take_head(Exchange::Connection& c, bool ended, const HeadCheck& check) {
    // Stray line ends between requests are skipped.
    if (c.scanned == 0) {
        std::size_t lead = 0;
        while (lead < c.buffer.size() && (c.buffer[lead] == '\r' || c.buffer[lead] == '\n')) ++lead;
        if (lead > 0) c.buffer.erase(0, lead);
    }
    if (c.buffer.empty()) return ended ? Step::Closed : Step::More;
    const platform_http::HeadSearch found =
        platform_http::find_head(c.buffer, c.scanned, platform_http::LineEnds::CrLfOrLf, MAX_HEAD);
    if (found.kind == platform_http::HeadSearch::Kind::TooLong) {
        refuse(c, 431);
        return Step::Refused;
    }
    if (found.kind == platform_http::HeadSearch::Kind::More) {
        c.scanned = c.buffer.size();
        return ended ? Step::Closed : Step::More;
    }
    const std::size_t head_end = found.size, body_start = found.body_start;
    auto head = parse_request_head(std::string_view(c.buffer).substr(0, head_end));
    c.buffer.erase(0, body_start);
    if (!head) {
        refuse(c, 400);
        return Step::Refused;
    }
    Request& req = c.request;
    req.method = std::move(head->method);
    req.target = std::move(head->target);
    req.minor_version = head->minor_version;
    req.headers = std::move(head->headers);

    // One Host, and in HTTP/1.1 at least one: the authority every check of the service reads.
    const auto hosts = std::count_if(req.headers.begin(), req.headers.end(),
                                     [](const auto& h) { return equals_ignoring_case(h.first, "Host"); });
    if (hosts > 1 || (hosts == 0 && req.minor_version == 1)) {
        refuse(c, 400);
        return Step::Refused;
    }

    // Framing: chunked or one Content-Length; both at once or disagreeing lengths are refused,
    // since two readers of the same bytes could split them differently.
    const Framing framing = framing_of(req);
    if (framing.status != 0) {
        refuse(c, framing.status);
        return Step::Refused;
    }
    const bool chunked = framing.chunked;
    const std::optional<std::uint64_t> length = framing.length;

    const std::string* connection = req.header("Connection");
    if (req.minor_version == 0) {
        c.keep_alive = connection && platform_http::lists_token(*connection, "keep-alive");
    } else {
        c.keep_alive = !(connection && platform_http::lists_token(*connection, "close"));
    }

    // Refused before any of it is read, and before a client that waits for "100 Continue" sends it.
    if (length && *length > MAX_BODY) return refuse_while_sending(c, 413, *length);

    const bool has_body = chunked || (length && *length > 0);
    // A body is read only for a request the service takes: one it refuses by its head (the token,
    // the origin) gets that answer and no "100 Continue", and its body is dropped unread.
    if (has_body && check) {
        if (std::optional<Response> refused = check(req))
            return refuse_while_sending(c, *refused, chunked ? MAX_DISCARD : *length);
    }
    if (has_body && framing.continue_expected && c.buffer.empty())
        send_now(c.fd, "HTTP/1.1 100 Continue\r\n\r\n");

    if (chunked) {
        c.phase = Exchange::Connection::Phase::Chunked;
        c.decoder = platform_http::ChunkedDecoder(MAX_BODY);
        *c.deadline += body_allowance(MAX_BODY);
    } else if (has_body) {
        c.phase = Exchange::Connection::Phase::Body;
        c.keep = *length;
        *c.deadline += body_allowance(*length);
    }
    return Step::Ready;
}

// Takes what the buffer holds into the request being read. `ended`: the client has closed its
// side; a request is handed on only when it arrived whole, so a body cut short by that is refused.
Step advance(Exchange::Connection& c, bool ended, Clock::duration request_time, const HeadCheck& check) {
    using Phase = Exchange::Connection::Phase;
    if (c.phase == Phase::Head) {
        if (!c.reading()) {
            if (c.buffer.find_first_not_of("\r\n") == std::string::npos) {
                c.buffer.clear();
                return ended ? Step::Closed : Step::More;
            }
            c.deadline = Clock::now() + request_time;
        }
        Step head = take_head(c, ended, check);
        if (head != Step::Ready) return head;
        if (c.phase == Phase::Head) return Step::Ready;  // no body
    }
    Request& req = c.request;
    if (c.phase == Phase::Body) {
        const std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(c.keep - req.body.size(), c.buffer.size()));
        req.body.append(c.buffer, 0, n);
        c.buffer.erase(0, n);
        if (req.body.size() == c.keep) return Step::Ready;
        if (!ended) return Step::More;
        refuse(c, 400);
        return Step::Refused;
    }
    if (c.phase == Phase::Discard) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(c.discard, c.buffer.size()));
        c.buffer.erase(0, n);
        c.discard -= n;
        if (c.discard == 0 || ended) return Step::Closed;
        return Step::More;
    }
    // Chunked.
    using Chunks = platform_http::ChunkedDecoder;
    const std::size_t used = c.decoder.feed(c.buffer, [&](std::string_view piece) {
        req.body.append(piece);
        return true;
    });
    c.buffer.erase(0, used);
    switch (c.decoder.state()) {
        case Chunks::State::Done:
            return Step::Ready;
        case Chunks::State::Failed:
            refuse(c, 400);
            return Step::Refused;
        case Chunks::State::TooLarge:
            return refuse_while_sending(c, 413, MAX_DISCARD);
        default:
            break;
    }
    if (!ended) return Step::More;
    refuse(c, 400);  // the last chunk never came
    return Step::Refused;
}

// The request read whole, and the connection ready to read the next one.
Request take_request(Exchange::Connection& c) {
    Request done = std::move(c.request);
    c.request = Request();
    c.phase = Exchange::Connection::Phase::Head;
    c.deadline.reset();
    c.scanned = 0;
    c.keep = 0;
    return done;
}

}  // namespace

Exchange::Exchange(std::shared_ptr<Server> server, std::unique_ptr<Connection> connection, Request request)
    : server_(std::move(server)), connection_(std::move(connection)), request_(std::move(request)) {}
Exchange::Exchange(Exchange&&) noexcept = default;
Exchange& Exchange::operator=(Exchange&&) noexcept = default;
Exchange::~Exchange() = default;

engine_core::Result<void, std::string> Exchange::respond(const Response& response) {
    if (!connection_) return std::unexpected("the request was answered already");
    Connection& c = *connection_;
    bool head_only = request_.method == "HEAD";
    std::string out = response_head(response, c.keep_alive);
    bool ok = true;
    if (response.stream) {
        ok = send_all(c.fd, out);
        if (ok && !head_only) {
            while (auto piece = response.stream()) {
                if (piece->empty()) continue;
                char size[32];
                auto [end, ec] = std::to_chars(size, size + sizeof size, piece->size(), 16);
                (void)ec;
                std::string chunk(size, end);
                chunk += "\r\n";
                chunk += *piece;
                chunk += "\r\n";
                if (!send_all(c.fd, chunk)) {
                    ok = false;
                    break;
                }
            }
            if (ok) ok = send_all(c.fd, "0\r\n\r\n");
        }
    } else {
        if (!head_only) out += response.body;
        ok = send_all(c.fd, out);
    }
    std::unique_ptr<Connection> conn = std::move(connection_);
    if (!ok) return std::unexpected("the client went away: " + errno_text(errno));
    if (conn->keep_alive) server_->give_back(std::move(conn));
    return {};
}

Server::Server(Private, int listen_fd, int wake_read, int wake_write, std::uint16_t port, ServerLimits limits)
    : listen_fd_(listen_fd), wake_read_(wake_read), wake_write_(wake_write), port_(port), limits_(limits) {}

Server::~Server() {
    ::close(listen_fd_);
    ::close(wake_read_);
    ::close(wake_write_);
}

engine_core::Result<std::shared_ptr<Server>, std::string> Server::bind(const sockaddr_storage& address,
                                                                       socklen_t length,
                                                                       ServerLimits limits) {
    int fd = ::socket(address.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return std::unexpected("cannot open a socket: " + errno_text(errno));
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (address.ss_family == AF_INET6) ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0 || ::listen(fd, 64) != 0) {
        int error = errno;
        ::close(fd);
        return std::unexpected(errno_text(error));
    }
    sockaddr_storage bound{};
    socklen_t bound_length = sizeof bound;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &bound_length);
    std::uint16_t port = bound.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6&>(bound).sin6_port)
                                                     : ntohs(reinterpret_cast<sockaddr_in&>(bound).sin_port);
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        int error = errno;
        ::close(fd);
        return std::unexpected("cannot open a pipe: " + errno_text(error));
    }
    return std::make_shared<Server>(Private{}, fd, pipe_fds[0], pipe_fds[1], port, limits);
}

void Server::wake() noexcept {
    char byte = 1;
    ssize_t n = ::write(wake_write_, &byte, 1);
    (void)n;  // a full pipe wakes the poller just as well
}

void Server::stop() noexcept {
    stopped_.store(true);
    wake();
}

void Server::give_back(std::unique_ptr<Exchange::Connection> connection) {
    if (stopped_.load()) return;
    connection->idle_since = Clock::now();
    connection->given_back = true;
    {
        std::lock_guard lock(idle_mutex_);
        idle_.push_back(std::move(connection));
        if (idle_.size() > MAX_IDLE) idle_.erase(idle_.begin());
    }
    wake();
}

// Reads are made here, by the one thread that polls, and never wait: a connection is handed to a
// worker only once its whole request has arrived, so a client that sends slowly holds no worker,
// only its place in the pool, and that only until its request's deadline.
engine_core::Result<Exchange, std::string> Server::receive() {
    std::unique_lock poll_lock(poll_mutex_);
    for (;;) {
        if (stopped_.load()) return std::unexpected("the server has stopped");
        std::vector<pollfd> fds;
        int timeout_ms = 1000;
        {
            std::lock_guard lock(idle_mutex_);
            // A request already buffered behind the last one needs no poll.
            for (auto& c : idle_) {
                if (!c->given_back) continue;
                c->given_back = false;
                settle(c, false);
            }
            std::erase_if(idle_, [](const auto& c) { return c == nullptr; });
            if (!ready_.empty()) {
                std::unique_ptr<Exchange::Connection> c = std::move(ready_.front());
                ready_.erase(ready_.begin());
                Request request = take_request(*c);
                poll_lock.unlock();
                return Exchange(shared_from_this(), std::move(c), std::move(request));
            }
            const auto now = Clock::now();
            fds.push_back({listen_fd_, POLLIN, 0});
            fds.push_back({wake_read_, POLLIN, 0});
            for (const auto& c : idle_) {
                fds.push_back({c->fd, POLLIN, 0});
                if (c->reading()) {
                    auto left = std::chrono::ceil<std::chrono::milliseconds>(*c->deadline - now).count();
                    timeout_ms = static_cast<int>(std::clamp<std::int64_t>(left, 0, timeout_ms));
                }
            }
        }
        int n = ::poll(fds.data(), fds.size(), timeout_ms);
        if (n < 0 && errno != EINTR) return std::unexpected("poll failed: " + errno_text(errno));
        if (n > 0 && fds[1].revents) {
            char drain[64];
            while (::read(wake_read_, drain, sizeof drain) > 0) {
            }
        }
        if (stopped_.load()) return std::unexpected("the server has stopped");
        std::lock_guard lock(idle_mutex_);
        if (n > 0) {
            for (std::size_t i = 2; i < fds.size(); ++i) {
                if (!fds[i].revents) continue;
                auto it = std::find_if(idle_.begin(), idle_.end(),
                                       [&](const auto& c) { return c && c->fd == fds[i].fd; });
                if (it == idle_.end()) continue;
                const bool open = (*it)->read_available();
                settle(*it, !open);
            }
            if (fds[0].revents & POLLIN) {
                for (;;) {
                    int s = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
                    if (s < 0) break;
                    set_send_timeout(s);
                    // Its bytes, if already there, are read on the next round.
                    idle_.push_back(std::make_unique<Exchange::Connection>(s));
                }
            }
        }
        // Moved on by `settle`: the ready ones to their queue, the refused and closed ones away.
        std::erase_if(idle_, [](const auto& c) { return c == nullptr; });
        const auto now = Clock::now();
        std::erase_if(idle_, [&](const auto& c) {
            if (c->reading()) {
                if (now < *c->deadline) return false;
                if (!c->closing) refuse(*c, 408);
                return true;
            }
            return now - c->idle_since > IDLE_TIMEOUT;
        });
        while (idle_.size() > MAX_IDLE) idle_.erase(idle_.begin());
    }
}

void Server::settle(std::unique_ptr<Exchange::Connection>& c, bool ended) {
    switch (advance(*c, ended, limits_.request_time, head_check_)) {
        case Step::More:
            return;
        case Step::Ready:
            ready_.push_back(std::move(c));
            return;
        case Step::Refused:
        case Step::Closed:
            c.reset();
            return;
    }
}

Reading read_connection(std::string_view bytes, std::size_t piece, const HeadCheck& check) {
    Reading out;
    // The answers go where a client would read them.
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return out;
    {
        Exchange::Connection c(pair[0]);
        const auto no_deadline = std::chrono::hours(24);
        piece = std::max<std::size_t>(piece, 1);
        bool open = true;
        // As `receive` and `give_back` do: every request the buffer holds is taken before more is
        // read, and a connection that is not kept ends with its request.
        auto settle_all = [&](bool ended) {
            while (open) {
                const Step step = advance(c, ended, no_deadline, check);
                if (step == Step::More) return;
                if (step != Step::Ready) {
                    open = false;
                    return;
                }
                out.requests.push_back(take_request(c));
                if (!c.keep_alive) open = false;
            }
        };
        for (std::size_t at = 0; at < bytes.size() && open; at += piece) {
            c.buffer.append(bytes.substr(at, piece));
            settle_all(false);
        }
        settle_all(true);
    }
    char chunk[4096];
    ssize_t n;
    while ((n = ::recv(pair[1], chunk, sizeof chunk, MSG_DONTWAIT)) > 0)
        out.answers.append(chunk, static_cast<std::size_t>(n));
    ::close(pair[1]);
    return out;
}

engine_core::Result<std::pair<sockaddr_storage, socklen_t>, std::string> parse_socket_address(
    std::string_view text) {
    const std::string reason = "invalid socket address syntax";
    sockaddr_storage out{};
    std::string_view host;
    std::string_view port_text;
    bool v6 = false;
    if (!text.empty() && text.front() == '[') {
        std::size_t close = text.find(']');
        if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':')
            return std::unexpected(reason);
        host = text.substr(1, close - 1);
        port_text = text.substr(close + 2);
        v6 = true;
    } else {
        std::size_t colon = text.rfind(':');
        if (colon == std::string_view::npos) return std::unexpected(reason);
        host = text.substr(0, colon);
        port_text = text.substr(colon + 1);
    }
    unsigned port = 0;
    auto [end, ec] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
    if (port_text.empty() || ec != std::errc() || end != port_text.data() + port_text.size() || port > 65535)
        return std::unexpected(reason);
    std::string host_text(host);
    if (v6) {
        auto& a = reinterpret_cast<sockaddr_in6&>(out);
        a.sin6_family = AF_INET6;
        a.sin6_port = htons(static_cast<std::uint16_t>(port));
        if (::inet_pton(AF_INET6, host_text.c_str(), &a.sin6_addr) != 1) return std::unexpected(reason);
        return std::pair{out, static_cast<socklen_t>(sizeof(sockaddr_in6))};
    }
    auto& a = reinterpret_cast<sockaddr_in&>(out);
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    // inet_pton takes exactly four decimal parts, which is the strict dotted form wanted here.
    if (::inet_pton(AF_INET, host_text.c_str(), &a.sin_addr) != 1) return std::unexpected(reason);
    return std::pair{out, static_cast<socklen_t>(sizeof(sockaddr_in))};
}

std::string format_socket_address(const sockaddr_storage& address) {
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET6) {
        const auto& a = reinterpret_cast<const sockaddr_in6&>(address);
        ::inet_ntop(AF_INET6, &a.sin6_addr, text, sizeof text);
        return "[" + std::string(text) + "]:" + std::to_string(ntohs(a.sin6_port));
    }
    const auto& a = reinterpret_cast<const sockaddr_in&>(address);
    ::inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
    return std::string(text) + ":" + std::to_string(ntohs(a.sin_port));
}

}  // namespace engine_editor::http
