/*
 * Turns a tile map into sprite quads for one view, and works out which tiles a view needs. One
 * template walks the tiles and hands each quad's position, cell, sheet and rank to a callback, so
 * building quads and counting them follow the same rules. The public quad functions differ only in
 * the tile span and in whether the caller picks the cells. Quads leave here in walking order with
 * a sort key attached, not sorted. Lifting sprites onto cliffs is a separate step on finished
 * quads that changes only their y.
 */
#include "engine/render/2d/terrain_view.hpp"

#include <algorithm>
#include <optional>

#include "engine/assets/terrain.hpp"
#include "engine/render/2d/round.hpp"
#include "engine/render/2d/tile_atlas.hpp"

namespace engine_render {
namespace {

using engine_assets::Ground;

// An empty result means the layer is not listed and so is not drawn. Ranks stop at 255 instead of
// wrapping, where 300 would otherwise turn into 44.
std::optional<std::uint8_t> rank_of(std::span<const TerrainLayer> layers, TerrainLayer layer) {
    const auto r = engine_core::layer_rank(layers, layer);
    if (!r) return std::nullopt;
    return static_cast<std::uint8_t>(std::min<std::size_t>(*r, 255));
}

// Resource amounts 1..12 show levels 0..3; 0 and anything above 12 show nothing.
std::optional<std::uint8_t> kalmor_level(std::uint8_t amount) {
    if (amount < 1 || amount > 12) return std::nullopt;
    // Three amounts share a level: 1 to 3 give 0, 4 to 6 give 1, 7 to 9 give 2, 10 to 12 give 3.
    return static_cast<std::uint8_t>((amount - 1) / 3);
}

// Works out the sizes shared by all quads of one call, then places each quad from its tile. It
// keeps references to the terrain and the view, so both must outlive it.
struct QuadMaker {
    const engine_assets::Terrain& terrain;
    const IsoView& view;
    std::int32_t tw, th, extra;
    std::pair<float, float> camera;  // K'

    QuadMaker(const engine_assets::Terrain& t, const IsoView& v) : terrain(t), view(v) {
        tw = static_cast<std::int32_t>(v.grid.tile_width);
        th = static_cast<std::int32_t>(v.grid.tile_height);
        // Height of the picture above the tile's own diamond, for Iso grids only. A 64x32 tile
        // gets 16 more pixels and a quad 48 high; with tall cells it gets 64 more and is 96 high.
        extra = v.grid.kind != GridKind::Iso ? 0 : (v.grid.tall_cells ? 2 * th : th / 2);
        const auto k = v.camera_center();
        camera = {static_cast<float>(k.first) + v.offset.first,
                  static_cast<float>(k.second) + v.offset.second};
    }

    SpriteQuad make(std::uint32_t x, std::uint32_t y, std::uint32_t cell, std::uint8_t sheet,
                    std::uint8_t rank) const {
        const auto [cx, cy] =
            view.tile_center_on_image(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y));
        const auto foot = view.grid.tile_foot(x, y);
        const auto foot_image = view.to_image(foot.first, foot.second);
        SpriteQuad q;
        // Position comes from the tile's foot, not from the quad's top, so a taller picture does
        // not change its place in the order. The tile index at the end tells apart tiles whose
        // other parts are equal.
        q.key = SortKey{foot_image.second, foot_image.first, rank, y * terrain.width() + x};
        q.x = cx - tw / 2;
        // The bottom edge stays at half a tile below the centre and the extra height grows
        // upwards: with th 32 and extra 16 the top is cy + 16 - 48 = cy - 32.
        q.y = cy + th / 2 - (th + extra);
        q.width = static_cast<std::uint32_t>(tw);
        q.height = static_cast<std::uint32_t>(th + extra);
        q.cell = cell;
        q.sheet = sheet;
        return q;
    }
};

}  // namespace

