#pragma once
// The game window's state and its parts; private to the shell's sources.

#include <SDL.h>

#include <array>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "engine/app/camera2d.hpp"
#include "engine/app/camera3d.hpp"
#include "engine/app/clock.hpp"
#include "engine/app/frame_math.hpp"
#include "engine/app/game.hpp"
#include "engine/app/scene3d_frame.hpp"
#include "engine/app/ui_resolve.hpp"
#include "engine/app/window_shell.hpp"
#include "engine/assets/terrain.hpp"
#include "engine/audio/sink.hpp"
#include "engine/ecs/snapshot.hpp"
#include "engine/gpu/compositor.hpp"
#include "engine/gpu/context.hpp"
#include "engine/gpu/window.hpp"
#include "engine/input/state.hpp"
#include "engine/render/2d/lighting.hpp"
#include "engine/render/2d/overlay.hpp"
#include "engine/render/2d/postprocess.hpp"
#include "engine/render/2d/sprite_renderer.hpp"
#include "engine/sim/events.hpp"

namespace engine_app::shell {

// The six overlay fonts that have a sheet, in this order.
enum FontSlot : std::size_t { BITMAP, TTF, SANS, UI_SANS, MONO, MANROPE, FONT_SLOTS };

// SDL's keys as the engine's; F11 and keys without a name here translate to nothing.
std::optional<engine_input::Key> translate_key(SDL_Keycode k);
// The text-editing command of Enter, the arrows left and right, End, Home, Backspace, Delete.
std::optional<engine_input::TextEdit> edit_of(SDL_Keycode k);
// UTF-8 to code points; a broken sequence yields U+FFFD for its first byte.
std::vector<char32_t> code_points(std::string_view s);
// Below U+0020 and U+007F to U+009F.
bool is_control(char32_t c);
// Each character of a UTF-8 text as typed, control characters left out.
void apply_typed(std::string_view utf8, engine_input::InputState& input);
// What a key press was: an ordinary key, an edit key (its edit applied) or Ctrl+V.
enum class KeyPress : std::uint8_t { Typed, Edit, CtrlV };
// Whether a text event is the "v" that a Ctrl+V press delivers as its own text right after it, the
// one text both windows drop. An edit key's own text is a control character and never typed
// anyway, so every other text, an input method's commit too, is typed.
bool is_own_text_of_ctrl_v(std::string_view utf8);
// A key press or release for both windows (F11 is the caller's): the key reaches `input`, except
// an auto-repeated function key; a press of an edit key applies its edit. A release is `Typed`.
KeyPress apply_key(const SDL_KeyboardEvent& key, engine_input::InputState& input);
// Saturating, NaN as 0.
std::int32_t to_i32(double v);
// A wheel turn or a left, right or middle button press or release, applied to `input`; true when
// `e` was a wheel or button event.
bool apply_wheel_or_button(const SDL_Event& e, engine_input::InputState& input);
std::array<engine_render::SpriteSheet, FONT_SLOTS> load_font_sheets();
extern const char* const DISPLAY_HINT;

// The overlay layers both windows draw alike: every picture item in list order, stretched over
// its rectangle; and the texts in the sheet fonts after the bitmap one (Ttf, Sans, UiSans, Mono,
// Manrope), a batch a font on that font's sheet with its renderer (both by FontSlot), fonts
// without texts skipped.
void draw_image_items(engine_render::SpriteRenderer& renderer, const engine_gpu::GpuContext& ctx,
                      const engine_gpu::ColorTarget& target, const engine_core::Mat4& m,
                      std::span<const engine_render::Overlay> items);
void draw_sheet_font_layers(const engine_gpu::GpuContext& ctx, const engine_gpu::ColorTarget& target,
                            const engine_core::Mat4& m, std::span<const engine_render::Overlay> items,
                            std::span<engine_render::SpriteRenderer> fonts,
                            std::span<const engine_render::SpriteSheet> sheets, std::uint32_t w,
                            std::uint32_t h);

// The offscreen targets of the compositors are 8-bit RGBA.
class OffscreenFormat final : public engine_gpu::TargetFormat {
public:
    platform_gpu::TextureFormat format() const override { return platform_gpu::TextureFormat::Rgba8Unorm; }
};

// The 3D view's renderers, registry and shadow map (defined where the 3D frame is drawn, so the
// renderer headers stay out of the other sources).
struct Scene3dResources;
struct Scene3dResourcesDeleter {
    void operator()(Scene3dResources* r) const;
};

struct WindowDeleter {
    void operator()(SDL_Window* w) const { SDL_DestroyWindow(w); }
};

// The offscreen pictures a frame is composed in, made at the window size (and again when the 3D
// view's anti-aliasing changes).
struct FrameTargets {
    // The lit and bloomed picture that is presented; multisampled in the 3D view.
    std::optional<engine_gpu::Compositor> picture;
    // A second copy of the 2D scene, the bloom source.
    std::optional<engine_gpu::Compositor> bloom_copy;
    // The light image of the 2D scene.
    std::optional<engine_render::LightCompositor> light;
    // The 3D view's second copy of the scene, the bloom source; multisampled like the picture.
    std::optional<engine_gpu::Compositor> bloom_copy_3d;

