/*
 * Draws one fullscreen pipeline into a 4 by 4 offscreen target and reads the corner pixels back,
 * which checks both the triangle's coverage and the direction of uv on each axis.
 */
#include "engine/test_support/gpu.hpp"

#include <gtest/gtest.h>

#include "engine/test_support/golden.hpp"

namespace engine_test_support {
namespace {

using engine_gpu::RenderTarget;
using Px = std::array<std::uint8_t, 4>;

TEST_F(HeadlessTest, FullscreenPipelineCoversTheTargetWithUvFromTheTopLeft) {
    RenderTarget t = RenderTarget(ctx(), 4, 4);
    auto pipeline = fullscreen_pipeline(
        ctx(),
        {"uv", "layout(location = 0) out vec4 out_color;\nvoid fs() { out_color = vec4(uv, 0.0, 1.0); }"});
    ASSERT_TRUE(pipeline.is_valid());
    draw(ctx(), t, pipeline, {.clear = {0, 0, 1, 1}});
    auto bytes = t.read_rgba8(ctx());
    ASSERT_TRUE(bytes) << bytes.error().to_text();
    // Pixel centres sit at uv 0.125, 0.375, ...: 32, 96, 159, 223 in bytes; no pixel keeps the clear.
    EXPECT_EQ(pixel_at(*bytes, 4, 0, 0), (Px{32, 32, 0, 255}));
    // Corners that differ on one axis only would expose swapped axes: (3, 0) is 3.5 / 4 = 0.875
    // across, 223 in bytes, but 0.125 down, 32.
    EXPECT_EQ(pixel_at(*bytes, 4, 3, 0), (Px{223, 32, 0, 255}));
    EXPECT_EQ(pixel_at(*bytes, 4, 0, 3), (Px{32, 223, 0, 255}));
    EXPECT_EQ(pixel_at(*bytes, 4, 3, 3), (Px{223, 223, 0, 255}));
}

}  // namespace
}  // namespace engine_test_support
