/*
 * Renders an overlay list into an offscreen target layer by layer, reads the pixels back and
 * checks them against a stored image. Sheets and renderers share one index: slot 0 is the bitmap
 * font, which also serves boxes and pictures, and slots 1 to 5 are the loaded fonts. The layers
 * blend over each other, so both their order and the slot numbers decide the picture.
 */
#pragma once
// Draws an overlay list offscreen in the passes and the order of the game window's overlay:
// boxes and bitmap text, pictures, icons from the game's sheet, then each font sheet; and compares
// the picture with a golden image of the testdata folder beside a test, named from the game folder.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/gpu/target.hpp"
#include "engine/render/2d/camera.hpp"
#include "engine/render/2d/shapes.hpp"
#include "engine/render/2d/sprite_renderer.hpp"
#include "engine/render/text/bitmap_font.hpp"
#include "engine/render/text/bitmap_pass.hpp"
#include "engine/render/text/font_sheets.hpp"
#include "engine/test_support/golden.hpp"
#include "engine/test_support/gpu.hpp"

namespace kalmor3d::game {

// The fixture supplies the graphics context through ctx(); a test calls expect_golden once for
// each picture.
class WindowOverlayGoldenTest : public engine_test_support::HeadlessTest {
protected:
    // `icons` is the sheet the list's icon cells index, as the game's main sheet in the window.
    void expect_golden(const std::vector<engine_render::Overlay>& items, std::uint32_t w, std::uint32_t h,
                       const std::string& name, const engine_render::SpriteSheet* icons = nullptr) {
        using engine_render::OverlayFont;
        using engine_render::SpriteBatch;
        using engine_render::SpriteQuad;
        // The order of this list fixes the slots used below: 0 bitmap, 1 ttf, 2 sans, 3 Plex Sans,
        // 4 JetBrains Mono, 5 Manrope. A sheet inserted in the middle would make later layers draw
        // with the wrong glyphs.
        std::vector<engine_render::SpriteSheet> fonts{engine_render::font_sheet()};
        for (auto load : {engine_render::ttf_font_sheet, engine_render::sans_font_sheet,
                          engine_render::plex_sans_font_sheet, engine_render::jetbrains_mono_font_sheet,
                          engine_render::manrope_font_sheet}) {
            auto sheet = load();
            // A failed ASSERT returns from this helper only; the calling test carries on after it.
            ASSERT_TRUE(sheet) << sheet.error().to_text();
            fonts.push_back(std::move(*sheet));
        }
        engine_gpu::RenderTarget target = engine_gpu::RenderTarget(ctx(), w, h);
        std::vector<engine_render::SpriteRenderer> r;
        for (const auto& sheet : fonts)
            r.push_back(*engine_render::SpriteRenderer::new_(ctx(), sheet, target));
        const engine_core::Mat4 m = engine_render::pixel_space_matrix(w, h);
        // An empty batch on black comes first, so the blended layers start from a known ground.
        r[0].draw(ctx(), target, m, SpriteBatch{}, {0, 0, 0});
        // Every layer blends, as in the window: overlay colours carry alpha.
        const auto blended = [&](std::vector<SpriteQuad> quads, const engine_render::SpriteSheet& sheet) {
            SpriteBatch b = SpriteBatch::build(std::move(quads), sheet, w, h, true);
            b.blend = engine_render::BlendMode::Alpha;
            return b;
        };

        std::vector<SpriteQuad> glyphs;
        // No button counts as hovered here, so a highlight shows only if the list already contains
        // it.
        engine_render::layout_overlay_hovered(items, 0, std::nullopt, glyphs);
        r[0].draw_overlay(ctx(), target, m, blended(std::move(glyphs), fonts[0]));
        for (const auto& item : items)
            if (const auto* image = std::get_if<engine_render::overlay::Image>(&item)) {
                // Packs each pixel with its first channel in the lowest byte: {1, 2, 3, 4} becomes
                // 0x04030201.
                std::vector<std::uint32_t> packed;
                for (const auto& p : image->pixels)
                    packed.push_back(std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 |
                                     std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24);
                // Takes two sizes: the one on the screen and the one of the source pixels.
                r[0].draw_image(ctx(), target, m, image->x, image->y, static_cast<std::int32_t>(image->width),
                                static_cast<std::int32_t>(image->height), image->source_width,
                                image->source_height, packed);
            }
        // Without a sheet the icon layer is left out, and icons in the list do not appear in the
        // picture.
        if (icons != nullptr) {
            std::vector<SpriteQuad> quads;
            engine_render::layout_icons(items, quads);
            auto renderer = engine_render::SpriteRenderer::new_(ctx(), *icons, target);
            ASSERT_TRUE(renderer) << renderer.error().to_text();
            renderer->draw_overlay(ctx(), target, m, blended(std::move(quads), *icons));
        }
        // The slot selects renderer and sheet together, which keeps the quads' texture cells and
        // the bound texture in step. A font the list does not use costs no pass.
        const auto font_layer = [&](std::size_t slot, std::vector<SpriteQuad> quads) {
            if (!quads.empty())
                r[slot].draw_overlay(ctx(), target, m, blended(std::move(quads), fonts[slot]));
        };
        std::vector<SpriteQuad> q;
        engine_render::layout_overlay_ttf(items, OverlayFont::Ttf, engine_render::TTF_FONT, 0, q);
        font_layer(1, std::move(q));
        // The vector was moved from, and its content is then unspecified, so it is assigned anew
        // before the next layout appends to it.
        q = {};
        engine_render::layout_overlay_sans(items, OverlayFont::Sans, engine_render::SANS_FONT, 0, q);
        font_layer(2, std::move(q));
        q = {};
        engine_render::layout_overlay_sans(items, OverlayFont::UiSans, engine_render::PLEX_SANS_FONT, 0, q);
        font_layer(3, std::move(q));
        q = {};
        engine_render::layout_overlay_ttf(items, OverlayFont::Mono, engine_render::MONO_FONT, 0, q);
        // The mono font is laid out by the ttf function but drawn from slot 4, the JetBrains Mono
        // sheet.
        font_layer(4, std::move(q));
        q = {};
        engine_render::layout_overlay_sans(items, OverlayFont::Manrope, engine_render::MANROPE_FONT, 0, q);
        font_layer(5, std::move(q));

        auto rgba = target.read_rgba8(ctx());
        ASSERT_TRUE(rgba) << rgba.error().to_text();
        // The name carries its own subfolder, for example "hud/testdata/panel" for a picture in
        // the testdata folder of hud.
        EXPECT_TRUE(engine_test_support::matches_golden("spiele/kalmor3d/game/" + name + ".png",
                                                        engine_core::Rgba8Image(w, h, std::move(*rgba))));
    }
};

}  // namespace kalmor3d::game
