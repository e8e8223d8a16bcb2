#pragma once
// The game's HUD drawn offscreen over a finished picture, in the layer order of the game window:
// boxes and bitmap texts, pictures, icons of the game's sheet 0, then the texts of each sheet
// font. A font's glyph sheet is decoded only when an item is set in it.
//
//     auto hud = ENGINE_TRY(HudCompositor::new_(ctx, game, 1280, 720));  // none: no presentation
//     auto rgba = ENGINE_TRY(hud->compose(ctx, picture, items));         // picture, then the HUD
//
// A compositor keeps the GPU objects of the context it was made with and must not outlive it;
// one is made per picture size.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "engine/app/game.hpp"
#include "engine/core/error.hpp"
#include "engine/core/image.hpp"
#include "engine/gpu/context.hpp"
#include "engine/gpu/target.hpp"
#include "engine/render/2d/overlay.hpp"
#include "engine/render/2d/sprite_renderer.hpp"
#include "engine/render/2d/sprite_sheet.hpp"

namespace engine_offscreen {

using engine_core::Result;

// A font's glyph sheet with its renderer, made on first use.
struct GlyphSlot {
    engine_render::SpriteSheet sheet;
    engine_render::SpriteRenderer renderer;
};

// The slots of the sheet fonts beyond the bitmap font, in drawing order: Ttf, Sans, UiSans, Mono,
// Manrope.
inline constexpr std::size_t SHEET_FONT_COUNT = 5;
using GlyphSlots = std::array<std::optional<GlyphSlot>, SHEET_FONT_COUNT>;

// The texts, text blocks and button captions in the TTF (or Sans) font drawn onto the target,
// which is not cleared. No item in the font: nothing is drawn and no sheet decoded.
Result<void> draw_ttf_overlay(const engine_gpu::GpuContext& ctx, const engine_gpu::ColorTarget& target,
                              std::span<const engine_render::Overlay> items, std::uint32_t width,
                              std::uint32_t height);
Result<void> draw_sans_overlay(const engine_gpu::GpuContext& ctx, const engine_gpu::ColorTarget& target,
                               std::span<const engine_render::Overlay> items, std::uint32_t width,
                               std::uint32_t height);

// What the overlay pass draws with: the game's sheets with a renderer over all of them, the
// bitmap font with its own, and the glyph slots to fill.
struct OverlayDrawers {
    engine_render::SpriteRenderer& sheet_renderer;
    const engine_render::SpriteSheet& sheet0;
    engine_render::SpriteRenderer& text_renderer;
    const engine_render::SpriteSheet& bitmap_font;
    GlyphSlots& glyphs;
};

// The whole overlay pass onto a target of width x height that already holds the picture. A
// failing glyph sheet ends it; the layers drawn before stay.
Result<void> draw_overlay_pass(const engine_gpu::GpuContext& ctx, const engine_gpu::ColorTarget& target,
                               std::span<const engine_render::Overlay> items, std::uint32_t width,
                               std::uint32_t height, OverlayDrawers drawers);

class HudCompositor {
public:
    // None when the game has no presentation; errors come from its default view and sheets.
    static Result<std::optional<HudCompositor>> new_(const engine_gpu::GpuContext& ctx,
                                                     engine_app::Game& game, std::uint32_t width,
                                                     std::uint32_t height);

    // The overlay pass over the compositor's own target.
    Result<void> draw_overlay(const engine_gpu::GpuContext& ctx,
                              std::span<const engine_render::Overlay> items);
    // The target cleared to black, the picture stretched over all of it, the overlay pass on
    // top; the target read back as RGBA8 of the compositor's size.
    Result<std::vector<std::uint8_t>> compose(const engine_gpu::GpuContext& ctx,
                                              const engine_core::Rgba8Image& picture,
                                              std::span<const engine_render::Overlay> items);

    const engine_gpu::RenderTarget& target() const { return target_; }
    std::uint32_t width() const { return width_; }
    std::uint32_t height() const { return height_; }
    const std::vector<engine_render::SpriteSheet>& sheets() const { return sheets_; }
    // Which glyph sheets have been made so far (in the order of GlyphSlots).
    std::array<bool, SHEET_FONT_COUNT> glyphs_made() const;

private:
    HudCompositor(std::vector<engine_render::SpriteSheet> sheets, engine_render::SpriteSheet bitmap_font,
                  engine_render::SpriteRenderer sheet_renderer, engine_render::SpriteRenderer text_renderer,
                  engine_gpu::RenderTarget target, std::uint32_t width, std::uint32_t height)
        : sheets_(std::move(sheets)),
          bitmap_font_(std::move(bitmap_font)),
          sheet_renderer_(std::move(sheet_renderer)),
          text_renderer_(std::move(text_renderer)),
          target_(std::move(target)),
          width_(width),
          height_(height) {}

    std::vector<engine_render::SpriteSheet> sheets_;
    engine_render::SpriteSheet bitmap_font_;
    engine_render::SpriteRenderer sheet_renderer_;
    engine_render::SpriteRenderer text_renderer_;
    GlyphSlots glyphs_;
    engine_gpu::RenderTarget target_;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
};

}  // namespace engine_offscreen