// Looks only at the neighbours, so the caller must have checked that the tile itself is a cliff.
// The result, 0 to 7, is added to the first cliff cell of the atlas.
std::uint8_t cliff_shape(const engine_assets::Terrain& terrain, std::uint32_t x, std::uint32_t y) {
    const std::uint32_t w = terrain.width(), h = terrain.height();
    const auto cliff = [&](std::uint32_t cx, std::uint32_t cy) {
        // A neighbour outside the map counts as no cliff, which leaves that side open. The bounds
        // test must come before the array access.
        return cx < w && cy < h && terrain.ground()[std::size_t{cy} * w + cx] == Ground::Cliff;
    };
    std::uint8_t shape = 0;
    if (!cliff(x + 1, y)) shape |= 1;
    if (!cliff(x, y + 1)) shape |= 2;
    // In the first column or row the bit stays clear, as one of the two neighbours is off the map.
    if (x > 0 && y > 0 && cliff(x - 1, y) && cliff(x, y - 1)) shape |= 4;
    return shape;
}

namespace {

// Calls `emit(x, y, cell, sheet, rank)` for each quad of the span, tile by tile, markers last.
template <class Emit>
void each_terrain_quad(const engine_assets::Terrain& terrain, std::span<const TerrainLayer> layers,
                       const TileSpan& span, const TerrainCells* cells, Emit&& emit) {
    // Looked up once, as the ranks are the same for every tile. A layer listed twice still gives
    // one quad per tile, because only one rank is kept for it.
    const auto ground_rank = rank_of(layers, TerrainLayer::Ground);
    const auto cliff_rank = rank_of(layers, TerrainLayer::Cliffs);
    const auto kalmor_rank = rank_of(layers, TerrainLayer::Kalmor);
    const auto marker_rank = rank_of(layers, TerrainLayer::StartMarkers);
    const std::uint32_t w = terrain.width(), h = terrain.height();
    // An empty or reversed span draws no tiles, but the markers below are still emitted.
    if (span.y0 < span.y1 && span.x0 < span.x1) {
        // Cutting the span at the map's size keeps the tile index inside the ground and kalmor
        // arrays.
        for (std::uint32_t y = span.y0; y < std::min(span.y1, h); ++y) {
            for (std::uint32_t x = span.x0; x < std::min(span.x1, w); ++x) {
                const std::size_t i = std::size_t{y} * w + x;
                const auto g = static_cast<std::uint8_t>(terrain.ground()[i]);
                // Ground is emitted under cliff tiles as well; the cliff is a second quad on the
                // same tile.
                if (ground_rank) {
                    // Without a caller's choice, each ground kind owns a block of 4 atlas cells
                    // and the tile's position picks the variant. Kind 2 starts at cell 8.
                    auto [cell, sheet] =
                        cells ? cells->ground_cell(terrain, x, y, g)
                              : std::pair<std::uint32_t, std::uint8_t>{
                                    static_cast<std::uint8_t>(4 * g) + TileAtlas::variant_of(x, y), 0};
                    emit(x, y, cell, sheet, *ground_rank);
                }
                // Cliffs and start markers use the atlas numbering on sheet 0 even when the caller
                // picks the other cells, so sheet 0 must keep those cells at these indices.
                if (cliff_rank && terrain.ground()[i] == Ground::Cliff)
                    emit(x, y, ATLAS_CLIFF_CELL + cliff_shape(terrain, x, y), 0, *cliff_rank);
                if (kalmor_rank) {
                    if (const auto level = kalmor_level(terrain.kalmor()[i])) {
                        auto [cell, sheet] =
                            cells ? cells->kalmor_cell(terrain, x, y, *level)
                                  : std::pair<std::uint32_t, std::uint8_t>{ATLAS_KALMOR_CELL + *level, 0};
                        emit(x, y, cell, sheet, *kalmor_rank);
                    }
                }
            }
        }
    }
    if (marker_rank) {
        const auto starts = terrain.starts();
        for (std::size_t i = 0; i < starts.size(); ++i) {
            const std::uint32_t t = starts[i];
            // Skips starts that lie off the map, with the product taken in 64 bits. It also keeps
            // the division below from seeing a width of 0.
            if (w == 0 || std::uint64_t{t} >= std::uint64_t{w} * h) continue;
            // The cell follows the place in the start list, so a skipped start does not shift the
            // later ones; a fifth start reuses the first marker.
            emit(t % w, t / w, ATLAS_START_CELL + static_cast<std::uint32_t>(i % 4), 0, *marker_rank);
        }
    }
}

}  // namespace

