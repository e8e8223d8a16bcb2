/*
 * Runs a window whose whole content is one application's overlay lists, on SDL events and a GPU
 * surface. `run_ui_app` starts SDL, hands the application a waker and loops over a `UiShell`,
 * which gathers events into one `InputState` until a redraw is due. Drawing turns that state into
 * UI pixels, lets the application answer with a new list, then draws it either straight onto the
 * window or, when zoomed, into an offscreen target that is stretched over it. Errors after
 * start-up are stored in the shell and reported once the loop has ended. The `WakeChannel` is the
 * one piece of state shared with other threads.
 */
#include "engine/app/ui_shell.hpp"

#include <cmath>
#include <limits>
#include <mutex>

#include "engine/app/clipboard.hpp"
#include "engine/app/clock.hpp"
#include "engine/app/fatal_report.hpp"
#include "engine/app/game_dvr.hpp"
#include "engine/app/shell_state.hpp"
#include "engine/app/ui_resolve.hpp"
#include "engine/core/fault.hpp"
#include "engine/gpu/target.hpp"
#include "engine/render/2d/camera.hpp"
#include "engine/render/2d/ui_present.hpp"
#include "engine/render/text/bitmap_font.hpp"
#include "engine/render/text/bitmap_pass.hpp"
#include "engine/render/text/font_sheets.hpp"

