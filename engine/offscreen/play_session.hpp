#pragma once
// A headless play session over one scene: the scene's game stepped one call at a time, its 3D
// view drawn offscreen with the game's HUD over it. The game-render library keeps one live and
// forwards each of its calls here.
//
//     auto s = ENGINE_TRY(ScenePlaySession::start(scene, std::make_unique<Mine>(), 640, 360, quality));
//     s.step(10);
//     auto frame = ENGINE_TRY(s.render());  // borrowed until the next render
//
// A live session holds a GPU context and so the process-wide GPU lock for its whole life.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "engine/app/game.hpp"
#include "engine/core/error.hpp"
#include "engine/input/state.hpp"
#include "engine/plugin_host/game_render.hpp"
#include "engine/render/3d/orbit_camera.hpp"

namespace engine_render {
struct RenderQuality;
}

namespace engine_offscreen {

// RGBA8 rows top first, borrowed from the session until its next successful render or its end.
struct FrameView {
    std::span<const std::uint8_t> pixels;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// The key of a frame request's key code; none for the codes that name no key.
std::optional<engine_input::Key> key_for_code(std::uint32_t code);

// The frame's input: held buttons, modifiers and keys down but not among the events, then the
// pointer move, the button and key changes and the wheel as this frame's events.
engine_input::InputState frame_input(const engine_plugin_host::PlayFrameRequest& request);

class ScenePlaySession {
public:
    // The game is released with any error.
    static engine_core::Result<ScenePlaySession> start(const std::filesystem::path& scene,
                                                       std::unique_ptr<engine_app::Game> game,
                                                       std::uint32_t width, std::uint32_t height,
                                                       const engine_render::RenderQuality& quality);
    ScenePlaySession(ScenePlaySession&&) noexcept;
    ScenePlaySession& operator=(ScenePlaySession&&) noexcept;
    ~ScenePlaySession();

    engine_core::Result<FrameView> play_frame(const engine_plugin_host::PlayFrameRequest& request);
    // Computer players' commands only.
    void step(std::uint32_t count);
    engine_core::Result<FrameView> render();
    engine_core::Result<FrameView> render_at(const std::optional<engine_render::OrbitCamera>& camera);
    // A size beyond the device is refused and the old size kept.
    engine_core::Result<void> resize(std::uint32_t width, std::uint32_t height);
    // False without a start snapshot.
    engine_core::Result<bool> reset_to_start();
    // The game's own camera now, never an earlier frame's override.
    engine_render::OrbitCamera play_camera();
    std::vector<platform_json::TextValue> play_entities();
    engine_app::Pick3d play_pick(std::int32_t x, std::int32_t y);

    std::uint32_t rate_hz() const;
    std::uint64_t tick() const;
    std::pair<std::uint32_t, std::uint32_t> frame_size() const;
    const engine_sim::World& world() const;

private:
    struct State;
    explicit ScenePlaySession(std::unique_ptr<State> state);
    std::unique_ptr<State> s_;
};

}  // namespace engine_offscreen
