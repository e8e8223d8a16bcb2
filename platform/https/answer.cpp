// Answers read: heads, their status and framing, and bodies by length, by chunks or to the end of
// the stream.
#include "platform/https/answer.hpp"

#include <algorithm>
#include <optional>

#include "engine/core/text.hpp"
#include "platform/http/framing.hpp"
#include "platform/https/texts.hpp"

namespace platform_https {
namespace {

constexpr std::string_view HEADER_END = "\r\n\r\n";

std::string_view as_text(const Bytes& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// A header line without its CR and without blanks at either end.
std::string_view trim_line(std::string_view line) {
    if (line.ends_with('\r')) line.remove_suffix(1);
    return platform_http::trim_blanks(line);
}

// A status code of 0 to 65535 in digits, an optional "+" before them.
std::optional<std::uint16_t> status_number(std::string_view s) {
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    std::uint32_t v = 0;
    for (const char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + static_cast<std::uint32_t>(c - '0');
        if (v > 65535) return std::nullopt;
    }
    return static_cast<std::uint16_t>(v);
}

struct HeaderFacts {
    std::optional<std::uint64_t> content_length;
    bool chunked = false;
    bool no_body = false;     // 1xx, 204 and 304 answers end with their header
    bool interim = false;     // a 1xx answer but a switch of protocols: the final answer follows
    bool persistent = false;  // the server keeps the connection for another request
};

// The headers that decide where the body ends and whether the connection stays. Errors name the
// header as the server wrote it. A body whose end is told twice over (a length and chunks) is
// refused: the two readings would part where a kept connection's next answer begins.
NetResult<HeaderFacts> header_facts(std::string_view header, Texts texts, bool decode_chunks = true) {
    const Messages& m = messages(texts);
    HeaderFacts facts;
    const std::string_view status_line = trim_line(header.substr(0, header.find('\n')));
    const std::string_view version = status_line.substr(0, status_line.find(' '));
    const std::string_view after =
        platform_http::trim_blanks(status_line.substr(std::min(version.size(), status_line.size())));
    const std::string_view code = after.substr(0, after.find(' '));
    // Only a status of three digits has a class; "1xx" or "1.0" is none, whatever it starts with.
    const bool three_digits = code.size() == 3 && std::all_of(code.begin(), code.end(),
                                                              [](char c) { return c >= '0' && c <= '9'; });
    facts.no_body = three_digits && (code[0] == '1' || code == "204" || code == "304");
    facts.interim = three_digits && code[0] == '1' && code != "101";
    bool close = false, keep_alive = false;
    platform_http::ContentLength length;
    platform_http::TransferCoding codings;
    std::size_t line_start = header.find('\n');
    while (line_start != std::string_view::npos) {
        ++line_start;
        std::size_t line_end = header.find('\n', line_start);
        std::string_view line = header.substr(
            line_start, line_end == std::string_view::npos ? std::string_view::npos : line_end - line_start);
        line_start = line_end;
        std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        std::string_view name = trim_line(line.substr(0, colon));
        std::string_view value = trim_line(line.substr(colon + 1));
        if (platform_http::equals_ignoring_case(name, "content-length")) {
            if (!length.add(value))
                return std::unexpected(length.fault() == platform_http::ContentLength::Fault::Conflicting
                                           ? std::string(m.conflicting_lengths)
                                           : fill(m.unreadable_length, {engine_core::quoted(value)}));
        } else if (platform_http::equals_ignoring_case(name, "transfer-encoding")) {
            codings.add(value);
        } else if (platform_http::equals_ignoring_case(name, "connection")) {
            close = close || platform_http::lists_token(value, "close");
            keep_alive = keep_alive || platform_http::lists_token(value, "keep-alive");
        }
    }
    // The framing unit's verdict, as the server's; chunks count only where they are decoded.
    using Verdict = platform_http::TransferCoding::Verdict;
    const Verdict verdict = codings.verdict();
    if (verdict != Verdict::None && (verdict != Verdict::Chunked || !decode_chunks))
        return std::unexpected(fill(m.unsupported_coding, {engine_core::quoted(codings.shown())}));
    facts.chunked = verdict == Verdict::Chunked;
    facts.content_length = length.length();
    if (facts.chunked && facts.content_length) return std::unexpected(std::string(m.length_and_chunks));
    if (facts.no_body) facts.content_length.reset();
    // After a switch of protocols the connection speaks another one.
    facts.persistent =
        !close && code != "101" && (version == "HTTP/1.1" || (version == "HTTP/1.0" && keep_alive));
    return facts;
}

std::string chunk_fault_text(const platform_http::ChunkedDecoder& chunks, const Messages& m) {
    using Fault = platform_http::ChunkedDecoder::Fault;
    switch (chunks.fault()) {
        case Fault::LongLine:
            return std::string(m.chunk_line_too_long);
        case Fault::BadSize:
            return fill(m.unreadable_chunk_size, {engine_core::quoted(chunks.line())});
        case Fault::LongChunk:
            return std::string(m.chunk_past_size);
        case Fault::BareLineFeed:
            return std::string(m.chunk_bare_line_feed);
        case Fault::BadTrailer:
            return std::string(m.trailer_not_a_field);
        case Fault::LongTrailer:
        case Fault::None:
            break;
    }
    return std::string(m.trailer_too_long);
}

}  // namespace

NetResult<void> read_message(const StreamReader& read, const std::string& connect, std::string_view asked,
                             const AnswerReceiver& receiver, const HttpsOptions& options, MessageEnd& end) {
    const Texts texts = options.texts;
    const Messages& m = messages(texts);
    const std::string read_prefix = fill(m.cannot_read, {connect});
    const std::string limit = std::to_string(options.max_body_bytes);
    const std::uint64_t cap = options.max_body_bytes == UINT64_MAX ? UINT64_MAX : options.max_body_bytes + 1;
    Bytes head;  // until the final answer's header is complete
    std::size_t searched = 0;
    // What the interim answers before the final one took of the head limit, which they share.
    std::size_t interim = 0;
    std::optional<HeaderFacts> facts;
    std::optional<platform_http::ChunkedDecoder> chunks;
    std::optional<std::string> refused;  // the receiver's or the limit's error, which stopped the chunks
    std::uint64_t body = 0;
    // Hands on a piece of the body: bytes beyond an announced length are dropped (and mark the
    // connection out of step), and no more than one byte past the limit is ever taken in.
    const auto take = [&](const std::uint8_t* data, std::size_t n) -> NetResult<void> {
        if (facts->content_length) {
            const auto allowed =
                static_cast<std::size_t>(std::min<std::uint64_t>(n, *facts->content_length - body));
            if (allowed < n) end.surplus = true;
            n = allowed;
        }
        n = static_cast<std::size_t>(std::min<std::uint64_t>(n, cap - body));
        body += n;
        if (n > 0 && receiver.on_body) ENGINE_TRY(receiver.on_body(std::span<const std::uint8_t>(data, n)));
        if (body > options.max_body_bytes)
            return std::unexpected(fill(m.larger_than_limit, {connect, asked, limit}));
        return {};
    };
    const auto feed = [&](const std::uint8_t* data, std::size_t n) -> NetResult<void> {
        if (facts->no_body) {
            end.surplus = end.surplus || n > 0;
            return {};
        }
        if (!chunks) return take(data, n);
        const std::string_view bytes(reinterpret_cast<const char*>(data), n);
        const std::size_t used = chunks->feed(bytes, [&](std::string_view piece) {
            auto taken = take(reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size());
            if (!taken) refused = std::move(taken.error());
            return !refused;
        });
        if (refused) return std::unexpected(std::move(*refused));
        if (chunks->state() == platform_http::ChunkedDecoder::State::Failed)
            return std::unexpected(read_prefix + chunk_fault_text(*chunks, m));
        end.surplus = end.surplus || used < n;
        return {};
    };
    // Takes the heads that `head` holds: interim answers are passed over, the final one sets up
    // the body and is handed on with what follows it.
    const auto take_heads = [&]() -> NetResult<void> {
        for (;;) {
            const std::size_t room =
                platform_http::MAX_HEAD_BYTES - std::min(interim, platform_http::MAX_HEAD_BYTES);
            const platform_http::HeadSearch found =
                platform_http::find_head(as_text(head), searched, platform_http::LineEnds::CrLf, room);
            if (found.kind == platform_http::HeadSearch::Kind::More) {
                searched = head.size();
                return {};
            }
            if (found.kind == platform_http::HeadSearch::Kind::TooLong)
                return std::unexpected(
                    fill(m.head_too_long, {connect, std::to_string(platform_http::MAX_HEAD_BYTES)}));
            const std::string_view header = as_text(head).substr(0, found.size);
            HeaderFacts read_facts = ENGINE_TRY(header_facts(header, texts));
            if (read_facts.interim) {
                interim += found.body_start;
                head.erase(head.begin(), head.begin() + static_cast<std::ptrdiff_t>(found.body_start));
                searched = 0;
                continue;
            }
            facts = read_facts;
            end.persistent = facts->persistent;
            if (facts->chunked) chunks.emplace();
            // The status first: a refused answer is reported as such, whatever length it announces.
            if (receiver.on_head) ENGINE_TRY(receiver.on_head(header));
            if (facts->content_length && *facts->content_length > options.max_body_bytes)
                return std::unexpected(fill(m.announces_over_limit,
                                            {connect, asked, limit, std::to_string(*facts->content_length)}));
            return feed(head.data() + found.body_start, head.size() - found.body_start);
        }
    };
    const auto complete = [&] {
        return facts && (facts->no_body || (chunks && chunks->done()) ||
                         (!chunks && facts->content_length && body >= *facts->content_length));
    };
    std::uint8_t buffer[16 * 1024];
    for (;;) {
        if (complete()) {
            end.framed = true;
            break;
        }
        // Past the header only what may still be taken is asked for, so an endless answer costs
        // no more than the limit and one byte, and nothing of a later answer is read.
        std::size_t want = sizeof buffer;
        if (facts && !chunks) {
            want = static_cast<std::size_t>(std::min<std::uint64_t>(want, cap - body));
            if (facts->content_length)
                want = static_cast<std::size_t>(std::min<std::uint64_t>(want, *facts->content_length - body));
        }
        const StreamRead got = read(std::span<std::uint8_t>(buffer, want));
        const std::size_t n = std::min(got.size, want);
        if (got.kind == StreamRead::Kind::Data) {
            end.any_byte = end.any_byte || n > 0;
            if (facts) {
                ENGINE_TRY(feed(buffer, n));
                continue;
            }
            head.insert(head.end(), buffer, buffer + n);
            ENGINE_TRY(take_heads());
            continue;
        }
        if (head.empty() && !end.any_byte && got.kind != StreamRead::Kind::Failed) end.closed_first = true;
        if (got.kind == StreamRead::Kind::Closed && !chunks)
            break;  // close-notify: the server says it is complete
        if (got.kind == StreamRead::Kind::Failed || (head.empty() && !facts))
            return std::unexpected(read_prefix + got.error);
        if (chunks) return std::unexpected(read_prefix + std::string(m.before_last_chunk));
        // Cut off without close-notify: complete only when it announced a length (checked below);
        // without one there is no telling a whole answer from a cut one.
        if (!facts || !facts->content_length) return std::unexpected(fill(m.cut_without_length, {connect}));
        break;
    }
    if (!facts) return std::unexpected(fill(m.no_header, {connect, asked}));
    if (facts->content_length && body < *facts->content_length)
        return std::unexpected(
            fill(m.breaks_off, {connect, std::to_string(body), std::to_string(*facts->content_length)}));
    return {};
}

NetResult<void> read_answer(const StreamReader& read, const std::string& connect, std::string_view asked,
                            const AnswerReceiver& receiver, const HttpsOptions& options) {
    MessageEnd end;
    return read_message(read, connect, asked, receiver, options, end);
}

NetResult<std::uint16_t> status_of(std::string_view raw_header, Texts texts) {
    const Messages& m = messages(texts);
    const std::string header = engine_core::lossy_utf8(raw_header);
    std::string_view status_line = std::string_view(header).substr(0, header.find('\n'));
    if (status_line.ends_with('\r')) status_line.remove_suffix(1);

    auto is_space = [](char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
    };
    std::string_view rest = status_line;
    auto next_piece = [&]() -> std::optional<std::string_view> {
        while (!rest.empty() && is_space(rest.front())) rest.remove_prefix(1);
        if (rest.empty()) return std::nullopt;
        std::size_t len = 0;
        while (len < rest.size() && !is_space(rest[len])) ++len;
        std::string_view piece = rest.substr(0, len);
        rest.remove_prefix(len);
        return piece;
    };
    next_piece();
    auto code_text = next_piece();
    if (!code_text)
        return std::unexpected(fill(m.unreadable_status_line, {engine_core::quoted(status_line)}));
    auto code = status_number(*code_text);
    if (!code) return std::unexpected(fill(m.unreadable_status_code, {engine_core::quoted(*code_text)}));
    return *code;
}

NetResult<HttpResponse> split_response(const Bytes& raw) {
    const Messages& m = messages(Texts::German);
    std::size_t end = raw.size() < 4 ? std::string::npos : as_text(raw).find(HEADER_END);
    if (end == std::string::npos) return std::unexpected(std::string(m.no_header));
    const std::string_view raw_header = as_text(raw).substr(0, end);
    HttpResponse response;
    response.status = ENGINE_TRY(status_of(raw_header));
    const std::string header = engine_core::lossy_utf8(raw_header);
    HeaderFacts facts = ENGINE_TRY(header_facts(header, Texts::German, false));
    const std::size_t body_start = end + HEADER_END.size();
    std::uint64_t available = raw.size() - body_start;
    std::uint64_t take = available;
    if (facts.content_length) {
        if (available < *facts.content_length)
            return std::unexpected(
                fill(m.breaks_off, {"", std::to_string(available), std::to_string(*facts.content_length)}));
        take = *facts.content_length;
    }
    auto first = raw.begin() + static_cast<std::ptrdiff_t>(body_start);
    response.body.assign(first, first + static_cast<std::ptrdiff_t>(take));
    return response;
}

}  // namespace platform_https
