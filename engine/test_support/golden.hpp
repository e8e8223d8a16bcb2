#pragma once
// Golden images: a rendered picture against its committed PNG.
//
//     EXPECT_TRUE(matches_golden("engine/render/3d/testdata/mesh_cube.png", picture));
//
// On a mismatch the actual picture and a difference image (red where a pixel differs) are
// written under the build folder's "golden-failures" and the failure names both files.
// TALVEX_UPDATE_GOLDEN=1 rewrites the committed PNG from the picture first.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "engine/core/image.hpp"

namespace engine_test_support {

struct GoldenTolerance {
    double allowed_fraction = 0.0;  // share of pixels that may differ
    std::uint8_t channel = 1;       // a pixel differs when a channel is off by more than this
};

// `golden` is relative to the source tree (an absolute path is taken as it stands).
::testing::AssertionResult matches_golden(const std::filesystem::path& golden,
                                          const engine_core::Rgba8Image& actual,
                                          GoldenTolerance tolerance = {});

// The RGBA of one pixel of tightly packed rows.
inline std::array<std::uint8_t, 4> pixel_at(const std::vector<std::uint8_t>& rgba, std::uint32_t width,
                                            std::uint32_t x, std::uint32_t y) {
    std::size_t i = (std::size_t{y} * width + x) * 4;
    return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
}

}  // namespace engine_test_support
