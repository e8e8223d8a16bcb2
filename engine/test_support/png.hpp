#pragma once
// PNG files laid out chunk by chunk for reader tests. The image data is one stored (uncompressed)
// zlib stream, so a test can change a pixel byte, the stream's checksum or the chunk layout exactly;
// `file` computes every chunk's CRC afresh.
//
//     PngLayout png = rgb_png(2, 1, {10, 20, 30, 40, 50, 60});
//     png.stream[png.pixel_offset(0, 0)] ^= 1;  // the Adler-32 at the end no longer fits
//     png.idat_splits = {png.stream.size() - 4};  // the checksum in an image chunk of its own
//     std::vector<std::uint8_t> bytes = png.file();

#include <cstddef>
#include <cstdint>
#include <vector>

namespace engine_test_support {

struct PngLayout {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // The zlib stream: its two header bytes, stored blocks of filtered rows, the Adler-32.
    std::vector<std::uint8_t> stream;
    // Offsets into `stream` where a new IDAT chunk starts; ascending.
    std::vector<std::size_t> idat_splits;
    bool iend = true;

    // Where the red byte of pixel (x, y) lies in `stream` (8-bit RGB, filter byte 0 per row).
    std::size_t pixel_offset(std::uint32_t x, std::uint32_t y) const;
    // Signature, IHDR (8-bit RGB, not interlaced), the IDAT chunks and IEND.
    std::vector<std::uint8_t> file() const;
};

// An 8-bit RGB image of `rows` rows given as `width` * 3 bytes each, the IHDR saying `width` x `rows`.
PngLayout rgb_png(std::uint32_t width, std::uint32_t rows, const std::vector<std::uint8_t>& rgb);

}  // namespace engine_test_support
