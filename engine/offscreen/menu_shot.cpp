// The carried game's title menu as a picture: its default view's background with the menu's
// overlay items on top. No world is built and nothing is hovered or clicked.

#include <fmt/format.h>

#include "engine/offscreen/hud_compositor.hpp"
#include "engine/offscreen/shot.hpp"
#include "engine/render/2d/camera.hpp"
#include "engine/render/text/bitmap_font.hpp"

namespace engine_offscreen {

using engine_core::EngineError;
using engine_core::ErrorCode;

// Works in two passes over one target: a draw with an empty batch lays down the view's background
// colour, then the overlay pass puts the menu items over it, and the pixels are read back once at
// the end. Each ENGINE_TRY hands a failure straight to the caller, so no partly drawn picture
// comes back.
Result<Rgba8Image> render_menu(engine_app::Game& game, std::uint32_t width, std::uint32_t height) {
    if (width == 0 || height == 0)
        return engine_core::fail(
            EngineError(
                ErrorCode::INVALID_DIMENSIONS,
                fmt::format("width and height must both be at least 1 pixel, got {}x{}", width, height))
                .with_hint("choose a width and a height of 1 or greater"));
    engine_app::GamePresentation* presentation = game.as_presentation();
    if (presentation == nullptr)
        return engine_core::fail(ErrorCode::GAME_MISSING,
                                 "this game provides no presentation (GamePresentation)");
    const auto view = ENGINE_TRY(presentation->default_view());

    auto ctx = ENGINE_TRY(engine_gpu::GpuContext::new_headless());
    const std::uint32_t limit = ctx.device().limits().max_texture_dimension_2d;
    // The limit is known once the context exists, so this check follows it, but it must come
    // before the target is created at that size. A side equal to the limit passes.
    if (width > limit || height > limit)
        return engine_core::fail(
            EngineError(ErrorCode::INVALID_DIMENSIONS,
                        fmt::format("width and height must not exceed {} pixels, the limit this engine "
                                    "currently requests from the graphics device; got {}x{}",
                                    limit, width, height))
                .with_hint("choose a width and a height within the requested limit"));
    auto target = engine_gpu::RenderTarget(ctx, width, height);
    auto grid = engine_render::IsoGrid::with_kind(view.grid_kind, view.tile_size[0], view.tile_size[1]);
    // The game can only switch the flag on here; a false answer keeps whatever with_kind set. This
    // has to be settled before the sheet is requested for the grid.
    if (game.tall_cells(view.grid_kind, view.tile_size[0], view.tile_size[1])) grid.tall_cells = true;
    const auto sheet = ENGINE_TRY(presentation->sheet(grid));
    auto renderer = ENGINE_TRY(engine_render::SpriteRenderer::new_(ctx, sheet, target));
    const auto& bg = view.background;
    renderer.draw(ctx, target, engine_render::pixel_space_matrix(width, height), engine_render::SpriteBatch{},
                  {bg[0], bg[1], bg[2]});

    std::vector<engine_render::Overlay> items;
    // A game without a menu is no error, unlike one without a presentation: items stays empty and
    // the picture is the background alone.
    if (engine_app::GameMenu* menu = game.as_menu()) menu->menu(engine_render::Screen{width, height}, items);
    const auto bitmap_font = engine_render::font_sheet();
    auto text_renderer = ENGINE_TRY(engine_render::SpriteRenderer::new_(ctx, bitmap_font, target));
    GlyphSlots glyphs;
    ENGINE_TRY(draw_overlay_pass(ctx, target, items, width, height,
                                 {renderer, sheet, text_renderer, bitmap_font, glyphs}));
    auto pixels = ENGINE_TRY(target.read_rgba8(ctx));
    return Rgba8Image(width, height, std::move(pixels));
}

}  // namespace engine_offscreen