// The other quad functions end up here. Null cells select the atlas numbering.
std::vector<SpriteQuad> terrain_quads_span(const engine_assets::Terrain& terrain, const IsoView& view,
                                           std::span<const TerrainLayer> layers, const TileSpan& span,
                                           const TerrainCells* cells) {
    const QuadMaker maker(terrain, view);
    std::vector<SpriteQuad> quads;
    each_terrain_quad(terrain, layers, span, cells,
                      [&](std::uint32_t x, std::uint32_t y, std::uint32_t cell, std::uint8_t sheet,
                          std::uint8_t rank) { quads.push_back(maker.make(x, y, cell, sheet, rank)); });
    return quads;
}

std::uint64_t terrain_quad_count(const engine_assets::Terrain& terrain,
                                 std::span<const TerrainLayer> layers) {
    std::uint64_t count = 0;
    // Null cells are enough here, since the choice of a cell never adds or drops a quad.
    each_terrain_quad(
        terrain, layers, {0, terrain.width(), 0, terrain.height()}, nullptr,
        [&](std::uint32_t, std::uint32_t, std::uint32_t, std::uint8_t, std::uint8_t) { ++count; });
    return count;
}

std::vector<SpriteQuad> terrain_quads(const engine_assets::Terrain& terrain, const IsoView& view,
                                      std::span<const TerrainLayer> layers) {
    return terrain_quads_span(terrain, view, layers, {0, terrain.width(), 0, terrain.height()}, nullptr);
}

std::vector<SpriteQuad> terrain_quads_with_cells(const engine_assets::Terrain& terrain, const IsoView& view,
                                                 std::span<const TerrainLayer> layers,
                                                 const TerrainCells& cells) {
    return terrain_quads_span(terrain, view, layers, {0, terrain.width(), 0, terrain.height()}, &cells);
}

std::vector<SpriteQuad> terrain_quads_in_view(const engine_assets::Terrain& terrain, const IsoView& view,
                                              std::span<const TerrainLayer> layers) {
    return terrain_quads_span(terrain, view, layers, view_tile_span(terrain.width(), terrain.height(), view),
                              nullptr);
}

std::vector<SpriteQuad> terrain_quads_in_view_with_cells(const engine_assets::Terrain& terrain,
                                                         const IsoView& view,
                                                         std::span<const TerrainLayer> layers,
                                                         const TerrainCells& cells) {
    return terrain_quads_span(terrain, view, layers, view_tile_span(terrain.width(), terrain.height(), view),
                              &cells);
}

// Atlas quads all carry sheet index 0, which matches the one-element span made from the single
// sheet.
SpriteBatch build_batch(const engine_assets::Terrain& terrain, const IsoView& view, const SpriteSheet& sheet,
                        std::span<const TerrainLayer> layers, bool keep_offscreen) {
    return SpriteBatch::build_multi(terrain_quads(terrain, view, layers), std::span(&sheet, 1),
                                    view.size.first, view.size.second, keep_offscreen);
}

