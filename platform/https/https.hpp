#pragma once
// The HTTPS client of the launcher and the update plug-in: one request per connection
// (HTTP/1.0, `Connection: close`), the whole answer read into memory, TLS 1.2 or 1.3 with the
// server's certificate and host name checked against the system's CA store (`SSL_CERT_FILE` and
// `SSL_CERT_DIR` are honoured).
//
//     auto body = platform_https::https_get("https://updates.example/start.skm");
//     if (!body) ... body.error() is "Verbindung zu updates.example:443 schlägt fehl: ..."
//
// Every failure is a German text: the launcher shows it in its status lines, the update plug-in
// appends it to its own message. Every call has a connect and an idle read timeout and a body
// limit; an answer that announces a length and delivers less, or that ends without TLS
// close-notify and without an announced length, is an error rather than a complete document.
// Calls share nothing and may run on several threads.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/error.hpp"

namespace platform_https {

using Bytes = std::vector<std::uint8_t>;

template <class T>
using NetResult = engine_core::Result<T, std::string>;

struct HttpsUrl {
    std::string host;     // for the Host header and the TLS server name, without a port
    std::string connect;  // "host:port" for the socket layer
    std::string path;     // from the first "/" on, query and fragment as written
    bool operator==(const HttpsUrl&) const = default;
};

struct HttpsOptions {
    std::chrono::milliseconds connect_timeout{15'000};
    // Longest wait for the next bytes of the answer (or for the server to take the request).
    std::chrono::milliseconds read_timeout{30'000};
    // Largest body taken; a longer answer is refused instead of filling memory.
    std::uint64_t max_body_bytes = std::uint64_t{1} << 30;
    // A CA bundle trusted instead of the system store (tests trust their own CA this way).
    std::optional<std::filesystem::path> ca_file;
};

struct HttpResponse {
    std::uint16_t status = 0;
    Bytes body;
};

NetResult<HttpsUrl> parse_https_url(std::string_view url);

std::string get_request(const HttpsUrl& url);
std::string post_json_request(const HttpsUrl& url, std::string_view body);

// The raw answer bytes as the server sent them until it ended the stream.
NetResult<Bytes> send_over_tls(const std::string& host, const std::string& connect, std::string_view request,
                               const HttpsOptions& options = {});

// Status code and body. A `Content-Length` header is held to: fewer bytes are a truncated
// answer, bytes beyond it are dropped. Chunked answers are refused (an HTTP/1.0 request gets
// none from a conforming server).
NetResult<HttpResponse> split_response(const Bytes& raw);

// The body of a 2xx answer.
NetResult<Bytes> https_get(std::string_view url, const HttpsOptions& options = {});
// Success for a 2xx answer; its body is dropped.
NetResult<void> https_post_json(std::string_view url, std::string_view json_body,
                                const HttpsOptions& options = {});

}  // namespace platform_https
