#pragma once
// The contract between the engine and the one game it runs: `Game` and its three optional roles
// `GamePresentation` (drawn in 2D, opens a window), `GameMenu` (a title menu that decides when
// the match starts) and `GameAudio` (sounds for events, music for the match), with the records
// that cross them. The window shell, the frame drawing and the command-line tools see a game
// only through these.
//
//     class Mine final : public engine_app::Game, public engine_app::GamePresentation {
//         // the nine required operations of Game, the six of GamePresentation, and:
//         GamePresentation* as_presentation() override { return this; }
//     };
//
// Rules both sides keep:
// - `build`, `schedule`, `computer_commands` and the schedule's systems depend only on their
//   arguments and the world, so two runs with the same setup and commands give the same
//   checksum. The shell feeds a step the local player's commands, then the plug-ins', then the
//   computer players'.
// - The world is only read by every operation that receives it; it changes only through the
//   schedule. An operation may still update the game's own caches and one-shot requests.
// - One-shot requests (window size, focus cell, fullscreen toggle, quit) are cleared by the game
//   as `window_prefs` hands them over; the shell keeps none beyond the frame but the computer
//   level.
// - Every optional operation has a neutral default that makes the shell skip what it feeds.
// - Texts answered as std::string_view live as long as the program.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "engine/audio/wave.hpp"
#include "engine/core/error.hpp"
#include "engine/core/grid.hpp"
#include "engine/core/ids.hpp"
#include "engine/core/time.hpp"
#include "engine/ecs/entity.hpp"
#include "engine/render/2d/grid.hpp"
#include "engine/render/2d/overlay.hpp"
#include "engine/render/2d/sprite_batch.hpp"
#include "engine/render/2d/sprite_sheet.hpp"
#include "engine/render/2d/terrain_view.hpp"
#include "engine/render/2d/ui_frame.hpp"
#include "engine/render/3d/orbit_camera.hpp"
#include "engine/render/3d/scene3d.hpp"
#include "engine/scene/format.hpp"
#include "engine/sim/command.hpp"
#include "engine/sim/events.hpp"
#include "engine/sim/schedule.hpp"
#include "engine/sim/world.hpp"
#include "platform/json/value.hpp"

namespace engine_assets {
class Terrain;
}
namespace engine_ecs {
class SnapshotRegistry;
}
namespace engine_input {
struct InputState;
}
namespace engine_render {
struct BloomSettings;
struct Lighting;
struct RenderQuality;
}  // namespace engine_render

namespace engine_app {

using engine_core::PlayerId;
using engine_core::Result;

// What `Game::build` receives; it borrows everything it holds for the call.
struct MatchSetup {
    const engine_assets::Terrain& terrain;
    std::span<const PlayerId> computer;  // ascending
    // One level per computer player in the order of `computer`; may be empty, and what a missing
    // level means is the game's choice.
    std::span<const std::uint8_t> computer_levels;
    std::uint64_t seed = 0;
    engine_core::TickRate rate;
    // The player whose start the game may open the view on; the window shell passes 0.
    std::uint32_t focus_player = 0;
    // Hand the map's start positions out rotated by one; the window shell passes false.
    bool swap_starts = false;
};

namespace outcome {
struct Running {
    bool operator==(const Running&) const = default;
};
struct Won {
    PlayerId player = 0;
    bool operator==(const Won&) const = default;
};
struct Drawn {
    bool operator==(const Drawn&) const = default;
};
}  // namespace outcome

// The alternative's index is the variant's number; anything but Running means decided.
using Outcome = std::variant<outcome::Running, outcome::Won, outcome::Drawn>;

inline bool is_decided(const Outcome& o) {
    return !std::holds_alternative<outcome::Running>(o);
}

// One player's row of a match report.
struct SideReport {
    PlayerId player = 0;
    std::uint32_t alive = 0;  // a side that is merely present reports 1
    std::vector<std::pair<std::string_view, std::uint64_t>> tallies;

    bool operator==(const SideReport&) const = default;
};

// One viewport of side-by-side split screen.
struct View {
    std::uint32_t column = 0;  // centre tile
    std::uint32_t row = 0;
    std::uint32_t zoom = 1;  // at least 1

    bool operator==(const View&) const = default;
};

enum class ViewMode : std::uint8_t {
    IsoSprites = 0,  // sprites on a tile grid
    Scene3D = 1,     // a 3D scene each frame, with the 3D commands and camera
};

// Replaces the running match by a new one.
struct SceneSwitch {
    std::string map_text;                // the terrain text format
    std::string map_name;                // for the terrain reader's messages
    engine_scene::TerrainViewSpec view;  // its terrain path is not used
    std::uint64_t seed = 0;

