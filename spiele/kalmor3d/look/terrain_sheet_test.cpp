#include "spiele/kalmor3d/look/terrain_sheet.hpp"

#include <gtest/gtest.h>

#include <string_view>

#include "engine/core/image.hpp"
#include "engine/test_support/error_matchers.hpp"
#include "engine/test_support/golden.hpp"
#include "spiele/kalmor3d/look/sheet.hpp"

namespace kalmor3d::look {
namespace {

using engine_assets::Ground;
using engine_core::ErrorCode;
using engine_core::GridKind;
using engine_render::IsoGrid;
using engine_test_support::FailsWith;

// One letter per tile, rows joined: e earth, s sand, r rubble, c cliff, w water, t tree, d road.
engine_assets::Terrain map(std::uint32_t width, std::string_view tiles) {
    engine_assets::TerrainParts p;
    p.width = width;
    p.height = static_cast<std::uint32_t>(tiles.size()) / width;
    p.players = 1;
    p.starts = {0};
    p.blossoms = {0};
    for (const char c : tiles) {
        const std::string_view letters = "esrcwtd";
        p.ground.push_back(static_cast<Ground>(letters.find(c)));
    }
    p.kalmor.assign(tiles.size(), 0);
    return *engine_assets::Terrain::from_parts(std::move(p));
}

TEST(TerrainSheet, RefusesGridsBeyond2048Pixels) {
    auto fits = terrain_sheet(IsoGrid{64, 32, GridKind::Iso, false});
    ASSERT_TRUE(fits) << fits.error().to_text();
    EXPECT_EQ(fits->sheet_width(), 2048u);
    EXPECT_EQ(fits->sheet_height(), 960u);
    EXPECT_THAT(terrain_sheet(IsoGrid{65, 32, GridKind::Iso, false}),
                FailsWith(ErrorCode::INVALID_DIMENSIONS,
                          "Terrain-Blatt 32 Spalten x 65 px = 2080 ueberschreitet 2048"));
    // Height is checked first.
    EXPECT_THAT(terrain_sheet(IsoGrid{128, 120, GridKind::Ortho, false}),
                FailsWith(ErrorCode::INVALID_DIMENSIONS,
                          "Terrain-Blatt 20 Zeilen x 120 px = 2400 ueberschreitet 2048"));
}

TEST(TerrainSheet, NoiseRepeatsEveryEightTilesAndStaysInRange) {
    for (const float f : {1.0f, 2.0f, 4.0f, 5.0f}) {
        for (const float x : {-3.3f, 0.0f, 0.49f, 6.75f}) {
            const float n = periodic_noise(x, 1.7f, f, 11);
            EXPECT_GE(n, 0.0f);
            EXPECT_LE(n, 1.0f);
            EXPECT_NEAR(periodic_noise(x + 8, 1.7f, f, 11), n, 1e-4f) << f << " " << x;
            EXPECT_NEAR(periodic_noise(x, 1.7f - 8, f, 11), n, 1e-4f) << f << " " << x;
        }
    }
    EXPECT_NE(periodic_noise(0.3f, 0.3f, 1, 1), periodic_noise(0.3f, 0.3f, 1, 2));
    // Where tile 7 meets tile 8 (whose texture is tile 0's) the colours continue.
    for (std::uint8_t k = 0; k < engine_assets::GROUND_KINDS; ++k) {
        const auto a = ground_rgb(static_cast<Ground>(k), 7.5f, 0.2f);
        const auto b = ground_rgb(static_cast<Ground>(k), -0.5f, 0.2f);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(a[i], b[i], 0.05f) << int{k};
    }
}

TEST(TerrainSheet, DominantNeighbourPicksTheHighestPriorityThenTheEarlierSide) {
    // Row 0: e s w / row 1: e c e / row 2: e w e
    const auto t = map(3, "esweceewe");
    const struct {
        std::uint32_t x, y;
        std::optional<std::pair<Ground, std::uint8_t>> want;
    } cases[] = {
        {0, 0, std::pair{Ground::Sand, std::uint8_t{0}}},   // sand east, earth south
        {1, 0, std::pair{Ground::Water, std::uint8_t{0}}},  // water east beats the cliff south
        {1, 1, std::pair{Ground::Water, std::uint8_t{1}}},  // water south beats the sand north
        {2, 1, std::pair{Ground::Water, std::uint8_t{3}}},  // the map edge on side 0 is ignored
        {2, 0, std::nullopt},                               // water is the top of the order
        {0, 1, std::pair{Ground::Cliff, std::uint8_t{0}}},
    };
    for (const auto& c : cases) {
        const Ground own = t.ground()[c.y * 3 + c.x];
        EXPECT_EQ(dominant_neighbour(t, c.x, c.y, own), c.want) << c.x << "," << c.y;
    }
    // Two water neighbours: the earlier side wins.
    const auto two = map(3, "ewewewewe");
    EXPECT_EQ(dominant_neighbour(two, 1, 1, Ground::Earth), (std::pair{Ground::Water, std::uint8_t{0}}));
    const auto plain = map(3, "eeeeeeeee");
    EXPECT_EQ(dominant_neighbour(plain, 1, 1, Ground::Earth), std::nullopt);
}

TEST(TerrainSheet, CellsOfGroundTransitionsAndCrystals) {
    const auto open = map(10, std::string(100, 'e'));
    EXPECT_EQ(terrain_ground_cell(open, 0, 0, Ground::Earth), terrain_ground_cell(open, 8, 8, Ground::Earth));
    EXPECT_EQ(terrain_ground_cell(open, 7, 3, Ground::Earth), 8u * 3 + 7);
    EXPECT_EQ(terrain_ground_cell(open, 2, 1, Ground::Road), 64u * 6 + 8 + 2);

    const auto shore = map(2, "sw");  // Sand towards Water on side 0: pair 6 * 1 + 4 - 1 = 9
    EXPECT_EQ(terrain_ground_cell(shore, 0, 0, Ground::Sand), TRANSITION_CELL + 4 * 9 + 0);
    const auto under = map(1, "ws");  // Sand below water, side 3
    EXPECT_EQ(terrain_ground_cell(under, 0, 1, Ground::Sand), TRANSITION_CELL + 4 * 9 + 3);

    for (std::uint32_t x = 0; x < 6; ++x) {
        const std::uint32_t v = kalmor_variant(x, 4);
        EXPECT_LT(v, 3u);
        for (std::uint8_t level = 0; level < 4; ++level)
            EXPECT_EQ(terrain_kalmor_cell(x, 4, level), CRYSTAL_CELL + 3u * level + v);
    }

    const GameTerrainCells procedural(false), baked(true);
    const auto field = map(2, "se");
    // Earth beside sand on side 2: pair 6 * 0 + 1 - 1 = 0.
    EXPECT_EQ(procedural.ground_cell(field, 1, 0, 0),
              (std::pair<std::uint32_t, std::uint8_t>{TRANSITION_CELL + 2, 1}));
    EXPECT_EQ(procedural.kalmor_cell(field, 1, 0, 2),
              (std::pair<std::uint32_t, std::uint8_t>{terrain_kalmor_cell(1, 0, 2), 1}));
    // With baked sheets crystals are sprites: the tile shows its ground, on sheet 9.
    EXPECT_EQ(baked.kalmor_cell(field, 0, 0, 2),
              (std::pair<std::uint32_t, std::uint8_t>{8 * 0 + 0 + 64 * 1, 9}));
    // A tile beyond the map's edge reads no ground from outside it.
    EXPECT_EQ(baked.kalmor_cell(field, 7, 5, 2), baked.ground_cell(field, 7, 5, 0));
}

TEST(TerrainSheet, TransitionsKeepTheOwnHalfAndFadeInTheNeighbour) {
    const IsoGrid grid{64, 32, GridKind::Iso, false};
    auto sheet = terrain_sheet(grid);
    ASSERT_TRUE(sheet);
    const std::uint32_t cell = TRANSITION_CELL + 4 * (6 * 0 + 4 - 1) + 0;  // Earth towards Water, side 0
    int towards = 0, watery = 0;
    for (std::uint32_t row = 16; row < 48; ++row) {
        for (std::uint32_t col = 0; col < 64; ++col) {
            const auto p = sheet->cell_pixel_rgba(cell, col, row);
            if (p[3] == 0) continue;
            const float a = (static_cast<float>(row - 16) + 0.5f - 16) / 16,
                        b = (static_cast<float>(col) + 0.5f - 32) / 32;
            const float lx = (a + b) / 2;
            if (lx <= 0) {
                EXPECT_GT(p[0], p[2]) << col << "," << row;  // earth: red over blue
            }
            if (lx > 0.4f) ++towards, watery += p[2] > p[0];
        }
    }
    ASSERT_GT(towards, 0);
    EXPECT_GT(watery * 10, towards * 9);
    // Nothing outside the diamond, nothing in the headroom of a ground cell.
    for (std::uint32_t col = 0; col < 64; ++col) EXPECT_EQ(sheet->cell_pixel_rgba(5, col, 10)[3], 0);
    EXPECT_EQ(sheet->cell_pixel_rgba(5, 0, 17)[3], 0);
    EXPECT_EQ(sheet->cell_pixel_rgba(5, 32, 32)[3], 255);
}

TEST(TerrainSheet, GoldenImage) {
    auto sheet = terrain_sheet(IsoGrid{64, 32, GridKind::Iso, false});
    ASSERT_TRUE(sheet);
    auto again = terrain_sheet(IsoGrid{64, 32, GridKind::Iso, false});
    EXPECT_EQ(again->pixels, sheet->pixels);
    EXPECT_TRUE(engine_test_support::matches_golden(
        "spiele/kalmor3d/look/testdata/terrain_sheet.png",
        engine_core::Rgba8Image(sheet->sheet_width(), sheet->sheet_height(), sheet->pixels)));
}

}  // namespace
}  // namespace kalmor3d::look
