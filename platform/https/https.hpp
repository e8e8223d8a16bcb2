#pragma once
// The HTTPS client of the launcher and the update plug-in. A GET goes over a connection kept per
// server (HTTP/1.1): the connection of the last answer from that server when it ended exactly
// where its framing (`Content-Length` or chunked) said and the server keeps it, else a new one; a
// kept connection the server has closed is replaced once, unasked. A POST and `stream_over_tls`
// take a connection of their own. The answer is read into memory or handed on piece by piece as
// it arrives (a download goes to its file that way, never whole into memory), TLS 1.2 or 1.3 with
// the server's certificate and host name checked against the system's CA store (`SSL_CERT_FILE`
// and `SSL_CERT_DIR` are honoured). The store is loaded once per process for each set of roots.
//
//     auto body = platform_https::https_get("https://updates.example/start.skm");
//     if (!body) ... body.error() is "Verbindung zu updates.example:443 schlägt fehl: ..."
//
// Every failure is a text naming the address: German for the launcher's status lines, or English
// (`Texts::English`) as the update plug-in's own message. A signal that cuts a wait short is no
// timeout; the wait goes on. Every call has a connect and an idle read timeout, a least pace
// (a window that brings fewer answer bytes than it asks ends the call), a deadline from its body
// limit (`exchange_deadline`) and a body limit; an answer that announces a length and delivers
// less, a chunked one without its last chunk, or one that ends without TLS close-notify and
// without an announced length, is an error rather than a complete document. Interim answers
// (`1xx` but a switch of protocols, which was never asked for) before the final one are passed
// over, sharing its head limit: a kept connection never hands one request's answer to another.
// Calls share the trust store and the idle connections (behind a lock) and may run on several
// threads; an exchange in progress holds its connection alone.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/error.hpp"