    // The 2D view's targets at w x h; kept while the picture has that size.
    void fit_2d(const engine_gpu::GpuContext& ctx, std::uint32_t w, std::uint32_t h);
    // All four at w x h, the picture and the 3D copy multisampled or not; kept while the picture
    // has that size and sampling.
    void fit_3d(const engine_gpu::GpuContext& ctx, std::uint32_t w, std::uint32_t h, bool msaa);
};

// The HUD as last drawn: what the next frame's clicks are tested against.
struct HudState {
    std::vector<engine_render::Overlay> overlay;
    std::vector<engine_render::SpriteQuad> glyphs, icons;
    std::vector<HitRegion> hits;
    std::vector<HudAction> actions;
    std::optional<std::uint32_t> hovered;
    WidgetState widgets;
};

// The loop's pacing (the frame limiter, the frame-rate meter and the simulation's step clock) and
// the SDL loop's flags.
struct LoopState {
    LoopState(std::uint32_t frame_limit, float seconds_per_step)
        : limiter(frame_limit), clock(seconds_per_step), last_frame(system_time().now()) {}

    FrameLimiter limiter;
    FpsMeter meter;
    StepClock clock;
    Instant last_frame;
    bool exit_requested = false;
    bool redraw_requested = false;
    bool after_ctrl_v = false;  // the last event was a Ctrl+V press
};

// What exists only while the window does; members go in reverse order, the window last.
struct Live {
    std::unique_ptr<SDL_Window, WindowDeleter> window;
    std::optional<engine_gpu::GpuContext> ctx;
    std::optional<engine_audio::AudioSink> audio;
    std::optional<engine_gpu::WindowTarget> target;
    std::optional<engine_render::SpriteRenderer> world;
    // The same sheets for the compositors' offscreen format.
    std::optional<engine_render::SpriteRenderer> offscreen;
    std::vector<engine_render::SpriteRenderer> fonts;  // by FontSlot
    // The materials of the lit and bloomed picture, and the targets it is composed in.
    std::optional<engine_gpu::MaterialRegistry> materials;
    std::optional<engine_render::Bloom> bloom;
    std::optional<engine_render::LightingMaterials> lighting;
    FrameTargets composition;
    // Built by the first 3D frame, again only for a new map or another anti-aliasing choice.
    std::unique_ptr<Scene3dResources, Scene3dResourcesDeleter> scene3d;
    std::optional<Scene3dBuild> scene3d_build;
};

// What the window was opened with: set by the constructor and the same for the shell's life.
struct ShellSetup {
    std::string title;
    engine_core::TickRate tick_rate;
    PlayerId local_player = 0;
    // Every side but the local one, in side order: the computer players of each match built.
    std::vector<PlayerId> computer;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> configured_size;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> offered_sizes;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> letterbox;
    engine_gpu::VsyncMode vsync;
    FrameTimings* timings = nullptr;
};

// The map on show and what it is drawn with; a scene switch replaces all of it at once and counts
// a new generation, which tells the 3D view to build its resources again.
struct SceneState {
    // The configured map, or `owned_terrain` after a scene switch; never null.
    const engine_assets::Terrain* terrain = nullptr;
    std::optional<engine_assets::Terrain> owned_terrain;
    std::uint64_t seed = 0;
    // The game's sheet, then its extra sheets (one list, index = a quad's sheet); then the fonts.
    std::vector<engine_render::SpriteSheet> sheets;
    std::array<engine_render::SpriteSheet, FONT_SLOTS> font_sheets;
    std::vector<engine_core::TerrainLayer> layers;
    std::uint8_t sprite_layer = 0;
    std::array<std::uint8_t, 3> background{};
    std::uint64_t generation = 0;
};

// The match being played; without a world the title menu runs, and the schedule and the chosen
// computer level wait for the match it starts. The player's and the plug-ins' commands feed only
// the first step of a frame; the event log holds the current frame's events, of which the first
// `events_sounded` had their sound; the sprite lists before and after the frame's last step are
// valid for interpolation only while `snapshots_valid`.
struct MatchState {
    engine_sim::Schedule schedule;
    std::optional<World> world;
    Outcome outcome = outcome::Running{};
    engine_sim::EventLog events;
    std::size_t events_sounded = 0;
    std::optional<std::optional<engine_ecs::SnapshotRegistry>> registry;  // asked once a run
    std::optional<std::uint8_t> computer_level;  // the title menu's choice for the next match
    std::vector<PlayerCommand> local_commands, plugin_commands, computer_commands, step_commands;
    std::vector<engine_render::SpriteQuad> before, after;
    bool snapshots_valid = false;
};

// How the world is looked at: the 2D camera always, the 3D one from the game's first 3D frame on
// (reset when a match opens from the title menu), and the window mode.
struct ViewState {
    Camera2d camera;
    std::optional<Camera3dController> camera3d;
    ViewportDrag drag;
    bool fullscreen = false;
    bool pointer_moved = false;  // since the window opened: edge scrolling waits for it
};

// The game window between the SDL loop, the frame loop and the drawing.
//
// Who owns what: the shell borrows the game and the plug-ins for its life and owns everything
// else. `live_` exists exactly while the window does and everything GPU or audio sits in it, so
// dropping it releases them, the window last. The match, the scene, the view and the HUD outlive
// the window; the HUD holds what the last redraw drew, which the next frame's clicks are tested
// against. Once `fatal_` is set it keeps its first error and the loop ends after the current
// frame.
//
//     Shell s(game, config, rate, plugins);
//     ENGINE_TRY(s.run(config));
class Shell {
public:
    Shell(Game& g, const WindowConfig& config, engine_core::TickRate tick_rate, ShellPlugins* p);

