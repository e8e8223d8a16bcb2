// start.skm is read beside the executable and fetched from update sources: whatever the bytes,
// the reader gives a manifest or one RECORD_PARSE_FAILED error, and a manifest it gives writes a
// container that reads back to the same manifest.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "engine/pack/skm.hpp"

using engine_core::ErrorCode;
using namespace engine_pack;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto boot = skm::read_skm(ByteView(data, size));
    if (!boot) {
        if (boot.error().code != ErrorCode::RECORD_PARSE_FAILED || boot.error().message.empty()) std::abort();
        return 0;
    }
    auto bytes = skm::write_skm(boot->manifest);
    if (!bytes) std::abort();
    auto again = skm::read_skm(*bytes);
    if (!again || !(again->manifest == boot->manifest)) std::abort();
    return 0;
}
