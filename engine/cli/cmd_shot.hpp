#pragma once
// `shot`: one frame drawn offscreen and written as a PNG. The command picks one render path (the
// carried game's title menu, a scene through the bloom and 2D light compositor, or the choice
// between demo, model and scene that `test` shares) and reports the written file. The scene
// paths open the scene afresh on every call, step the scene's game world to the frame, and draw
// on a GPU context of their own that they make after the CPU work and drop before they return.
//
//     auto shot = cmd_shot::render_scene("scenes/hafen.ron", {}, std::nullopt, false, game, 120);
//     if (!shot) return std::unexpected(std::move(shot.error()));
//     ENGINE_TRY(cmd_shot::save_png(shot->image, "hafen.png"));
//
// The GPU objects stay inside the .cpp files; this header carries no GPU types.

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/app/game.hpp"
#include "engine/cli/records.hpp"
#include "engine/cli/render_fields.hpp"
#include "engine/core/error.hpp"
#include "engine/core/image.hpp"
#include "engine/input/recording.hpp"
#include "engine/scene/format.hpp"
#include "engine/sim/world.hpp"

namespace engine_assets {
class Terrain;
}

namespace engine_cli::cmd_shot {

using Path = std::filesystem::path;
using engine_core::Result;
using engine_core::Rgba8Image;

// A picture with the name `test` files its reference under.
struct NamedImage {
    Rgba8Image image;
    std::string name;
};

// Writes the picture, then one report line on `out`: "written: {} ({}x{})" or, with `json`,
// {"file":…,"height":…,"status":"written","width":…}. `game` is the carried game (null in a build
// without one).
Result<void> run(const Shot& shot, engine_app::Game* game, bool json, std::ostream& out);

// The choice between a demo, a model and a scene; a sprite view scene is drawn at `zoom` (`test`
// draws at 1).
Result<NamedImage> render_either(const RenderFields& fields, engine_app::Game* game, std::uint32_t zoom);

// The carried game's title menu on its default view's background, exactly width x height.
Result<Rgba8Image> render_menu(engine_app::Game& game, std::uint32_t width, std::uint32_t height);

// The PNG written whole: a reader sees the old file or the new one. A folder that does not
// exist is IO_WRITE_FAILED "cannot write {}: {}"; none is created.
Result<void> save_png(const Rgba8Image& image, const Path& path);

// --- scenes in the sprite view ---

struct RenderedScene {
    Rgba8Image image;        // the view's size
    std::string scene_name;  // the scene file's `name`
};

// Build the scene's game world and step it this many times.
struct Step {
    std::uint64_t frame = 0;
};
// Draw a world the caller lends for the call.
struct Given {
    const engine_sim::World* world = nullptr;
};
using WorldSource = std::variant<Step, Given>;

// The largest frame a scene path steps to.
inline constexpr std::uint64_t MAX_FRAME = 1000000000;

// `render_scene_from` with Step{frame} and zoom 1.
Result<RenderedScene> render_scene(const Path& scene, std::span<const Path> mods,
                                   const std::optional<Path>& baked, bool keep_offscreen,
                                   engine_app::Game* game, std::uint64_t frame);
// The scene's terrain through its view and, when it names the carried game, the game's sprites
// of the world. `keep_offscreen` keeps sprites outside the picture in the batch.
Result<RenderedScene> render_scene_from(const Path& scene, std::span<const Path> mods,
                                        const std::optional<Path>& baked, bool keep_offscreen,
                                        engine_app::Game* game, const WorldSource& source,
                                        std::uint32_t zoom);

// The carried game when the scene names it, null when the scene names no game (no simulation,
// or a demo), GAME_MISSING when it names a game this build does not carry.
Result<engine_app::Game*> game_for_scene(const engine_scene::Scene& scene, std::string_view label,
                                         engine_app::Game* carried);

// The scene's game world after `frame` steps fed by the log and the computer players; every
// player is the computer's. A frame above MAX_FRAME is refused before anything is built.
Result<engine_sim::World> game_world_for_scene(engine_app::Game& game, const engine_assets::Terrain& terrain,
                                               const engine_scene::SimulationSpec& simulation,
                                               std::uint64_t frame);
Result<engine_sim::World> game_world_for_scene_with_input(engine_app::Game& game,
                                                          const engine_assets::Terrain& terrain,
                                                          const engine_scene::SimulationSpec& simulation,
                                                          std::uint64_t frame, engine_input::InputLog input);

// The 2D scene shot with the game's HUD drawn over it (zoom 1).
Result<Rgba8Image> render_scene_hud(const Path& scene, std::span<const Path> mods,
                                    const std::optional<Path>& baked, engine_app::Game* game,
                                    std::uint64_t frame);

// The 2D scene shot through the game's bloom, its 2D lights, or both.
Result<Rgba8Image> render_scene_effects(const Path& scene, std::span<const Path> mods,
                                        const std::optional<Path>& baked, engine_app::Game* game,
                                        std::uint64_t frame, std::uint32_t zoom, bool bloom, bool light);

}  // namespace engine_cli::cmd_shot
