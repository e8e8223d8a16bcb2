/*
 * Checks the blit pass by reading pixels back: a 4x4 source with zero alpha must arrive byte for
 * byte on a target of equal size, and its corners must survive stretching to 16x16. The source is
 * cleared, drawn on and only then blitted, as each step builds on the one before.
 */
#include "engine/render/2d/ui_present.hpp"

#include <gtest/gtest.h>

#include "engine/render/2d/camera.hpp"
#include "engine/render/2d/sprite_renderer.hpp"
#include "engine/test_support/gpu.hpp"

namespace engine_render {
namespace {

using engine_gpu::RenderTarget;
using UiPresentTest = engine_test_support::HeadlessTest;

TEST_F(UiPresentTest, CopiesPixelForPixelWithoutBlending) {
    RenderTarget source = RenderTarget(ctx(), 4, 4);
    RenderTarget destination = RenderTarget(ctx(), 4, 4);
    // Alpha 0 everywhere (the opaque sprite pipeline keeps the cleared alpha), four colours.
    auto encoder = ctx().device().create_command_encoder("source");
    source.begin_clear_pass(encoder, {0.2, 0.4, 0.6, 0.0});
    ctx().queue().submit(encoder.finish());
    const SpriteSheet sheet = SpriteSheet::new_(1, 1, 1, 1).value();
    SpriteRenderer sprites = SpriteRenderer::new_(ctx(), sheet, source).value();
    // Red is the low byte, so the first texel reads back with red 255. The last has alpha 0 and
    // leaves the clear colour in its corner.
    const std::vector<std::uint32_t> picture{0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0x00FFFFFFu};
    sprites.draw_image(ctx(), source, pixel_space_matrix(4, 4), 0, 0, 4, 4, 2, 2, picture);
    UiPresentPass pass = UiPresentPass(ctx(), destination);
    pass.blit(ctx(), destination, source);
    auto expected = source.read_rgba8(ctx());
    auto actual = destination.read_rgba8(ctx());
    ASSERT_TRUE(expected && actual);
    EXPECT_EQ(*actual, *expected);
    // Blending by source alpha would have dropped these pixels.
    EXPECT_EQ((*actual)[3], 0);
    EXPECT_EQ((*actual)[0], 255);
    // Stretched onto a larger frame, corners keep their source colour.
    RenderTarget large = RenderTarget(ctx(), 16, 16);
    pass.blit(ctx(), large, source);
    auto big = large.read_rgba8(ctx());
    ASSERT_TRUE(big);
    EXPECT_EQ((*big)[0], 255);
    // Bottom right pixel: the clear red, 0.2 * 255 = 51.
    EXPECT_EQ((*big)[(15 * 16 + 15) * 4 + 0], 51);
}

}  // namespace
}  // namespace engine_render
