// Sealed baked files come from packs and bake folders: whatever the bytes, the container gives its
// version and payload or one error of its two codes, and what it opens seals back to the same bytes.
// The input is tried twice: as a sealed file, and as a payload sealed here and then damaged, so
// the checks behind the magic are reached too.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "engine/assets/cipher.hpp"

using namespace engine_assets;
using engine_core::ErrorCode;

namespace {

void check(std::span<const std::uint8_t> file) {
    auto opened = read_sealed(file, built_in_key(), IMG0, ErrorCode::IMAGE_DECRYPT_FAILED, "fuzz.image");
    if (!opened) {
        const auto& e = opened.error();
        if (e.code != ErrorCode::BAKED_ASSET_CORRUPT && e.code != ErrorCode::IMAGE_DECRYPT_FAILED)
            std::abort();
        if (e.asset != "fuzz.image" || e.message.empty()) std::abort();
        return;
    }
    if (opened->payload.size() + SEALED_OVERHEAD != file.size()) std::abort();
    const Bytes again = write_sealed(IMG0, opened->version, opened->payload);
    if (!std::equal(again.begin(), again.end(), file.begin(), file.end())) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span input(data, size);
    check(input);
    Bytes sealed = write_sealed(IMG0, static_cast<std::uint16_t>(size), input);
    check(sealed);
    if (size > 0) {
        sealed[data[0] % sealed.size()] ^= static_cast<std::uint8_t>(data[size - 1] | 1);
        check(sealed);
    }
    return 0;
}
