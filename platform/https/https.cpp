/*
 * Turns the public calls for GET, POST and raw exchanges into `run_exchange` calls that differ in
 * request text, receiver and whether the connection is kept. The answer comes back through an
 * `AnswerReceiver`: its header callback runs first and can end the exchange with an error, then
 * the body arrives in pieces. The URL calls parse the address first, so a bad URL fails before
 * anything is sent. `https_get` and `send_over_tls` collect the pieces in memory and return them
 * only if the whole exchange succeeds.
 */
#include "platform/https/https.hpp"

#include <algorithm>

#include "platform/https/kept.hpp"
#include "platform/https/texts.hpp"

namespace platform_https {
namespace {

// A 2xx answer's body to `on_body`; any other status is refused before a body byte is taken.
NetResult<void> exchange(const HttpsUrl& url, std::string_view request, const BodyReceiver& on_body,
                         const HttpsOptions& options, bool keep) {
    AnswerReceiver receiver;
    receiver.on_head = [&](std::string_view header) -> NetResult<void> {
        const std::uint16_t status = ENGINE_TRY(status_of(header, options.texts));
        if (status < 200 || status > 299)
            return std::unexpected(fill(messages(options.texts).refused_status,
                                        {url.connect, std::to_string(status), url.path}));
        return {};
    };
    receiver.on_body = on_body;
    return run_exchange(url.host, url.connect, request, receiver, options, keep);
}

}  // namespace

// With the default options, 2^30 bytes at 8192 a second give 131072 s, and the allowance of 60000
// ms makes it 131132000 ms.
std::chrono::milliseconds exchange_deadline(const HttpsOptions& options) {
    // A rate of 0 counts as 1, since it divides below.
    const std::uint64_t rate = std::max<std::uint64_t>(options.min_average_rate, 1);
    // Whole seconds for the size, rounded up, saturating far beyond any exchange's life.
    constexpr std::uint64_t LIMIT_S = std::uint64_t{1} << 40;
    // Rounding up by the remainder cannot overflow, as adding `rate - 1` to a limit near
    // UINT64_MAX would. 10000 bytes at 8192 a second give 1 + 1 = 2 s.
    const std::uint64_t seconds =
        std::min(LIMIT_S, options.max_body_bytes / rate + (options.max_body_bytes % rate != 0 ? 1 : 0));
    // A negative allowance counts as none, so it never shortens the time granted for the body.
    const auto allowance = std::max<std::int64_t>(options.deadline_allowance.count(), 0);
    return std::chrono::milliseconds(static_cast<std::int64_t>(seconds) * 1000 + allowance);
}

NetResult<void> stream_over_tls(const std::string& host, const std::string& connect, std::string_view request,
                                const AnswerReceiver& receiver, const HttpsOptions& options) {
    return run_exchange(host, connect, request, receiver, options, false);
}

NetResult<void> get_over_kept_connection(const HttpsUrl& url, const AnswerReceiver& receiver,
                                         const HttpsOptions& options) {
    return run_exchange(url.host, url.connect, kept_get_request(url), receiver, options, true);
}

NetResult<Bytes> send_over_tls(const std::string& host, const std::string& connect, std::string_view request,
                               const HttpsOptions& options) {
    // The blank line the head stood before, given back between head and body.
    constexpr std::string_view blank_line = "\r\n\r\n";
    Bytes raw;
    AnswerReceiver receiver;
    receiver.on_head = [&](std::string_view header) -> NetResult<void> {
        raw.assign(header.begin(), header.end());
        // `on_head` gets the header without its blank line, and `split_response` needs that line
        // to find where the body starts.
        raw.insert(raw.end(), blank_line.begin(), blank_line.end());
        return {};
    };
    // Chunked bodies arrive here already decoded, while the header stored before them still names
    // the coding.
    receiver.on_body = [&](std::span<const std::uint8_t> piece) -> NetResult<void> {
        raw.insert(raw.end(), piece.begin(), piece.end());
        return {};
    };
    ENGINE_TRY(stream_over_tls(host, connect, request, receiver, options));
    return raw;
}

NetResult<void> https_get_streamed(std::string_view url, const BodyReceiver& on_body,
                                   const HttpsOptions& options) {
    HttpsUrl parsed = ENGINE_TRY(parse_https_url(url, options.texts));
    return exchange(parsed, kept_get_request(parsed), on_body, options, true);
}

NetResult<Bytes> https_get(std::string_view url, const HttpsOptions& options) {
    Bytes body;
    ENGINE_TRY(https_get_streamed(
        url,
        [&](std::span<const std::uint8_t> piece) -> NetResult<void> {
            body.insert(body.end(), piece.begin(), piece.end());
            return {};
        },
        options));
    return body;
}

NetResult<void> https_post_json(std::string_view url, std::string_view json_body,
                                const HttpsOptions& options) {
    HttpsUrl parsed = ENGINE_TRY(parse_https_url(url, options.texts));
    // The empty receiver drops the body, but reading still counts its bytes, so an answer over
    // `max_body_bytes` fails even with a 2xx status.
    return exchange(parsed, post_json_request(parsed, json_body), {}, options, false);
}

}  // namespace platform_https
