/*
 * Compares a picture with a stored PNG and turns the outcome into a GoogleTest result. Trouble
 * with updating, loading or comparing returns at once with its own message; a real mismatch goes
 * on to save pictures for inspection. Failing to save those only adds to the message, so the pixel
 * counts are still reported.
 */
#include "engine/test_support/golden.hpp"

#include <cstdlib>
#include <string>
#include <string_view>

#include "build_paths.hpp"
#include "engine/core/compare.hpp"

namespace engine_test_support {

namespace fs = std::filesystem;

::testing::AssertionResult matches_golden(const fs::path& golden, const engine_core::Rgba8Image& actual,
                                          GoldenTolerance tolerance) {
    const fs::path path = fs::path(ENGINE_SOURCE_DIR) / golden;
    // Only the exact value "1" updates. The comparison below still runs, against the file just
    // written and read back.
    if (const char* update = std::getenv("TALVEX_UPDATE_GOLDEN"); update && std::string_view(update) == "1") {
        if (auto saved = actual.save(path); !saved)
            return ::testing::AssertionFailure()
                   << "cannot update " << path << ": " << saved.error().to_text();
    }
    auto expected = engine_core::Rgba8Image::load(path);
    if (!expected)
        return ::testing::AssertionFailure()
               << "cannot load the golden image: " << expected.error().to_text();
    auto result = engine_core::compare(*expected, actual, tolerance.allowed_fraction, tolerance.channel);
    if (!result) return ::testing::AssertionFailure() << golden << ": " << result.error().to_text();
    if (result->passed) return ::testing::AssertionSuccess();

    auto failure = ::testing::AssertionFailure();
    // The int() makes the delta print as a number, where a byte would be streamed as a character.
    failure << golden << ": " << result->differing_pixels << " of " << result->total_pixels
            << " pixels differ, up to " << int(result->max_channel_delta);
    const fs::path out_dir = fs::path(ENGINE_BINARY_DIR) / "golden-failures";
    // The error code keeps this call from throwing; it is not examined, as a missing folder shows
    // up when saving fails.
    std::error_code ec;
    fs::create_directories(out_dir, ec);
    // Only the file name counts, so goldens of the same name in different folders share their
    // output files.
    const std::string stem = golden.stem().string();
    const fs::path actual_path = out_dir / (stem + ".actual.png");
    const fs::path diff_path = out_dir / (stem + ".diff.png");
    if (auto saved = actual.save(actual_path); saved) {
        failure << "; actual picture: " << actual_path.string();
    } else {
        failure << "; the actual picture could not be written: " << saved.error().to_text();
    }
    auto diff = engine_core::difference_image(*expected, actual);
    // A failed difference image is turned into a failed save, so one branch reports both.
    if (auto saved = diff ? diff->save(diff_path) : engine_core::Result<void>(std::unexpected(diff.error()));
        saved) {
        failure << "; difference: " << diff_path.string();
    } else {
        failure << "; the difference image could not be written: " << saved.error().to_text();
    }
    return failure;
}

}  // namespace engine_test_support
