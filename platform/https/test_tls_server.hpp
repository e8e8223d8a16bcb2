#pragma once
// A TLS server on 127.0.0.1 for the client tests: a throwaway CA and a server certificate for
// "localhost" made when the server starts, each connection on a thread of its own and the handler
// called for one request at a time. Each request is answered with exact bytes (then the connection
// closed, or kept for the next), with or without close-notify, stalled part-way, dripped a byte at
// a time, or followed by filler without end. It listens on 127.0.0.1, or on ::1 for the IPv6 tests.
//
//     TlsTestServer server([](const TestRequest& r) { return TestReply::http(200, "hello"); });
//     HttpsOptions options{.ca_file = server.ca_file()};
//     auto body = https_get(server.url("/news.json"), options);

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/test_support/temp_dir.hpp"

namespace platform_https::test {

struct TestRequest {
    std::string raw;  // as received, header and body
    std::string method;
    std::string path;
    std::string body;
};

// A request path with its "%XX" escapes undone, as a file server reads it.
std::string percent_decoded(std::string_view path);

struct TestReply {
    std::string bytes;
    bool close_notify = true;
    // Send this many bytes, then wait `stall` (cut short when the server stops) before the rest.
    std::size_t stall_after = std::string::npos;
    std::chrono::milliseconds stall{0};
    // After `bytes`, filler until the client goes away or the server stops.
    bool endless = false;
    // With a pause: the bytes after the first `drip_after` one at a time, `drip` apart (each pause
    // cut short when the server stops), until they are sent or the client goes away.
    std::size_t drip_after = 0;
    std::chrono::milliseconds drip{0};
    // After the reply, the next request is read from the same connection (until the client
    // closes it or names `Connection: close`).
    bool keep_open = false;

    // "HTTP/1.1 {status} X" with `Content-Length` (unless `announce_length` is false) and the body.
    static TestReply http(int status, std::string_view body, bool announce_length = true);
    // "HTTP/1.1 200 X" with the body in chunks of at most `chunk` bytes, a chunk extension on the
    // first and a trailer field, and the connection kept open.
    static TestReply chunked(std::string_view body, std::size_t chunk);
};

// How far this process's peak memory (resident set) rose since it was made: the measure of what a
// client took in from an answer without end. Making one resets the system's peak mark.
class PeakMemory {
public:
    PeakMemory();
    std::uint64_t growth_bytes() const;

private:
    std::uint64_t start_ = 0;
};

class TlsTestServer {
public:
    using Handler = std::function<TestReply(const TestRequest&)>;

    enum class Listen { Ipv4Loopback, Ipv6Loopback };

    // The certificate names "localhost", and "::1" too when the server listens there.
    explicit TlsTestServer(Handler handler, Listen listen = Listen::Ipv4Loopback);
    ~TlsTestServer();
    TlsTestServer(const TlsTestServer&) = delete;
    TlsTestServer& operator=(const TlsTestServer&) = delete;

    std::uint16_t port() const { return port_; }
    // "https://localhost:{port}" (on ::1: "https://[::1]:{port}") followed by `path`.
    std::string url(std::string_view path = "") const;
    const std::filesystem::path& ca_file() const { return ca_file_; }
    // Every request read so far, in order.
    std::vector<TestRequest> requests() const;
    // The connections accepted so far.
    std::size_t connections() const;
    // The bytes written for the last endless reply, once it has ended (the client went away);
    // 0 before.
    std::uint64_t endless_reply_bytes() const;

private:
    void serve();
    void answer(int fd);

    engine_test_support::TempDir dir_{"tls-server"};
    std::filesystem::path ca_file_;
    Handler handler_;
    Listen listen_;
    void* ctx_ = nullptr;  // SSL_CTX, kept out of this header
    int listen_fd_ = -1;
    std::uint16_t port_ = 0;
    mutable std::mutex mutex_;
    std::condition_variable stopped_cv_;
    bool stopping_ = false;
    std::vector<TestRequest> requests_;
    std::size_t connections_ = 0;
    std::uint64_t endless_reply_bytes_ = 0;
    std::thread thread_;  // accepts
    std::vector<std::thread> connection_threads_;
    std::set<int> open_fds_;
    std::mutex handler_mutex_;
};

}  // namespace platform_https::test
