// The game window's picture: the 2D world (single view, side by side, letterboxed) and the HUD
// on top, drawn from what the frame loop prepared; nothing here changes the simulation.

#include <cstdio>

#include "engine/app/shell_state.hpp"
#include "engine/render/2d/camera.hpp"
#include "engine/render/2d/lighting.hpp"
#include "engine/render/2d/postprocess.hpp"
#include "engine/render/2d/shapes.hpp"
#include "engine/render/2d/terrain_view.hpp"
#include "engine/render/text/bitmap_font.hpp"
#include "engine/render/text/bitmap_pass.hpp"
#include "engine/render/text/font_sheets.hpp"

namespace engine_app::shell {

namespace ov = engine_render::overlay;
using engine_render::SpriteBatch;
using engine_render::SpriteQuad;

namespace {

engine_render::Rgb8 rgb(const std::array<std::uint8_t, 3>& c) {
    return {c[0], c[1], c[2]};
}

// Each pixel becomes one word with red in the lowest byte, so {1, 2, 3, 4} packs to 0x04030201.
// The shifts work on values, not on memory, so the word is the same whatever the machine's byte
// order.
std::vector<std::uint32_t> packed(const std::vector<engine_render::Rgba>& pixels) {
    std::vector<std::uint32_t> out(pixels.size());
    for (std::size_t i = 0; i < pixels.size(); ++i)
        out[i] = std::uint32_t{pixels[i][0]} | std::uint32_t{pixels[i][1]} << 8 |
                 std::uint32_t{pixels[i][2]} << 16 | std::uint32_t{pixels[i][3]} << 24;
    return out;
}

}  // namespace

// Only the Image alternatives of the overlay list are drawn, in list order, so a later image comes
// after an earlier one. The pixels are packed anew on every call, so a large image costs a full
// copy per frame.
void draw_image_items(engine_render::SpriteRenderer& renderer, const engine_gpu::GpuContext& ctx,
                      const engine_gpu::ColorTarget& target, const engine_core::Mat4& m,
                      std::span<const engine_render::Overlay> items) {
    for (const auto& item : items)
        if (const auto* image = std::get_if<ov::Image>(&item))
            renderer.draw_image(ctx, target, m, image->x, image->y, static_cast<std::int32_t>(image->width),
                                static_cast<std::int32_t>(image->height), image->source_width,
                                image->source_height, packed(image->pixels));
}

// Each font has its own sheet and therefore needs its own batch and draw. The layers go down in
// the fixed order below, whatever order the items have, so overlapping text in different fonts
// stacks by font. Both spans are indexed by the same FontSlot without a bounds check and must
// reach every slot used here.
void draw_sheet_font_layers(const engine_gpu::GpuContext& ctx, const engine_gpu::ColorTarget& target,
                            const engine_core::Mat4& m, std::span<const engine_render::Overlay> items,
                            std::span<engine_render::SpriteRenderer> fonts,
                            std::span<const engine_render::SpriteSheet> sheets, std::uint32_t w,
                            std::uint32_t h) {
    using engine_render::OverlayFont;
    auto layer = [&](FontSlot slot, std::vector<SpriteQuad> quads) {
        // A font that no item uses costs neither a batch nor a draw.
        if (quads.empty()) return;
        SpriteBatch b = SpriteBatch::build(std::move(quads), sheets[slot], w, h, true);
        b.blend = engine_render::BlendMode::Alpha;
        fonts[slot].draw_overlay(ctx, target, m, b);
    };
    std::vector<SpriteQuad> q;
    engine_render::layout_overlay_ttf(items, OverlayFont::Ttf, engine_render::TTF_FONT, 0, q);
    layer(TTF, std::move(q));
    // The old glyphs were moved into the layer; the assignment gives the next layout a list known
    // to be empty, so quads made for one sheet never land in the batch of another.
    q = {};
    engine_render::layout_overlay_sans(items, OverlayFont::Sans, engine_render::SANS_FONT, 0, q);
    layer(SANS, std::move(q));
    q = {};
    engine_render::layout_overlay_sans(items, OverlayFont::UiSans, engine_render::PLEX_SANS_FONT, 0, q);
    layer(UI_SANS, std::move(q));
    q = {};
    engine_render::layout_overlay_ttf(items, OverlayFont::Mono, engine_render::MONO_FONT, 0, q);
    layer(MONO, std::move(q));
    q = {};
    engine_render::layout_overlay_sans(items, OverlayFont::Manrope, engine_render::MANROPE_FONT, 0, q);
    layer(MANROPE, std::move(q));
}

// Picks the 2D or 3D path and checks afterwards for a lost device, so neither path needs its own
// check. Without live window resources nothing happens. The meter ticks before the picture is
// drawn, so a redraw that gets no frame to draw into is counted too.
void Shell::draw() {
    if (!live_) return;
    if (auto reading = loop_.meter.tick())
        std::fprintf(stderr, "fps: %.0f  frame: %.1f ms  (%s)\n", reading->fps, reading->ms_per_frame,
                     match_.world ? "match" : "menu");
    if (game_.view_mode() == ViewMode::Scene3D)
        draw_3d();
    else
        draw_2d();
    // live_ is tested again because drawing can itself end in request_exit, as a failed 3D build
    // does.
    if (live_ && live_->ctx->device().is_lost())
        set_fatal(
            engine_core::EngineError(engine_core::ErrorCode::GPU_DEVICE_LOST,
                                     "the GPU device was lost while drawing the game window")
                .with_hint("update the graphics driver or restart the game; the match cannot continue"));
}

// Two or more views are drawn side by side; otherwise there is one picture, letterboxed, plain or
// composited with light and bloom. Both ways meet again at the HUD, which covers the whole window,
// and at the present.
void Shell::draw_2d() {
    const Instant began = system_time().now();
    Live& l = *live_;
    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(l.window.get(), &dw, &dh);
    // A drawable size of 0 is raised to 1, so the target, the viewports and the matrices are never
    // made for an empty area.
    std::uint32_t w = static_cast<std::uint32_t>(std::max(dw, 1));
    std::uint32_t h = static_cast<std::uint32_t>(std::max(dh, 1));
    // The target is resized only when the size differs, and before a frame is acquired from it.
    // The size is then read back, so that everything below uses what the target reports and not
    // what was asked for.
    if (l.target->configuration().width != w || l.target->configuration().height != h) {
        l.target->resize(*l.ctx, w, h);
        w = l.target->configuration().width;
        h = l.target->configuration().height;
    }
    // Without a world the list stays empty, which leads the menu into the single-view branch.
    const std::vector<View> views = match_.world ? game_.views(*match_.world) : std::vector<View>{};
    auto frame = l.target->acquire(*l.ctx);
    // Leaving here skips the HUD, the present and the timings, so only frames that were really
    // drawn are counted.
    if (!frame) return;  // the next redraw tries again
    GamePresentation* presentation = game_.as_presentation();
    const engine_render::TerrainCells* cells = game_.terrain_cells();
    // Appends to the list and leaves what is already in it. A game that supplies terrain cells
    // gets them drawn through the cell variant; a null pointer selects the plain one.
    auto terrain_into = [&](const engine_render::IsoView& iv, std::vector<SpriteQuad>& list) {
        std::vector<SpriteQuad> t =
            cells
                ? engine_render::terrain_quads_in_view_with_cells(*scene_.terrain, iv, scene_.layers, *cells)
                : engine_render::terrain_quads_in_view(*scene_.terrain, iv, scene_.layers);
        list.insert(list.end(), t.begin(), t.end());
    };

    if (views.size() >= 2) {
        // The snapshots are taken for the one whole-window view of the frame loop and do not fit
        // these viewports. Marking them invalid means a return to a single view draws live sprites
        // until a step has filled both snapshots again.
        match_.snapshots_valid = false;
        const auto viewports =
            engine_render::side_by_side_viewports(w, h, static_cast<std::uint32_t>(views.size()));
        // Should the two lists differ in length, only the views that have a viewport are drawn.
        const std::size_t n = std::min(views.size(), viewports.size());
        for (std::size_t i = 0; i < n; ++i) {
            const View& v = views[i];
            const engine_render::Viewport& p = viewports[i];
            world_list_.clear();
            // This view decides which quads are collected, and the matrix below places them. Both
            // take the same centre, zoom and viewport size; if one changes alone, tiles go missing
            // at the edges.
            const auto iv = engine_render::IsoView::with_zoom(view_.camera.grid(), p.width, p.height,
                                                              static_cast<std::int32_t>(v.column),
                                                              static_cast<std::int32_t>(v.row), v.zoom);
            terrain_into(iv, world_list_);
            // Marks where the terrain ends, so the cliff step touches only what follows. With 400
            // terrain quads and 30 sprites, t is 400 and the subspan covers entries 400 to 429.
            const std::size_t t = world_list_.size();
            if (presentation != nullptr)
                presentation->visible_sprites(*match_.world, iv, scene_.sprite_layer, world_list_);
            engine_render::raise_on_cliffs(*scene_.terrain, iv, std::span(world_list_).subspan(t));
            SpriteBatch batch =
                SpriteBatch::build_multi(std::move(world_list_), scene_.sheets, p.width, p.height, false);
            // Only the first viewport brings the background colour. The others pass none, so that
            // the pictures already in this frame stay.
            l.world->draw_in_viewport(*l.ctx, *frame, p,
                                      view_.camera.matrix(p.width, p.height, {v.column, v.row}, v.zoom),
                                      batch, i == 0 ? std::optional(rgb(scene_.background)) : std::nullopt);
            // The batch took the list by move; recycling hands its storage back, so the next view
            // and the next frame need not allocate it again.
            world_list_ = SpriteBatch::recycle(std::move(batch));
        }
    } else {
        // Everything up to the HUD works with p's size, so the letterboxed and the full-window
        // picture share the same code and differ only in the draw call.
        const engine_render::Viewport p =
            setup_.letterbox ? letterbox_viewport(w, h, setup_.letterbox->first, setup_.letterbox->second)
                             : engine_render::Viewport{0, 0, w, h};
        const auto iv = view_.camera.view(p.width, p.height);
        world_list_.clear();
        std::size_t terrain_count = 0;
        // Interpolation needs a valid pair of snapshots, a full-window picture and at least one
        // sprite with an id in the later snapshot. If one of these is missing, the sprites are
        // asked from the world as it stands now.
        const bool interpolate = match_.snapshots_valid && match_.world && !setup_.letterbox &&
                                 std::any_of(match_.after.begin(), match_.after.end(),
                                             [](const SpriteQuad& q) { return q.id.has_value(); });
        if (match_.world) {
            terrain_into(iv, world_list_);
            const std::size_t t = world_list_.size();
            terrain_count = t;
            if (interpolate) {
                // The share of the next step that has already passed. With 0.05 s per step and
                // 0.02 s in the accumulator, f is 0.4 and the sprites stand 40 percent of the way
                // from before to after.
                const auto f = static_cast<float>(loop_.clock.accumulator() / loop_.clock.seconds_per_step());
                std::vector<SpriteQuad> mixed =
                    engine_render::interpolate_quads(match_.before, match_.after, f);
                world_list_.insert(world_list_.end(), mixed.begin(), mixed.end());
            } else if (presentation != nullptr) {
                presentation->visible_sprites(*match_.world, iv, scene_.sprite_layer, world_list_);
            }
            // Runs after both branches, so interpolated and live sprites are raised alike.
            engine_render::raise_on_cliffs(*scene_.terrain, iv, std::span(world_list_).subspan(t));
        }
        const engine_core::Mat4 m = view_.camera.matrix(p.width, p.height);
        const std::optional<engine_render::BloomSettings> bloom =
            match_.world ? game_.bloom(*match_.world) : std::optional<engine_render::BloomSettings>{};
        const engine_render::Lighting light =
            match_.world ? game_.lighting(*match_.world, iv) : engine_render::Lighting{};
        // A letterboxed picture takes the plain path even when the game reports lights or bloom.
        // The composited path is built for the full window, and here p equals the window only
        // without a letterbox.
        if (setup_.letterbox || (light.lights.empty() && !bloom)) {
            SpriteBatch batch =
                SpriteBatch::build_multi(std::move(world_list_), scene_.sheets, p.width, p.height, false);
            if (setup_.letterbox)
                l.world->draw_in_viewport(*l.ctx, *frame, p, m, batch, engine_render::Rgb8{0, 0, 0});
            else
                l.world->draw(*l.ctx, *frame, m, batch, rgb(scene_.background));
            world_list_ = SpriteBatch::recycle(std::move(batch));
            if (match_.world) {
                // Effects come after the sprites and add their colour to what lies beneath. They
                // are built against the first sheet alone, so their quads must refer to that one.
                // The composited path draws its effects itself, which is why this stays inside the
                // plain branch.
                std::vector<SpriteQuad> effects =
                    game_.effect_sprites(*match_.world, iv, scene_.sprite_layer);
                if (!effects.empty()) {
                    SpriteBatch b = SpriteBatch::build(std::move(effects), scene_.sheets.front(), p.width,
                                                       p.height, false);
                    b.blend = engine_render::BlendMode::Additive;
                    if (setup_.letterbox)
                        l.world->draw_in_viewport(*l.ctx, *frame, p, m, b, std::nullopt);
                    else
                        l.world->draw_overlay(*l.ctx, *frame, m, b);
                }
            }
        } else {
            draw_composited(*frame, w, h, m, terrain_count, iv, light, bloom);
        }
        // Lays one more list over the finished picture without a background colour, so what is
        // there remains; an empty list draws nothing.
        auto layer = [&](std::vector<SpriteQuad> quads, engine_render::BlendMode blend) {
            if (quads.empty()) return;
            SpriteBatch b =
                SpriteBatch::build(std::move(quads), scene_.sheets.front(), p.width, p.height, false);
            b.blend = blend;
            if (setup_.letterbox)
                l.world->draw_in_viewport(*l.ctx, *frame, p, m, b, std::nullopt);
            else
                l.world->draw_overlay(*l.ctx, *frame, m, b);
        };
        // Fog goes on after light, bloom and effects on either path, so it covers them and is
        // neither lit nor bloomed itself.
        if (match_.world)
            layer(game_.fog_overlay(*match_.world, iv, scene_.sprite_layer), engine_render::BlendMode::Alpha);
    }
    draw_overlay_hud(*frame);
    // Taken before the present, so that time spent waiting in it counts as present time and not as
    // drawing time.
    const Instant drawn = system_time().now();
    // Presenting consumes the frame; every draw into it has to come before this line.
    std::move(*frame).present(*l.ctx);
    if (setup_.timings != nullptr) {
        ++setup_.timings->frames;
        setup_.timings->drawing_seconds += std::chrono::duration<double>(drawn - began).count();
        setup_.timings->present_seconds += std::chrono::duration<double>(system_time().now() - drawn).count();
    }
}

// The three targets are always built together, so the size of the picture stands for all of them
// and an unchanged size costs nothing.
void FrameTargets::fit_2d(const engine_gpu::GpuContext& ctx, std::uint32_t w, std::uint32_t h) {
    if (picture && picture->width == w && picture->height == h) return;
    picture.emplace(engine_gpu::Compositor(ctx, w, h));
    bloom_copy.emplace(engine_gpu::Compositor(ctx, w, h));
    light.emplace(engine_render::LightCompositor(ctx, w, h));
}

// As the 2D fit, but a change of multisampling also forces a rebuild. The picture and the 3D bloom
// copy get the same flag because the same scene is drawn into both. The plain copy and the light
// image are rebuilt too, so that the picture's size still speaks for them in fit_2d.
void FrameTargets::fit_3d(const engine_gpu::GpuContext& ctx, std::uint32_t w, std::uint32_t h, bool msaa) {
    if (picture && picture->width == w && picture->height == h && picture->msaa == msaa) return;
    picture.emplace(engine_gpu::Compositor(ctx, w, h, msaa));
    bloom_copy.emplace(engine_gpu::Compositor(ctx, w, h));
    light.emplace(engine_render::LightCompositor(ctx, w, h));
    bloom_copy_3d.emplace(engine_gpu::Compositor(ctx, w, h, msaa));
}

// Draws the scene off screen, lights it, adds bloom and puts the result into the window's frame.
// It needs a world, the full window size and a world_list_ whose first terrain_count entries are
// the terrain. The list is taken apart here and comes back empty with its storage kept.
void Shell::draw_composited(const engine_gpu::ColorTarget& frame, std::uint32_t w, std::uint32_t h,
                            const engine_core::Mat4& m, std::size_t terrain_count,
                            const engine_render::IsoView& iv, const engine_render::Lighting& light,
                            const std::optional<engine_render::BloomSettings>& bloom) {
    Live& l = *live_;
    l.composition.fit_2d(*l.ctx, w, h);
    engine_gpu::Compositor& picture = *l.composition.picture;
    engine_gpu::Compositor& copy = *l.composition.bloom_copy;
    engine_render::LightCompositor& light_image = *l.composition.light;
    // The game's sprites apart from the terrain, each as its own batch.
    std::vector<SpriteQuad> sprites(world_list_.begin() + static_cast<std::ptrdiff_t>(terrain_count),
                                    world_list_.end());
    // The sprites were copied out first, so cutting the list loses nothing: of 430 quads with a
    // terrain_count of 400, 30 are now in sprites and 400 stay.
    world_list_.resize(terrain_count);
    SpriteBatch tb = SpriteBatch::build_multi(std::move(world_list_), scene_.sheets, w, h, false);
    SpriteBatch sb = SpriteBatch::build_multi(std::move(sprites), scene_.sheets, w, h, false);
    // Decals and effects are optional batches of their own, because each needs its own blend mode
    // and its own place between or above the others.
    std::optional<SpriteBatch> db, eb;
    if (std::vector<SpriteQuad> decals = game_.ground_decals(*match_.world, iv, scene_.sprite_layer);
        !decals.empty()) {
        db = SpriteBatch::build(std::move(decals), scene_.sheets.front(), w, h, false);
        db->blend = engine_render::BlendMode::Alpha;
    }
    if (std::vector<SpriteQuad> effects = game_.effect_sprites(*match_.world, iv, scene_.sprite_layer);
        !effects.empty()) {
        eb = SpriteBatch::build(std::move(effects), scene_.sheets.front(), w, h, false);
        eb->blend = engine_render::BlendMode::Additive;
    }
    // Replays the same batches into any target: terrain with the background, decals on the ground,
    // sprites over them, effects last. Only the first draw brings a background, so the order
    // cannot be changed freely.
    auto scene_into = [&](const engine_gpu::ColorTarget& target) {
        l.offscreen->draw(*l.ctx, target, m, tb, rgb(scene_.background));
        if (db) l.offscreen->draw_overlay(*l.ctx, target, m, *db);
        l.offscreen->draw_overlay(*l.ctx, target, m, sb);
        if (eb) l.offscreen->draw_overlay(*l.ctx, target, m, *eb);
    };
    // current names the image that holds the latest result, so it has to point at the target the
    // scene is drawn into.
    picture.current = 0;
    scene_into(picture.targets[0]);
    if (!light.lights.empty()) {
        // The lights are gathered once and the light image is applied to the picture here and to
        // the bloom copy below.
        light.accumulate(*l.ctx, *l.lighting, light_image);
        l.lighting->apply(*l.ctx, *l.materials, picture, light_image);
    }
    // Bloom reads from a second rendering of the scene while the chain runs on the picture. The
    // copy is lit as well, so that the glow comes from the lit colours and not from the raw
    // sprites.
    if (bloom) {
        copy.current = 0;
        scene_into(copy.targets[0]);
        if (!light.lights.empty()) l.lighting->apply(*l.ctx, *l.materials, copy, light_image);
        engine_gpu::PassChain chain;
        // The source is looked up through current after the light was applied, since that step may
        // leave its result in another target.
        l.bloom->append_passes(chain, *bloom, w, h, copy.targets[copy.current]);
        picture.run(*l.ctx, *l.materials, chain);
    }
    picture.present(*l.ctx, frame);
    // tb holds the storage that world_list_ gave away. The list is then emptied, so the caller
    // gets no leftover terrain.
    world_list_ = SpriteBatch::recycle(std::move(tb));
    world_list_.clear();
}

// Both the 2D and the 3D path end here. The overlay list is built once and then read for glyphs,
// hit regions, images, icons and font layers. The hits and actions stay in hud_, and the next
// frame's input is resolved against them, so a click is matched with the picture the player saw.
void Shell::draw_overlay_hud(const engine_gpu::ColorTarget& target) {
    if (!live_) return;
    Live& l = *live_;
    const auto [w, h] = std::pair{l.target->configuration().width, l.target->configuration().height};
    hud_.overlay.clear();
    GamePresentation* presentation = game_.as_presentation();
    GameMenu* menu = game_.as_menu();
    if (match_.world && presentation != nullptr)
        presentation->overlay(*match_.world, engine_render::Screen{w, h}, hud_.overlay);
    else if (!match_.world && menu != nullptr)
        menu->menu(engine_render::Screen{w, h}, hud_.overlay);
    hud_.glyphs.clear();
    // hovered was set by the frame loop from the pointer before this redraw.
    engine_render::layout_overlay_hovered(hud_.overlay, 0, hud_.hovered, hud_.glyphs);
    hud_.hits.clear();
    collect_hit_regions(hud_.overlay, hud_.hits);
    // Cleared in the menu as well, so no action from an ended match stays behind.
    hud_.actions.clear();
    if (match_.world && presentation != nullptr) presentation->overlay_actions(*match_.world, hud_.actions);

    const engine_core::Mat4 m = engine_render::pixel_space_matrix(w, h);
    // Overlay colours carry alpha: translucent boxes blend over what lies beneath.
    SpriteBatch text = SpriteBatch::build(std::move(hud_.glyphs), scene_.font_sheets[BITMAP], w, h, true);
    text.blend = engine_render::BlendMode::Alpha;
    l.fonts[BITMAP].draw_overlay(*l.ctx, target, m, text);
    hud_.glyphs = SpriteBatch::recycle(std::move(text));
    // The order decides what covers what: bitmap glyphs and boxes, then images, then icons, and
    // the sheet fonts on top.
    draw_image_items(*l.world, *l.ctx, target, m, hud_.overlay);
    hud_.icons.clear();
    engine_render::layout_icons(hud_.overlay, hud_.icons);
    SpriteBatch icon_batch = SpriteBatch::build(std::move(hud_.icons), scene_.sheets.front(), w, h, true);
    icon_batch.blend = engine_render::BlendMode::Alpha;
    l.world->draw_overlay(*l.ctx, target, m, icon_batch);
    hud_.icons = SpriteBatch::recycle(std::move(icon_batch));
    draw_sheet_font_layers(*l.ctx, target, m, hud_.overlay, l.fonts, scene_.font_sheets, w, h);
}

}  // namespace engine_app::shell