namespace engine_app {

namespace ev = engine_input::event;
namespace ov = engine_render::overlay;
using engine_core::EngineError;
using engine_core::ErrorCode;
using engine_input::Key;
using engine_render::SpriteBatch;
using engine_render::SpriteQuad;

namespace detail {

// Posts stay possible only while the loop runs; the lock keeps a post from racing its end.
struct WakeChannel {
    // Guards `open`; `event_type` is written before any waker exists and only read afterwards.
    std::mutex mutex;
    bool open = false;
    Uint32 event_type = 0;
};

}  // namespace detail

// The channel lock is held across the push, so `CloseChannel` in `run_ui_app` waits for a push
// under way before the event subsystem is shut down. A default-made waker has no channel and
// returns at once.
void UiWaker::wake() const {
    if (!channel_) return;
    std::lock_guard lock(channel_->mutex);
    if (!channel_->open) return;
    SDL_Event e{};
    e.type = channel_->event_type;
    (void)SDL_PushEvent(&e);
}

void shell::paste_clipboard_into(engine_input::InputState& input) {
    if (auto text = clipboard::get_text()) shell::apply_typed(*text, input);
}

float sanitized_ui_zoom(float zoom) {
    // Zero is not caught here: it passes this test and is raised to 0.1 below, while -2 gives 1.
    // The result is finite and at least 0.1, so the divisions by the zoom in `draw` need no check
    // of their own.
    if (std::isnan(zoom) || std::isinf(zoom) || zoom < 0.0f) return 1.0f;
    return std::max(zoom, 0.1f);
}

double sanitized_scale_factor(double scale) {
    // `isnormal` turns down zero, subnormal, infinite and NaN values in one test, which leaves
    // only the sign to check.
    return std::isnormal(scale) && scale > 0.0 ? scale : 1.0;
}

std::pair<std::uint32_t, std::uint32_t> scaled_window_size(std::pair<std::uint32_t, std::uint32_t> size,
                                                           double scale) {
    const double s = sanitized_scale_factor(scale);
    auto side = [&](std::uint32_t v) {
        // 3 at scale 1.5 gives 4.5 and becomes 5; 1100 at scale 0.0001 gives 0.11, rounds to 0 and
        // is raised to 1 below.
        const double r = std::round(static_cast<double>(v) * s);
        // Tested before the cast, because converting a double beyond the range of the integer type
        // is undefined. 4000000000 at scale 2 would be 8000000000 and becomes 4294967295.
        return r >= 4294967295.0 ? std::numeric_limits<std::uint32_t>::max()
                                 : std::max(std::uint32_t{1}, static_cast<std::uint32_t>(r));
    };
    return {side(size.first), side(size.second)};
}

void draw_overlay_group(const engine_gpu::GpuContext& ctx, const engine_gpu::ColorTarget& target,
                        OverlayGroupRenderers r, std::span<const engine_render::Overlay> items,
                        std::uint32_t width, std::uint32_t height, std::array<std::uint8_t, 3> clear_colour,
                        const engine_core::Rgba8Image* background, bool clear) {
    using namespace shell;
    // Maps pixel positions of a width x height area onto the target, so the same list can be drawn
    // on the window or on the smaller zoom target.
    const engine_core::Mat4 m = engine_render::pixel_space_matrix(width, height);
    std::vector<SpriteQuad> glyphs;
    engine_render::layout_overlay(items, 0, glyphs);
    // Overlay colours carry alpha: translucent boxes blend over what lies beneath.
    SpriteBatch batch = SpriteBatch::build(std::move(glyphs), r.sheets[BITMAP], width, height, true);
    batch.blend = engine_render::BlendMode::Alpha;
    const engine_render::Rgb8 colour{clear_colour[0], clear_colour[1], clear_colour[2]};
    // Packs four bytes into one integer with red lowest and alpha highest: 255, 0, 0, 255 becomes
    // 0xFF0000FF. The count is divided by 4 first, so an incomplete last pixel is dropped.
    auto pixels_of = [](const std::vector<std::uint8_t>& rgba) {
        std::vector<std::uint32_t> out(rgba.size() / 4);
        for (std::size_t i = 0; i < out.size(); ++i)
            out[i] = std::uint32_t{rgba[4 * i]} | std::uint32_t{rgba[4 * i + 1]} << 8 |
                     std::uint32_t{rgba[4 * i + 2]} << 16 | std::uint32_t{rgba[4 * i + 3]} << 24;
        return out;
    };
    // `draw` is the call that clears, so it runs first with an empty batch; the picture and then
    // the glyphs go on top. Passing the glyphs to `draw` here would put them beneath the picture.
    if (clear && background != nullptr) {
        r.fonts[BITMAP].draw(ctx, target, m, SpriteBatch{}, colour);
        r.fonts[BITMAP].draw_image(ctx, target, m, 0, 0, static_cast<std::int32_t>(width),
                                   static_cast<std::int32_t>(height), background->width, background->height,
                                   pixels_of(background->pixels));
        r.fonts[BITMAP].draw_overlay(ctx, target, m, batch);
    } else if (clear) {
        r.fonts[BITMAP].draw(ctx, target, m, batch, colour);
    } else {
        // Used for layers over an existing picture. `background` has no effect on this path, even
        // when it is given.
        r.fonts[BITMAP].draw_overlay(ctx, target, m, batch);
    }
    // The remaining passes draw over the glyph batch in this fixed order, so the text of the sheet
    // and pixel fonts ends up above boxes and pictures of the same list.
    draw_image_items(r.fonts[BITMAP], ctx, target, m, items);
    draw_sheet_font_layers(ctx, target, m, items, r.fonts, r.sheets, width, height);
    if (r.text_px != nullptr) r.text_px->draw_overlay(ctx, target, m, items);
}

namespace {

using namespace shell;

// Renderers for one target format: six sheet fonts and the pixel fonts.
struct GroupRenderers {
    std::vector<engine_render::SpriteRenderer> fonts;
    std::optional<engine_render::OverlayTextPxRenderer> text_px;

