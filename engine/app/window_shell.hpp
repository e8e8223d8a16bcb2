#pragma once
// The game window: `run_windowed` prepares the match, opens one SDL window with a GPU surface
// and runs the frame loop on the calling thread until the window closes, the game asks to quit
// or a fatal error ends it. Every frame, in this order: plug-in gamepad input, the due steps,
// the UI against the HUD drawn last, the game's commands and window wishes, the steps in their
// fixed command order, a scene switch, the plug-ins' frame hooks, sound, the redraw and the
// frame limiter.
//
//     engine_app::WindowConfig config(std::string(game.name()), terrain, view);
//     ENGINE_TRY(engine_app::run_windowed(game, config, &plugins));
//
// A fatal error (no display, no window, no GPU, a lost device, a failed scene switch) is written
// to the fatal-error report and returned.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/app/game.hpp"
#include "engine/core/error.hpp"
#include "engine/gpu/window.hpp"

namespace engine_app {

// Where a frame's time went, summed over the run; for benchmarks.
struct FrameTimings {
    std::uint64_t frames = 0;         // redraws that presented
    double simulation_seconds = 0.0;  // the due steps
    double drawing_seconds = 0.0;     // the world and the HUD
    double present_seconds = 0.0;
    std::uint64_t scene3d_builds = 0;  // times the 3D view's renderers were (re)built
};

// What the window borrows of the caller for its run.
struct WindowConfig {
    WindowConfig(std::string window_title, const engine_assets::Terrain& first_terrain,
                 const engine_scene::TerrainViewSpec& first_view)
        : title(std::move(window_title)), terrain(first_terrain), view(first_view) {}

    std::string title;
    const engine_assets::Terrain& terrain;      // the first match's map
    const engine_scene::TerrainViewSpec& view;  // grid, tile size, centre, size, layers, background
    std::uint64_t seed = 1;
    std::optional<std::uint32_t> frame_limit;  // frames per second; none is no limit
    std::optional<std::pair<std::uint32_t, std::uint32_t>> window_size;  // physical pixels
    // The sizes the game offers its player; without `window_size` the window opens at the
    // largest that fits the display, or at the view's size when none are offered.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> window_sizes;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> letterbox;  // aspect width, height
    bool fullscreen = false;
    engine_gpu::VsyncMode vsync = engine_gpu::VsyncMode::Fifo;
    std::uint32_t rate = 60;  // steps per second
    PlayerId local_player = 0;
    FrameTimings* timings = nullptr;  // filled when given
};

struct GamepadEntry {
    std::uint8_t kind = 0;  // 0 button, 1 axis
    std::uint8_t index = 0;
    bool pressed = false;
    float value = 0.0f;
};

// The plug-in host as the window sees it; the command line fills it over its host, so this
// library stays below the host. World access is lent only for the call that receives it.
class ShellPlugins {
public:
    virtual ~ShellPlugins() = default;
    virtual std::vector<GamepadEntry> poll_gamepad_input() = 0;
    virtual bool has_input_providers() const = 0;
    virtual bool has_game_frame_hooks() const = 0;
    // Without a registry (or world) the call runs without world access. The answer is dropped.
    virtual void dispatch_action(std::string_view action, std::span<const std::uint8_t> argument,
                                 World* world, const engine_ecs::SnapshotRegistry* registry) = 0;
    virtual void run_game_frame_hooks(World* world, const engine_ecs::SnapshotRegistry* registry) = 0;
    // The queued commands as JSON texts, in queue order; the queue is empty afterwards.
    virtual std::vector<std::vector<std::uint8_t>> drain_pending_commands() = 0;
};

// Runs on the calling (main) thread until the window closes.
engine_core::Result<void> run_windowed(Game& game, const WindowConfig& config, ShellPlugins* plugins);

}  // namespace engine_app
