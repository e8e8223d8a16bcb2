/*
 * Runs the golden check on two-pixel pictures against a PNG saved in a temporary folder. It covers
 * both sides of the tolerance, then the message and files of a mismatch, then a golden that
 * doesn't exist.
 */
#include "engine/test_support/golden.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "build_paths.hpp"
#include "engine/test_support/scoped_env.hpp"
#include "engine/test_support/temp_dir.hpp"

namespace engine_test_support {
namespace {

namespace fs = std::filesystem;
using engine_core::Rgba8Image;

Rgba8Image filled(std::uint8_t red) {
    return Rgba8Image(2, 1, {red, 0, 0, 255, red, 0, 0, 255});
}

TEST(Golden, MismatchWritesActualAndDifferenceAndNamesThem) {
    TempDir dir("golden");
    const fs::path golden = dir / "golden_probe.png";
    ASSERT_TRUE(filled(10).save(golden));
    // With the variable at "1" the golden would be rewritten from each picture, and no mismatch
    // could arise.
    ScopedEnv no_update("TALVEX_UPDATE_GOLDEN", nullptr);

    EXPECT_TRUE(matches_golden(golden, filled(11)));  // within the default channel tolerance of 1
    // Channel tolerance 0 makes both pixels differ, by 20, but a fraction of 1.0 lets all of them
    // differ.
    EXPECT_TRUE(matches_golden(golden, filled(30), {1.0, 0}));
    // Red 12 against 10 is off by 2, one over the default, in both pixels.
    const auto result = matches_golden(golden, filled(12));
    ASSERT_FALSE(result);
    const std::string message = result.message();
    const fs::path out = fs::path(ENGINE_BINARY_DIR) / "golden-failures";
    EXPECT_NE(message.find("2 of 2 pixels differ, up to 2"), std::string::npos) << message;
    EXPECT_NE(message.find("actual picture: " + (out / "golden_probe.actual.png").string()),
              std::string::npos)
        << message;
    EXPECT_NE(message.find("difference: " + (out / "golden_probe.diff.png").string()), std::string::npos)
        << message;
    auto actual = Rgba8Image::load(out / "golden_probe.actual.png");
    ASSERT_TRUE(actual);
    EXPECT_EQ(*actual, filled(12));
    auto diff = Rgba8Image::load(out / "golden_probe.diff.png");
    ASSERT_TRUE(diff);
    // The first byte is the red channel of the first pixel, which is marked as differing.
    EXPECT_EQ(diff->pixels[0], 255);

    const auto missing = matches_golden(golden.parent_path() / "none.png", filled(12));
    ASSERT_FALSE(missing);
    EXPECT_NE(std::string(missing.message()).find("cannot load the golden image"), std::string::npos);
}

}  // namespace
}  // namespace engine_test_support
