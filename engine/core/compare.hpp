#pragma once
// Golden-image comparison: does a fresh render match its reference, and where does it differ.
// The expected (reference) image always comes first, the actual render second.

#include <cstdint>

#include "engine/core/error.hpp"
#include "engine/core/image.hpp"

namespace engine_core {

struct CompareResult {
    std::uint64_t differing_pixels = 0;
    std::uint64_t total_pixels = 0;
    std::uint8_t max_channel_delta = 0;
    bool passed = false;

    bool operator==(const CompareResult&) const = default;
};

// IMAGE_SIZE_MISMATCH unless width, height and pixel-buffer length agree.
Result<void> ensure_same_size(const Rgba8Image& expected, const Rgba8Image& actual);

// A pixel differs when any channel differs by more than `tolerance`; the comparison passes when
// the share of differing pixels is at most `allowed_fraction` (a NaN fraction never passes).
Result<CompareResult> compare(const Rgba8Image& expected, const Rgba8Image& actual, double allowed_fraction,
                              std::uint8_t tolerance);

// Opaque red where any byte differs, a dark grey of the expected pixel elsewhere.
Result<Rgba8Image> difference_image(const Rgba8Image& expected, const Rgba8Image& actual);

}  // namespace engine_core
