#pragma once
// Draws a UI's overlay items with the bitmap pass into a fresh target, as a shell presents a
// screen, and compares the picture with a golden image under engine/ui/testdata.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/gpu/target.hpp"
#include "engine/render/2d/camera.hpp"
#include "engine/render/2d/sprite_renderer.hpp"
#include "engine/render/text/bitmap_font.hpp"
#include "engine/render/text/bitmap_pass.hpp"
#include "engine/test_support/golden.hpp"

namespace engine_ui {

inline void expect_overlay_golden(const engine_gpu::GpuContext& ctx,
                                  const std::vector<engine_render::Overlay>& items, std::uint32_t width,
                                  std::uint32_t height, const std::string& golden) {
    const std::vector<engine_render::SpriteSheet> sheets{engine_render::font_sheet()};
    engine_gpu::RenderTarget target = engine_gpu::RenderTarget(ctx, width, height);
    engine_render::SpriteRenderer r = engine_render::SpriteRenderer::new_multi(ctx, sheets, target).value();
    std::vector<engine_render::SpriteQuad> quads;
    engine_render::layout_overlay(items, 0, quads);
    engine_render::SpriteBatch batch =
        engine_render::SpriteBatch::build_multi(std::move(quads), sheets, width, height, true);
    batch.blend = engine_render::BlendMode::Alpha;
    r.draw(ctx, target, engine_render::pixel_space_matrix(width, height), batch, {0, 0, 0});
    auto rgba = target.read_rgba8(ctx);
    ASSERT_TRUE(rgba) << rgba.error().to_text();
    EXPECT_TRUE(engine_test_support::matches_golden(
        "engine/ui/testdata/" + golden + ".png", engine_core::Rgba8Image(width, height, std::move(*rgba))));
}

}  // namespace engine_ui
