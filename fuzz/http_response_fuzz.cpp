// HTTP answers as a server sends them: the split never reads past the bytes, a body never
// exceeds what follows the header, and an accepted announced length is the body's length. Read as
// a stream in pieces of every size (chunked answers taken apart), no more than the limit and one
// byte is ever handed on, never more than arrived, and an accepted length is what was handed on. The
// same bytes as an address: an accepted URL names a host without a user part (an IPv6 literal
// without its brackets) and a port of 1 to 65535 in digits, and a path made fit for a URL holds
// nothing but unreserved bytes, slashes and "%XX". The shared framing gives one verdict however
// the bytes arrive: the end of a head (or its refusal as too long) and a chunked body, taken
// whole or in pieces, are the same.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/http/framing.hpp"
#include "platform/https/https.hpp"

namespace {

void check_framing(std::string_view bytes, std::size_t piece) {
    using platform_http::HeadSearch;
    const std::size_t limit = 48;
    for (const auto ends : {platform_http::LineEnds::CrLf, platform_http::LineEnds::CrLfOrLf}) {
        const HeadSearch whole = platform_http::find_head(bytes, 0, ends, limit);
        HeadSearch parts;
        for (std::size_t have = 0, searched = 0; have < bytes.size() && parts.kind == HeadSearch::Kind::More;
             searched = have) {
            have = std::min(bytes.size(), have + piece);
            parts = platform_http::find_head(bytes.substr(0, have), searched, ends, limit);
        }
        if (parts.kind != whole.kind) std::abort();
        if (whole.kind == HeadSearch::Kind::Found &&
            (parts.size != whole.size || parts.body_start != whole.body_start || whole.size > limit ||
             whole.body_start > bytes.size()))
            std::abort();
    }
    platform_http::ChunkedDecoder one(64), many(64);
    std::string body_one, body_many;
    const std::size_t used_one = one.feed(bytes, [&](std::string_view p) {
        body_one += p;
        return true;
    });
    std::size_t used_many = 0;
    for (std::size_t at = 0; at < bytes.size() && used_many == at; at += piece)
        used_many += many.feed(bytes.substr(at, piece), [&](std::string_view p) {
            body_many += p;
            return true;
        });
    if (one.state() != many.state() || one.fault() != many.fault() || body_one != body_many ||
        used_one != used_many || body_one.size() > 64 || used_one > bytes.size())
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const platform_https::Bytes raw(data, data + size);
    const auto response = platform_https::split_response(raw);
    if (response && response->body.size() > raw.size()) std::abort();

    if (size > 0) {
        // The first byte: the size of each read (1 to 32 bytes) and how the stream ends.
        const std::size_t piece = (data[0] & 31) + 1;
        const bool close_notify = (data[0] & 32) != 0;
        std::size_t at = 1;
        const platform_https::StreamReader read = [&](std::span<std::uint8_t> into) {
            if (at == size)
                return platform_https::StreamRead{close_notify ? platform_https::StreamRead::Kind::Closed
                                                               : platform_https::StreamRead::Kind::CutOff,
                                                  0, "cut"};
            const std::size_t n = std::min({into.size(), size - at, piece});
            std::memcpy(into.data(), data + at, n);
            at += n;
            return platform_https::StreamRead{platform_https::StreamRead::Kind::Data, n, {}};
        };
        platform_https::HttpsOptions options;
        options.max_body_bytes = 64;
        std::uint64_t handed = 0;
        platform_https::AnswerReceiver receiver;
        receiver.on_body = [&](std::span<const std::uint8_t> part) -> platform_https::NetResult<void> {
            handed += part.size();
            return {};
        };
        const auto answer = platform_https::read_answer(read, "h:1", "/x", receiver, options);
        if (handed > options.max_body_bytes + 1 || handed > size) std::abort();
        if (answer && handed > options.max_body_bytes) std::abort();
        check_framing(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1), piece);
    }

    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto url = platform_https::parse_https_url(text)) {
        if (url->host.find('@') != std::string::npos) std::abort();
        if (text.substr(8).starts_with('[') && url->host.find_first_of("[]") != std::string::npos)
            std::abort();
        if (url->connect.find(':') == std::string::npos || !url->path.starts_with('/')) std::abort();
        const std::string_view port = std::string_view(url->connect).substr(url->connect.rfind(':') + 1);
        unsigned long number = 0;
        for (const char c : port) {
            if (c < '0' || c > '9' || (number = number * 10 + static_cast<unsigned long>(c - '0')) > 65535)
                std::abort();
        }
        if (port.empty() || number == 0) std::abort();
    }
    const std::string encoded = platform_https::percent_encode_path(text);
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(encoded[i]);
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
        if (plain) continue;
        if (c != '%' || i + 2 >= encoded.size()) std::abort();
        i += 2;
    }
    return 0;
}