    // Builds one renderer per sheet in the order of `sheets`, since `draw_overlay_group` uses the
    // same slot number for both arrays. `ENGINE_TRY` returns the first failure, and the renderers
    // made until then are dropped with `g`.
    static engine_core::Result<GroupRenderers> make(const engine_gpu::GpuContext& ctx,
                                                    std::span<const engine_render::SpriteSheet> sheets,
                                                    const engine_gpu::TargetFormat& format) {
        GroupRenderers g;
        for (const auto& sheet : sheets)
            g.fonts.push_back(ENGINE_TRY(engine_render::SpriteRenderer::new_(ctx, sheet, format)));
        g.text_px.emplace(ENGINE_TRY(engine_render::OverlayTextPxRenderer::new_(ctx, format)));
        return g;
    }
};

// Everything that exists only together with an open window. Members are destroyed in reverse
// order, so the renderers and targets go before the GPU context, and the context before the
// window; keep the declaration order when adding one.
struct UiLive {
    std::unique_ptr<SDL_Window, WindowDeleter> window;
    std::optional<engine_gpu::GpuContext> ctx;
    std::optional<engine_gpu::WindowTarget> target;
    std::optional<GroupRenderers> renderers;
    // Made on the first zoomed frame.
    std::optional<engine_render::UiPresentPass> present;
    // The offscreen target has another format than the window, so it needs a second set of
    // renderers. Created together with `present`, and the test for this one stands for both.
    std::optional<GroupRenderers> zoom_renderers;
    // Kept between frames and replaced only when the zoomed size changes.
    std::optional<engine_gpu::RenderTarget> zoom_target;
};

// State of the loop between events and frames. It holds references to the application and the
// options, and SDL's hit test holds its address, so it must stay in place while the window lives.
struct UiShell {
    UiShell(UiApp& a, const UiWindowOptions& o, ShellPlugins* p)
        : app(a), options(o), plugins(p), sheets(load_font_sheets()), limiter(o.frame_cap.value_or(0)) {}

    UiApp& app;
    const UiWindowOptions& options;
    ShellPlugins* plugins;
    std::array<engine_render::SpriteSheet, FONT_SLOTS> sheets;
    engine_input::InputState input;
    std::pair<std::int32_t, std::int32_t> pointer{0, 0};
    // The list of the last frame. The next frame's pointer is resolved against it, then it is
    // replaced.
    std::vector<engine_render::Overlay> items;
    WidgetState widgets;
    FrameLimiter limiter;
    // Window size independent of the display scale, used to work out the new surface after a move
    // to another display.
    std::pair<std::uint32_t, std::uint32_t> logical{1, 1};
    // The newest size asked for by events. `draw` applies it, so several size events between two
    // frames cost one resize.
    std::optional<std::pair<std::uint32_t, std::uint32_t>> pending_size;
    // Set at the start of each `draw`, before `in_ui_pixels` reads it.
    float zoom = 1.0f;
    bool has_input_providers = false;
    bool fullscreen = false;
    std::optional<UiLive> live;
    std::optional<EngineError> fatal;
    bool exit_requested = false;
    bool redraw_requested = false;
    bool after_ctrl_v = false;  // the last event was a Ctrl+V press
    Uint32 wake_type = 0;

    // Keeps the first error, since a later one may be only its consequence; the loop is told to
    // end either way.
    void set_fatal(EngineError e) {
        if (!fatal) fatal = std::move(e);
        exit_requested = true;
    }

    // The flag flips even without a window; `resumed` applies it when it creates one.
    void toggle_fullscreen() {
        fullscreen = !fullscreen;
        if (live) SDL_SetWindowFullscreen(live->window.get(), fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    }

    // SDL calls this for a press or move with the pointer given to `SDL_SetWindowHitTest`. The
    // point is passed on in window coordinates, not divided by the UI zoom.
    static SDL_HitTestResult hit_test(SDL_Window*, const SDL_Point* area, void* data) {
        auto* self = static_cast<UiShell*>(data);
        return self->app.title_bar_hit(area->x, area->y) ? SDL_HITTEST_DRAGGABLE : SDL_HITTEST_NORMAL;
    }

    // Builds the window and GPU objects in a local `UiLive` and moves it into `live` only when
    // every step has worked. A failed step returns through `set_fatal`, and what exists by then is
    // destroyed with the local, so `live` is either complete or empty.
    void resumed() {
        if (live) return;
        const auto [w, h] = options.size_override.value_or(std::pair{options.width, options.height});
        Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN;
        if (options.resizable) flags |= SDL_WINDOW_RESIZABLE;
        if (!options.decorations) flags |= SDL_WINDOW_BORDERLESS;
        SDL_Window* window =
            SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                             static_cast<int>(w), static_cast<int>(h), flags);
        if (window == nullptr)
            return set_fatal(EngineError(ErrorCode::WINDOW_UNAVAILABLE,
                                         std::string("cannot create a window: ") + SDL_GetError()));
        UiLive l;
        l.window.reset(window);
        SDL_StartTextInput();
        if (fullscreen) SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
        // The system drag of the application's title bar; such a press reaches no input.
        SDL_SetWindowHitTest(window, &UiShell::hit_test, this);
        // The drawable size in pixels, which can differ from the window size asked for above,
        // decides the size of the surface.
        const auto [pw, ph] = inner_size(window);
        // Dividing the pixel size by the scale gives the logical size: 2200 x 1360 pixels at scale
        // 2 is 1100 x 680.
        logical = scaled_window_size({pw, ph}, 1.0 / scale_factor(window));
        auto ctx = engine_gpu::GpuContext::new_for_window();
        if (!ctx) return set_fatal(std::move(ctx.error()));
        l.ctx.emplace(std::move(*ctx));
        auto target = engine_gpu::WindowTarget::new_with_vsync(*l.ctx, window, pw, ph, options.vsync);
        if (!target) return set_fatal(std::move(target.error()));
        l.target.emplace(std::move(*target));
        auto renderers = GroupRenderers::make(*l.ctx, sheets, *l.target);
        if (!renderers) return set_fatal(std::move(renderers.error()));
        l.renderers.emplace(std::move(*renderers));
        live.emplace(std::move(l));
        // Asks for the first frame without waiting for an event.
        redraw_requested = true;
    }

