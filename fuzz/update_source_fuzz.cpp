// What an update source hands the update plug-in: an answer read through the fetch's own loop
// over an in-memory stream (its reads cut at a size the input picks, its end a close-notify, a
// cut or a failure), and manifest paths. Nothing past the limit and one byte reaches the sink,
// an accepted body is what followed the header and never exceeds the limit, and an accepted path
// never leaves the folder it is joined to nor holds a colon or a control character.
//
// Input: the limit (first byte, times 16), the end and the language (second byte), the size of
// each read (third byte, plus one), then the stream.
#include <algorithm>
#include <cctype>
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
    // Taken whole: the body is what followed the final answer's head, within the limit; the
    // interim answers before it (a status of three digits starting with 1, but 101) are passed over.
    std::size_t head_start = 0;
    std::size_t head_end = std::string_view::npos;
    for (;;) {
        head_end = stream.find("\r\n\r\n", head_start);
        if (head_end == std::string_view::npos) break;
        // The status line up to its first line feed, the code its second word.
        std::string_view line = stream.substr(head_start, head_end - head_start);
        line = line.substr(0, line.find('\n'));
        if (line.ends_with('\r')) line.remove_suffix(1);
        const auto trim = [](std::string_view t) {
            while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
            while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
            return t;
        };
        line = trim(line);
        std::string_view after = trim(line.substr(std::min(line.find(' '), line.size())));
        const std::string_view code = after.substr(0, after.find(' '));
        const bool interim =
            code.size() == 3 && code[0] == '1' && code != "101" &&
            std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (!interim) break;
        head_start = head_end + 4;
    }
    if (!head_seen || head_end == std::string_view::npos || body.size() > options.max_body_bytes)
        std::abort();
    // A chunked body comes apart from its frames; any other is the bytes themselves.
    std::string head(stream.substr(head_start, head_end - head_start));
    std::transform(head.begin(), head.end(), head.begin(), [](unsigned char c) { return std::tolower(c); });
    if (head.find("transfer-encoding") == std::string::npos &&
        stream.substr(head_end + 4, body.size()) != body)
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
