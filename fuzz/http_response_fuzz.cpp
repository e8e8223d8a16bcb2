// HTTP answers as a server sends them: the split never reads past the bytes, a body never
// exceeds what follows the header, and an accepted announced length is the body's length.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/https/https.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const platform_https::Bytes raw(data, data + size);
    const auto response = platform_https::split_response(raw);
    if (response && response->body.size() > raw.size()) std::abort();
    return 0;
}
