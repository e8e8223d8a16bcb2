/*
 * Runs a game in an SDL window, turning SDL events into engine input and owning the window, GPU
 * context and renderers while it lasts. `run_windowed` checks the tick rate and hands over to
 * `Shell::run`, which prepares the match, schedule, camera and sheets first, because `resumed`
 * needs them to size the window and build its renderers. Each later cycle drains the event queue
 * through `window_event`, draws if a redraw is wanted, then calls `about_to_wait`. `live_` is
 * empty until the window stands complete, so code that touches the window tests it first. An error
 * held in `fatal_` when the loop ends becomes the result of `run`.
 */
#include "engine/app/window_shell.hpp"

#include <cmath>
#include <cstdio>
#include <string>
#include <utility>

#include "engine/app/fatal_report.hpp"
#include "engine/app/shell_state.hpp"
#include "engine/core/fault.hpp"
#include "engine/render/2d/terrain_view.hpp"
#include "engine/render/text/bitmap_font.hpp"
#include "engine/render/text/font_sheets.hpp"

namespace engine_app {

namespace ev = engine_input::event;
using engine_core::EngineError;
using engine_core::ErrorCode;
using engine_input::Key;
using engine_input::TextEdit;

namespace shell {

// Attached when SDL's video subsystem cannot start, so the player learns what to do about a
// missing display.
const char* const DISPLAY_HINT =
    "a window needs a display: on a machine without one, the headless `match` subcommand plays instead, or "
    "set DISPLAY to a virtual X server (xvfb); under X11 the window layer also needs the X keyboard library "
    "(libxkbcommon-x11)";

// Saturating, NaN as 0.
std::int32_t to_i32(double v) {
    // NaN has to be caught first: it fails both comparisons below and would reach the cast, which
    // is undefined for values outside the target range. In range the cast truncates towards zero,
    // so -2.9 gives -2, while 3e9 stops at INT32_MAX.
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return static_cast<std::int32_t>(v);
}

// The result says whether the event was of a wheel or button type, not whether it changed the
// input: a wheel event without vertical steps and a press of an extra button both return true and
// apply nothing.
bool apply_wheel_or_button(const SDL_Event& e, engine_input::InputState& input) {
    namespace ev = engine_input::event;
    if (e.type == SDL_MOUSEWHEEL) {
        // SDL marks reversed scrolling as flipped and leaves the sign turned round; negating
        // undoes that, so y = -1 with the flipped flag becomes 1 step.
        const std::int32_t steps = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
        if (steps != 0) input.apply(ev::Wheel{steps});
        return true;
    }
    if (e.type != SDL_MOUSEBUTTONDOWN && e.type != SDL_MOUSEBUTTONUP) return false;
    std::optional<engine_input::MouseButton> b;
    if (e.button.button == SDL_BUTTON_LEFT) b = engine_input::MouseButton::Left;
    if (e.button.button == SDL_BUTTON_RIGHT) b = engine_input::MouseButton::Right;
    if (e.button.button == SDL_BUTTON_MIDDLE) b = engine_input::MouseButton::Middle;
    if (!b) return true;
    if (e.type == SDL_MOUSEBUTTONDOWN)
        input.apply(ev::MouseDown{*b});
    else
        input.apply(ev::MouseUp{*b});
    return true;
}

// A sheet that fails to load here is a programming fault, not an error handed to the caller.
// `what` names the expectation that was broken. The dereference below counts on `fault` not
// returning.
static engine_render::SpriteSheet baked(engine_core::Result<engine_render::SpriteSheet> sheet,
                                        const char* what) {
    if (!sheet) engine_core::fault(what);
    return std::move(*sheet);
}

// Covers the C0 range, DEL and the C1 range; U+00A0 is the first code point above them that
// passes. `apply_typed` uses it so that control characters never become text.
bool is_control(char32_t c) {
    return c < 0x20 || (c >= 0x7f && c <= 0x9f);
}

// UTF-8 to code points; a broken sequence yields U+FFFD for its first byte.
std::vector<char32_t> code_points(std::string_view s) {
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        // The lead byte's high bits give the sequence length; 0 marks a byte that cannot start
        // one, such as a stray continuation byte 0x82.
        std::size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        // A sequence cut off by the end of the string is broken as well. Only one byte is skipped,
        // so the leftovers are judged anew: the two bytes E2 82 alone give two U+FFFD.
        if (n == 0 || i + n > s.size()) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        // The mask keeps the payload bits of the lead byte: 0x1f for two bytes, 0x0f for three,
        // 0x07 for four. C3 A4 starts as 3, then (3 << 6) | 0x24 gives U+00E4.
        char32_t c = n == 1 ? b : b & (0x7f >> n);
        for (std::size_t k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3f);
        out.push_back(c);
        i += n;
    }
    return out;
}

// The position in the array is the font's slot. `resumed` builds its font renderers in the same
// order, so a reordering here changes which font every slot index selects.
std::array<engine_render::SpriteSheet, FONT_SLOTS> load_font_sheets() {
    return {engine_render::font_sheet(),
            baked(engine_render::ttf_font_sheet(), "das gebackene TTF-Sheet laedt"),
            baked(engine_render::sans_font_sheet(), "das gebackene Sans-Sheet laedt"),
            baked(engine_render::plex_sans_font_sheet(), "das gebackene Plex-Sheet laedt"),
            baked(engine_render::jetbrains_mono_font_sheet(), "das gebackene JetBrains-Sheet laedt"),
            baked(engine_render::manrope_font_sheet(), "das gebackene Manrope-Sheet laedt")};
}

// Empty for keys without an engine counterpart. Home, End, Backspace and Delete are among them and
// reach the input only as edits, through `edit_of`.
std::optional<Key> translate_key(SDL_Keycode k) {
    // Digit and letter keycodes are their ASCII values, so both ranges are contiguous; SDLK_7 -
    // SDLK_0 is 7. Letter keycodes are the lowercase ones even with Shift held.
    if (k >= SDLK_0 && k <= SDLK_9) return Key::digit(static_cast<std::uint8_t>(k - SDLK_0));
    if (k >= SDLK_a && k <= SDLK_z) return Key::letter(static_cast<char32_t>(k));
    switch (k) {
        case SDLK_ESCAPE:
            return Key(Key::Kind::Escape);
        case SDLK_SPACE:
            return Key(Key::Kind::Space);
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return Key(Key::Kind::Enter);
        case SDLK_TAB:
            return Key(Key::Kind::Tab);
        case SDLK_LEFT:
            return Key(Key::Kind::Left);
        case SDLK_RIGHT:
            return Key(Key::Kind::Right);
        case SDLK_UP:
            return Key(Key::Kind::Up);
        case SDLK_DOWN:
            return Key(Key::Kind::Down);
        case SDLK_LCTRL:
        case SDLK_RCTRL:
            return Key(Key::Kind::Control);
        case SDLK_LSHIFT:
        case SDLK_RSHIFT:
            return Key(Key::Kind::Shift);
        case SDLK_F12:
            return Key::f(12);
        default:
            break;
    }
    // F1 to F10 have consecutive keycodes, so SDLK_F5 gives 4 + 1 = 5. F12 has its own case above
    // because the range must stop before F11.
    if (k >= SDLK_F1 && k <= SDLK_F10) return Key::f(static_cast<std::uint8_t>(k - SDLK_F1 + 1));
    return std::nullopt;  // F11 stays with the fullscreen toggle
}

void apply_typed(std::string_view utf8, engine_input::InputState& input) {
    for (char32_t c : code_points(utf8))
        if (!is_control(c)) input.apply(ev::Text{c});
}

// One press can apply two inputs: Return gives KeyDown with Enter and then the edit Submit, so
// that menus can read the key and text fields the edit. A release applies at most a KeyUp and
// always answers `Typed`.
KeyPress apply_key(const SDL_KeyboardEvent& key, engine_input::InputState& input) {
    const bool pressed = key.type == SDL_KEYDOWN;
    const std::optional<Key> k = translate_key(key.keysym.sym);
    // Auto-repeat of function keys is dropped, so holding F5 applies a single KeyDown. Other keys
    // pass their repeats on, which lets a held arrow key keep moving.
    if (k && !(key.repeat != 0 && k->kind == Key::Kind::F))
        input.apply(pressed ? engine_input::InputEvent{ev::KeyDown{*k}} : ev::KeyUp{*k});
    if (!pressed) return KeyPress::Typed;
    // Control is read from the input state that earlier key events filled, not from SDL's modifier
    // bits. An untranslated key leaves `k` empty, which compares unequal to the letter.
    if (input.is_down(Key::Kind::Control) && k == Key::letter('v')) return KeyPress::CtrlV;
    if (auto edit = edit_of(key.keysym.sym)) {
        input.apply(ev::Edit{*edit});
        return KeyPress::Edit;
    }
    return KeyPress::Typed;
}

// Matches the whole text, not a prefix, so longer input that happens to begin with v is kept. The
// capital covers Shift and Caps Lock.
bool is_own_text_of_ctrl_v(std::string_view utf8) {
    return utf8 == "v" || utf8 == "V";
}

// Return, keypad Enter, Left and Right are also translated by `translate_key`; the other keys here
// exist only as edits. SDL's text events do not carry these keys as printable characters, so text
// fields depend on this mapping.
std::optional<TextEdit> edit_of(SDL_Keycode k) {
    switch (k) {
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return TextEdit::Submit;
        case SDLK_LEFT:
            return TextEdit::Left;
        case SDLK_RIGHT:
            return TextEdit::Right;
        case SDLK_END:
            return TextEdit::End;
        case SDLK_HOME:
            return TextEdit::Home;
        case SDLK_BACKSPACE:
            return TextEdit::Backspace;
        case SDLK_DELETE:
            return TextEdit::Delete;
        default:
            return std::nullopt;
    }
}

namespace {

// The usable area of a display; unknown (zero sized) when the video layer cannot tell.
DisplayArea usable_area(int display) {
    SDL_Rect r{};
    // A failed display lookup arrives as a negative index. `keep_on_display` reads a width of 0 as
    // unknown and then leaves the window where it is.
    if (display < 0 || SDL_GetDisplayUsableBounds(display, &r) != 0 || r.w <= 0 || r.h <= 0) return {};
    return {r.x, r.y, static_cast<std::uint32_t>(r.w), static_cast<std::uint32_t>(r.h)};
}

// Moves the window, frame included, onto its display's usable area where it stands off it.
void keep_on_display(SDL_Window* window) {
    const DisplayArea area = usable_area(SDL_GetWindowDisplayIndex(window));
    if (area.width == 0) return;
    int x = 0, y = 0, w = 0, h = 0, top = 0, left = 0, bottom = 0, right = 0;
    SDL_GetWindowPosition(window, &x, &y);
    SDL_GetWindowSize(window, &w, &h);
    // Some window systems cannot report the frame; the window is then treated as having none.
    if (SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right) != 0) top = left = bottom = right = 0;
    // SDL positions the client area, but the frame has to fit too, so the outer rectangle is
    // tested. With a client corner at (0, 0), left 5 and top 30, the outer corner is (-5, -30); if
    // the answer is (0, 0), the client area moves to (5, 30).
    const auto [ox, oy] =
        kept_on_display(x - left, y - top, static_cast<std::uint32_t>(std::max(w + left + right, 0)),
                        static_cast<std::uint32_t>(std::max(h + top + bottom, 0)), area);
    if (ox != x - left || oy != y - top) SDL_SetWindowPosition(window, ox + left, oy + top);
}

}  // namespace