    // Prepares the match (or the title menu), opens the window and runs the loop until it ends;
    // the window is gone when it returns.
    engine_core::Result<void> run(const WindowConfig& config);

private:
    Game& game_;
    ShellPlugins* plugins_;
    ShellSetup setup_;
    SceneState scene_;
    MatchState match_;
    ViewState view_;
    engine_input::InputState input_;
    HudState hud_;
    // The 2D world's sprites of the frame being drawn, kept for their storage.
    std::vector<engine_render::SpriteQuad> world_list_;
    LoopState loop_;
    std::optional<engine_core::EngineError> fatal_;
    bool quit_ = false;
    std::optional<Live> live_;

    void request_exit() { loop_.exit_requested = true; }
    void set_fatal(engine_core::EngineError e) {
        if (!fatal_) fatal_ = std::move(e);
        request_exit();
    }

    void resumed();
    void window_event(const SDL_Event& e);
    void toggle_fullscreen();
    void apply_window_toggles(const WindowPrefs& prefs);
    void dispatch_ui_action(std::string_view action, std::span<const std::uint8_t> argument);
    const engine_ecs::SnapshotRegistry* snapshot_registry();
    engine_render::IsoView frame_view() const;

    // The frame, phase by phase in this order.
    void about_to_wait();
    void menu_frame(const engine_render::IsoView& view);
    // The UI against the HUD drawn last, the game's commands and a UI action for the plug-ins.
    void resolve_commands(const engine_render::IsoView& view);
    // The game's window wishes, volumes and game speed.
    void apply_preferences(const WindowPrefs& prefs);
    void steer_camera(const engine_render::IsoView& view, const WindowPrefs& prefs, std::uint32_t due);
    void take_plugin_commands(std::uint32_t due);
    void run_steps(const engine_render::IsoView& view, std::uint32_t due);
    // A scene switch the game asks for, then the plug-ins' game-frame hooks.
    void after_steps();
    void play_sounds();

    void scene_switch(const SceneSwitch& s);
    void rebuild_world_renderers();

    void draw();
    void draw_2d();
    void draw_3d();
    void draw_overlay_hud(const engine_gpu::ColorTarget& target);
    // The camera the 3D commands see: the controller's, or the game's limited before it exists.
    engine_render::OrbitCamera camera_3d_for_commands();
    void draw_composited(const engine_gpu::ColorTarget& frame, std::uint32_t w, std::uint32_t h,
                         const engine_core::Mat4& m, std::size_t terrain_count,
                         const engine_render::IsoView& iv, const engine_render::Lighting& light,
                         const std::optional<engine_render::BloomSettings>& bloom);
};

}  // namespace engine_app::shell