    // The physical inner size, 0 counted as 1.
    static std::pair<std::uint32_t, std::uint32_t> inner_size(SDL_Window* window) {
        int pw = 0, ph = 0;
        SDL_GL_GetDrawableSize(window, &pw, &ph);
        return {static_cast<std::uint32_t>(std::max(pw, 1)), static_cast<std::uint32_t>(std::max(ph, 1))};
    }

    // Physical pixels per window coordinate.
    static double scale_factor(SDL_Window* window) {
        int ww = 0, wh = 0;
        SDL_GetWindowSize(window, &ww, &wh);
        // Only the width is compared: 2200 pixels over 1100 window coordinates is 2. A window of
        // width 0 counts as scale 1 instead of dividing by zero.
        return ww > 0 ? static_cast<double>(inner_size(window).first) / ww : 1.0;
    }

    void key_event(const SDL_Event& e) {
        // F11 toggles here and is still handed to `apply_key` like any other key.
        if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_F11) toggle_fullscreen();
        const KeyPress press = apply_key(e.key, input);
        // Remembered for the next event only, where `window_event` uses it to drop the "v" that
        // SDL would type after the shortcut.
        after_ctrl_v = press == KeyPress::CtrlV;
        // Runs after `apply_key`, so the application sees the key press before the pasted
        // characters.
        if (press == KeyPress::CtrlV) paste_clipboard_into(input);
    }

    // A finger's position comes as a fraction of the window.
    void touch_event(const SDL_TouchFingerEvent& f, engine_input::TouchPhase phase) {
        // The options' size stands in while there is no window. With a window 200 wide, a fraction
        // of 0.25 becomes x = 50.
        int ww = static_cast<int>(options.width), wh = static_cast<int>(options.height);
        if (live) SDL_GetWindowSize(live->window.get(), &ww, &wh);
        input.apply(ev::Touch{static_cast<std::uint64_t>(f.fingerId), phase,
                              to_i32(static_cast<double>(f.x) * ww), to_i32(static_cast<double>(f.y) * wh)});
    }

