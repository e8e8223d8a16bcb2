/*
 * Gives tests a whole-image check and a single-pixel read, both over RGBA bytes. The image check
 * may first save the actual picture, then loads the PNG from disk in either case, so an updating
 * run goes through the same comparison as a normal one.
 */
#pragma once
// Test support: compares a read-back picture with its committed PNG under engine/render/testdata;
// TALVEX_UPDATE_GOLDEN=1 rewrites the PNG first.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/core/compare.hpp"
#include "engine/core/image.hpp"

namespace engine_render {

// The ASSERT macros return from the function they stand in, so this must return void, and a
// failure here does not stop the calling test by itself.
inline void expect_golden(const std::string& name, std::uint32_t width, std::uint32_t height,
                          std::vector<std::uint8_t> pixels) {
    engine_core::Rgba8Image actual(width, height, std::move(pixels));
    std::string path = std::string(ENGINE_SOURCE_DIR) + "/engine/render/testdata/" + name;
    if (const char* update = std::getenv("TALVEX_UPDATE_GOLDEN"); update && std::string(update) == "1") {
        ASSERT_TRUE(actual.save(path));
    }
    auto expected = engine_core::Rgba8Image::load(path);
    ASSERT_TRUE(expected) << expected.error().to_text();
    auto result = engine_core::compare(*expected, actual, 0.0, 1);
    ASSERT_TRUE(result) << result.error().to_text();
    EXPECT_TRUE(result->passed) << name << ": " << result->differing_pixels << " pixels differ, up to "
                                << int(result->max_channel_delta);
}

// The RGBA of one pixel of tightly packed rows.
inline std::array<std::uint8_t, 4> pixel_at(const std::vector<std::uint8_t>& rgba, std::uint32_t width,
                                            std::uint32_t x, std::uint32_t y) {
    // No bounds check: x and y must lie inside the picture. At width 160, pixel (2, 1) starts at
    // byte 648.
    std::size_t i = (std::size_t{y} * width + x) * 4;
    return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
}

}  // namespace engine_render
