#pragma once
// The steps the scene paths of `shot` share, for the files that draw them: opening the scene
// with its view, terrain and game, laying out terrain and sprites, and the size check against
// the device. Not for other callers.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/assets/terrain.hpp"
#include "engine/offscreen/shot.hpp"
#include "engine/render/2d/grid.hpp"
#include "engine/render/2d/sprite_batch.hpp"
#include "engine/render/2d/sprite_sheet.hpp"

namespace engine_gpu {
class GpuContext;
}

namespace engine_offscreen::detail {

// A scene ready to be stepped and drawn: view, terrain checked against it, and the carried game
// when the scene names it (null otherwise).
struct OpenedScene {
    engine_scene::Scene scene;
    std::string label;  // the scene path as shown
    engine_scene::TerrainViewSpec view;
    engine_assets::Terrain terrain;
    engine_app::Game* game = nullptr;
};

Result<OpenedScene> open_scene(const Path& path, std::span<const Path> mods, const std::optional<Path>& baked,
                               engine_app::Game* carried);

// The opened scene's game world at the frame, stepped from an empty input log.
Result<engine_sim::World> stepped_world(const OpenedScene& opened, std::uint64_t frame);

// Terrain and, with a game and a world, the game's sprites, sorted into one batch.
struct LaidOut {
    engine_render::IsoView view;
    std::vector<engine_render::SpriteSheet> sheets;
    engine_render::SpriteBatch batch;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::array<std::uint8_t, 3> background{};
};

Result<LaidOut> lay_out(const OpenedScene& opened, const engine_sim::World* world, std::uint32_t zoom,
                        bool keep_offscreen);

// INVALID_DIMENSIONS when a side of the scene's picture exceeds what the engine requests from
// the device.
Result<void> check_scene_size(const engine_gpu::GpuContext& ctx, std::uint32_t width, std::uint32_t height);

}  // namespace engine_offscreen::detail