namespace platform_https {

using Bytes = std::vector<std::uint8_t>;

template <class T>
using NetResult = engine_core::Result<T, std::string>;

struct HttpsUrl {
    std::string host;     // the TLS server name, without a port (an IPv6 address without brackets)
    std::string connect;  // "host:port" or "[v6 address]:port" for the socket layer
    std::string path;     // from the first "/" on, query and fragment as written
    bool operator==(const HttpsUrl&) const = default;
};

// The language of the client's texts: German for the launcher's status lines, English for the
// update plug-in's messages.
enum class Texts : std::uint8_t { German, English };

struct HttpsOptions {
    std::chrono::milliseconds connect_timeout{15'000};
    // Longest wait for the next bytes of the answer (or for the server to take the request).
    std::chrono::milliseconds read_timeout{30'000};
    // The slowest answer taken: counted in whole windows from the moment the connection stands,
    // a window in which fewer than `min_window_bytes` bytes of the answer arrive ends the exchange
    // at that window's end. A byte now and then keeps `read_timeout` from running out; this does not.
    std::chrono::milliseconds speed_window{30'000};
    std::uint64_t min_window_bytes = 1024;
    // Largest body taken; a longer answer is refused instead of filling memory.
    std::uint64_t max_body_bytes = std::uint64_t{1} << 30;
    // The deadline of the whole exchange, connection included: `deadline_allowance` plus
    // `max_body_bytes` at `min_average_rate` bytes a second, in whole seconds rounded up
    // (`exchange_deadline`). A fetch bounded by a declared size therefore ends in a time known
    // before it starts, however its bytes trickle.
    std::uint64_t min_average_rate = 8 * 1024;
    std::chrono::milliseconds deadline_allowance{60'000};
    // A CA bundle trusted instead of the system store (tests trust their own CA this way).
    std::optional<std::filesystem::path> ca_file;
    Texts texts = Texts::German;
};

struct HttpResponse {
    std::uint16_t status = 0;
    Bytes body;
};

// The authority is a host name or "[IPv6 address]", with an optional ":port" of 1 to 65535 in
// digits only; a user part ("user:pw@host") is refused rather than taken for the host.
NetResult<HttpsUrl> parse_https_url(std::string_view url, Texts texts = Texts::German);

// A relative path made fit for a URL: each byte but the unreserved ones (letters, digits, "-",
// ".", "_", "~") and the "/" between segments as "%XX", so that a blank, "?", "#" or "%" in a
// file name reaches the server as part of the name.
std::string percent_encode_path(std::string_view path);

std::string get_request(const HttpsUrl& url);
// The GET of a kept connection: HTTP/1.1, no `Connection: close`.
std::string kept_get_request(const HttpsUrl& url);
std::string post_json_request(const HttpsUrl& url, std::string_view body);

// Takes a piece of an answer's body; an error ends the exchange with its text.
using BodyReceiver = std::function<NetResult<void>(std::span<const std::uint8_t>)>;

// What an answer is handed to while it arrives: the header (status line and header lines, the
// blank line left out) before any body byte, then the body piece by piece.
struct AnswerReceiver {
    std::function<NetResult<void>(std::string_view header)> on_head;
    BodyReceiver on_body;
};

// The most one exchange with `options` may take.
std::chrono::milliseconds exchange_deadline(const HttpsOptions& options);

// One exchange over a connection of its own, the answer handed to `receiver` as it arrives;
// nothing of it is kept here. A `Content-Length` is held to: fewer bytes are a truncated answer,
// bytes beyond it are dropped. A chunked answer is handed on without its chunk framing. At most
// `max_body_bytes` + 1 body bytes are ever read: `on_body` sees the one past the limit, then the
// limit error ends the exchange.
NetResult<void> stream_over_tls(const std::string& host, const std::string& connect, std::string_view request,
                                const AnswerReceiver& receiver, const HttpsOptions& options = {});

// A GET (`kept_get_request`) over the connection kept for the URL's server, as above.
NetResult<void> get_over_kept_connection(const HttpsUrl& url, const AnswerReceiver& receiver,
                                         const HttpsOptions& options = {});

// The GETs (`kept_get_request`) of `urls`, all of one server, written ahead in one go on the
// connection kept for it, so that each answer is on its way while the one before it is read. The
// first URL is the one the next exchange over that connection asks for: that exchange, and the
// ones after it in this order, read their answers without writing their requests again. What is
// on its way already is not written twice, and at most `AHEAD_LIMIT` requests are ever on their
// way. Only a hint, never an error: without a kept connection nothing is written; a connection
// whose requests on their way are not where this order begins, or that cannot be written, is
// closed; an exchange that asks for another URL than the next on its way gets a new connection;
// and a server whose answers to requests written ahead run into one another (bytes of the next
// one read with the last) is not written ahead to again in this process.
inline constexpr std::size_t AHEAD_LIMIT = 8;
void send_ahead(std::span<const HttpsUrl> urls, const HttpsOptions& options = {});

// One read of an answer's stream: bytes placed at the front of the buffer, the end the server
// vouched for (TLS close-notify), an end cut off without it, or a failure; the last two carry the
// stream's own text.
struct StreamRead {
    enum class Kind : std::uint8_t { Data, Closed, CutOff, Failed };
    Kind kind = Kind::Data;
    std::size_t size = 0;
    std::string error;
};
using StreamReader = std::function<StreamRead(std::span<std::uint8_t> into)>;

// The reading half of `stream_over_tls`, over any stream: the header (interim answers passed
// over), `Content-Length` against the limit, bytes past it dropped, chunks, truncation and an end
// without close-notify. `connect` and the request path `asked` name the answer in the texts.
NetResult<void> read_answer(const StreamReader& read, const std::string& connect, std::string_view asked,
                            const AnswerReceiver& receiver, const HttpsOptions& options = {});

// The raw answer bytes: the header, the blank line and the body as `stream_over_tls` takes it.
NetResult<Bytes> send_over_tls(const std::string& host, const std::string& connect, std::string_view request,
                               const HttpsOptions& options = {});

// The status code of a header; its errors name the status line or code as the server wrote them,
// in the language asked.
NetResult<std::uint16_t> status_of(std::string_view header, Texts texts = Texts::German);
// Status code and body of whole answer bytes, `Content-Length` held to as above.
NetResult<HttpResponse> split_response(const Bytes& raw);

// The body of a 2xx answer to a GET over the kept connection, handed to `on_body` as it arrives;
// any other status is refused before a body byte is taken.
NetResult<void> https_get_streamed(std::string_view url, const BodyReceiver& on_body,
                                   const HttpsOptions& options = {});
// The body of a 2xx answer.
NetResult<Bytes> https_get(std::string_view url, const HttpsOptions& options = {});
// Success for a 2xx answer; its body is dropped.
NetResult<void> https_post_json(std::string_view url, std::string_view json_body,
                                const HttpsOptions& options = {});

}  // namespace platform_https
