/*
 * Builds PNG bytes without compression, so that the place of each pixel byte can be computed.
 * rgb_png turns pixels into filtered rows and wraps them in a zlib stream of stored blocks; file
 * then cuts that stream into IDAT chunks and adds lengths and CRCs. pixel_offset repeats the block
 * arithmetic of rgb_png, so the two must change together.
 */
#include "engine/test_support/png.hpp"

#include <algorithm>
#include <string_view>

namespace engine_test_support {
namespace {

// Stored deflate blocks hold at most this many bytes each.
constexpr std::size_t STORED_BLOCK = 65535;

void put_be32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

std::uint32_t crc32(const std::uint8_t* data, std::size_t size) {
    std::uint32_t crc = 0xffffffffu;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        // One bit per step: 0u - (crc & 1u) is all ones when the low bit is set and zero
        // otherwise, so the polynomial is applied without a branch.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xffffffffu;
}

void put_chunk(std::vector<std::uint8_t>& out, std::string_view type, const std::uint8_t* data,
               std::size_t size) {
    put_be32(out, static_cast<std::uint32_t>(size));
    // The CRC covers the type and the data but not the length, so the start is taken after the
    // length is written.
    const std::size_t start = out.size();
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), data, data + size);
    put_be32(out, crc32(out.data() + start, out.size() - start));
}

}  // namespace

std::size_t PngLayout::pixel_offset(std::uint32_t x, std::uint32_t y) const {
    const std::size_t row = 1 + std::size_t{width} * 3;
    // For width 2, pixel (1, 0): a row is 7 bytes, at is 0 + 1 + 3 = 4, and the result is 2 + 5 +
    // 4 = 11.
    const std::size_t at = std::size_t{y} * row + 1 + std::size_t{x} * 3;
    // Two header bytes, then five bytes before every stored block.
    return 2 + (at / STORED_BLOCK + 1) * 5 + at;
}

std::vector<std::uint8_t> PngLayout::file() const {
    std::vector<std::uint8_t> out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<std::uint8_t> ihdr;
    put_be32(ihdr, width);
    put_be32(ihdr, height);
    // Bit depth 8, colour type 2 (RGB), then zero for compression, filter method and interlacing.
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
    put_chunk(out, "IHDR", ihdr.data(), ihdr.size());
    std::size_t from = 0;
    for (std::size_t split : idat_splits) {
        put_chunk(out, "IDAT", stream.data() + from, split - from);
        from = split;
    }
    // The last chunk takes what follows the final split; with no splits it is the whole stream. No
    // split may exceed the stream's size, as the lengths are unsigned differences.
    put_chunk(out, "IDAT", stream.data() + from, stream.size() - from);
    if (iend) put_chunk(out, "IEND", nullptr, 0);
    return out;
}

PngLayout rgb_png(std::uint32_t width, std::uint32_t rows, const std::vector<std::uint8_t>& rgb) {
    std::vector<std::uint8_t> filtered;
    for (std::uint32_t y = 0; y < rows; ++y) {
        filtered.push_back(0);
        const auto row = rgb.begin() + static_cast<std::ptrdiff_t>(std::size_t{y} * width * 3);
        filtered.insert(filtered.end(), row, row + static_cast<std::ptrdiff_t>(width * 3));
    }
    PngLayout png;
    png.width = width;
    png.height = rows;
    png.stream = {0x78, 0x01};
    for (std::size_t at = 0; at < filtered.size(); at += STORED_BLOCK) {
        const std::size_t n = std::min(STORED_BLOCK, filtered.size() - at);
        // The first byte is 1 only on the last block. The length and its complement follow, low
        // byte first: a sole block of 7 bytes starts 1, 7, 0, 0xf8, 0xff.
        png.stream.push_back(at + n == filtered.size() ? 1 : 0);
        png.stream.insert(png.stream.end(),
                          {static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8),
                           static_cast<std::uint8_t>(~n), static_cast<std::uint8_t>(~n >> 8)});
        png.stream.insert(png.stream.end(), filtered.begin() + static_cast<std::ptrdiff_t>(at),
                          filtered.begin() + static_cast<std::ptrdiff_t>(at + n));
    }
    // The Adler-32 runs over the filtered rows, filter bytes included, but not over the block
    // headers.
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t byte : filtered) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    put_be32(png.stream, (b << 16) | a);
    return png;
}

}  // namespace engine_test_support