    bool operator==(const SceneSwitch&) const = default;
};

// What the game wants from the shell in this frame. The default asks for nothing and keeps every
// volume full and the game at normal speed.
struct WindowPrefs {
    std::optional<std::pair<std::uint32_t, std::uint32_t>> window_size;  // one-shot; inner, physical
    std::optional<std::pair<std::uint32_t, std::uint32_t>> focus_cell;   // one-shot; column, row
    std::optional<std::uint32_t> zoom;                                   // the shell clamps to 1..8
    float edge_scroll = 0.0f;                                            // below 0 counts as 0
    float master_volume = 1.0f;
    float music_volume = 1.0f;       // bus "musik"
    float effects_volume = 1.0f;     // bus "sfx"
    float voice_volume = 1.0f;       // bus "sprache"
    std::uint32_t game_speed = 100;  // percent; the shell clamps to 25..400
    // For the computer players of the next match the menu starts.
    std::optional<std::uint8_t> computer_level;
    bool toggle_fullscreen = false;  // one-shot
    bool quit = false;               // one-shot
    // A screen over the match (a pause menu) took this frame's input: the view moves only as asked
    // here, not by the wheel, keys, drags or the window's edge.
    bool modal = false;

    bool operator==(const WindowPrefs&) const = default;
};

struct CameraShake {
    std::uint64_t steps = 0;  // duration in simulation steps
    float strength = 0.0f;

    bool operator==(const CameraShake&) const = default;
};

struct CameraEffect {
    std::optional<CameraShake> shake;
    // The fraction by which the drawn camera moves toward its target in each step.
    std::optional<float> follow;

    bool operator==(const CameraEffect&) const = default;
};

// A sound for an event; the sample is borrowed from the game.
struct SoundCue {
    std::reference_wrapper<const engine_audio::Sample> sample;
    std::string bus;  // "sfx", "sprache" or another bus of the game
    engine_audio::Pan pan;
};

// Music for the match; the sample is borrowed from the game.
struct MusicCue {
    std::reference_wrapper<const engine_audio::Sample> sample;
    float crossfade_seconds = 0.0f;
};

// What lies under a point of the 3D view; each part is absent when nothing is there.
struct Pick3d {
    std::optional<engine_ecs::EntityId> entity;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> cell;  // column, row
    std::optional<std::array<float, 3>> ground;                   // the 3D scene's coordinates

    bool operator==(const Pick3d&) const = default;
};

// The plug-in action behind one hit region of the HUD.
struct HudAction {
    std::uint32_t id = 0;
    std::string action;
    std::string argument;

    bool operator==(const HudAction&) const = default;
};

class GamePresentation;
class GameMenu;
class GameAudio;

using engine_sim::PlayerCommand;
using engine_sim::World;

class Game {
public:
    virtual ~Game();

    // The game's display name: window title, reports.
    virtual std::string_view name() const = 0;
    virtual std::uint32_t player_count() const = 0;
    // A new world with the components registered and the starting state placed.
    virtual Result<World> build(const MatchSetup& setup) = 0;
    // Its order feeds the checksum.
    virtual Result<engine_sim::Schedule> schedule() = 0;
    // Drawn after the game's own sheet.
    virtual Result<std::vector<engine_render::SpriteSheet>> extra_sheets(const engine_render::IsoGrid& grid);
    // Above everything but fog.
    virtual std::vector<engine_render::SpriteQuad> effect_sprites(const World& world,
                                                                  const engine_render::IsoView& view,
                                                                  std::uint8_t layer);
    // Painted onto the ground.
    virtual std::vector<engine_render::SpriteQuad> ground_decals(const World& world,
                                                                 const engine_render::IsoView& view,
                                                                 std::uint8_t layer);
    // Drawn last before the HUD.
    virtual std::vector<engine_render::SpriteQuad> fog_overlay(const World& world,
                                                               const engine_render::IsoView& view,
                                                               std::uint8_t layer);
    virtual std::optional<engine_render::BloomSettings> bloom(const World& world);
    // The default has no lights.
    virtual engine_render::Lighting lighting(const World& world, const engine_render::IsoView& view);
    // The game's sheet cells of an isometric grid are tall; the shell sets the grid's flag from it.
    virtual bool tall_cells(engine_core::GridKind kind, std::uint32_t tile_width,
                            std::uint32_t tile_height) const;
    // Borrowed from the game.
    virtual const engine_render::TerrainCells* terrain_cells();
    // Appends the local player's commands of this frame (2D view).
    virtual void commands(const World& world, const engine_render::IsoView& view,
                          const engine_input::InputState& input, const engine_render::UiFrame& ui,
                          PlayerId local, std::vector<PlayerCommand>& out) = 0;
    // Appends the computer players' commands for one step.
    virtual void computer_commands(const World& world, std::vector<PlayerCommand>& out) = 0;
    // One JSON value per entity the game wants inspected (a free-form tree, written with its keys
    // in byte order).
    virtual std::vector<platform_json::TextValue> entity_report(const World& world) = 0;
    // One row per player.
    virtual std::vector<SideReport> sides(const World& world) = 0;
    virtual Outcome outcome(const World& world) = 0;
    // The roles are the game itself where it offers them, else null.
    virtual GamePresentation* as_presentation();
    virtual GameAudio* as_audio();
    virtual GameMenu* as_menu();
    virtual CameraEffect camera_effect(const World& world);
    virtual std::optional<SceneSwitch> scene_switch(const World& world);
    // Fewer than two views draw the single camera view. The default is one view {0, 0, 1}.
    virtual std::vector<View> views(const World& world);
    virtual WindowPrefs window_prefs();
    virtual ViewMode view_mode() const;