// Keeps the address of `config.terrain`, so the configuration must outlive the shell. An absent
// frame limit is stored as 0, and the loop gets the length of one tick in seconds: 20 Hz gives
// 0.05.
Shell::Shell(Game& g, const WindowConfig& config, engine_core::TickRate rate, ShellPlugins* p)
    : game_(g),
      plugins_(p),
      setup_{.title = config.title,
             .tick_rate = rate,
             .local_player = config.local_player,
             .computer = {},
             .configured_size = config.window_size,
             .offered_sizes = config.window_sizes,
             .letterbox = config.letterbox,
             .vsync = config.vsync,
             .timings = config.timings},
      loop_(config.frame_limit.value_or(0), 1.0f / static_cast<float>(rate.hz())) {
    scene_.terrain = &config.terrain;
    scene_.seed = config.seed;
    view_.fullscreen = config.fullscreen;
    // Everyone but the local player is played by the computer: two players with local player 0
    // give {1}. The bound keeps `side` within 0 to 255 before the cast.
    for (std::uint32_t side = 0; side < g.player_count() && side < 256; ++side)
        if (side != config.local_player) setup_.computer.push_back(static_cast<PlayerId>(side));
}

engine_core::Result<void> Shell::run(const WindowConfig& config) {
    // A game with a menu starts without a world, so code that runs before its match must cope with
    // an empty `match_.world`. Otherwise the world is built before SDL starts, and a failure
    // returns without a window having appeared.
    if (game_.as_menu() == nullptr) {
        auto world =
            game_.build(MatchSetup{config.terrain, setup_.computer, {}, config.seed, setup_.tick_rate, 0});
        if (!world) return engine_core::fail(std::move(world.error()));
        match_.world.emplace(std::move(*world));
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
        return engine_core::fail(EngineError(ErrorCode::WINDOW_UNAVAILABLE,
                                             std::string("cannot open an event loop: ") + SDL_GetError())
                                     .with_hint(DISPLAY_HINT));
    // Declared only once the initialisation has succeeded, so each return below it gives the
    // subsystems back exactly once.
    struct VideoQuit {
        ~VideoQuit() { SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS); }
    } video_quit;

    auto schedule = game_.schedule();
    if (!schedule) return engine_core::fail(std::move(schedule.error()));
    match_.schedule = std::move(*schedule);
    engine_render::IsoGrid grid = engine_render::IsoGrid::with_kind(
        config.view.grid_kind, config.view.tile_size[0], config.view.tile_size[1]);
    // Has to be set before the camera takes the grid, since the sheets below are made from the
    // camera's grid.
    grid.tall_cells =
        game_.tall_cells(config.view.grid_kind, config.view.tile_size[0], config.view.tile_size[1]);
    view_.camera.start(grid, {std::max(config.view.size[0], 1u), std::max(config.view.size[1], 1u)},
                       {config.view.center_tile[0], config.view.center_tile[1]},
                       {config.terrain.width(), config.terrain.height()}, config.seed);
    GamePresentation* presentation = game_.as_presentation();
    if (presentation == nullptr) engine_core::fault("a shell game implements GamePresentation");
    auto sheet = presentation->sheet(view_.camera.grid());
    if (!sheet) return engine_core::fail(std::move(sheet.error()));
    auto extra = game_.extra_sheets(view_.camera.grid());
    if (!extra) return engine_core::fail(std::move(extra.error()));
    // The game's main sheet is always index 0 and the extra sheets follow from 1 in their given
    // order. Both world renderers receive the list in this order.
    scene_.sheets.push_back(std::move(*sheet));
    for (auto& x : *extra) scene_.sheets.push_back(std::move(x));
    scene_.layers = config.view.layers;
    scene_.sprite_layer = engine_render::sprite_layer_above(scene_.layers);
    scene_.background = config.view.background;
    scene_.font_sheets = load_font_sheets();
    loop_.last_frame = system_time().now();

    // One SDL loop on this thread: the window comes up, then each cycle delivers the pending
    // events, draws when a redraw was asked for, and runs the frame.
    resumed();
    while (!loop_.exit_requested) {
        SDL_Event e;
        while (SDL_PollEvent(&e)) window_event(e);
        // The flag is cleared before drawing, so a redraw requested during `draw` survives to the
        // next cycle. Without `live_` there is nothing to draw on.
        if (loop_.redraw_requested && live_ && !loop_.exit_requested) {
            loop_.redraw_requested = false;
            draw();
        }
        // An event or the drawing itself may have asked to exit; no further frame is run then.
        if (loop_.exit_requested) break;
        about_to_wait();
    }
    std::optional<EngineError> pending = std::move(fatal_);
    // The window and its GPU objects must go while SDL's video subsystem still runs. `live_` is a
    // member, so without this reset it would outlast `video_quit`, which fires when this function
    // returns.
    live_.reset();
    if (pending) return engine_core::fail(std::move(*pending));
    return {};
}

