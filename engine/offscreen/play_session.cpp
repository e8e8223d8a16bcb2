/*
 * Runs a 3D game scene as a session that a host drives frame by frame. start loads the scene and
 * terrain, prepares the world and the renderers, and packs them into one State that the other
 * methods share. A frame request becomes an input state and then player commands for its first
 * simulation step; after the steps, the game describes its 3D frame, the shot renders it and the
 * HUD is composed on top. The tick count, advanced with each step, supplies the scene time. Public
 * calls that work on the scene hold a Turn, so the context is released when the outermost one
 * ends.
 */
#include "engine/offscreen/play_session.hpp"

#include <fmt/format.h>

#include "engine/app/ui_resolve.hpp"
#include "engine/assets/terrain.hpp"
#include "engine/core/text.hpp"
#include "engine/ecs/snapshot.hpp"
#include "engine/gpu/context.hpp"
#include "engine/offscreen/headless.hpp"
#include "engine/offscreen/hud_compositor.hpp"
#include "engine/offscreen/shot3d.hpp"
#include "engine/scene/handle.hpp"
#include "engine/sim/full_snapshot.hpp"
#include "platform/gpu/current.hpp"

namespace engine_offscreen {

using engine_core::EngineError;
using engine_core::ErrorCode;
using engine_core::Result;
using engine_input::Key;
using engine_input::MouseButton;
namespace ev = engine_input::event;

// Fixed codes come first, then three numeric ranges: 107 becomes the digit 7, and 1097 becomes the
// letter with scalar value 97, 'a'. Codes in the gaps, such as 0 or 110, give nullopt, which
// frame_input skips.
std::optional<Key> key_for_code(std::uint32_t code) {
    switch (code) {
        case 1:
            return Key(Key::Kind::Escape);
        case 2:
            return Key(Key::Kind::Space);
        case 3:
            return Key(Key::Kind::Enter);
        case 4:
            return Key(Key::Kind::Up);
        case 5:
            return Key(Key::Kind::Down);
        case 6:
            return Key(Key::Kind::Left);
        case 7:
            return Key(Key::Kind::Right);
        case 8:
            return Key(Key::Kind::Control);
        case 9:
            return Key(Key::Kind::Shift);
        case 10:
            return Key(Key::Kind::Tab);
        default:
            break;
    }
    if (code >= 100 && code <= 109) return Key::digit(static_cast<std::uint8_t>(code - 100));
    if (code >= 1000 && code < 2000000) {
        const std::uint32_t scalar = code - 1000;
        // Surrogates and values above 0x10FFFF are not Unicode scalar values, so the codes from
        // 1115112 to 1999999 name no key.
        if ((scalar >= 0xD800 && scalar <= 0xDFFF) || scalar > 0x10FFFF) return std::nullopt;
        return Key::letter(static_cast<char32_t>(scalar));
    }
    // The remainder keeps the number within the eight bits of the cast: 2000005 yields 5, and
    // 2000256 wraps to 0.
    if (code >= 2000000) return Key::f(static_cast<std::uint8_t>((code - 2000000) % 256));
    return std::nullopt;
}

namespace {

std::optional<MouseButton> button_for_code(std::uint32_t code) {
    switch (code) {
        case 1:
            return MouseButton::Left;
        case 2:
            return MouseButton::Right;
        case 4:
            return MouseButton::Middle;
        default:
            return std::nullopt;
    }
}

}  // namespace

// Builds the state for one frame from nothing, in two stages: what is held is applied and its
// events dropped, then the pointer, the changes and the wheel are applied and stay as events.
// Changes are applied in list order, so a press and release within one frame are both seen.
engine_input::InputState frame_input(const engine_plugin_host::PlayFrameRequest& r) {
    engine_input::InputState input;
    // These three bits are exactly the codes button_for_code knows, so the dereference never meets
    // an empty optional. A mask of 5 holds left and middle.
    for (const std::uint32_t bit : {1u, 2u, 4u})
        if ((r.held_buttons & bit) != 0) input.apply(ev::MouseDown{*button_for_code(bit)});
    if ((r.modifiers & 1u) != 0) input.apply(ev::KeyDown{Key(Key::Kind::Control)});
    if ((r.modifiers & 2u) != 0) input.apply(ev::KeyDown{Key(Key::Kind::Shift)});
    for (const std::uint32_t code : r.held_keys)
        if (auto key = key_for_code(code)) input.apply(ev::KeyDown{*key});
    // What is held counts as held, not as this frame's events.
    input.events.clear();
    input.pointer = {r.pointer_x, r.pointer_y};
    input.apply(ev::PointerMoved{r.pointer_x, r.pointer_y});
    for (const auto& [code, state] : r.button_changes) {
        const auto button = button_for_code(code);
        if (!button) continue;
        if (state == 0)
            input.apply(ev::MouseUp{*button});
        else
            input.apply(ev::MouseDown{*button});
    }
    for (const auto& [code, state] : r.key_changes) {
        const auto key = key_for_code(code);
        if (!key) continue;
        if (state == 0)
            input.apply(ev::KeyUp{*key});
        else
            input.apply(ev::KeyDown{*key});
    }
    if (r.wheel != 0) input.apply(ev::Wheel{r.wheel});
    return input;
}

// Members are destroyed in reverse order, so hud goes before shot, whose context it was built
// with. start fills the struct by position, so adding or reordering a member means changing that
// list too; depth is left out there and takes its default of 0.
struct ScenePlaySession::State {
    engine_sim::World world;
    engine_sim::Schedule schedule;
    engine_sim::EventLog events;
    Scene3dShot shot;
    std::vector<std::uint8_t> pixels;
    std::optional<std::vector<std::uint8_t>> start_snapshot;
    std::optional<HudCompositor> hud;
    std::optional<engine_render::OrbitCamera> last_camera;
    std::unique_ptr<engine_app::Game> game;
    std::uint64_t tick = 0;
    std::uint32_t rate_hz = 0;
    std::pair<std::uint32_t, std::uint32_t> frame_size{0, 0};
    // Calls of the session's own that are running on this thread (one may call another).
    std::uint32_t depth = 0;