    // The 3D operations are called only while `view_mode` answers Scene3D.
    // The default is the empty, lit stage.
    virtual engine_render::Scene3dFrame scene_3d(const World& world, float seconds);
    // The frame of the live window; the default is `scene_3d`'s.
    virtual engine_render::Scene3dFrame scene_3d_live(const World& world, float seconds);
    virtual std::vector<std::pair<std::uint32_t, engine_render::ModelSource>> model_sources();
    // The default has every switch off.
    virtual engine_render::RenderQuality render_quality();
    // Appends the local player's commands of this frame (3D view).
    virtual void commands_3d(const World& world, const engine_render::ScenePick& pick,
                             const engine_input::InputState& input, const engine_render::UiFrame& ui,
                             PlayerId local, std::vector<PlayerCommand>& out);
    virtual Pick3d pick_3d(const World& world, const engine_render::ScenePick& pick,
                           std::pair<std::int32_t, std::int32_t> point);
    // The pixel of the cell's centre in a view of that size; none when it lies behind the camera.
    virtual std::optional<std::pair<std::int32_t, std::int32_t>> pick_pixel_for_cell(
        const World& world, std::pair<std::uint32_t, std::uint32_t> cell,
        std::pair<std::uint32_t, std::uint32_t> view_size);
    // The component types a snapshot of the world holds; none when the game offers no snapshots.
    virtual Result<std::optional<engine_ecs::SnapshotRegistry>> snapshot_registry(const World& world);
};

// How the game is drawn in 2D and what its window opens onto; a game opened in a window offers it.
class GamePresentation {
public:
    virtual ~GamePresentation();

    // The map the window plays when nothing else is named; it travels inside the program.
    virtual std::string_view default_map_text() const = 0;
    virtual std::string_view default_map_name() const = 0;
    virtual Result<engine_scene::TerrainViewSpec> default_view() = 0;
    // The terrain atlas of the grid first, the game's own cells appended.
    virtual Result<engine_render::SpriteSheet> sheet(const engine_render::IsoGrid& grid) = 0;
    // Appends the world's sprites of the layer.
    virtual void sprites(const World& world, const engine_render::IsoView& view, std::uint8_t layer,
                         std::vector<engine_render::SpriteQuad>& out) = 0;
    // Appends what the local player may see; the default appends what `sprites` appends.
    virtual void visible_sprites(const World& world, const engine_render::IsoView& view, std::uint8_t layer,
                                 std::vector<engine_render::SpriteQuad>& out);
    // Appends the frame's HUD.
    virtual void overlay(const World& world, const engine_render::Screen& screen,
                         std::vector<engine_render::Overlay>& out) = 0;
    // Appends the plug-in actions behind the HUD's hit regions; the default appends nothing.
    virtual void overlay_actions(const World& world, std::vector<HudAction>& out);
    // The window sizes the player can choose, of which a first window takes the largest that fits
    // the display; the default offers none, and the window opens at the view's size.
    virtual std::vector<std::pair<std::uint32_t, std::uint32_t>> window_sizes() const;
};

// A title menu shown instead of a world until it starts the match.
class GameMenu {
public:
    virtual ~GameMenu();

    // Appends the menu; its start button's hit region carries an id of the game's choosing.
    virtual void menu(const engine_render::Screen& screen, std::vector<engine_render::Overlay>& out) = 0;
    // True in the frame in which the menu starts the match; the shell builds the world then.
    virtual bool menu_start(const engine_input::InputState& input, const engine_render::UiFrame& ui) = 0;
};

class GameAudio {
public:
    virtual ~GameAudio();

    virtual std::optional<SoundCue> sound_for(const engine_sim::Event& event) = 0;
    // None keeps the current music playing.
    virtual std::optional<MusicCue> music_for(const World& world) = 0;
    // Once, when the window's sound output has opened and before its first frame: the samples
    // the game will answer with may be made now, away from the frames. The default makes none.
    virtual void prepare_sound();
};

}  // namespace engine_app
