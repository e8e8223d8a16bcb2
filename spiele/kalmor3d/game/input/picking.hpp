#pragma once
// What lies under a screen pixel in either view of a match: the tile, a unit, a building, and
// the ground point of the 3D view over flat or tiered ground. Picks read the world and never
// change it; ties go to the world's query order, so a world and a view give one answer.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <utility>
#include <variant>

#include "engine/render/2d/grid.hpp"
#include "engine/render/3d/orbit_camera.hpp"
#include "engine/sim/world.hpp"
#include "spiele/kalmor3d/rules/catalog.hpp"
#include "spiele/kalmor3d/rules/kinds.hpp"

namespace kalmor3d::game {

using Pixel = std::pair<std::int32_t, std::int32_t>;

// The 3D view: its camera, the tiles' height bytes (used only when they cover the grid) and the
// world grid's size.
struct SceneGround {
    engine_render::ScenePick pick;
    std::optional<std::span<const std::uint8_t>> heights;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

struct GroundPick {
    std::variant<engine_render::IsoView, SceneGround> form;

    const engine_render::IsoView* iso() const { return std::get_if<engine_render::IsoView>(&form); }
    const SceneGround* scene() const { return std::get_if<SceneGround>(&form); }
    // Scene form only: where the pixel's ray meets the ground (the height field when there is one).
    std::optional<engine_render::Float3> ground_point(Pixel p) const;
};

// Bilinear over the height bytes, 0.08 a step; 0 without a full grid of bytes.
float surface_height(std::span<const std::uint8_t> bytes, std::uint32_t w, std::uint32_t h, float x, float y);
// The 3D point of map point (x, y) at height e: the grid centred on the origin, y up.
engine_render::Float3 world_point(std::uint32_t w, std::uint32_t h, float x, float y, float e);

// Filters buildings by (has an owner, owner).
using OwnerFilter = std::function<bool(bool, std::uint8_t)>;

std::optional<std::uint32_t> tile_under(std::uint32_t w, std::uint32_t h, const GroundPick& pick, Pixel p);
std::optional<engine_ecs::EntityId> unit_under(const engine_sim::World& world, const GroundPick& pick,
                                               Pixel p);
std::optional<engine_ecs::EntityId> unit_under_scene(const engine_sim::World& world, const SceneGround& scene,
                                                     Pixel p);
// A building of player 0.
std::optional<engine_ecs::EntityId> building_under(const engine_sim::World& world, const GroundPick& pick,
                                                   Pixel p);
// A building without an owner or of another player than `player`.
std::optional<engine_ecs::EntityId> enemy_building_under(const engine_sim::World& world,
                                                         const GroundPick& pick, Pixel p,
                                                         std::uint8_t player);
std::optional<engine_ecs::EntityId> building_under_iso(const engine_sim::World& world,
                                                       const engine_render::IsoView& view, Pixel p,
                                                       const OwnerFilter& keep);
std::optional<engine_ecs::EntityId> building_under_scene(const engine_sim::World& world,
                                                         const SceneGround& scene, Pixel p,
                                                         const OwnerFilter& keep);
// The 3D point a building of `kind` at (x, y) is picked at: its footprint's centre, on the highest
// of its tiles that lie on the grid.
engine_render::Float3 building_scene_centre(const catalog::Catalog& rows, const SceneGround& scene,
                                            parts::BuildingKind kind, float x, float y);
// The pixel length of `span` world units at map point (x, y): at least 6, 12 when it cannot be seen.
std::int64_t scene_pixel_span(const SceneGround& scene, float x, float y, float span);

}  // namespace kalmor3d::game
