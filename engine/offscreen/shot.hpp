#pragma once
// The pictures of a scene in the sprite view, and the carried game's title menu, drawn offscreen.
// The scene paths open the scene afresh on every call, step the scene's game world to the frame,
// and draw on a GPU context of their own that they make after the CPU work and drop before they
// return.
//
//     auto shot = ENGINE_TRY(render_scene("scenes/hafen.ron", {}, std::nullopt, false, game, 120));
//     ENGINE_TRY(engine_core::Rgba8Image::save_atomically(shot.image, "hafen.png"));
//
// The GPU objects stay inside the .cpp files; this header carries no GPU types.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "engine/app/game.hpp"
#include "engine/core/error.hpp"
#include "engine/core/image.hpp"
#include "engine/input/recording.hpp"
#include "engine/scene/format.hpp"
#include "engine/sim/world.hpp"

namespace engine_assets {
class Terrain;
}

namespace engine_offscreen {

using Path = std::filesystem::path;
using engine_core::Result;
using engine_core::Rgba8Image;

// The carried game's title menu on its default view's background, exactly width x height.
Result<Rgba8Image> render_menu(engine_app::Game& game, std::uint32_t width, std::uint32_t height);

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

}  // namespace engine_offscreen
