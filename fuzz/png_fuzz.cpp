// PNG bytes from asset folders, models and reference images: whatever the bytes, decoding gives an
// image of consistent size or one error, and every image it gives writes and reads back unchanged.
// A mutation almost always breaks a chunk's checksum, which stops the decoder at that chunk; so
// each input is decoded as it is and once more with the checksum of every whole chunk made right,
// which takes the mutated bytes on to the decoder behind the checks.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <system_error>
#include <vector>

#include "engine/core/image.hpp"

using engine_core::Rgba8Image;

namespace {

// The CRC-32 of PNG chunks (ISO 3309, reflected polynomial 0xEDB88320).
std::uint32_t crc32(std::span<const std::uint8_t> bytes) {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xFFFFFFFFu;
    for (const std::uint8_t b : bytes) c = table[(c ^ b) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

std::uint32_t big_endian(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// The bytes with the checksum of each whole chunk after the signature written anew.
std::vector<std::uint8_t> with_checksums_mended(std::span<const std::uint8_t> data) {
    std::vector<std::uint8_t> bytes(data.begin(), data.end());
    std::size_t at = 8;
    while (at + 12 <= bytes.size()) {
        const std::uint64_t length = big_endian(bytes.data() + at);
        if (length > bytes.size() - at - 12) break;
        const std::size_t crc_at = at + 8 + static_cast<std::size_t>(length);
        const std::uint32_t crc = crc32(std::span(bytes.data() + at + 4, crc_at - at - 4));
        for (int i = 0; i < 4; ++i) bytes[crc_at + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
        at = crc_at + 4;
    }
    return bytes;
}

void decode(std::span<const std::uint8_t> data) {
    auto image = Rgba8Image::from_png_bytes(data);
    if (!image) {
        if (image.error().code != engine_core::ErrorCode::IMAGE_DECODE_FAILED) std::abort();
        return;
    }
    if (image->pixels.size() != std::size_t{image->width} * image->height * 4) std::abort();
    if (image->width == 0 || image->height == 0 || image->pixels.size() > (1u << 20)) return;
    static const std::filesystem::path out =
        std::filesystem::temp_directory_path() / ("fuzz_png_" + std::to_string(getpid()) + ".png");
    // Removed before any check can stop the run, so runs leave no files in the temporary folder.
    const bool saved = image->save(out).has_value();
    auto back = Rgba8Image::load(out);
    std::error_code ignored;
    std::filesystem::remove(out, ignored);
    if (!saved || !back || *back != *image) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    decode(bytes);
    const std::vector<std::uint8_t> mended = with_checksums_mended(bytes);
    if (!std::equal(mended.begin(), mended.end(), bytes.begin())) decode(mended);
    return 0;
}
