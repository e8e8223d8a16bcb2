// Baked images are read by the running game from packs: whatever the bytes, the reader gives an
// image of consistent size or one error, without allocating more than the file holds, and every
// image it gives writes back to the same file. The input serves as a whole file and as a payload
// sealed here, so the body checks are reached.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "engine/assets/image_bake.hpp"

using namespace engine_assets;
using engine_core::ErrorCode;

namespace {

void check(std::span<const std::uint8_t> file) {
    auto image = read_baked_image(file, "fuzz.image");
    if (!image) {
        const auto& e = image.error();
        if (e.code != ErrorCode::BAKED_ASSET_CORRUPT && e.code != ErrorCode::IMAGE_DECRYPT_FAILED)
            std::abort();
        if (e.asset != "fuzz.image") std::abort();
        return;
    }
    if (image->pixels.size() != std::size_t{image->width} * image->height * 4) std::abort();
    const Bytes again = write_baked_image(*image);
    if (!std::equal(again.begin(), again.end(), file.begin(), file.end())) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span input(data, size);
    check(input);
    // The first byte picks the version, mostly the one the reader knows.
    const std::uint16_t version = size > 0 && data[0] == 0xff ? 2 : BAKED_IMAGE_VERSION;
    check(write_sealed(IMG0, version, input));
    return 0;
}