    void window_event(const SDL_Event& e) {
        bool redraw = true;
        // SDL delivers a key's own text as the event right after the key.
        const bool own_text_may_follow = std::exchange(after_ctrl_v, false);
        switch (e.type) {
            case SDL_QUIT:
                exit_requested = true;
                return;
            case SDL_WINDOWEVENT:
                // A close request ends the loop without another frame.
                if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
                    exit_requested = true;
                    return;
                }
                if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                    // Negative sizes are cut to 0 before the unsigned cast, which would otherwise
                    // turn -1 into a huge number.
                    const auto w = static_cast<std::uint32_t>(std::max(e.window.data1, 0));
                    const auto h = static_cast<std::uint32_t>(std::max(e.window.data2, 0));
                    // The surface needs at least one pixel per side, while the input event below
                    // reports the size as it came, 0 included.
                    pending_size = std::pair{std::max(w, 1u), std::max(h, 1u)};
                    input.apply(ev::Resized{w, h});
                }
                // A move to a display of another scale keeps the window's logical size.
                if (e.window.event == SDL_WINDOWEVENT_DISPLAY_CHANGED && live)
                    pending_size = scaled_window_size(logical, scale_factor(live->window.get()));
                break;
            case SDL_KEYDOWN:
            case SDL_KEYUP:
                key_event(e);
                break;
            case SDL_TEXTINPUT:
                // Dropped only if both hold: the event directly follows Ctrl+V and its text is the
                // shortcut's own. Any other text after Ctrl+V, such as an input method's commit,
                // is typed.
                if (!(own_text_may_follow && is_own_text_of_ctrl_v(e.text.text)))
                    apply_typed(e.text.text, input);
                break;
            case SDL_FINGERDOWN:
                touch_event(e.tfinger, engine_input::TouchPhase::Started);
                break;
            case SDL_FINGERMOTION:
                touch_event(e.tfinger, engine_input::TouchPhase::Moved);
                break;
            case SDL_FINGERUP:
                touch_event(e.tfinger, engine_input::TouchPhase::Ended);
                break;
            case SDL_MOUSEMOTION:
                pointer = {to_i32(e.motion.x), to_i32(e.motion.y)};
                input.apply(ev::PointerMoved{pointer.first, pointer.second});
                break;
            case SDL_MOUSEWHEEL:
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
                shell::apply_wheel_or_button(e, input);
                break;
            default:
                if (e.type == wake_type) redraw = true;
                break;
        }
        // Reached by every event that did not return above. It sets a flag and draws nothing
        // itself, so a burst of events leads to one frame.
        if (redraw && live) redraw_requested = true;
    }

    // The frame's input in UI pixels: the pointer and every pointer position of the events.
    engine_input::InputState in_ui_pixels() const {
        // Works on a copy: the stored state stays in window pixels, so a pointer that rests over
        // several frames is not divided by the zoom again each time.
        engine_input::InputState ui = input;
        auto scaled = [&](std::int32_t v) {
            // At zoom 1 the value passes through untouched. At zoom 2, 100 becomes 50, and 101
            // gives 50.5 and becomes 51.
            return zoom == 1.0f ? v : to_i32(std::round(static_cast<double>(v) / static_cast<double>(zoom)));
        };
        ui.pointer = {scaled(input.pointer.first), scaled(input.pointer.second)};
        for (auto& e : ui.events) {
            if (auto* m = std::get_if<ev::PointerMoved>(&e)) *m = {scaled(m->x), scaled(m->y)};
            // Only the position changes; the finger's id and phase stay as they were.
            if (auto* t = std::get_if<ev::Touch>(&e)) t->x = scaled(t->x), t->y = scaled(t->y);
        }
        return ui;
    }

    // One frame: input in UI pixels, the application's new list, a resize if due, then drawing and
    // presenting. Needs `live`, which the loop checks before the call.
    void draw() {
        UiLive& l = *live;
        // A function and not a stored pair, because each resize below changes the configuration
        // and the later tests must see the current one.
        auto configured = [&] {
            return std::pair{l.target->configuration().width, l.target->configuration().height};
        };
        auto [w, h] = configured();
        zoom = sanitized_ui_zoom(app.ui_zoom());
        const engine_input::InputState ui_input = in_ui_pixels();
        // Resolves the pointer against the previous list, which is what the user saw when moving
        // or clicking. `items` is empty on the first frame, so nothing can be hit there.
        UiFrame ui = resolve_ui_frame(ui_input.events, ui_input.pointer.first, ui_input.pointer.second, items,
                                      widgets);
        auto ui_size = [&](std::uint32_t side) {
            // A side of 200 at zoom 3 gives 66.67 and becomes 67; a side that would round to 0
            // stays at 1.
            return static_cast<std::uint32_t>(std::max(1.0, std::round(static_cast<double>(side) / zoom)));
        };
        items =
            app.frame(ui_input, ui, ui_size(w), ui_size(h), static_cast<float>(scale_factor(l.window.get())));
        // The application has now seen these events, and a second frame must not deliver them
        // again. The rest of the input state, such as the pointer, carries over.
        input.events.clear();
        // Asked after `frame`, so the application can decide to close while handling this frame's
        // input. The list it just returned is then not drawn.
        if (app.should_close()) {
            exit_requested = true;
            return;
        }
        const auto layers = app.overlay_layers();
        if (pending_size && *pending_size != configured())
            l.target->resize(*l.ctx, pending_size->first, pending_size->second);
        pending_size.reset();
        // The drawable's pixel size has the last word. A size event counts in window coordinates,
        // so at scale 2 it may say 1100 x 680 while the drawable is 2200 x 1360, and this second
        // check corrects the surface.
        const auto inner = inner_size(l.window.get());
        if (inner != configured()) l.target->resize(*l.ctx, inner.first, inner.second);
        auto frame = l.target->acquire(*l.ctx);
        // Without a frame nothing is drawn this time, but the steps after the block still run.
        if (frame) {
            // Read again because the resizes above may have changed the size since the start of
            // the method.
            std::tie(w, h) = configured();
            const engine_core::Rgba8Image* logo = options.logo ? &*options.logo : nullptr;
            // Shared by the direct and the zoomed path. The main list clears the target and draws
            // the logo, if there is one, stretched over it; each layer that is not empty then goes
            // on top without clearing.
            auto draw_all = [&](const engine_gpu::ColorTarget& target, GroupRenderers& r, std::uint32_t dw,
                                std::uint32_t dh) {
                OverlayGroupRenderers group{r.fonts, &*r.text_px, sheets};
                draw_overlay_group(*l.ctx, target, group, items, dw, dh, options.clear_colour, logo, true);
                for (const auto& layer : layers)
                    if (!layer.empty())
                        draw_overlay_group(*l.ctx, target, group, layer, dw, dh, options.clear_colour,
                                           nullptr, false);
            };
            // A zoom this close to 1, for example 1.00005, is drawn directly, which saves the
            // offscreen target and the stretching.
            if (std::abs(zoom - 1.0f) <= 0.0001f) {
                draw_all(*frame, *l.renderers, w, h);
            } else {
                // Happens once per window. A failure goes to `fault` and not to `set_fatal`, since
                // the same sheets already served to build the window's own renderers.
                if (!l.zoom_renderers) {
                    auto made = GroupRenderers::make(*l.ctx, sheets, OffscreenFormat{});
                    if (!made)
                        engine_core::fault("the 2x UI atlases already decoded for the surface px renderer");
                    l.zoom_renderers.emplace(std::move(*made));
                    l.present.emplace(engine_render::UiPresentPass(*l.ctx, *l.target));
                }
                // Computed from the size after the resizes: a window of 1100 x 680 at zoom 2 gets
                // a target of 550 x 340.
                const std::uint32_t uw = ui_size(w), uh = ui_size(h);
                if (!l.zoom_target || l.zoom_target->size() != std::pair{uw, uh})
                    l.zoom_target.emplace(engine_gpu::RenderTarget(*l.ctx, uw, uh));
                draw_all(*l.zoom_target, *l.zoom_renderers, uw, uh);
                l.present->blit(*l.ctx, *frame, *l.zoom_target);
            }
            std::move(*frame).present(*l.ctx);
        }
        // A lost device yields no frame to present, so this is asked with or without one; the
        // window would otherwise wait for events that can never draw again.
        if (l.ctx->device().is_lost())
            set_fatal(
                EngineError(ErrorCode::GPU_DEVICE_LOST, "the GPU device was lost while drawing the window")
                    .with_hint("update the graphics driver or restart the program"));
        // Holds the loop back to the frame cap, after presenting so that the finished frame is not
        // delayed by it.
        limiter.throttle();
    }

    // Feeds the plug-ins' gamepad entries into the input state once per turn of the loop, as they
    // do not arrive as SDL events.
    void about_to_wait() {
        if (!has_input_providers || plugins == nullptr) return;
        bool applied = false;
        for (const GamepadEntry& g : plugins->poll_gamepad_input()) {
            // Kind 0 is a button and kind 1 an axis. The index is checked before it is cast to the
            // enum; an entry of another kind or beyond the bound is skipped and asks for no
            // redraw.
            if (g.kind == 0 && g.index < 12) {
                input.apply(ev::GamepadButton{static_cast<engine_input::GamepadButton>(g.index), g.pressed});
                applied = true;
            } else if (g.kind == 1 && g.index < 6) {
                input.apply(ev::GamepadAxis{static_cast<engine_input::GamepadAxis>(g.index), g.value});
                applied = true;
            }
        }
        if (applied && live) redraw_requested = true;
    }
};

}  // namespace

