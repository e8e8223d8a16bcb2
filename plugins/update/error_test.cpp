/*
 * Checks that an engine error handed up through ENGINE_TRY arrives with its code, message, hint,
 * file, line and asset unchanged.
 */
#include "plugins/update/error.hpp"

#include <gtest/gtest.h>

namespace update_plugin {
namespace {

UpdateResult<int> passes_up(const engine_core::Result<int>& inner) {
    // On success the value comes back plus one; on failure ENGINE_TRY returns early with the inner
    // error, so the addition never runs.
    return ENGINE_TRY(inner) + 1;
}

TEST(UpdateError, AnEngineErrorPassedUpKeepsEveryField) {
    const auto failed = passes_up(
        std::unexpected(engine_core::EngineError(ErrorCode::IO_READ_FAILED, "cannot read manifest.ron")
                            .with_hint("check the package folder")
                            .with_file("pkg/manifest.ron", 3)
                            .with_asset("manifest.ron")));
    ASSERT_FALSE(failed);
    const UpdateError& e = failed.error();
    EXPECT_EQ(error_text(e), "IO_READ_FAILED: cannot read manifest.ron");
    EXPECT_EQ(e.hint, "check the package folder");
    EXPECT_EQ(e.file, "pkg/manifest.ron");
    EXPECT_EQ(e.line, 3u);
    EXPECT_EQ(e.asset, "manifest.ron");
}

}  // namespace
}  // namespace update_plugin