// Everything is gathered in the local `l` and moved into `live_` only at the end. A failure
// halfway therefore leaves `live_` empty instead of half filled. A second call with a window
// present does nothing.
void Shell::resumed() {
    if (live_) return;
    // A configured size wins; otherwise the size is fitted from the camera's view, the offered
    // sizes and the usable area of display 0, since no window exists yet to ask for its own
    // display.
    const auto [w, h] = setup_.configured_size.value_or(
        fitted_window_size(view_.camera.view_size(), setup_.offered_sizes, usable_area(0)));
    SDL_Window* window = SDL_CreateWindow(setup_.title.c_str(), SDL_WINDOWPOS_UNDEFINED,
                                          SDL_WINDOWPOS_UNDEFINED, static_cast<int>(w), static_cast<int>(h),
                                          SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN | SDL_WINDOW_ALLOW_HIGHDPI);
    if (window == nullptr) {
        set_fatal(EngineError(ErrorCode::WINDOW_UNAVAILABLE,
                              std::string("cannot create a window: ") + SDL_GetError()));
        return;
    }
    keep_on_display(window);
    Live l;
    l.window.reset(window);
    SDL_StartTextInput();
    if (view_.fullscreen) SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
    auto ctx = engine_gpu::GpuContext::new_for_window();
    if (!ctx) {
        set_fatal(std::move(ctx.error()));
        return;
    }
    l.ctx.emplace(std::move(*ctx));
    std::fprintf(stderr, "gpu: %s\ngpu limits: %s\npresent: %s\n", l.ctx->adapter_description().c_str(),
                 l.ctx->limits_summary().c_str(), engine_gpu::vsync_mode_name(setup_.vsync));
    int pw = 0, ph = 0;
    // On high-density displays the drawable has more pixels than the window has units: 1280 x 720
    // at scale 2 is 2560 x 1440. The target needs the pixel size, and at least 1 x 1.
    SDL_GL_GetDrawableSize(window, &pw, &ph);
    auto target =
        engine_gpu::WindowTarget::new_with_vsync(*l.ctx, window, static_cast<std::uint32_t>(std::max(pw, 1)),
                                                 static_cast<std::uint32_t>(std::max(ph, 1)), setup_.vsync);
    if (!target) {
        set_fatal(std::move(target.error()));
        return;
    }
    l.target.emplace(std::move(*target));
    auto world_renderer = engine_render::SpriteRenderer::new_multi(*l.ctx, scene_.sheets, *l.target);
    auto offscreen_renderer =
        engine_render::SpriteRenderer::new_multi(*l.ctx, scene_.sheets, OffscreenFormat{});
    if (!world_renderer || !offscreen_renderer) {
        // If both renderers failed, the window renderer's error is the one reported.
        set_fatal(world_renderer ? std::move(offscreen_renderer.error()) : std::move(world_renderer.error()));
        return;
    }
    l.world.emplace(std::move(*world_renderer));
    l.offscreen.emplace(std::move(*offscreen_renderer));
    for (const auto& sheet : scene_.font_sheets) {
        auto r = engine_render::SpriteRenderer::new_(*l.ctx, sheet, *l.target);
        if (!r) {
            set_fatal(std::move(r.error()));
            return;
        }
        l.fonts.push_back(std::move(*r));
    }
    l.materials.emplace(engine_gpu::MaterialRegistry(*l.ctx));
    l.bloom.emplace(engine_render::Bloom::register_(*l.ctx, *l.materials));
    l.lighting.emplace(engine_render::LightingMaterials::register_(*l.ctx, *l.materials));
    // Without an output device the game runs silently.
    if (auto audio = engine_audio::AudioSink::open()) l.audio.emplace(std::move(*audio));
    // Noted before `l` is moved from. The game is told to prepare its sound only when an output is
    // open and `live_` is filled, which is still ahead of the first loop cycle.
    const bool sound = l.audio.has_value();
    live_.emplace(std::move(l));
    if (GameAudio* game_audio = sound ? game_.as_audio() : nullptr) game_audio->prepare_sound();
    // Asks for the first picture, so that it does not depend on an expose event arriving.
    loop_.redraw_requested = true;
}