// Maps the four image corners back to tiles, takes the range they cover, widens it and cuts it to
// the map.
TileSpan view_tile_span(std::uint32_t width, std::uint32_t height, const IsoView& view) {
    if (width == 0 || height == 0) return {0, width, 0, height};
    const auto k = view.camera_center();
    const float kx = static_cast<float>(k.first) + view.offset.first;
    const float ky = static_cast<float>(k.second) + view.offset.second;
    const float half_w = static_cast<float>(view.size.first / 2),
                half_h = static_cast<float>(view.size.second / 2);
    const float iw = static_cast<float>(view.size.first), ih = static_cast<float>(view.size.second);
    const std::pair<float, float> corners[] = {{0.0f, 0.0f}, {iw, 0.0f}, {0.0f, ih}, {iw, ih}};
    bool any = false, missing = false;
    std::int64_t min_c = 0, max_c = 0, min_r = 0, max_r = 0;
    for (const auto& [cx, cy] : corners) {
        // The camera point sits at the image centre, so a corner's world position is the camera
        // plus its distance from that centre.
        const auto tile = view.grid.tile_at_world(kx + (cx - half_w), ky + (cy - half_h));
        if (!tile) {
            missing = true;
            continue;
        }
        if (!any) {
            min_c = max_c = tile->first, min_r = max_r = tile->second;
            any = true;
        } else {
            min_c = std::min<std::int64_t>(min_c, tile->first),
            max_c = std::max<std::int64_t>(max_c, tile->first);
            min_r = std::min<std::int64_t>(min_r, tile->second),
            max_r = std::max<std::int64_t>(max_r, tile->second);
        }
    }
    if (!any) return {0, width, 0, height};
    // A corner without a tile gives no lower bound, so both ranges start at 0; the upper ends
    // still come from the corners that hit.
    if (missing) min_c = min_r = 0;
    // Iso views get one more tile of margin. For corner columns 45 to 55 the span is 42 to 59 with
    // the end excluded, so three columns are added on each side; other grids add two.
    const std::int64_t m = view.grid.kind == GridKind::Iso ? 1 : 0;
    // Signed 64-bit values let the margin go below 0 before the cut. The limit itself is allowed
    // because span ends are exclusive.
    const auto clamp_to = [](std::int64_t v, std::uint32_t limit) {
        return static_cast<std::uint32_t>(std::clamp<std::int64_t>(v, 0, limit));
    };
    return {clamp_to(min_c - (m + 2), width), clamp_to(max_c + m + 3, width),
            clamp_to(min_r - (m + 2), height), clamp_to(max_r + m + 3, height)};
}

// Finds the tile under each quad from its key and moves the quad up by half a tile height. The key
// is left alone, so the drawing order stays the same, and a second call would lift the quads
// again.
void raise_on_cliffs(const engine_assets::Terrain& terrain, const IsoView& view,
                     std::span<SpriteQuad> quads) {
    const auto th = static_cast<std::int32_t>(view.grid.tile_height);
    // With a tile height below 2 the lift would round to 0.
    if (view.grid.kind != GridKind::Iso || th < 2 || quads.empty()) return;
    const auto k = view.camera_center();
    const float kx = static_cast<float>(k.first) + view.offset.first;
    const float ky = static_cast<float>(k.second) + view.offset.second;
    const float half_w = static_cast<float>(view.size.first / 2),
                half_h = static_cast<float>(view.size.second / 2);
    for (SpriteQuad& q : quads) {
        const float wx = static_cast<float>(q.key.foot_x) - half_w + kx;
        // Undoes the shift from world to image, after stepping half a tile up from the foot, which
        // lies on the tile's lower edge, so the point falls inside the tile.
        const float wy = static_cast<float>(std::int64_t{q.key.foot_y} - th / 2) - half_h + ky;
        const auto tile = view.grid.tile_at_world(wx, wy);
        if (!tile || tile->first >= terrain.width() || tile->second >= terrain.height()) continue;
        if (terrain.ground()[std::size_t{tile->second} * terrain.width() + tile->first] == Ground::Cliff)
            q.y -= th / 2;
    }
}

std::uint8_t sprite_layer_above(std::span<const TerrainLayer> layers) {
    // A list of n layers uses ranks 0 to n - 1, so n is the next free one; a list of 300 gives
    // 254.
    return static_cast<std::uint8_t>(std::min<std::size_t>(layers.size(), 254));
}

}  // namespace engine_render
