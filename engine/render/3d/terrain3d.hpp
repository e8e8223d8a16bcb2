#pragma once
// The map's per-tile grids turned into 3D terrain: a smooth height field (one sample per tile,
// shared vertices, or split per ground kind with each kind's material) and the terraced form,
// where every tile is a flat or ramped plateau at its level and vertical walls close each step
// down. Pure functions: grids are row-major byte lists, entry z * width + x for column x, row z;
// one tile is one world unit and the map is centred on the origin, tile (x, z) at
// (x - (width - 1) / 2, z - (depth - 1) / 2), the point picking maps it to.
//
// A grid shorter than width * depth is a caller's bug and faults; longer grids are read only up
// to width * depth.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "engine/assets/model_data.hpp"
#include "engine/core/image.hpp"
#include "engine/render/3d/model.hpp"

namespace engine_render {

// A ground kind's material and the images its texture references index into; borrowed.
struct GroundKindMaterial {
    const engine_assets::MaterialData* material = nullptr;
    std::span<const engine_core::Rgba8Image> images;
};

// Slot k for ground kind k; an empty slot falls back to the default terrain material.
using GroundMaterialTable = std::span<const std::optional<GroundKindMaterial>>;

// The plain terrain colour, used wherever no kind material applies.
engine_assets::MaterialData default_terrain_material();

// Axis least aligned with the normal, crossed with it; (1, 0, 0, 1) when that vanishes. A face
// pointing straight up gets (0, 0, -1, 1).
std::array<float, 4> terrain_tangent(engine_core::Vec3 normal);

// width * depth shared vertices, texture spanning the map once; (width - 1) * (depth - 1) * 6
// indices, none when width or depth is below 2.
Model build_terrain_mesh(std::span<const std::uint8_t> heights, std::size_t width, std::size_t depth,
                         float height_scale);

// One primitive per ground kind that has cells (cell (x, z) takes the kind of its corner (x, z)),
// in kind order, then one for the kinds without a material; four vertices per cell.
engine_assets::ModelData build_terrain_model_data(std::span<const std::uint8_t> kinds,
                                                  std::span<const std::uint8_t> heights, std::size_t width,
                                                  std::size_t depth, float height_scale,
                                                  GroundMaterialTable materials);

// Appends the slot's material (texture references moved past the images already there) and its
// images, or the default terrain material; gives the new material's index.
std::size_t fold_material(const GroundKindMaterial* slot, std::vector<engine_core::Rgba8Image>& images,
                          std::vector<engine_assets::MaterialData>& materials);

// Ramp bytes: 1 north (toward row z - 1), 2 east, 3 south, 4 west; a ramp climbs one level toward
// the side it names. Levels are signed bytes.
inline constexpr std::uint8_t RAMP_NORTH = 1;
inline constexpr std::uint8_t RAMP_EAST = 2;
inline constexpr std::uint8_t RAMP_SOUTH = 3;
inline constexpr std::uint8_t RAMP_WEST = 4;

// Corner heights of one tile, in the order NW, NE, SW, SE.
std::array<float, 4> tier_corner_heights(std::int8_t level, std::uint8_t ramp, float base_height,
                                         float level_step);

// The plateau tops by kind bucket (as above, every tile counts) and, when any step down exists,
// one primitive of cliff walls with `cliff` or the default terrain material. Tile edges lie half
// a unit either side of the tile's centre point.
engine_assets::ModelData build_terrain_tier_model_data(std::span<const std::uint8_t> kinds,
                                                       std::span<const std::uint8_t> levels,
                                                       std::span<const std::uint8_t> ramps, std::size_t width,
                                                       std::size_t depth, float base_height, float level_step,
                                                       GroundMaterialTable materials,
                                                       const GroundKindMaterial* cliff);

// The quarter turn (0 to 3) and texture offset of the wall on `side` (0 north, 1 south, 2 west,
// 3 east) of tile (x, z); the same for every build.
struct WallTextureTurn {
    std::uint32_t quarter_turns = 0;
    float offset_u = 0.0f;
    float offset_v = 0.0f;
};
WallTextureTurn wall_texture_turn(std::uint32_t x, std::uint32_t z, std::uint32_t side);

}  // namespace engine_render