// Both new renderers must succeed before either old one is replaced, so a failure never leaves the
// two with different sheets. Without a window nothing is lost: `resumed` builds from the current
// `scene_.sheets`.
void Shell::rebuild_world_renderers() {
    if (!live_) return;
    // Both renderers hold the sheets, so both follow a change of them.
    auto world_renderer =
        engine_render::SpriteRenderer::new_multi(*live_->ctx, scene_.sheets, *live_->target);
    auto offscreen_renderer =
        engine_render::SpriteRenderer::new_multi(*live_->ctx, scene_.sheets, OffscreenFormat{});
    if (!world_renderer || !offscreen_renderer) {
        set_fatal(world_renderer ? std::move(offscreen_renderer.error()) : std::move(world_renderer.error()));
        return;
    }
    live_->world.emplace(std::move(*world_renderer));
    live_->offscreen.emplace(std::move(*offscreen_renderer));
}

// The flag flips even without a window; `resumed` applies it when it creates one.
void Shell::toggle_fullscreen() {
    view_.fullscreen = !view_.fullscreen;
    if (live_)
        SDL_SetWindowFullscreen(live_->window.get(), view_.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

// The toggle comes first, so a size sent along with it counts when fullscreen is being left and is
// ignored when it is being entered.
void Shell::apply_window_toggles(const WindowPrefs& prefs) {
    if (prefs.toggle_fullscreen) toggle_fullscreen();
    if (prefs.window_size && !view_.fullscreen && live_) {
        SDL_SetWindowSize(live_->window.get(), static_cast<int>(prefs.window_size->first),
                          static_cast<int>(prefs.window_size->second));
        // A larger size may push the frame off the display from where the window stands.
        keep_on_display(live_->window.get());
    }
}

const engine_ecs::SnapshotRegistry* Shell::snapshot_registry() {
    if (!match_.world) return nullptr;
    // Two nested optionals tell three states apart: outer empty means not asked yet, inner empty
    // means asked and none available. The game is thus not asked again after an error. The
    // returned pointer refers into `match_` and ends with the stored registry.
    if (!match_.registry) {
        auto answer = game_.snapshot_registry(*match_.world);
        match_.registry = answer ? std::move(*answer) : std::nullopt;  // an error counts as none
    }
    return *match_.registry ? &**match_.registry : nullptr;
}

void Shell::dispatch_ui_action(std::string_view action, std::span<const std::uint8_t> argument) {
    if (plugins_ == nullptr) return;
    const engine_ecs::SnapshotRegistry* r = snapshot_registry();
    // The world is passed only together with a registry. A non-null `r` implies that
    // `match_.world` is set, which makes the dereference valid.
    plugins_->dispatch_action(action, argument, r != nullptr ? &*match_.world : nullptr, r);
}

// `after_ctrl_v` is taken and cleared on every event, so it affects just the one that follows the
// key press. Ctrl+V and then the text "v" types nothing; with another event in between, the "v" is
// applied as text.
void Shell::window_event(const SDL_Event& e) {
    // SDL delivers a key's own text as the event right after the key.
    const bool after_ctrl_v = std::exchange(loop_.after_ctrl_v, false);
    switch (e.type) {
        case SDL_QUIT:
            request_exit();
            return;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
                request_exit();
            } else if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                const auto w = static_cast<std::uint32_t>(std::max(e.window.data1, 0));
                const auto h = static_cast<std::uint32_t>(std::max(e.window.data2, 0));
                // The target is kept at 1 x 1 or more, while the game is told the plain size: a
                // report of 0 x 0 resizes the target to 1 x 1 but applies `Resized{0, 0}`.
                if (live_) live_->target->resize(*live_->ctx, std::max(w, 1u), std::max(h, 1u));
                input_.apply(ev::Resized{w, h});
            } else if (e.window.event == SDL_WINDOWEVENT_EXPOSED) {
                loop_.redraw_requested = true;
            }
            return;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_F11) toggle_fullscreen();
            const KeyPress press = apply_key(e.key, input_);
            // Ctrl+V only types nothing here: the game window never pastes.
            loop_.after_ctrl_v = press == KeyPress::CtrlV;
            return;
        }
        case SDL_TEXTINPUT:
            if (!(after_ctrl_v && is_own_text_of_ctrl_v(e.text.text))) apply_typed(e.text.text, input_);
            return;
        case SDL_MOUSEMOTION:
            input_.apply(ev::PointerMoved{to_i32(e.motion.x), to_i32(e.motion.y)});
            return;
        case SDL_MOUSEWHEEL:
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            // The result can be ignored, since these cases admit only event types the function
            // recognises.
            apply_wheel_or_button(e, input_);
            return;
        default:
            return;
    }
}

}  // namespace shell

// Errors are both reported and returned: `fatal` calls `report_fatal` before it moves the error
// into the result. The tick rate is checked before the shell exists, because the constructor
// divides by it.
engine_core::Result<void> run_windowed(Game& game, const WindowConfig& config, ShellPlugins* plugins) {
    install_panic_hook();
    auto fatal = [](EngineError e) -> engine_core::Result<void> {
        report_fatal(e);
        return engine_core::fail(std::move(e));
    };
    auto rate = engine_core::TickRate::new_(config.rate);
    if (!rate) return fatal(std::move(rate.error()));

    shell::Shell s(game, config, *rate, plugins);
    if (auto ran = s.run(config); !ran) return fatal(std::move(ran.error()));
    return {};
}

}  // namespace engine_app
