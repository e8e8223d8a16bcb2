#pragma once
// The game-render interface of the game built as a library: a still frame of the default match
// scene and one headless play session, driven from a host through `engine_game_render_entry`.
// No exception and no fault leaves through the C functions; they answer their empty values.

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "engine/core/error.hpp"
#include "engine/plugin_api/game_render.h"
#include "engine/render/2d/postprocess.hpp"

namespace kalmor3d::game {

inline constexpr std::string_view DEFAULT_SCENE = "kalmor-match.ron";

// The scene file of a request: the name (the default scene when empty) inside the base folder,
// or inside the game's own data folder (which ships the default scene) when the base is empty.
// The name must be a plain relative path; anything that could leave the base folder is
// ASSET_PATH_ESCAPES_ROOT. `render` and `play_start` also make a non-empty base folder the
// process-wide asset base, so a host anywhere gets the models and textures found there.
engine_core::Result<std::filesystem::path> resolve_scene(std::string_view base, std::string_view name);

// The render switches of a quality level 0 to 3; higher levels count as 1.
engine_render::RenderQuality quality_for_level(std::uint8_t level);

}  // namespace kalmor3d::game

extern "C" const GameRenderRegistration* engine_game_render_entry(void);