    float scene_time() const {
        // At 30 Hz, tick 90 gives 3 seconds. A rate of zero counts as one, which avoids dividing
        // by zero.
        return static_cast<float>(tick) / static_cast<float>(rate_hz == 0 ? 1u : rate_hz);
    }
    engine_render::ScenePick pick_view(const engine_render::OrbitCamera& camera) const {
        return engine_render::ScenePick{
            camera, shot.width(), shot.height(), world.nav().width(), world.nav().height(), 0.0f};
    }
    // The vector arrives with the player's commands, if there are any, and is then passed to the
    // game, so both sides act in the same simulation step. tick must move once per step, since
    // scene_time is derived from it.
    void step_once(std::vector<engine_sim::PlayerCommand>& commands) {
        game->computer_commands(world, commands);
        engine_sim::step(world, schedule, commands, events);
        ++tick;
    }
    std::vector<engine_render::Overlay> overlay(std::uint32_t width, std::uint32_t height) {
        std::vector<engine_render::Overlay> items;
        if (auto* presentation = game->as_presentation())
            presentation->overlay(world, engine_render::Screen{width, height}, items);
        return items;
    }
};

namespace {

// A GL context is current on one thread at a time, and a host may call the session from any
// thread, one at a time (the game-render library holds its lock meanwhile, and the session holds
// the process-wide GPU lock for its life). The first device call of a turn makes the context
// current on the calling thread; the outermost call lets it go again before it returns.
class Turn {
public:
    Turn(std::uint32_t& depth, const engine_gpu::GpuContext& context) : depth_(depth), context_(context) {
        ++depth_;
    }
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;
    ~Turn() {
        // During play_frame the count stands at 1, resize and render_at each raise it to 2 and
        // drop it back, and the release comes when play_frame itself ends. As a destructor, this
        // also runs on early error returns.
        if (--depth_ == 0) platform_gpu::release_current(context_.device());
    }

private:
    std::uint32_t& depth_;
    const engine_gpu::GpuContext& context_;
};

}  // namespace

ScenePlaySession::ScenePlaySession(std::unique_ptr<State> state) : s_(std::move(state)) {}
// Defaulted here, where State is complete, because the unique_ptr must be able to delete it. A
// moved-from session holds a null pointer, so its other methods must not be called until it is
// assigned again.
ScenePlaySession::ScenePlaySession(ScenePlaySession&&) noexcept = default;
ScenePlaySession& ScenePlaySession::operator=(ScenePlaySession&&) noexcept = default;
ScenePlaySession::~ScenePlaySession() = default;

Result<ScenePlaySession> ScenePlaySession::start(const std::filesystem::path& scene_path,
                                                 std::unique_ptr<engine_app::Game> game, std::uint32_t width,
                                                 std::uint32_t height,
                                                 const engine_render::RenderQuality& quality) {
    auto loaded = ENGINE_TRY(engine_scene::load_scene_only(scene_path, {}));
    const std::string label = scene_path.string();
    const engine_scene::TerrainViewSpec* view = ENGINE_TRY(loaded.scene.require_view(label));
    const auto terrain_file = ENGINE_TRY(loaded.roots.resolve(view->terrain));
    auto terrain = ENGINE_TRY(engine_assets::Terrain::load_text(terrain_file));
    ENGINE_TRY(view->validate_against_terrain(terrain, label));
    const engine_scene::SimulationSpec* simulation = ENGINE_TRY(loaded.scene.require_simulation(label));
    if (simulation->game.empty())
        return engine_core::fail(
            EngineError(
                ErrorCode::INVALID_ARGUMENT,
                fmt::format("the scene {} names no game, and a 3D play session needs a world to step", label))
                .with_hint("point a play session at a scene whose simulation names a game"));
    if (simulation->game != game->name())
        return engine_core::fail(
            EngineError(ErrorCode::GAME_MISSING,
                        fmt::format("the scene {} asks for the game {}, but the session was handed {}", label,
                                    engine_core::quoted(simulation->game), engine_core::quoted(game->name())))
                .with_hint("open a play session with the game the scene names"));

    auto log = ENGINE_TRY(engine_input::InputLog::from_records({}));
    auto run = ENGINE_TRY(prepare_game_with_log(*game, terrain, simulation->seed, simulation->rate_hz,
                                                std::move(log), engine_core::PlayerId{0}));
    // Taken before the session's first step, so reset_to_start returns to this point. A game
    // without a registry leaves it empty; such a session plays normally but cannot be reset.
    std::optional<std::vector<std::uint8_t>> snapshot;
    if (auto registry = ENGINE_TRY(game->snapshot_registry(run.world)))
        snapshot = ENGINE_TRY(engine_sim::save_full(run.world, *registry));

    auto shot =
        ENGINE_TRY(Scene3dShot::new_with_quality(terrain, game->model_sources(), width, height, quality));
    auto hud = ENGINE_TRY(HudCompositor::new_(shot.context(), *game, width, height));

    auto state = std::make_unique<State>(State{std::move(run.world),
                                               std::move(run.schedule),
                                               std::move(run.events),
                                               std::move(shot),
                                               {},
                                               std::move(snapshot),
                                               std::move(hud),
                                               std::nullopt,
                                               std::move(game),
                                               0,
                                               simulation->rate_hz,
                                               {0, 0}});
    // start opens no Turn, as there is no State to count in until now, so it releases the context
    // itself. Otherwise the context would stay current on this thread while the next call may come
    // from another.
    platform_gpu::release_current(state->shot.context().device());
    return ScenePlaySession(std::move(state));
}

void ScenePlaySession::step(std::uint32_t count) {
    const Turn turn(s_->depth, s_->shot.context());
    std::vector<engine_sim::PlayerCommand> commands;
    for (std::uint32_t i = 0; i < count; ++i) {
        commands.clear();
        s_->step_once(commands);
    }
}

// Resizing comes first so that overlay, picking view and picture agree on the size; a zero width
// or height keeps the present one. Input is resolved against the world as it stands before the
// steps, and the picture is taken after them. With steps at 0 the input yields no commands.
Result<FrameView> ScenePlaySession::play_frame(const engine_plugin_host::PlayFrameRequest& r) {
    const Turn turn(s_->depth, s_->shot.context());
    if (r.width != 0 && r.height != 0) ENGINE_TRY(resize(r.width, r.height));
    State& s = *s_;
    std::optional<engine_render::OrbitCamera> override_camera;
    if (r.has_camera == 1) {
        const auto& c = r.camera;
        override_camera = engine_render::OrbitCamera{{c[0], c[1], c[2]}, c[3], c[4], c[5], c[6], c[7], c[8]};
    }
    const engine_render::OrbitCamera camera =
        override_camera ? *override_camera : s.game->scene_3d(s.world, s.scene_time()).camera;
    const engine_input::InputState input = frame_input(r);
    const auto items = s.overlay(s.shot.width(), s.shot.height());
    const engine_render::UiFrame ui = engine_app::resolve_ui_frame_for_input(
        input.events, input.pointer.first, input.pointer.second, items);
    std::vector<engine_sim::PlayerCommand> commands;
    for (std::uint32_t i = 0; i < r.steps; ++i) {
        commands.clear();
        // Input becomes commands for the first step alone: with steps at 3, a click is handed to
        // the game once rather than three times, and the other two steps carry just the computer's
        // commands.
        if (i == 0)
            s.game->commands_3d(s.world, s.pick_view(camera), input, ui, engine_core::PlayerId{0}, commands);
        s.step_once(commands);
    }
    // Passing the override rather than camera lets the game work out a fresh view from the stepped
    // world when the host gave none.
    return render_at(override_camera);
}

Result<FrameView> ScenePlaySession::render() {
    return render_at(std::nullopt);
}

Result<FrameView> ScenePlaySession::render_at(const std::optional<engine_render::OrbitCamera>& camera) {
    const Turn turn(s_->depth, s_->shot.context());
    State& s = *s_;
    engine_render::Scene3dFrame frame = s.game->scene_3d(s.world, s.scene_time());
    if (camera) frame.camera = *camera;
    // Recorded so that play_pick looks through the same view as the picture, even when the host
    // overrode it.
    s.last_camera = frame.camera;
    Rgba8Image image = ENGINE_TRY(s.shot.render(frame));
    // A compositor left at an older size by a failed rebuild would answer bytes of another size
    // than the frame's: such a frame goes out without the HUD.
    if (s.hud && s.hud->width() == image.width && s.hud->height() == image.height) {
        const auto items = s.overlay(image.width, image.height);
        s.pixels = ENGINE_TRY(s.hud->compose(s.shot.context(), image, items));
    } else {
        s.pixels = std::move(image.pixels);
    }
    s.frame_size = {image.width, image.height};
    return FrameView{s.pixels, image.width, image.height};
}

// An unchanged size does nothing, so play_frame can pass its size with every request. The new
// compositor is assigned only once it is built; if building fails, the old one remains and
// render_at notices its size.
Result<void> ScenePlaySession::resize(std::uint32_t width, std::uint32_t height) {
    const Turn turn(s_->depth, s_->shot.context());
    Scene3dShot& shot = s_->shot;
    if (width == shot.width() && height == shot.height()) return {};
    ENGINE_TRY(shot.resize(width, height));
    auto hud = ENGINE_TRY(HudCompositor::new_(shot.context(), *s_->game, width, height));
    s_->hud = std::move(hud);
    return {};
}

// False means there is nothing to restore from, while an error means that an attempt failed. The
// tick returns to 0 only after the world has been restored, so a failed restore does not rewind
// the scene time.
Result<bool> ScenePlaySession::reset_to_start() {
    const Turn turn(s_->depth, s_->shot.context());
    State& s = *s_;
    if (!s.start_snapshot) return false;
    auto registry = ENGINE_TRY(s.game->snapshot_registry(s.world));
    if (!registry) return false;
    ENGINE_TRY(engine_sim::restore_full(s.world, *registry, *s.start_snapshot));
    s.tick = 0;
    return true;
}

// Asks the game afresh, so an override used for the last frame does not show here, unlike in
// play_pick.
engine_render::OrbitCamera ScenePlaySession::play_camera() {
    const Turn turn(s_->depth, s_->shot.context());
    return s_->game->scene_3d(s_->world, s_->scene_time()).camera;
}

std::vector<platform_json::TextValue> ScenePlaySession::play_entities() {
    const Turn turn(s_->depth, s_->shot.context());
    return s_->game->entity_report(s_->world);
}

engine_app::Pick3d ScenePlaySession::play_pick(std::int32_t x, std::int32_t y) {
    const Turn turn(s_->depth, s_->shot.context());
    State& s = *s_;
    const engine_render::OrbitCamera camera =
        s.last_camera ? *s.last_camera : s.game->scene_3d(s.world, s.scene_time()).camera;
    return s.game->pick_3d(s.world, s.pick_view(camera), {x, y});
}

std::uint32_t ScenePlaySession::rate_hz() const {
    return s_->rate_hz;
}
std::uint64_t ScenePlaySession::tick() const {
    return s_->tick;
}
std::pair<std::uint32_t, std::uint32_t> ScenePlaySession::frame_size() const {
    return s_->frame_size;
}
// The reference stays valid when the session is moved, since State keeps its heap address, and
// ends when that State is destroyed.
const engine_sim::World& ScenePlaySession::world() const {
    return s_->world;
}

}  // namespace engine_offscreen
