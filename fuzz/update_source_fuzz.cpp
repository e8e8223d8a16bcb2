// What an update source hands the update plug-in: an answer read through the fetch's own loop
// over an in-memory stream (its reads cut at a size the input picks, its end a close-notify, a
// cut or a failure), and manifest paths. Nothing past the limit and one byte reaches the sink,
// an accepted body is what followed the header and never exceeds the limit, and an accepted path
// never leaves the folder it is joined to nor holds a colon or a control character.
//
// Input: the limit (first byte, times 16), the end and the language (second byte), the size of
// each read (third byte, plus one), then the stream.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/https/https.hpp"
#include "plugins/update/source.hpp"

namespace {

void read_through_the_loop(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return;
    namespace net = platform_https;
    net::HttpsOptions options;
    options.max_body_bytes = std::uint64_t{data[0]} * 16;
    options.texts = (data[1] & 4) != 0 ? net::Texts::English : net::Texts::German;
    const auto end = static_cast<net::StreamRead::Kind>(1 + (data[1] & 3) % 3);
    const std::size_t step = std::size_t{data[2]} + 1;
    const std::string_view stream(reinterpret_cast<const char*>(data + 3), size - 3);

    std::size_t at = 0;
    const net::StreamReader read = [&](std::span<std::uint8_t> into) -> net::StreamRead {
        if (at == stream.size()) return {end, 0, "the stream ends"};
        const std::size_t n = std::min({into.size(), step, stream.size() - at});
        std::memcpy(into.data(), stream.data() + at, n);
        at += n;
        return {net::StreamRead::Kind::Data, n, {}};
    };
    bool head_seen = false;
    std::string body;
    net::AnswerReceiver receiver;
    receiver.on_head = [&](std::string_view header) -> net::NetResult<void> {
        if (head_seen || header.size() > stream.size()) std::abort();
        head_seen = true;
        auto status = update_plugin::check_status(header, "h:443", "/p");
        if (!status) return std::unexpected(status.error().message);
        return {};
    };
    receiver.on_body = [&](std::span<const std::uint8_t> piece) -> net::NetResult<void> {
        if (!head_seen || piece.empty()) std::abort();
        body.append(reinterpret_cast<const char*>(piece.data()), piece.size());
        if (body.size() > options.max_body_bytes + 1) std::abort();
        return {};
    };
    const auto answer = net::read_answer(read, "h:443", "/p", receiver, options);
    if (!answer) {
        if (answer.error().empty()) std::abort();
        return;
    }
    // Taken whole: the body is what followed the header, within the limit.
    const std::size_t header_end = stream.find("\r\n\r\n");
    if (!head_seen || header_end == std::string_view::npos || body.size() > options.max_body_bytes ||
        stream.substr(header_end + 4, body.size()) != body)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    read_through_the_loop(data, size);

    const std::string_view path(reinterpret_cast<const char*>(data), size);
    if (update_plugin::validate_manifest_path(path)) {
        const auto joined = update_plugin::join_relative("/base", path).lexically_normal();
        if (joined.lexically_relative("/base").empty() || *joined.lexically_relative("/base").begin() == "..")
            std::abort();
        // Nor does it carry what an installation refuses to write.
        for (const char c : path)
            if (c == ':' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) std::abort();
    }
    return 0;
}
