// PNG bytes from asset folders, models and reference images: whatever the bytes, decoding gives an
// image of consistent size or one error, and every image it gives writes and reads back unchanged.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <system_error>

#include "engine/core/image.hpp"

using engine_core::Rgba8Image;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto image = Rgba8Image::from_png_bytes(std::span(data, size));
    if (!image) {
        if (image.error().code != engine_core::ErrorCode::IMAGE_DECODE_FAILED) std::abort();
        return 0;
    }
    if (image->pixels.size() != std::size_t{image->width} * image->height * 4) std::abort();
    if (image->width == 0 || image->height == 0 || image->pixels.size() > (1u << 20)) return 0;
    static const std::filesystem::path out =
        std::filesystem::temp_directory_path() / ("fuzz_png_" + std::to_string(getpid()) + ".png");
    // Removed before any check can stop the run, so runs leave no files in the temporary folder.
    const bool saved = image->save(out).has_value();
    auto back = Rgba8Image::load(out);
    std::error_code ignored;
    std::filesystem::remove(out, ignored);
    if (!saved || !back || *back != *image) std::abort();
    return 0;
}
