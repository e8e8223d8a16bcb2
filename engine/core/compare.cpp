/*
 * Compares two RGBA images byte by byte, giving either a pass or fail verdict with statistics or a
 * picture of the changes. Both routes first go through ensure_same_size, because their loops take
 * the bound from the expected buffer and use the same index on the actual one.
 */
#include "engine/core/compare.hpp"

#include <cmath>
#include <string>

namespace engine_core {

Result<void> ensure_same_size(const Rgba8Image& expected, const Rgba8Image& actual) {
    if (expected.width != actual.width || expected.height != actual.height)
        return fail(EngineError(ErrorCode::IMAGE_SIZE_MISMATCH,
                                "expected " + std::to_string(expected.width) + "x" +
                                    std::to_string(expected.height) + " but got " +
                                    std::to_string(actual.width) + "x" + std::to_string(actual.height))
                        .with_hint("the reference was rendered at a different resolution"));
    // Equal dimensions do not prove equal buffers, and a shorter actual buffer would be read past
    // its end. Only agreement is tested: two buffers of the same length pass even if that length
    // does not match width times height.
    if (expected.pixels.size() != actual.pixels.size())
        return fail(
            EngineError(ErrorCode::IMAGE_SIZE_MISMATCH,
                        "images both report " + std::to_string(expected.width) + "x" +
                            std::to_string(expected.height) + " but their pixel buffers differ in length: " +
                            std::to_string(expected.pixels.size()) + " vs " +
                            std::to_string(actual.pixels.size()) + " bytes")
                .with_hint("one of the images was built with a mismatched or malformed pixel buffer"));
    return {};
}

Result<CompareResult> compare(const Rgba8Image& expected, const Rgba8Image& actual, double allowed_fraction,
                              std::uint8_t tolerance) {
    ENGINE_TRY(ensure_same_size(expected, actual));
    CompareResult result;
    const auto& e = expected.pixels;
    const auto& a = actual.pixels;
    // Walk whole pixels only; a buffer that is not a multiple of four has no trailing pixel.
    for (std::size_t i = 0; i + 4 <= e.size(); i += 4) {
        bool differs = false;
        for (std::size_t c = 0; c < 4; ++c) {
            const int d = std::abs(int{e[i + c]} - int{a[i + c]});
            // Recorded before the tolerance is applied, so a delta of 3 under tolerance 3 reports
            // max_channel_delta 3 with no differing pixel.
            if (d > result.max_channel_delta) result.max_channel_delta = static_cast<std::uint8_t>(d);
            if (d > tolerance) differs = true;
        }
        if (differs) ++result.differing_pixels;
    }
    // Counted from the dimensions, not the buffer length; widening first makes the multiplication
    // 64-bit.
    result.total_pixels = std::uint64_t{expected.width} * expected.height;
    // Empty images get ratio 0, since 0/0 would be NaN and fail the test below for every
    // allowed_fraction.
    const double ratio = result.total_pixels == 0 ? 0.0
                                                  : static_cast<double>(result.differing_pixels) /
                                                        static_cast<double>(result.total_pixels);
    result.passed = allowed_fraction >= ratio;
    return result;
}

Result<Rgba8Image> difference_image(const Rgba8Image& expected, const Rgba8Image& actual) {
    ENGINE_TRY(ensure_same_size(expected, actual));
    Rgba8Image out;
    out.width = expected.width;
    out.height = expected.height;
    out.pixels.resize(expected.pixels.size());
    const auto& e = expected.pixels;
    const auto& a = actual.pixels;
    for (std::size_t i = 0; i + 4 <= e.size(); i += 4) {
        // Exact equality with no tolerance, so a pixel that compare() accepted can still turn red
        // here.
        const bool same =
            e[i] == a[i] && e[i + 1] == a[i + 1] && e[i + 2] == a[i + 2] && e[i + 3] == a[i + 3];
        if (same) {
            // Dividing the sum by 12 gives a quarter of the channel average: white becomes 765 /
            // 12 = 63, the brightest grey possible, so red stands out.
            const auto g = static_cast<std::uint8_t>((unsigned{e[i]} + e[i + 1] + e[i + 2]) / 12);
            out.pixels[i] = out.pixels[i + 1] = out.pixels[i + 2] = g;
        } else {
            out.pixels[i] = 255;
            out.pixels[i + 1] = 0;
            out.pixels[i + 2] = 0;
        }
        // Replaces the source alpha, so that a change in a fully transparent pixel is still
        // visible.
        out.pixels[i + 3] = 255;
    }
    return out;
}

}  // namespace engine_core
