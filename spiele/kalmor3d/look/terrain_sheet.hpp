#pragma once
// The game's own ground: every ground kind as a texture that repeats every 8 tiles, dithered
// transitions towards neighbours of higher priority and four growth levels of resource crystals,
// painted once per grid; and the cells the terrain drawing asks for each tile.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "engine/assets/terrain.hpp"
#include "engine/core/error.hpp"
#include "engine/render/2d/grid.hpp"
#include "engine/render/2d/sprite_sheet.hpp"
#include "engine/render/2d/terrain_view.hpp"

namespace kalmor3d::look {

inline constexpr std::uint32_t TERRAIN_COLUMNS = 32;
inline constexpr std::uint32_t TERRAIN_ROWS = 20;
inline constexpr std::uint32_t TERRAIN_MAX_PIXELS = 2048;
inline constexpr std::uint32_t TRANSITION_CELL = 448;
inline constexpr std::uint32_t CRYSTAL_CELL = 616;

// Smooth value noise in 0..1 on a lattice of spacing 1/frequency, repeating every 8 units.
float periodic_noise(float x, float y, float frequency, std::uint32_t salt);
std::array<float, 3> ground_rgb(engine_assets::Ground kind, float x, float y);
std::uint8_t ground_priority(engine_assets::Ground kind);

engine_core::Result<engine_render::SpriteSheet> terrain_sheet(const engine_render::IsoGrid& grid);
void paint_crystals(std::span<std::uint8_t> out, std::uint32_t cell_width, std::uint32_t cell_height,
                    std::uint32_t tile_width, std::uint32_t tile_height, std::uint8_t level,
                    std::uint32_t variant);

// The neighbour of highest priority above the tile's own ground, with its side (0 towards x + 1,
// 1 towards y + 1, 2 towards x - 1, 3 towards y - 1); the earlier side wins a tie.
std::optional<std::pair<engine_assets::Ground, std::uint8_t>> dominant_neighbour(
    const engine_assets::Terrain& terrain, std::uint32_t x, std::uint32_t y, engine_assets::Ground kind);
std::uint32_t terrain_ground_cell(const engine_assets::Terrain& terrain, std::uint32_t x, std::uint32_t y,
                                  engine_assets::Ground kind);
std::uint32_t terrain_kalmor_cell(std::uint32_t x, std::uint32_t y, std::uint8_t level);
// The crystal variant of a tile, the same whatever its level.
std::uint32_t kalmor_variant(std::uint32_t x, std::uint32_t y);
// This sheet's number among the game's sheets.
std::uint8_t terrain_sheet_index(bool baked_sheets);

// The game's answers to the terrain drawing.
class GameTerrainCells final : public engine_render::TerrainCells {
public:
    explicit GameTerrainCells(bool baked_sheets) : baked_(baked_sheets) {}
    std::pair<std::uint32_t, std::uint8_t> ground_cell(const engine_assets::Terrain& terrain, std::uint32_t x,
                                                       std::uint32_t y, std::uint8_t ground) const override;
    std::pair<std::uint32_t, std::uint8_t> kalmor_cell(const engine_assets::Terrain& terrain, std::uint32_t x,
                                                       std::uint32_t y, std::uint8_t level) const override;

private:
    bool baked_;
};

}  // namespace kalmor3d::look
