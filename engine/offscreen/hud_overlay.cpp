// The HUD overlay pass over offscreen pictures, the compositor that keeps its sheets for a series
// of frames, and the 2D and 3D scene shots with the HUD on top.

#include <fmt/format.h>

#include "engine/offscreen/hud_compositor.hpp"
#include "engine/offscreen/shot3d.hpp"
#include "engine/offscreen/shot_scene.hpp"
#include "engine/render/2d/camera.hpp"
#include "engine/render/2d/shapes.hpp"
#include "engine/render/text/bitmap_font.hpp"
#include "engine/render/text/bitmap_pass.hpp"
#include "engine/render/text/font_sheets.hpp"

namespace engine_offscreen {

namespace ov = engine_render::overlay;
using engine_core::EngineError;
using engine_core::ErrorCode;
using engine_render::OverlayFont;
using engine_render::SpriteBatch;
using engine_render::SpriteQuad;

namespace {

// The values index GlyphSlots, so their order must match the slot order stated there. The enum is
// unscoped so that a slot converts to an array index without a cast.
enum FontSlot : std::size_t { TTF, SANS, UI_SANS, MONO, MANROPE };

// The glyph quads of one sheet font, with the layout and the metrics the game window uses.
std::vector<SpriteQuad> font_quads(FontSlot slot, std::span<const engine_render::Overlay> items) {
    std::vector<SpriteQuad> q;
    // The Ttf and Mono fonts share one layout routine, the other three use the sans one. Each case
    // must name the same font as the matching case in font_sheet_of, because the quads laid out
    // here are drawn with the sheet chosen there.
    switch (slot) {
        case TTF:
            engine_render::layout_overlay_ttf(items, OverlayFont::Ttf, engine_render::TTF_FONT, 0, q);
            break;
        case SANS:
            engine_render::layout_overlay_sans(items, OverlayFont::Sans, engine_render::SANS_FONT, 0, q);
            break;
        case UI_SANS:
            engine_render::layout_overlay_sans(items, OverlayFont::UiSans, engine_render::PLEX_SANS_FONT, 0,
                                               q);
            break;
        case MONO:
            engine_render::layout_overlay_ttf(items, OverlayFont::Mono, engine_render::MONO_FONT, 0, q);
            break;
        case MANROPE:
            engine_render::layout_overlay_sans(items, OverlayFont::Manrope, engine_render::MANROPE_FONT, 0,
                                               q);
            break;
    }
    return q;
}

// Makes the sheet for a slot. draw_font calls this once it knows there is something to draw, and
// keeps the result.
Result<engine_render::SpriteSheet> font_sheet_of(FontSlot slot) {
    switch (slot) {
        case TTF:
            return engine_render::ttf_font_sheet();
        case SANS:
            return engine_render::sans_font_sheet();
        case UI_SANS:
            return engine_render::plex_sans_font_sheet();
        case MONO:
            return engine_render::jetbrains_mono_font_sheet();
        // Leaves the switch for the return below it, so that the function ends in a return
        // whatever the value.
        case MANROPE:
            break;
    }
    return engine_render::manrope_font_sheet();
}

// Overlay colours carry alpha: every layer blends over what lies beneath.
SpriteBatch blended(std::vector<SpriteQuad> quads, const engine_render::SpriteSheet& sheet, std::uint32_t w,
                    std::uint32_t h) {
    SpriteBatch b = SpriteBatch::build(std::move(quads), sheet, w, h, true);
    b.blend = engine_render::BlendMode::Alpha;
    return b;
}

// One text layer. Layout runs first because it needs only the font metrics; the sheet and its
// renderer are made when there are quads and the slot is still empty. The caller owns the slot and
// so decides how long the sheet is reused.
Result<void> draw_font(const engine_gpu::GpuContext& ctx, const engine_gpu::ColorTarget& target,
                       std::span<const engine_render::Overlay> items, std::uint32_t w, std::uint32_t h,
                       FontSlot slot, std::optional<GlyphSlot>& glyphs) {
    std::vector<SpriteQuad> quads = font_quads(slot, items);
    // No text in this font: leaves before the sheet is made, so an unused font costs no decoding
    // and cannot fail.
    if (quads.empty()) return {};
    if (!glyphs) {
        // If the sheet or its renderer fails, the function returns with the slot still empty, and
        // a later call tries again.
        auto sheet = ENGINE_TRY(font_sheet_of(slot));
        auto renderer = ENGINE_TRY(engine_render::SpriteRenderer::new_(ctx, sheet, target));
        // The slot is filled after both parts exist, so a filled slot has a sheet and a matching
        // renderer. The renderer must be built before this line, since the sheet is moved from
        // here.
        glyphs.emplace(GlyphSlot{std::move(sheet), std::move(renderer)});
    }
    glyphs->renderer.draw_overlay(ctx, target, engine_render::pixel_space_matrix(w, h),
                                  blended(std::move(quads), glyphs->sheet, w, h));
    return {};
}

// Puts red in the lowest byte and alpha in the highest: {200, 0, 200, 255} becomes 0xFFC800C8.
// Each channel is widened to 32 unsigned bits before the shift, because a byte would otherwise be
// promoted to signed int and 255 << 24 does not fit there.
std::vector<std::uint32_t> packed(const std::vector<engine_render::Rgba>& pixels) {
    std::vector<std::uint32_t> out(pixels.size());
    for (std::size_t i = 0; i < pixels.size(); ++i)
        out[i] = std::uint32_t{pixels[i][0]} | std::uint32_t{pixels[i][1]} << 8 |
                 std::uint32_t{pixels[i][2]} << 16 | std::uint32_t{pixels[i][3]} << 24;
    return out;
}

std::vector<std::uint32_t> packed_bytes(std::span<const std::uint8_t> rgba) {
    // The same packing for a flat byte run, four bytes to a pixel. Bytes left over after the last
    // whole pixel are ignored, and an empty run gives an empty result.
    std::vector<std::uint32_t> out(rgba.size() / 4);
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = std::uint32_t{rgba[4 * i]} | std::uint32_t{rgba[4 * i + 1]} << 8 |
                 std::uint32_t{rgba[4 * i + 2]} << 16 | std::uint32_t{rgba[4 * i + 3]} << 24;
    return out;
}

// A finished picture as the ground of the HUD: the target cleared to opaque black by a sprite
// pass without sprites, then the picture over all of it.
void draw_picture(const engine_gpu::GpuContext& ctx, const engine_gpu::ColorTarget& target,
                  engine_render::SpriteRenderer& renderer, const engine_core::Rgba8Image& picture,
                  std::uint32_t width, std::uint32_t height) {
    // Maps pixel coordinates to the target, so the picture's corner goes to (0, 0) and its extent
    // can be given as the target's width and height.
    const engine_core::Mat4 m = engine_render::pixel_space_matrix(width, height);
    // The clear has to come first, or it would wipe the picture. It also removes the previous
    // frame, which would otherwise show through translucent parts of the picture.
    renderer.draw(ctx, target, m, SpriteBatch{}, {0, 0, 0});
    // Target size and source size are passed separately, so a 640x360 picture on a 1280x720 target
    // is stretched to twice its size in both directions.
    renderer.draw_image(ctx, target, m, 0, 0, static_cast<std::int32_t>(width),
                        static_cast<std::int32_t>(height), picture.width, picture.height,
                        packed_bytes(picture.pixels));
}

engine_render::IsoGrid default_grid(engine_app::Game& game, const engine_scene::TerrainViewSpec& view) {
    auto grid = engine_render::IsoGrid::with_kind(view.grid_kind, view.tile_size[0], view.tile_size[1]);
    // The game can switch tall cells on but not off: when it answers false, the grid keeps what
    // with_kind gave it.
    if (game.tall_cells(view.grid_kind, view.tile_size[0], view.tile_size[1])) grid.tall_cells = true;
    return grid;
}

}  // namespace

// The glyph slot is local, so the sheet is made again on each call that has text in this font. For
// a series of frames, HudCompositor keeps its slots instead.
Result<void> draw_ttf_overlay(const engine_gpu::GpuContext& ctx, const engine_gpu::ColorTarget& target,
                              std::span<const engine_render::Overlay> items, std::uint32_t width,
                              std::uint32_t height) {
    std::optional<GlyphSlot> glyphs;
    return draw_font(ctx, target, items, width, height, TTF, glyphs);
}

Result<void> draw_sans_overlay(const engine_gpu::GpuContext& ctx, const engine_gpu::ColorTarget& target,
                               std::span<const engine_render::Overlay> items, std::uint32_t width,
                               std::uint32_t height) {
    // Local slot as in draw_ttf_overlay: nothing is kept between calls.
    std::optional<GlyphSlot> glyphs;
    return draw_font(ctx, target, items, width, height, SANS, glyphs);
}

// Layers are fixed by kind, not by position in the list: a Ttf text listed before an image is
// still drawn over that image. Within a layer the items are walked in list order by the image
// loop. Each step adds to the target without clearing it, so callers must have the picture in
// place first.
Result<void> draw_overlay_pass(const engine_gpu::GpuContext& ctx, const engine_gpu::ColorTarget& target,
                               std::span<const engine_render::Overlay> items, std::uint32_t width,
                               std::uint32_t height, OverlayDrawers d) {
    const engine_core::Mat4 m = engine_render::pixel_space_matrix(width, height);
    std::vector<SpriteQuad> glyphs;
    // Collects the lowest layer, boxes and bitmap texts, into one batch; the draw is skipped when
    // there are no quads.
    engine_render::layout_overlay(items, 0, glyphs);
    if (!glyphs.empty())
        d.text_renderer.draw_overlay(ctx, target, m,
                                     blended(std::move(glyphs), d.bitmap_font, width, height));
    // Images carry their own pixels rather than a place in a sheet, so each one needs a separate
    // draw call. A later image covers an earlier one where they overlap.
    for (const auto& item : items)
        if (const auto* image = std::get_if<ov::Image>(&item))
            d.sheet_renderer.draw_image(ctx, target, m, image->x, image->y,
                                        static_cast<std::int32_t>(image->width),
                                        static_cast<std::int32_t>(image->height), image->source_width,
                                        image->source_height, packed(image->pixels));
    std::vector<SpriteQuad> icons;
    // Icon quads are batched against sheet0, while the renderer was built over all of the game's
    // sheets. Callers therefore pass the first sheet of that same list as sheet0; another sheet
    // would not match the quads.
    engine_render::layout_icons(items, icons);
    if (!icons.empty())
        d.sheet_renderer.draw_overlay(ctx, target, m, blended(std::move(icons), d.sheet0, width, height));
    // Runs in slot order, so Manrope text ends up on top. The first font that fails ends the loop,
    // and the fonts after it are not drawn.
    for (FontSlot slot : {TTF, SANS, UI_SANS, MONO, MANROPE})
        ENGINE_TRY(draw_font(ctx, target, items, width, height, slot, d.glyphs[slot]));
    return {};
}

Result<std::optional<HudCompositor>> HudCompositor::new_(const engine_gpu::GpuContext& ctx,
                                                         engine_app::Game& game, std::uint32_t width,
                                                         std::uint32_t height) {
    engine_app::GamePresentation* presentation = game.as_presentation();
    // Checked before any GPU object is made; the empty optional is a success, so callers must test
    // the value as well as the result.
    if (presentation == nullptr) return std::optional<HudCompositor>{};
    const auto view = ENGINE_TRY(presentation->default_view());
    const auto grid = default_grid(game, view);
    std::vector<engine_render::SpriteSheet> sheets;
    // The game's own sheet has to go in first: draw_overlay takes sheets_.front() as the icon
    // sheet. Extra sheets follow in the order the game returns them.
    sheets.push_back(ENGINE_TRY(presentation->sheet(grid)));
    for (auto& extra : ENGINE_TRY(game.extra_sheets(grid))) sheets.push_back(std::move(extra));
    auto target = engine_gpu::RenderTarget(ctx, width, height);
    // Both renderers are created for this target and from sheets that are still in local
    // variables. This must happen before the moves into the compositor below, which leave those
    // variables without their contents.
    auto sheet_renderer = ENGINE_TRY(engine_render::SpriteRenderer::new_multi(ctx, sheets, target));
    auto bitmap_font = engine_render::font_sheet();
    auto text_renderer = ENGINE_TRY(engine_render::SpriteRenderer::new_(ctx, bitmap_font, target));
    return std::optional<HudCompositor>(HudCompositor(std::move(sheets), std::move(bitmap_font),
                                                      std::move(sheet_renderer), std::move(text_renderer),
                                                      std::move(target), width, height));
}

// Draws onto whatever the target holds, so repeated calls pile up. Use compose for a frame that
// starts from a new picture.
Result<void> HudCompositor::draw_overlay(const engine_gpu::GpuContext& ctx,
                                         std::span<const engine_render::Overlay> items) {
    // front() is valid because new_ puts the game's own sheet into the list before the compositor
    // exists. glyphs_ is passed by reference, so sheets made in this call are there for the next.
    return draw_overlay_pass(ctx, target_, items, width_, height_,
                             {sheet_renderer_, sheets_.front(), text_renderer_, bitmap_font_, glyphs_});
}

Result<std::vector<std::uint8_t>> HudCompositor::compose(const engine_gpu::GpuContext& ctx,
                                                         const engine_core::Rgba8Image& picture,
                                                         std::span<const engine_render::Overlay> items) {
    // Replaces the whole target, so nothing of the previous frame remains, while the glyph sheets
    // made for it are kept.
    draw_picture(ctx, target_, sheet_renderer_, picture, width_, height_);
    // On failure no pixels are returned, although the target already holds the picture and the
    // layers drawn so far. The next compose starts over with a clear.
    ENGINE_TRY(draw_overlay(ctx, items));
    return target_.read_rgba8(ctx);
}

std::array<bool, SHEET_FONT_COUNT> HudCompositor::glyphs_made() const {
    std::array<bool, SHEET_FONT_COUNT> made{};
    // A slot is filled exactly when its sheet and renderer were both made, so a failed attempt
    // reads as false.
    for (std::size_t i = 0; i < SHEET_FONT_COUNT; ++i) made[i] = glyphs_[i].has_value();
    return made;
}

Result<Rgba8Image> render_scene_hud(const Path& scene, std::span<const Path> mods,
                                    const std::optional<Path>& baked, engine_app::Game* game,
                                    std::uint64_t frame) {
    // From here to the item list no graphics device is involved, so a wrong scene, a missing game
    // or a failed step is reported before a context is created.
    auto opened = ENGINE_TRY(detail::open_scene(scene, mods, baked, game));
    if (opened.game == nullptr)
        return engine_core::fail(
            EngineError(
                ErrorCode::INVALID_ARGUMENT,
                fmt::format("the scene {} names no game, and a HUD needs a world to read", opened.label))
                .with_hint("point render_scene_hud at a scene whose simulation names a game"));
    // One world serves both the scene layout and the HUD, so the figures shown belong to the same
    // moment as the units beneath them.
    auto world = ENGINE_TRY(detail::stepped_world(opened, frame));
    auto laid = ENGINE_TRY(detail::lay_out(opened, &world, 1, false));
    // lay_out has made sure of the presentation.
    std::vector<engine_render::Overlay> items;
    // The screen is given the laid out size, which is also the size of the target, so HUD
    // positions come out as target pixels.
    opened.game->as_presentation()->overlay(world, engine_render::Screen{laid.width, laid.height}, items);

    auto ctx = ENGINE_TRY(engine_gpu::GpuContext::new_headless());
    // Must come before the target is created, which needs a texture of this size.
    ENGINE_TRY(detail::check_scene_size(ctx, laid.width, laid.height));
    auto target = engine_gpu::RenderTarget(ctx, laid.width, laid.height);
    auto renderer = ENGINE_TRY(engine_render::SpriteRenderer::new_multi(ctx, laid.sheets, target));
    const auto& bg = laid.background;
    // Clears to the scene's background colour and draws the scene's sprites; the overlay pass then
    // goes on top of the same target.
    renderer.draw(ctx, target, engine_render::pixel_space_matrix(laid.width, laid.height), laid.batch,
                  {bg[0], bg[1], bg[2]});
    const auto bitmap_font = engine_render::font_sheet();
    auto text_renderer = ENGINE_TRY(engine_render::SpriteRenderer::new_(ctx, bitmap_font, target));
    // A single shot needs no sheets afterwards, so the slots end with this function.
    GlyphSlots glyphs;
    // The scene's renderer is used again for images and icons. It was built over laid.sheets,
    // whose front is passed along as the icon sheet.
    ENGINE_TRY(draw_overlay_pass(ctx, target, items, laid.width, laid.height,
                                 {renderer, laid.sheets.front(), text_renderer, bitmap_font, glyphs}));
    auto pixels = ENGINE_TRY(target.read_rgba8(ctx));
    return Rgba8Image(laid.width, laid.height, std::move(pixels));
}

Result<Rgba8Image> render_scene3d_hud(const engine_render::Scene3dFrame& frame,
                                      const engine_assets::Terrain& terrain, const ModelSources& sources,
                                      engine_app::Game& game, const engine_sim::World& world,
                                      std::uint32_t width, std::uint32_t height) {
    // The 3D shot's context is dropped when it returns, before the HUD's is made.
    const Rgba8Image picture = ENGINE_TRY(render_scene3d_frame(frame, terrain, sources, width, height));
    auto ctx = ENGINE_TRY(engine_gpu::GpuContext::new_headless());
    const std::uint32_t limit = ctx.device().limits().max_texture_dimension_2d;
    // Either side alone is enough to refuse: with a limit of 8192, 8193x100 fails and 8192x8192
    // passes. The test precedes the creation of the target, which would need a texture of that
    // size.
    if (width > limit || height > limit)
        return engine_core::fail(
            EngineError(ErrorCode::INVALID_DIMENSIONS,
                        fmt::format("the in-game shot asks for {}x{}, above the {} pixel limit this engine "
                                    "requests from the graphics device",
                                    width, height, limit))
                .with_hint("lower the size, or raise the limit the engine requests"));
    engine_app::GamePresentation* presentation = game.as_presentation();
    if (presentation == nullptr)
        return engine_core::fail(
            EngineError(ErrorCode::GAME_MISSING, "this game provides no presentation (GamePresentation)"));
    // The HUD needs its own sheets here, since the 3D picture arrives as finished pixels. The grid
    // comes from the game's default view, as it does for the compositor.
    const auto view = ENGINE_TRY(presentation->default_view());
    const auto grid = default_grid(game, view);
    std::vector<engine_render::SpriteSheet> sheets;
    // Own sheet first, extras after it: the overlay pass below takes the front one for icons.
    sheets.push_back(ENGINE_TRY(presentation->sheet(grid)));
    for (auto& extra : ENGINE_TRY(game.extra_sheets(grid))) sheets.push_back(std::move(extra));

    auto target = engine_gpu::RenderTarget(ctx, width, height);
    auto renderer = ENGINE_TRY(engine_render::SpriteRenderer::new_multi(ctx, sheets, target));
    // Lays the finished 3D picture down as the ground. It has to precede the overlay pass, because
    // it clears the target.
    draw_picture(ctx, target, renderer, picture, width, height);
    std::vector<engine_render::Overlay> items;
    // The world is read as it stands and not stepped here, so the caller must pass the one that
    // the 3D frame was made from if picture and HUD are to agree.
    presentation->overlay(world, engine_render::Screen{width, height}, items);
    const auto bitmap_font = engine_render::font_sheet();
    auto text_renderer = ENGINE_TRY(engine_render::SpriteRenderer::new_(ctx, bitmap_font, target));
    GlyphSlots glyphs;
    ENGINE_TRY(draw_overlay_pass(ctx, target, items, width, height,
                                 {renderer, sheets.front(), text_renderer, bitmap_font, glyphs}));
    // Read back after the last layer, so the returned image holds the picture and the HUD
    // together.
    auto pixels = ENGINE_TRY(target.read_rgba8(ctx));
    return Rgba8Image(width, height, std::move(pixels));
}

}  // namespace engine_offscreen
