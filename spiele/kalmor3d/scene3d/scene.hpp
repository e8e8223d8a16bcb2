#pragma once
// The 3D scene of a player's view, built fresh for every drawn frame from the world: the
// terrain, the buildings and units with their models, the resource crystals, shot flashes,
// projectiles and explosion puffs as billboards, the foliage, the camera over the player's base,
// the sun and the wind. It reads the world and never changes it; only the foliage field's cache
// moves on.
//
// With a field of view the frame shows what that player may see: other sides' units only on
// tiles visible now, buildings once any of their tiles was explored, crystals and plants on
// explored tiles, billboards over visible ones. Without one, everything is shown.
//
//     Scene3dFrame frame = scene_3d_sighted(world, heights, foliage, seconds, view);
//     append(frame.ground_overlay, fog_mesh(*view, heights, tiered));

#include <optional>
#include <span>

#include "engine/render/3d/scene3d.hpp"
#include "engine/sim/world.hpp"
#include "spiele/kalmor3d/scene3d/field_of_view.hpp"

namespace kalmor3d::scene3d {

struct FoliageField;
struct ModelMap;

// The camera the scene starts from, above its target.
inline constexpr float CAMERA_YAW = 0.7f;
inline constexpr float CAMERA_PITCH = 0.58f;
inline constexpr float CAMERA_DISTANCE = 15.0f;
inline constexpr float CAMERA_FOV_Y = 0.785398185f;

// `heights` are the game's per-tile bytes (empty on a map without them); `foliage` the game's
// field, or null where the biome does not grow.
engine_render::Scene3dFrame scene_3d_sighted(const engine_sim::World& world,
                                             std::span<const std::uint8_t> heights,
                                             const FoliageField* foliage, float seconds,
                                             const std::optional<FieldOfView>& view);
// As above with a model mapping of the caller's in place of the game's.
engine_render::Scene3dFrame scene_3d_sighted(const engine_sim::World& world,
                                             std::span<const std::uint8_t> heights,
                                             const FoliageField* foliage, float seconds,
                                             const std::optional<FieldOfView>& view, const ModelMap& map);
engine_render::Scene3dFrame scene_3d(const engine_sim::World& world, std::span<const std::uint8_t> heights,
                                     const FoliageField* foliage, float seconds);

}  // namespace kalmor3d::scene3d
