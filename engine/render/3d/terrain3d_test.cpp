/*
 * Checks the terrain builders on maps small enough to work out by hand, without a GPU. The smooth
 * mesh, the split by kind and the terraces are each compared with exact counts, positions and
 * indices, and short grids are expected to end the process. Terrace tests mostly use a table
 * without materials, so all tops fall into one primitive and the walls, where there are any, form
 * the second. One test sends tile centres through picking and back, tying the geometry to the tile
 * the user points at.
 */
#include "engine/render/3d/terrain3d.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/render/3d/orbit_camera.hpp"

namespace engine_render {
namespace {

using engine_assets::MaterialData;
using engine_assets::ModelData;
using engine_assets::Primitive;

// Level n lies at 5.12 + 0.96 * n, so level 1 is at 6.08.
constexpr float STEP = 0.96f;
constexpr float BASE = 5.12f;

// Seven slots, none filled, so every kind falls into the last bucket and gets the default
// material.
std::vector<std::optional<GroundKindMaterial>> empty_table() {
    return std::vector<std::optional<GroundKindMaterial>>(7);
}

// Allows for rounding, since most positions are sums of several floats.
void expect_near3(const std::array<float, 3>& a, std::array<float, 3> b) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(a[i], b[i], 1e-5f) << "component " << i;
}

TEST(TerrainMesh, SmoothMeshOfAThreeByTwoMap) {
    // Heights  0 10 20
    //          0 10 40
    const std::vector<std::uint8_t> h{0, 10, 20, 0, 10, 40};
    const Model m = build_terrain_mesh(h, 3, 2, 0.1f);
    ASSERT_EQ(m.vertices.size(), 6u);
    EXPECT_EQ(m.vertices[0].position, (engine_core::Vec3{-1.0f, 0.0f, -0.5f}));
    // Column 2, row 1: x is 2 - 1, the height is 40 * 0.1 and z is 1 - 0.5.
    EXPECT_EQ(m.vertices[5].position, (engine_core::Vec3{1.0f, 4.0f, 0.5f}));
    // Vertex 4 is column 1, row 1: halfway across three columns and at the end of two rows.
    EXPECT_EQ(m.vertices[4].uv, (std::array<float, 2>{0.5f, 1.0f}));
    // Corner (0, 0): x neighbour 10 - itself 0, z neighbour 0 - itself 0.
    const engine_core::Vec3 n = m.vertices[0].normal;
    // The unscaled normal is (-10 * 0.1, 2, 0), of length sqrt(5).
    const float len = std::sqrt(1.0f + 4.0f);
    EXPECT_NEAR(n.x, -1.0f / len, 1e-6f);
    EXPECT_NEAR(n.y, 2.0f / len, 1e-6f);
    EXPECT_NEAR(n.z, 0.0f, 1e-6f);
    // Two cells, with first corners 0 and 1 and the next row starting at 3.
    EXPECT_EQ(m.indices, (std::vector<std::uint32_t>{0, 3, 4, 0, 4, 1, 1, 4, 5, 1, 5, 2}));
}

// Equal heights cancel exactly, so the normal and tangent can be compared without a tolerance.
TEST(TerrainMesh, FlatGroundFacesUpWithTheUpTangent) {
    const std::vector<std::uint8_t> h(4, 7);
    const Model m = build_terrain_mesh(h, 2, 2, 0.08f);
    ASSERT_EQ(m.vertices.size(), 4u);
    EXPECT_EQ(m.indices.size(), 6u);
    for (const Vertex3d& v : m.vertices) {
        EXPECT_EQ(v.normal, (engine_core::Vec3{0, 1, 0}));
        EXPECT_EQ(v.tangent, (std::array<float, 4>{0, 0, -1, 1}));
    }
}

TEST(TerrainMesh, NarrowMapsHaveVerticesButNoTriangles) {
    // Each case needs either 0 or 3 samples, so this one grid is long enough for all of them.
    const std::vector<std::uint8_t> h(3, 0);
    struct Case {
        std::size_t w, d, vertices;
    };
    for (const Case c : {Case{0, 3, 0}, Case{3, 0, 0}, Case{1, 3, 3}, Case{3, 1, 3}}) {
        const Model m = build_terrain_mesh(h, c.w, c.d, 1.0f);
        EXPECT_EQ(m.vertices.size(), c.vertices) << c.w << "x" << c.d;
        EXPECT_TRUE(m.indices.empty());
        // The same bytes serve as kinds and heights. With fewer than two columns or rows there is
        // no cell to give a kind to.
        EXPECT_TRUE(build_terrain_model_data(h, h, c.w, c.d, 1.0f, empty_table()).primitives.empty());
    }
}

// Each call has exactly one short grid, so the message must name that one. The terrace builder
// reports only the number needed, not the number it got.
TEST(TerrainMeshDeathTest, ShortGridsFaultNamingTheGrid) {
    const std::vector<std::uint8_t> three(3, 0), four(4, 0);
    EXPECT_DEATH(build_terrain_mesh(three, 2, 2, 1.0f), "a 2x2 height grid needs 4 samples, got 3");
    EXPECT_DEATH(build_terrain_model_data(three, four, 2, 2, 1.0f, empty_table()),
                 "a 2x2 kind grid needs 4 samples, got 3");
    EXPECT_DEATH(build_terrain_tier_model_data(four, four, three, 2, 2, BASE, STEP, empty_table(), nullptr),
                 "a 2x2 ramp grid needs 4 values");
}

TEST(TerrainModelData, KindsWithoutMaterialShareTheLastPrimitive) {
    MaterialData sand;
    sand.base_color_factor = {1, 0.9f, 0.5f, 1};
    // Refers to the second of the slot's two images, so both must be carried over for the index to
    // hold.
    sand.base_color_texture = 1;
    const std::vector<engine_core::Rgba8Image> images(2, engine_core::Rgba8Image{1, 1, {1, 2, 3, 4}});
    auto table = empty_table();
    table[1] = GroundKindMaterial{&sand, images};
    // Cells take the kind of their first corner: sand, earth (no slot), 9 (no slot), sand.
    const std::vector<std::uint8_t> kinds{1, 0, 5, 9, 1, 5, 5, 5, 5};
    const std::vector<std::uint8_t> heights(9, 0);
    const ModelData data = build_terrain_model_data(kinds, heights, 3, 3, 0.08f, table);
    // Slot 1 gives the first primitive, and the kinds 0 and 9 together give the second; the other
    // slots have no cells and add nothing.
    ASSERT_EQ(data.primitives.size(), 2u);
    EXPECT_EQ(data.primitives[0].positions.size(), 8u);
    // The second quad repeats the first one's pattern, moved on by its four vertices.
    EXPECT_EQ(data.primitives[0].indices, (std::vector<std::uint32_t>{0, 2, 3, 0, 3, 1, 4, 6, 7, 4, 7, 5}));
    EXPECT_EQ(data.primitives[1].positions.size(), 8u);
    ASSERT_EQ(data.materials.size(), 2u);
    EXPECT_EQ(data.materials[0].base_color_factor, sand.base_color_factor);
    EXPECT_EQ(data.materials[1], default_terrain_material());
    // Both come from the sand slot; the default material brings no images.
    EXPECT_EQ(data.images.size(), 2u);
    // The second sand cell is (1, 1): corners (1, 1), (2, 1), (1, 2), (2, 2), texture every two tiles.
    expect_near3(data.primitives[0].positions[4], {0.0f, 0.0f, 0.0f});
    // Vertex 7 is the cell's last corner, grid point (2, 2), and half of that is (1, 1).
    EXPECT_EQ(data.primitives[0].uvs[7], (std::array<float, 2>{1.0f, 1.0f}));
}

TEST(TerrainModelData, FoldedTexturesPointPastTheImagesAlreadyThere) {
    MaterialData m;
    m.base_color_texture = 0;
    m.normal_texture = 1;
    const std::vector<engine_core::Rgba8Image> images(2, engine_core::Rgba8Image{1, 1, {0, 0, 0, 255}});
    const GroundKindMaterial slot{&m, images};
    // Three images and one material are already there, so the references 0 and 1 must become 3 and
    // 4 and the new material gets index 1.
    std::vector<engine_core::Rgba8Image> out_images(3);
    std::vector<MaterialData> out_materials(1);
    EXPECT_EQ(fold_material(&slot, out_images, out_materials), 1u);
    EXPECT_EQ(out_materials[1].base_color_texture, 3u);
    EXPECT_EQ(out_materials[1].normal_texture, 4u);
    // A reference that was never set must not turn into a number by the shift.
    EXPECT_FALSE(out_materials[1].emissive_texture);
    EXPECT_EQ(out_images.size(), 5u);
    // Without a slot a default material is still appended, while the images stay as they were.
    EXPECT_EQ(fold_material(nullptr, out_images, out_materials), 2u);
    EXPECT_EQ(out_materials[2], default_terrain_material());
    EXPECT_EQ(out_images.size(), 5u);
}

// The tier map's wall primitive, or none.
const Primitive* walls_of(const ModelData& data, std::size_t tops) {
    // Walls follow the tops, so the caller passes how many top primitives to skip. The result
    // points into data, which must outlive it.
    return data.primitives.size() > tops ? &data.primitives[tops] : nullptr;
}

TEST(TerracedTerrain, RampsClimbTowardTheSideTheyName) {
    const float lo = BASE, hi = BASE + STEP;
    struct Case {
        std::uint8_t ramp;
        std::array<float, 4> corners;
    };
    // Besides the four ramps, the bytes 0, 5 and 255 must all give a flat tile.
    for (const Case c : {Case{1, {hi, hi, lo, lo}}, Case{2, {lo, hi, lo, hi}}, Case{3, {lo, lo, hi, hi}},
                         Case{4, {hi, lo, hi, lo}}, Case{0, {lo, lo, lo, lo}}, Case{5, {lo, lo, lo, lo}},
                         Case{255, {lo, lo, lo, lo}}})
        EXPECT_EQ(tier_corner_heights(0, c.ramp, BASE, STEP), c.corners) << int(c.ramp);
    // A negative level goes below the base: 5.12 - 2 * 0.96 is 3.2.
    EXPECT_FLOAT_EQ(tier_corner_heights(static_cast<std::int8_t>(-2), 0, BASE, STEP)[0], BASE - 2 * STEP);
}

// With every tile at level 3 the lowest level is 3 as well, so the border has nothing to drop to
// and gets no walls either.
TEST(TerracedTerrain, ALevelMapHasOnlyFlatTops) {
    const std::vector<std::uint8_t> kinds(6, 0), levels(6, 3), ramps(6, 0);
    const ModelData data =
        build_terrain_tier_model_data(kinds, levels, ramps, 3, 2, BASE, STEP, empty_table(), nullptr);
    ASSERT_EQ(data.primitives.size(), 1u);
    const Primitive& top = data.primitives[0];
    // Six tiles with four vertices and six indices each; tiles share no vertices.
    EXPECT_EQ(top.positions.size(), 24u);
    EXPECT_EQ(top.indices.size(), 36u);
    for (std::size_t i = 0; i < top.normals.size(); ++i) {
        EXPECT_EQ(top.normals[i], (std::array<float, 3>{0, 1, 0}));
        EXPECT_EQ(top.tangents[i], (std::array<float, 4>{0, 0, -1, 1}));
        EXPECT_FLOAT_EQ(top.positions[i][1], BASE + 3 * STEP);
    }
}

TEST(TerracedTerrain, PlateausLineUpWithTheTilesPickingUses) {
    // 4 x 3 map: every tile's top is centred where picking puts the tile.
    const std::vector<std::uint8_t> kinds(12, 0), levels(12, 0), ramps(12, 0);
    const ModelData data =
        build_terrain_tier_model_data(kinds, levels, ramps, 4, 3, 0.0f, STEP, empty_table(), nullptr);
    ASSERT_EQ(data.primitives.size(), 1u);
    const Primitive& top = data.primitives[0];
    ScenePick pick;
    pick.camera.distance = 12.0f;
    pick.viewport_width = 320;
    pick.viewport_height = 240;
    pick.map_width = 4;
    pick.map_height = 3;
    for (std::uint32_t z = 0; z < 3; ++z)
        for (std::uint32_t x = 0; x < 4; ++x) {
            // All tiles are in one bucket, so they follow each other row by row, four vertices
            // apiece.
            const std::size_t base = (z * 4 + x) * 4;
            // The average of the four corners is the tile's centre.
            float cx = 0, cz = 0;
            for (std::size_t c = 0; c < 4; ++c) {
                cx += top.positions[base + c][0] / 4;
                cz += top.positions[base + c][2] / 4;
            }
            EXPECT_FLOAT_EQ(cx, static_cast<float>(x) - 1.5f);
            EXPECT_FLOAT_EQ(cz, static_cast<float>(z) - 1.0f);
            // Goes from the world point to the viewport and back to a tile; y is 0 because base
            // height and level are both 0.
            const auto at = pick.project({cx, 0.0f, cz});
            ASSERT_TRUE(at);
            EXPECT_EQ(pick.tile_at(at->x, at->y), (Tile{x, z}));
        }
    // Corner positions: NW, NE, SW, SE of tile (0, 0), half a unit around its centre.
    expect_near3(top.positions[0], {-2.0f, 0.0f, -1.5f});
    expect_near3(top.positions[3], {-1.0f, 0.0f, -0.5f});
}

TEST(TerracedTerrain, AHighTileInTheMiddleGetsFourOutwardWallsOfOneStep) {
    std::vector<std::uint8_t> levels(9, 0);
    // Entry 4 of a 3 x 3 grid is tile (1, 1), so all four neighbours lie inside the map.
    levels[4] = 1;
    const std::vector<std::uint8_t> kinds(9, 0), ramps(9, 0);
    const ModelData data =
        build_terrain_tier_model_data(kinds, levels, ramps, 3, 3, BASE, STEP, empty_table(), nullptr);
    const Primitive* walls = walls_of(data, 1);
    ASSERT_NE(walls, nullptr);
    ASSERT_EQ(walls->positions.size(), 16u);
    ASSERT_EQ(data.materials.size(), 2u);
    // The tops took material 0, and the walls get a default material of their own.
    EXPECT_EQ(walls->material, 1u);
    // The order in which a tile's sides are built: north, south, west, east.
    const std::array<std::array<float, 3>, 4> normals{{{0, 0, -1}, {0, 0, 1}, {-1, 0, 0}, {1, 0, 0}}};
    for (std::size_t w = 0; w < 4; ++w) {
        // Start beyond any height in the map, so the first corner replaces both.
        float top = -1e9f, bottom = 1e9f;
        for (std::size_t c = 0; c < 4; ++c) {
            EXPECT_EQ(walls->normals[w * 4 + c], normals[w]);
            top = std::max(top, walls->positions[w * 4 + c][1]);
            bottom = std::min(bottom, walls->positions[w * 4 + c][1]);
        }
        EXPECT_FLOAT_EQ(top - bottom, STEP);
        // The winding faces along the normal.
        const auto& p0 = walls->positions[walls->indices[w * 6]];
        const auto& p1 = walls->positions[walls->indices[w * 6 + 1]];
        const auto& p2 = walls->positions[walls->indices[w * 6 + 2]];
        // The cross product of the first triangle's two edges points to the side it faces, so its
        // dot product with the stored normal must be positive.
        const std::array<float, 3> e1{p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
        const std::array<float, 3> e2{p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
        const std::array<float, 3> n{e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                                     e1[0] * e2[1] - e1[1] * e2[0]};
        EXPECT_GT(n[0] * normals[w][0] + n[1] * normals[w][1] + n[2] * normals[w][2], 0.0f) << "wall " << w;
    }
    // The north wall runs along the tile's north edge, z = -0.5.
    EXPECT_FLOAT_EQ(walls->positions[0][2], -0.5f);
}

TEST(TerracedTerrain, BorderWallsDropToTheLowestLevel) {
    // 2 x 1: tile 0 at the lowest level, tile 1 one higher. Tile 1 gets north, south, east border
    // walls and a west wall down onto tile 0; tile 0 gets none.
    const std::vector<std::uint8_t> kinds(2, 0), levels{0, 1}, ramps(2, 0);
    const ModelData data =
        build_terrain_tier_model_data(kinds, levels, ramps, 2, 1, BASE, STEP, empty_table(), nullptr);
    const Primitive* walls = walls_of(data, 1);
    ASSERT_NE(walls, nullptr);
    ASSERT_EQ(walls->positions.size(), 16u);
    for (const auto& p : walls->positions) {
        // The edge between the two tiles is x = 0, so a vertex left of it would belong to a wall
        // of tile 0.
        EXPECT_GE(p[0], 0.0f - 1e-6f);
        // Border walls and the wall onto tile 0 end at the same height here, since tile 0 is at
        // the lowest level.
        EXPECT_TRUE(std::abs(p[1] - BASE) < 1e-5f || std::abs(p[1] - (BASE + STEP)) < 1e-5f);
    }
}

TEST(TerracedTerrain, ARampBesideALowerTileGetsATriangularWall) {
    // Tile 0 ramps north, tile 1 east of it lies flat at the ramp's lower level.
    const std::vector<std::uint8_t> kinds(2, 0), levels{0, 0}, ramps{RAMP_NORTH, 0};
    const ModelData data =
        build_terrain_tier_model_data(kinds, levels, ramps, 2, 1, BASE, STEP, empty_table(), nullptr);
    const Primitive* walls = walls_of(data, 1);
    ASSERT_NE(walls, nullptr);
    // Only the east wall of the ramp: its north border wall and west border wall stand too.
    std::vector<std::size_t> east;
    for (std::size_t w = 0; w < walls->positions.size() / 4; ++w)
        if (walls->normals[w * 4] == (std::array<float, 3>{1, 0, 0})) east.push_back(w);
    // Tile 1 is flat at the lowest level and has no walls, so the single east-facing one belongs
    // to the ramp.
    ASSERT_EQ(east.size(), 1u);
    const std::size_t w = east[0];
    // A0, A1, B1, B0: full step at NE (z = -0.5), no height at SE.
    expect_near3(walls->positions[w * 4 + 0], {0.0f, BASE, -0.5f});
    expect_near3(walls->positions[w * 4 + 1], {0.0f, BASE + STEP, -0.5f});
    expect_near3(walls->positions[w * 4 + 2], {0.0f, BASE, 0.5f});
    expect_near3(walls->positions[w * 4 + 3], {0.0f, BASE, 0.5f});
}

TEST(TerracedTerrain, EqualEdgeSumsBuildNoWall) {
    // A north ramp beside a south ramp: the shared edge runs hi to lo on one side and lo to hi on
    // the other, the same sum, so neither gets a wall there.
    const std::vector<std::uint8_t> kinds(2, 0), levels{0, 0}, ramps{RAMP_NORTH, RAMP_SOUTH};
    const ModelData data =
        build_terrain_tier_model_data(kinds, levels, ramps, 2, 1, BASE, STEP, empty_table(), nullptr);
    const Primitive* walls = walls_of(data, 1);
    // Both ramps still have border walls, so the loop below has something to look at.
    ASSERT_NE(walls, nullptr);
    for (std::size_t w = 0; w < walls->positions.size() / 4; ++w) {
        // A wall stands on the shared edge only if all four corners have x = 0; north and south
        // walls merely touch it with two.
        bool on_shared_edge = true;
        for (std::size_t c = 0; c < 4; ++c)
            on_shared_edge = on_shared_edge && walls->positions[w * 4 + c][0] == 0.0f;
        EXPECT_FALSE(on_shared_edge) << "wall " << w << " stands on the shared edge x = 0";
    }
}

TEST(TerracedTerrain, WallTexturesTurnByTileAndSideAndRepeat) {
    std::vector<std::uint8_t> levels(9, 0);
    levels[4] = 2;
    const std::vector<std::uint8_t> kinds(9, 0), ramps(9, 0);
    // Built twice from the same grids and compared whole, so a turn or offset that varied between
    // calls would show.
    const ModelData a =
        build_terrain_tier_model_data(kinds, levels, ramps, 3, 3, BASE, STEP, empty_table(), nullptr);
    const ModelData b =
        build_terrain_tier_model_data(kinds, levels, ramps, 3, 3, BASE, STEP, empty_table(), nullptr);
    EXPECT_EQ(a, b);
    const WallTextureTurn t = wall_texture_turn(1, 1, 0);
    // The hash worked out by hand for tile (1, 1), side 0. Both coordinates are 1, so their
    // multipliers are simply added, and side 0 adds nothing.
    std::uint32_t h = 374761393u + 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    EXPECT_EQ(t.quarter_turns, (h >> 16) & 3u);
    EXPECT_FLOAT_EQ(t.offset_u, static_cast<float>(((h >> 16) ^ h) & 0xFFu) / 256.0f);
    // One differing side is enough, since two sides may by chance get the same turn.
    bool differs = false;
    for (std::uint32_t side = 1; side < 4; ++side) {
        const WallTextureTurn o = wall_texture_turn(1, 1, side);
        differs = differs || o.quarter_turns != t.quarter_turns || o.offset_u != t.offset_u;
    }
    EXPECT_TRUE(differs);
}

TEST(TerracedTerrain, EmptyMapsHaveNothingAndOneWideMapsStillGetWalls) {
    const std::vector<std::uint8_t> grid(3, 0);
    // A width of 0 needs no samples, so the three given are ignored and not even a default
    // material is made.
    EXPECT_TRUE(build_terrain_tier_model_data(grid, grid, grid, 0, 3, BASE, STEP, empty_table(), nullptr)
                    .materials.empty());
    // One column of three tiles with the middle one raised. The smooth builders make no triangles
    // at this width, but here each tile has a top of its own, 12 vertices in all.
    const std::vector<std::uint8_t> levels{0, 1, 0};
    const ModelData one =
        build_terrain_tier_model_data(grid, levels, grid, 1, 3, BASE, STEP, empty_table(), nullptr);
    ASSERT_EQ(one.primitives.size(), 2u);
    EXPECT_EQ(one.primitives[0].positions.size(), 12u);
    // The raised tile: west, east, north and south walls.
    EXPECT_EQ(one.primitives[1].positions.size(), 16u);
}

TEST(TerracedTerrain, TheCliffMaterialDressesTheWalls) {
    MaterialData rock;
    rock.base_color_texture = 0;
    const std::vector<engine_core::Rgba8Image> image(1, engine_core::Rgba8Image{1, 1, {9, 9, 9, 255}});
    const GroundKindMaterial cliff{&rock, image};
    auto table = empty_table();
    // The tops use the same material and image as the cliff, yet each use is folded separately.
    // The walls' copy therefore refers to image 1, and the image is stored twice.
    table[0] = GroundKindMaterial{&rock, image};
    const std::vector<std::uint8_t> kinds(2, 0), levels{0, 1}, ramps(2, 0);
    const ModelData data =
        build_terrain_tier_model_data(kinds, levels, ramps, 2, 1, BASE, STEP, table, &cliff);
    ASSERT_EQ(data.materials.size(), 2u);
    EXPECT_EQ(data.materials[1].base_color_texture, 1u);
    EXPECT_EQ(data.images.size(), 2u);
}

}  // namespace
}  // namespace engine_render
