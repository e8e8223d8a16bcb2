/*
 * Checks which quads a small map yields, in what order and with which cells, and how spans, cliff
 * shapes and cliff lifting behave at the edges. A helper builds maps from tile indices counted row
 * by row, and most cases share one Iso view and the usual list of four layers. Expected positions
 * come from the view's own rectangle and foot functions, so the tests tie the quads to the grid
 * instead of to fixed coordinates.
 */
#include "engine/render/2d/terrain_view.hpp"

#include <gtest/gtest.h>

#include "engine/assets/terrain.hpp"
#include "engine/render/2d/tile_atlas.hpp"

namespace engine_render {
namespace {

using engine_assets::Ground;
using engine_assets::Terrain;
using L = TerrainLayer;

// A w x h map of Earth with the given cliff tiles and kalmor amounts.
Terrain map(std::uint32_t w, std::uint32_t h, std::vector<std::uint32_t> cliffs = {},
            std::vector<std::pair<std::uint32_t, std::uint8_t>> kalmor = {},
            std::vector<std::uint32_t> starts = {0}) {
    engine_assets::TerrainParts p;
    // The player count follows the start list, so a test only names the starts.
    p.width = w, p.height = h, p.players = static_cast<std::uint32_t>(starts.size());
    p.ground.assign(std::size_t{w} * h, Ground::Earth);
    p.kalmor.assign(std::size_t{w} * h, 0);
    for (std::uint32_t c : cliffs) p.ground[c] = Ground::Cliff;
    for (auto [tile, amount] : kalmor) p.kalmor[tile] = amount;
    p.starts = std::move(starts);
    p.blossoms = {w * h - 1};
    return Terrain::from_parts(std::move(p)).value();
}

const IsoView VIEW = IsoView::with_zoom(IsoGrid::new_(64, 32), 960, 540, 0, 0, 1);
// The place in this list is the rank: ground 0, cliffs 1, kalmor 2, markers 3.
constexpr L USUAL[] = {L::Ground, L::Cliffs, L::Kalmor, L::StartMarkers};

TEST(TerrainView, QuadsPerTileLayerWithAtlasCells) {
    // Tile 4 is (1, 1), a cliff. Tiles 1 and 2 hold the highest and the lowest amount that still
    // shows, and the starts are the first and last tile.
    const Terrain t = map(3, 2, {4}, {{1, 12}, {2, 1}}, {0, 5});
    const auto quads = terrain_quads(t, VIEW, USUAL);
    // 6 ground + 1 cliff + 2 kalmor + 2 markers, tile by tile, markers last.
    ASSERT_EQ(quads.size(), 11u);
    EXPECT_EQ(quads[0].cell, 4u * 0 + TileAtlas::variant_of(0, 0));
    EXPECT_EQ(quads[2].cell, ATLAS_KALMOR_CELL + 3);  // amount 12 is level 3
    EXPECT_EQ(quads[4].cell, ATLAS_KALMOR_CELL + 0);
    // Index 7 follows from the walk: tiles 0 to 3 make 1, 2, 2 and 1 quads, so the ground of tile
    // 4 is quad 6 and its cliff comes next.
    const SpriteQuad& cliff = quads[7];
    // Earth to the east and the map edge to the south leave both sides open, 1 + 2.
    EXPECT_EQ(cliff.cell, ATLAS_CLIFF_CELL + 3);
    EXPECT_EQ(cliff.key.layer, 1);
    EXPECT_EQ(cliff.key.tie, 4u);
    EXPECT_EQ(quads[9].cell, ATLAS_START_CELL + 0);
    EXPECT_EQ(quads[10].cell, ATLAS_START_CELL + 1);
    EXPECT_EQ(quads[10].key.layer, 3);
    // Every quad is the tile's cell rectangle, keyed by its foot.
    const auto rect = VIEW.cell_rect_on_image(0, 0);
    EXPECT_EQ(quads[0].x, rect[0]);
    EXPECT_EQ(quads[0].y, rect[1]);
    EXPECT_EQ(quads[0].width, 64u);
    // The 32 pixels of the tile plus half as much again for the raised part.
    EXPECT_EQ(quads[0].height, 48u);
    EXPECT_EQ(quads[0].key.foot_y, rect[3]);
    EXPECT_EQ(quads[0].tint, (std::array<std::uint8_t, 4>{255, 255, 255, 255}));
    EXPECT_FALSE(quads[0].id.has_value());
}

TEST(TerrainView, LayerListDecidesRanksAndWhatIsDrawn) {
    const Terrain t = map(2, 2);
    EXPECT_TRUE(terrain_quads(t, VIEW, {}).empty());
    EXPECT_EQ(sprite_layer_above({}), 0);
    const std::vector<L> many(300, L::Ground);
    EXPECT_EQ(sprite_layer_above(many), 254);
    constexpr L markers_first[] = {L::StartMarkers, L::Ground};
    // Markers still come last in the vector although their rank is now 0; the list changes the
    // key, not the walking order.
    const auto quads = terrain_quads(t, VIEW, markers_first);
    ASSERT_EQ(quads.size(), 5u);
    EXPECT_EQ(quads.back().key.layer, 0);  // the marker sorts before its tile's ground
    EXPECT_EQ(quads.front().key.layer, 1);

    const Terrain five = map(3, 3, {}, {}, {0, 1, 2, 3, 4});
    constexpr L only_markers[] = {L::StartMarkers};
    std::vector<std::uint32_t> cells;
    for (const SpriteQuad& q : terrain_quads(five, VIEW, only_markers)) cells.push_back(q.cell);
    // The fifth start wraps round to the first marker cell.
    EXPECT_EQ(cells, (std::vector<std::uint32_t>{40, 41, 42, 43, 40}));
}

TEST(TerrainView, QuadCountIsTheNumberOfQuadsForEveryLayerList) {
    const Terrain t = map(4, 3, {4, 8, 9}, {{1, 12}, {2, 1}, {6, 3}, {7, 7}}, {0, 5, 11});
    // Covers no layers, each layer alone, changed orders, the full list and a repeated layer. The
    // pair of pointers copies all four entries of USUAL.
    const std::vector<std::vector<L>> lists = {{},
                                               {L::Ground},
                                               {L::Cliffs},
                                               {L::Kalmor},
                                               {L::StartMarkers},
                                               {L::Kalmor, L::Ground},
                                               {L::StartMarkers, L::Cliffs, L::Ground},
                                               {USUAL, USUAL + 4},
                                               {L::Ground, L::Ground}};
    // A small image looking far away from the map: the quads are still made, as terrain_quads
    // drops nothing that is out of sight.
    const IsoView far_away = IsoView::with_zoom(IsoGrid::new_(64, 32), 64, 32, 900, 900, 1);
    for (const auto& layers : lists) {
        const auto quads = terrain_quads(t, VIEW, layers);
        EXPECT_EQ(terrain_quad_count(t, layers), quads.size()) << layers.size() << " layers";
        EXPECT_EQ(terrain_quads(t, far_away, layers).size(), quads.size()) << "the view changes no count";
    }
}

TEST(TerrainView, CliffShapes) {
    const Terrain lone = map(3, 3, {4});
    EXPECT_EQ(cliff_shape(lone, 1, 1), 3);
    // The four tiles form a 2x2 block in the top left corner of the map.
    const Terrain block = map(3, 3, {0, 1, 3, 4});
    // Bit 2 is clear too, because this tile has no neighbours to the west or north.
    EXPECT_EQ(cliff_shape(block, 0, 0), 0);  // cliffs east and south
    EXPECT_EQ(cliff_shape(block, 1, 1), 7);  // open east and south, cliffs west and north
    const Terrain edge = map(2, 1, {1});
    EXPECT_EQ(cliff_shape(edge, 1, 0) & 1, 1);  // the map edge counts as open
}

TEST(TerrainView, SpanCoversTheImageWithAMargin) {
    const Terrain big = map(100, 100);
    const IsoView inside = IsoView::with_zoom(IsoGrid::new_(64, 32), 320, 180, 50, 50, 1);
    const TileSpan span = view_tile_span(100, 100, inside);
    EXPECT_GT(span.x0, 0u);
    EXPECT_LT(span.x1, 100u);
    // The view looks at tile 50 and an Iso span adds three tiles on each side, so columns 47 to 52
    // must be in it whatever the image size.
    EXPECT_LE(span.x0, 47u);
    EXPECT_GE(span.x1, 53u);
    // Only the ground layer is passed, which gives exactly one quad per tile of the span and no
    // markers.
    const auto visible = terrain_quads_in_view(big, inside, std::span(USUAL, 1));
    EXPECT_EQ(visible.size(), std::size_t{span.x1 - span.x0} * (span.y1 - span.y0));
    // An image wholly beyond the top-left edges draws the whole map.
    const IsoView outside = IsoView::with_zoom(IsoGrid::new_(64, 32), 320, 180, -500, -500, 1);
    // No corner hits a tile here, so the span falls back to the whole map.
    EXPECT_EQ(view_tile_span(100, 100, outside), (TileSpan{0, 100, 0, 100}));
    // A map without columns gives back its own size before the camera is used.
    EXPECT_EQ(view_tile_span(0, 5, inside), (TileSpan{0, 0, 0, 5}));
}

TEST(TerrainView, RaiseOnCliffsLiftsIsoSpritesOnly) {
    const Terrain t = map(3, 3, {4});
    // Only the foot and y are filled in, as the function reads nothing else from a quad.
    SpriteQuad on_cliff, on_earth;
    const auto foot = VIEW.grid.tile_foot(1, 1);
    const auto foot_image = VIEW.to_image(foot.first, foot.second);
    on_cliff.key.foot_x = foot_image.first, on_cliff.key.foot_y = foot_image.second, on_cliff.y = 100;
    const auto earth_foot = VIEW.to_image(VIEW.grid.tile_foot(0, 0).first, VIEW.grid.tile_foot(0, 0).second);
    on_earth.key.foot_x = earth_foot.first, on_earth.key.foot_y = earth_foot.second, on_earth.y = 100;
    std::vector<SpriteQuad> quads = {on_cliff, on_earth};
    raise_on_cliffs(t, VIEW, quads);
    // Half of the tile height of 32 is 16, and 100 - 16 = 84.
    EXPECT_EQ(quads[0].y, 84);
    EXPECT_EQ(quads[1].y, 100);
    const IsoView ortho = IsoView::with_zoom(IsoGrid::with_kind(GridKind::Ortho, 32, 32), 960, 540, 0, 0, 1);
    std::vector<SpriteQuad> flat = {on_cliff};
    // The same quad as before, so the grid kind alone decides that it stays where it is.
    raise_on_cliffs(t, ortho, flat);
    EXPECT_EQ(flat[0].y, 100);
}

}  // namespace
}  // namespace engine_render
