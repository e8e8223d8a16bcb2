#pragma once
// A tile map as sprite quads for one view: one quad per drawn tile and terrain layer, in atlas
// cells or in cells the game picks, sorted with the game's own sprites in one painter's order.

#include <array>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "engine/core/layer.hpp"
#include "engine/render/2d/grid.hpp"
#include "engine/render/2d/sprite_batch.hpp"

namespace engine_assets {
class Terrain;
}

namespace engine_render {

using engine_core::TerrainLayer;

// The game's choice of sheet cell (and sheet index) for a tile's ground and resource level.
class TerrainCells {
public:
    virtual ~TerrainCells() = default;
    virtual std::pair<std::uint32_t, std::uint8_t> ground_cell(const engine_assets::Terrain& terrain,
                                                               std::uint32_t x, std::uint32_t y,
                                                               std::uint8_t ground) const = 0;
    virtual std::pair<std::uint32_t, std::uint8_t> kalmor_cell(const engine_assets::Terrain& terrain,
                                                               std::uint32_t x, std::uint32_t y,
                                                               std::uint8_t level) const = 0;
};

struct TileSpan {
    std::uint32_t x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    bool operator==(const TileSpan&) const = default;
};

// Columns x0 <= x < x1 and rows y0 <= y < y1; start markers are emitted whatever the span.
std::vector<SpriteQuad> terrain_quads_span(const engine_assets::Terrain& terrain, const IsoView& view,
                                           std::span<const TerrainLayer> layers, const TileSpan& span,
                                           const TerrainCells* cells);
std::vector<SpriteQuad> terrain_quads(const engine_assets::Terrain& terrain, const IsoView& view,
                                      std::span<const TerrainLayer> layers);
std::vector<SpriteQuad> terrain_quads_with_cells(const engine_assets::Terrain& terrain, const IsoView& view,
                                                 std::span<const TerrainLayer> layers,
                                                 const TerrainCells& cells);
std::vector<SpriteQuad> terrain_quads_in_view(const engine_assets::Terrain& terrain, const IsoView& view,
                                              std::span<const TerrainLayer> layers);
std::vector<SpriteQuad> terrain_quads_in_view_with_cells(const engine_assets::Terrain& terrain,
                                                         const IsoView& view,
                                                         std::span<const TerrainLayer> layers,
                                                         const TerrainCells& cells);
// As many as `terrain_quads` makes for any view, counted without making them.
std::uint64_t terrain_quad_count(const engine_assets::Terrain& terrain, std::span<const TerrainLayer> layers);
SpriteBatch build_batch(const engine_assets::Terrain& terrain, const IsoView& view, const SpriteSheet& sheet,
                        std::span<const TerrainLayer> layers, bool keep_offscreen);

// The tiles an image of width x height may show, with a small margin.
TileSpan view_tile_span(std::uint32_t width, std::uint32_t height, const IsoView& view);
// Bit 0: east side open; bit 1: south side open; bit 2: west and north neighbours are cliffs.
std::uint8_t cliff_shape(const engine_assets::Terrain& terrain, std::uint32_t x, std::uint32_t y);
// Lifts quads whose foot stands on a cliff tile onto its top face (Iso views only).
void raise_on_cliffs(const engine_assets::Terrain& terrain, const IsoView& view, std::span<SpriteQuad> quads);
// The layer rank of the game's sprites: after every terrain layer, at most 254.
std::uint8_t sprite_layer_above(std::span<const TerrainLayer> layers);

}  // namespace engine_render