// The guards below rely on declaration order. On every return the shell with its window goes
// first, then the channel is closed, and the SDL subsystems quit last.
engine_core::Result<void> run_ui_app(UiApp& app, const UiWindowOptions& options, ShellPlugins* plugins) {
    install_panic_hook();
    disable_game_dvr();
    // Both a failed start and a failed loop leave through this, so each is reported and also
    // returned to the caller.
    auto fatal = [](EngineError e) -> engine_core::Result<void> {
        report_fatal(e);
        return engine_core::fail(std::move(e));
    };
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
        return fatal(
            EngineError(ErrorCode::WINDOW_UNAVAILABLE,
                        std::string("cannot open an event loop: ") + SDL_GetError())
                .with_hint("a window needs a display, and a UI application cannot run on a machine without "
                           "one; under X11 the window layer also needs the X keyboard library "
                           "(libxkbcommon-x11) and aborts inside it when that is missing"));
    // Declared only after the start has worked, so the quit always matches an init. SDL counts
    // these calls, so a caller that holds a subsystem itself keeps it.
    struct VideoQuit {
        ~VideoQuit() { SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS); }
    } video_quit;
    auto channel = std::make_shared<detail::WakeChannel>();
    // An event type of its own lets a wake travel through the same queue as the window's events
    // and end `SDL_WaitEvent`.
    channel->event_type = SDL_RegisterEvents(1);
    // Set before the application gets its waker, so even a wake from inside `set_waker` is queued.
    // No lock is needed while no other thread knows the channel.
    channel->open = true;
    // Closes the channel on every way out. Wakers kept by the application still share the channel
    // and find `open` false.
    struct CloseChannel {
        detail::WakeChannel& c;
        ~CloseChannel() {
            std::lock_guard lock(c.mutex);
            c.open = false;
        }
    } close_channel{*channel};
    app.set_waker(UiWaker(channel));

    UiShell s(app, options, plugins);
    s.wake_type = channel->event_type;
    s.fullscreen = options.fullscreen;
    s.has_input_providers = plugins != nullptr && plugins->has_input_providers();
    // If this fails, `exit_requested` is already set, so the loop is skipped and the error is
    // returned at the end.
    s.resumed();
    while (!s.exit_requested) {
        if (s.redraw_requested && s.live) {
            // Cleared before drawing, so that a request raised during the frame would count for
            // the next turn.
            s.redraw_requested = false;
            s.draw();
            // Leaves before the wait below, which could otherwise sleep with no further event to
            // end it.
            if (s.exit_requested) break;
        }
        s.about_to_wait();
        SDL_Event e;
        // Drawn only on demand: without input providers the loop sleeps until the next event.
        const int got = s.has_input_providers ? SDL_WaitEventTimeout(&e, 100) : SDL_WaitEvent(&e);
        // Takes the first event and then all others already waiting, so they are seen together by
        // one frame.
        if (got != 0) {
            s.window_event(e);
            while (!s.exit_requested && SDL_PollEvent(&e)) s.window_event(e);
        } else if (!s.has_input_providers ||
                   SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) < 0) {
            // A wait without a timeout returns 0 only for an error; with one, 0 is also the
            // timeout, told apart by asking the queue itself.
            s.set_fatal(
                EngineError(ErrorCode::WINDOW_UNAVAILABLE,
                            std::string("the UI event loop ended badly: ") + SDL_GetError())
                    .with_hint("please send the whole report file; if no window appeared at all, the window "
                               "or GPU layer may have aborted instead of returning, and then the report "
                               "was written by the fault hook and begins with its fault line instead of "
                               "an error code"));
        }
    }
    // Taken out of the shell first, then the window and GPU objects are closed, so the report is
    // written with the window already gone.
    std::optional<EngineError> pending = std::move(s.fatal);
    s.live.reset();
    if (pending) return fatal(std::move(*pending));
    return {};
}

}  // namespace engine_app
