/*
 * Checks the atlas through its public interface: sheet layout, which pixels are opaque or clear
 * for each grid kind, and the exact results of the hash and distance helpers. Most pixel checks
 * look at alpha or full transparency and not at colours, so shading can change without breaking
 * them. The variant and crack values are fixed numbers and fail as soon as the hashing changes.
 */
#include "engine/render/2d/tile_atlas.hpp"

#include <gtest/gtest.h>

#include "engine/test_support/error_matchers.hpp"

namespace engine_render {
namespace {

using engine_test_support::HasMessage;

using Rgba = std::array<std::uint8_t, 4>;
constexpr Rgba CLEAR{0, 0, 0, 0};

// Checks whole rows from the top of the cell, so it suits the blank area above a shape.
bool cell_rows_empty(const TileAtlas& a, std::uint32_t cell, std::uint32_t rows) {
    const SpriteSheet& s = a.sheet();
    for (std::uint32_t y = 0; y < rows; ++y)
        for (std::uint32_t x = 0; x < s.cell_width; ++x)
            if (a.cell_pixel_rgba(cell, x, y) != CLEAR) return false;
    return true;
}

TEST(TileAtlas, DeterministicLayoutAndCellSizes) {
    const TileAtlas a(IsoGrid::new_(64, 32));
    const TileAtlas b(IsoGrid::new_(64, 32));
    EXPECT_EQ(a.sheet().pixels, b.sheet().pixels);
    EXPECT_EQ(a.sheet().cell_width, 64u);
    // 32 rows of tile plus 16 of room for the raised top.
    EXPECT_EQ(a.sheet().cell_height, 48u);
    EXPECT_EQ(a.sheet().cell_count(), 48u);
    EXPECT_TRUE(cell_rows_empty(a, ATLAS_EMPTY_CELL, 48));
    // Cell 47 is column 7 of 8 and row 5 of 6, so its rectangle starts at 7/8 and 5/6 and ends at
    // the sheet's corner.
    EXPECT_EQ(a.cell_uv(47), (std::array<float, 4>{0.875f, 5.0f / 6.0f, 1.0f, 1.0f}));

    IsoGrid tall = IsoGrid::new_(64, 32);
    tall.tall_cells = true;
    const TileAtlas t(tall);
    // Tall cells add two tile heights: 32 + 64 = 96, of which the first 48 rows are blank.
    EXPECT_EQ(t.sheet().cell_height, 96u);
    for (std::uint32_t cell = 0; cell < 48; ++cell) EXPECT_TRUE(cell_rows_empty(t, cell, 48)) << cell;
    // The painted part of a tall cell is the plain cell, moved down.
    for (std::uint32_t y = 0; y < 48; ++y)
        for (std::uint32_t x = 0; x < 64; x += 7)
            EXPECT_EQ(t.cell_pixel_rgba(5, x, y + 48), a.cell_pixel_rgba(5, x, y));
}

TEST(TileAtlas, GroundFollowsTheTileShape) {
    const TileAtlas iso(IsoGrid::new_(64, 32));
    // Corners of an iso ground cell lie outside the diamond; its middle is painted opaque.
    EXPECT_EQ(iso.cell_pixel_rgba(0, 0, 16), CLEAR);
    EXPECT_EQ(iso.cell_pixel_rgba(0, 63, 47), CLEAR);
    // Row 32 is ground row 16, the middle of the diamond, since the diamond starts at row 16.
    EXPECT_EQ(iso.cell_pixel_rgba(0, 32, 32)[3], 255);
    // Half a tile of room above the diamond stays empty.
    EXPECT_TRUE(cell_rows_empty(iso, 0, 16));

    const TileAtlas ortho(IsoGrid::with_kind(GridKind::Ortho, 32, 32));
    EXPECT_EQ(ortho.sheet().cell_height, 32u);
    // A rectangular tile has no clear corners, so every pixel must be opaque.
    for (std::uint32_t y = 0; y < 32; ++y)
        for (std::uint32_t x = 0; x < 32; ++x) ASSERT_EQ(ortho.cell_pixel_rgba(9, x, y)[3], 255);

    const TileAtlas hex(IsoGrid::with_kind(GridKind::Hex, 32, 32));
    EXPECT_EQ(hex.sheet().cell_height, 32u);
    EXPECT_EQ(hex.cell_pixel_rgba(0, 0, 0), CLEAR);
    EXPECT_EQ(hex.cell_pixel_rgba(0, 16, 16)[3], 255);
}

TEST(TileAtlas, CliffFacesOnlyOnIso) {
    // In columns 8 and 56 the top face ends at row 19 and a side face fills rows 20 to 35. Row 30
    // therefore hits a face and row 40 lies below it.
    const TileAtlas iso(IsoGrid::new_(64, 32));
    // Shape 3 has both faces below the raised top; shape 0 has none.
    EXPECT_EQ(iso.cell_pixel_rgba(ATLAS_CLIFF_CELL + 3, 8, 30)[3], 255);
    EXPECT_EQ(iso.cell_pixel_rgba(ATLAS_CLIFF_CELL + 3, 56, 30)[3], 255);
    EXPECT_EQ(iso.cell_pixel_rgba(ATLAS_CLIFF_CELL + 0, 8, 30), CLEAR);
    EXPECT_EQ(iso.cell_pixel_rgba(ATLAS_CLIFF_CELL + 1, 8, 30), CLEAR);  // east side open: right face only
    EXPECT_EQ(iso.cell_pixel_rgba(ATLAS_CLIFF_CELL + 1, 56, 30)[3], 255);
    // Below the faces the cell stays empty.
    EXPECT_EQ(iso.cell_pixel_rgba(ATLAS_CLIFF_CELL + 3, 8, 40), CLEAR);
    // Ortho cliffs are all top face: every pixel painted, no darker faces.
    const TileAtlas ortho(IsoGrid::with_kind(GridKind::Ortho, 32, 32));
    EXPECT_EQ(ortho.cell_pixel_rgba(ATLAS_CLIFF_CELL + 3, 0, 31)[3], 255);
}

TEST(TileAtlas, VariantsCracksAndExplosionClip) {
    // Pins the hash output: a change here would give existing maps other ground variants.
    const std::pair<std::pair<std::uint32_t, std::uint32_t>, int> variants[] = {
        {{0, 0}, 1}, {{1, 0}, 1}, {{0, 1}, 3}, {{5, 7}, 1}};
    for (auto [tile, v] : variants) EXPECT_EQ(TileAtlas::variant_of(tile.first, tile.second), v);

    using P = std::pair<std::int32_t, std::int32_t>;
    const auto cracks = earth_crack_points(64, 32);
    EXPECT_EQ(cracks[0], (std::array<P, 3>{P{15, 30}, P{39, 21}, P{27, 12}}));
    EXPECT_EQ(cracks[1], (std::array<P, 3>{P{57, 9}, P{25, 14}, P{14, 4}}));
    EXPECT_EQ(cracks[2], (std::array<P, 3>{P{28, 31}, P{56, 28}, P{47, 2}}));

    // Three cases: a segment of length zero, a foot point inside the segment, and one past its end
    // that is clamped to (10, 0).
    EXPECT_EQ(seg_dist2(3, 4, 0, 0, 0, 0), 25);
    EXPECT_EQ(seg_dist2(5, 3, 0, 0, 10, 0), 9);
    EXPECT_EQ(seg_dist2(13, 4, 0, 0, 10, 0), 25);

    // Zero ticks must come back as an error result, not as a clip.
    EXPECT_THAT(TileAtlas::explosion_clip(0), HasMessage("a clip frame is shown for at least one tick"));
    const Clip clip = TileAtlas::explosion_clip(4).value();
    EXPECT_EQ(clip.cells, (std::vector<std::uint32_t>{44, 45, 46}));
    EXPECT_EQ(clip.ticks_per_frame, 4u);
}

}  // namespace
}  // namespace engine_render
