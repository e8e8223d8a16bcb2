#include "spiele/kalmor3d/scene3d/heights.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/assets/terrain.hpp"
#include "spiele/kalmor3d/scene3d/field_of_view.hpp"

namespace kalmor3d::scene3d {
namespace {

using engine_assets::Ground;
using engine_assets::Terrain;
using engine_assets::Tier;

// 4 x 3 tiles, byte = 10 * column + 40 * row.
constexpr std::uint32_t MAP_W = 4, MAP_H = 3;
const std::vector<std::uint8_t> BYTES = {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110};

float at(std::uint32_t x, std::uint32_t z) {
    return static_cast<float>(BYTES[z * MAP_W + x]) * HEIGHT_STEP;
}

TEST(TierHeightBytes, LevelsBecomeBytesClampedToAByte) {
    const std::vector<std::int8_t> levels = {-6, -5, 0, 1, 15, 16, 127, -128};
    engine_assets::TerrainParts parts;
    parts.width = static_cast<std::uint32_t>(levels.size());
    parts.height = 1;
    parts.players = 1;
    parts.ground.assign(levels.size(), Ground::Earth);
    parts.kalmor.assign(levels.size(), 0);
    parts.starts = {0};
    parts.blossoms = {1};
    auto flat = Terrain::from_parts(parts);
    ASSERT_TRUE(flat);
    EXPECT_FALSE(tier_height_bytes(*flat));

    std::vector<Tier> tiers;
    for (const auto l : levels) tiers.push_back({static_cast<std::uint8_t>(l), 0});
    auto tiered = std::move(*Terrain::from_parts(parts)).with_tiers(tiers);
    ASSERT_TRUE(tiered);
    EXPECT_EQ(tier_height_bytes(*tiered), (std::vector<std::uint8_t>{0, 4, 64, 76, 244, 255, 255, 0}));
}

TEST(SurfaceHeight, BlendsBetweenTileCentresAndClampsToTheEdges) {
    struct Case {
        float x, z, want;
    };
    const Case cases[] = {
        {1.0f, 1.0f, at(1, 1)},
        {1.5f, 1.0f, (at(1, 1) + at(2, 1)) / 2.0f},
        {1.5f, 0.5f, (at(1, 0) + at(2, 0) + at(1, 1) + at(2, 1)) / 4.0f},
        {-3.0f, -3.0f, at(0, 0)},
        {MAP_W + 5.0f, 2.0f, at(3, 2)},
        {MAP_W + 5.0f, 1.25f, at(3, 1) * 0.75f + at(3, 2) * 0.25f},
        {std::numeric_limits<float>::quiet_NaN(), 1.0f, at(0, 1)},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(surface_height(BYTES, MAP_W, MAP_H, c.x, c.z), c.want, 1e-5f) << c.x << ", " << c.z;
}

TEST(Samplers, AreFlatWithoutAFullGridOfBytes) {
    const std::vector<std::uint8_t> ramps(MAP_W * MAP_H, 2);
    const std::span<const std::uint8_t> shorter(BYTES.data(), BYTES.size() - 1);
    for (const auto bytes : {std::span<const std::uint8_t>{}, shorter}) {
        EXPECT_EQ(surface_height(bytes, MAP_W, MAP_H, 1.5f, 1.5f), 0.0f);
        EXPECT_EQ(mesh_height(bytes, MAP_W, MAP_H, true, 1.5f, 1.5f), 0.0f);
        EXPECT_EQ(ramp_height(bytes, MAP_W, MAP_H, ramps, 1.5f, 1.5f), 0.0f);
    }
    EXPECT_EQ(surface_height(BYTES, 0, MAP_H, 1.0f, 1.0f), 0.0f);
    EXPECT_EQ(mesh_height(BYTES, MAP_W, 0, false, 1.0f, 1.0f), 0.0f);
}

TEST(MeshHeight, PeakTakesTheHighestNeighbourAndTheFlatFormSplitsAlongTheDiagonal) {
    // Tiers: a point between two columns stands on the higher one; a whole point on its own tile.
    EXPECT_FLOAT_EQ(mesh_height(BYTES, MAP_W, MAP_H, true, 2.5f, 1.0f), at(3, 1));
    EXPECT_FLOAT_EQ(mesh_height(BYTES, MAP_W, MAP_H, true, 2.0f, 1.0f), at(2, 1));
    EXPECT_FLOAT_EQ(mesh_height(BYTES, MAP_W, MAP_H, true, 0.5f, 0.5f), at(1, 1));
    EXPECT_FLOAT_EQ(mesh_height(BYTES, MAP_W, MAP_H, true, 3.0f, 2.0f), at(3, 2));

    // One cell whose diagonal corners are low and the others differ: each triangle has its own
    // plane, so the two points mirrored across the diagonal do not agree.
    const std::vector<std::uint8_t> saddle = {0, 100, 20, 0};
    EXPECT_FLOAT_EQ(mesh_height(saddle, 2, 2, false, 1.0f, 0.0f), 100 * HEIGHT_STEP);
    EXPECT_FLOAT_EQ(mesh_height(saddle, 2, 2, false, 0.75f, 0.25f), 50 * HEIGHT_STEP);
    EXPECT_FLOAT_EQ(mesh_height(saddle, 2, 2, false, 0.25f, 0.75f), 10 * HEIGHT_STEP);
    EXPECT_FLOAT_EQ(mesh_height(saddle, 2, 2, false, 0.0f, 0.0f), 0.0f);
}

TEST(RampHeight, ClimbsOneTierInTheRampsDirectionOnly) {
    // Tile (1, 1) of a flat 3 x 3 plateau at 50 carries the ramp; the others must not matter.
    std::vector<std::uint8_t> bytes(9, 50);
    bytes[0] = 200;
    const float h = 50 * HEIGHT_STEP, top = 62 * HEIGHT_STEP;
    struct Case {
        std::uint8_t ramp;
        float x, z, want;
    };
    const Case cases[] = {
        {0, 1.5f, 1.5f, h},
        {2, 1.999f, 1.5f, h * 0.001f + top * 0.999f},  // east, almost at the next tile
        {2, 1.0f, 1.5f, h},                            // east: fx = 0
        {2, 1.5f, 1.5f, (h + top) / 2.0f},
        {1, 1.5f, 1.0f, top},  // north: the low row z0 is the high one
        {1, 1.5f, 1.99f, h * 0.99f + top * 0.01f},
        {3, 1.5f, 1.75f, h * 0.25f + top * 0.75f},
        {4, 1.25f, 1.5f, h * 0.25f + top * 0.75f},
        {9, 1.5f, 1.5f, h},  // an unknown direction is flat
    };
    for (const auto& c : cases) {
        std::vector<std::uint8_t> ramps(9, 0);
        ramps[4] = c.ramp;
        EXPECT_NEAR(ramp_height(bytes, 3, 3, ramps, c.x, c.z), c.want, 1e-5f)
            << int{c.ramp} << " at " << c.x << ", " << c.z;
    }
    // Off the map the floors are clamped and the fraction runs out at 1: the edge tile's far side.
    std::vector<std::uint8_t> east(9, 0);
    east[8] = 2;
    EXPECT_NEAR(ramp_height(bytes, 3, 3, east, 40.0f, 2.0f), top, 1e-5f);
    EXPECT_NEAR(ramp_height(bytes, 3, 3, east, -4.0f, -4.0f), 200 * HEIGHT_STEP, 1e-5f);
    // Ramps that do not cover the grid count as none.
    EXPECT_NEAR(ramp_height(bytes, 3, 3, {}, 1.5f, 1.5f), h, 1e-5f);
}

TEST(SceneCoordinates, CentreTheMapAndRoundOrTruncateIntoTiles) {
    EXPECT_EQ(half_extent(0), 0.0f);
    EXPECT_EQ(half_extent(1), 0.0f);
    EXPECT_EQ(half_extent(96), 47.5f);
    EXPECT_EQ(round_tile(2.5f), 3);
    EXPECT_EQ(round_tile(-2.5f), -3);
    EXPECT_EQ(round_tile(std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_EQ(round_tile(1e20f), INT32_MAX);
    EXPECT_EQ(round_tile(-1e20f), INT32_MIN);
    EXPECT_EQ(trunc_tile(-0.75f), 0);
    EXPECT_EQ(trunc_tile(2.99f), 2);
}

TEST(FieldOfView, AnswersOnlyForTilesOnTheGridWhoseByteIsOne) {
    const std::vector<std::uint8_t> visible = {1, 0, 2, 1};
    const std::vector<std::uint8_t> explored = {1, 1, 1, 1};
    const FieldOfView view{visible, explored, 2, 2};
    EXPECT_TRUE(view.visible_at(0, 0));
    EXPECT_FALSE(view.visible_at(1, 0));
    EXPECT_FALSE(view.visible_at(0, 1));  // 2 is not 1
    EXPECT_TRUE(view.visible_at(1, 1));
    EXPECT_TRUE(view.explored_at(1, 0));
    for (const auto& [x, z] : {std::pair{-1, 0}, std::pair{0, -1}, std::pair{2, 0}, std::pair{0, 2},
                               std::pair{INT32_MAX, INT32_MAX}}) {
        EXPECT_FALSE(view.visible_at(x, z));
        EXPECT_FALSE(view.explored_at(x, z));
    }
    // Grids shorter than the size they claim are never read past their end.
    const FieldOfView short_view{std::span(visible).first(2), explored, 2, 2};
    EXPECT_FALSE(short_view.visible_at(1, 1));
}

}  // namespace
}  // namespace kalmor3d::scene3d
