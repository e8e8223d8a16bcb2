// Requests as a browser or anything else on the machine sends them: the head parser keeps every
// header it accepts free of line ends, and the chunked decoder never yields more body than it was
// fed nor more than its cap, whatever the bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engine/editor/http_server.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (auto head = engine_editor::http::parse_request_head(bytes)) {
        for (const auto& [name, value] : head->headers)
            if (name.find_first_of("\r\n:") != std::string::npos ||
                value.find_first_of("\r\n") != std::string::npos)
                std::abort();
    }
    engine_editor::http::ChunkedDecoder decoder;
    std::string body;
    std::size_t used = 0;
    // Fed in two pieces, as a socket would deliver them.
    const std::size_t half = size / 2;
    used += decoder.feed(bytes.substr(0, half), body, 64);
    used += decoder.feed(bytes.substr(half), body, 64);
    if (used > size || body.size() > 64 || body.size() > size) std::abort();
    return 0;
}
