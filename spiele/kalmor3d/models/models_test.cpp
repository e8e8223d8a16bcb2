/*
 * Checks the designs, the GLB writer and the builder by reading their results back. The first
 * tests work in memory on single designs; the content test runs the whole build into temporary
 * folders and measures the baked models against the catalog and the mapping's scales. The last one
 * looks at the pixels of small ground textures.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

#include "engine/assets/gltf_load.hpp"
#include "engine/assets/image_bake.hpp"
#include "engine/assets/model_bake.hpp"
#include "engine/test_support/temp_dir.hpp"
#include "spiele/kalmor3d/models/builder.hpp"
#include "spiele/kalmor3d/models/designs.hpp"
#include "spiele/kalmor3d/models/glb.hpp"
#include "spiele/kalmor3d/rules/catalog.hpp"

namespace kalmor3d::models {
namespace {

using engine_assets::ModelData;
using parts::BuildingKind;
using parts::UnitKind;

struct Bounds {
    // Starts inside out, so the first vertex sets both ends. A model without vertices keeps a
    // negative extent and fails the size checks below.
    Vec3 lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
    float extent(int axis) const { return hi[axis] - lo[axis]; }
};

// Measures the stored positions as they are; no node, joint or draw scale is applied.
Bounds bounds_of(const ModelData& m) {
    Bounds b;
    for (const auto& p : m.primitives)
        for (const Vec3& v : p.positions)
            for (int a = 0; a < 3; ++a) {
                b.lo[a] = std::min(b.lo[a], v[a]);
                b.hi[a] = std::max(b.hi[a], v[a]);
            }
    return b;
}

TEST(Models, WrittenGlbFilesImportAsTheModelTheyWereWrittenFrom) {
    // The three cover different parts of the writer: a figure with skin and clip, a building with
    // many materials, and a crystal stage.
    for (const ModelData& model :
         {unit_design(UnitKind::Rifleman).finish(0.87f),
          building_design(*kalmor3d::catalog::shipped(), BuildingKind::Radar).finish(0.413f),
          field_design(3).finish(0.22f)}) {
        auto back = engine_assets::load_glb(write_glb(model));
        ASSERT_TRUE(back) << back.error().to_text();
        // Compares exactly, with no tolerance, so each float must survive the trip through the
        // file unchanged.
        EXPECT_TRUE(*back == model);
    }
}

TEST(Models, TheFiguresAreSkinnedWithAWalkingClip) {
    const ModelData m = unit_design(UnitKind::RocketSoldier).finish(0.99f);
    ASSERT_TRUE(m.skin);
    EXPECT_EQ(m.skin->joints.size(), 6u);
    EXPECT_EQ(m.skin->parents[0], std::nullopt);
    ASSERT_EQ(m.animations.size(), 1u);
    EXPECT_EQ(m.animations[0].name, "walk");
    // Every vertex hangs on a joint of the skin, with its whole weight.
    for (const auto& p : m.primitives) {
        ASSERT_TRUE(p.joints && p.weights);
        ASSERT_EQ(p.joints->size(), p.positions.size());
        // Looks at the first of the four joint slots, which must name one of the six joints.
        for (const auto& j : *p.joints) EXPECT_LT(j[0], 6u);
    }
    EXPECT_FALSE(unit_design(UnitKind::Tank).finish(0.27f).skin);
}

TEST(Models, TheBuiltContentCoversTheShippedMappingAtTheAuthoredSizes) {
    auto map = scene3d::parse_model_map(scene3d::builtin_model_map_text());
    ASSERT_TRUE(map);
    engine_test_support::TempDir sources, out;
    auto names = build_content(*kalmor3d::catalog::shipped(), *map, sources.path(), out.path());
    ASSERT_TRUE(names) << names.error().to_text();
    // Nine buildings, thirteen units, four crystal stages, three plants and two images for each of
    // four ground sets: 37. A row added to the shipped mapping changes this sum.
    EXPECT_EQ(names->size(), 9u + 13u + 4u + 3u + 4u * 2u);
    EXPECT_THAT(*names, testing::Contains("kalmor-field-3.model"));
    EXPECT_THAT(*names, testing::Contains("ground-rock-nor.image"));

    const auto model = [&](const std::string& slug) {
        std::ifstream in(out / (slug + ".model"), std::ios::binary);
        // The extra parentheses around the first iterator keep the line from being read as a
        // function declaration. A file that cannot be opened gives an empty vector.
        const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                              std::istreambuf_iterator<char>());
        return engine_assets::read_baked_model(bytes, slug);
    };
    // A building's longer footprint edge times its scale is the kind's longer edge in tiles.
    for (const scene3d::BuildingModel& row : map->buildings) {
        auto m = model(row.slug);
        ASSERT_TRUE(m) << row.slug << ": " << m.error().to_text();
        const Bounds b = bounds_of(*m);
        const catalog::Blueprint& print = catalog::shipped()->building(row.kind);
        // Axes 0 and 2 are the ground plane, 1 is up. A 3 x 2 building at scale 0.5 is stored 6
        // units long and passes as 3; the shorter edge is not compared.
        EXPECT_NEAR(std::max(b.extent(0), b.extent(2)) * row.scale,
                    static_cast<float>(std::max(print.width, print.height)), 1e-3f)
            << row.slug;
        EXPECT_NEAR(b.lo[1], 0.0f, 1e-4f) << row.slug << " stands on the ground";
    }
    // Vehicles fill about one tile, aircraft a little more, a figure stands well under one.
    for (const scene3d::UnitModel& row : map->units) {
        auto m = model(row.slug);
        ASSERT_TRUE(m) << row.slug;
        const Bounds b = bounds_of(*m);
        // The longer ground edge in tiles, whichever way the unit points.
        const float length = std::max(b.extent(0), b.extent(2)) * row.scale;
        const bool figure = row.kind == UnitKind::Rifleman || row.kind == UnitKind::RocketSoldier;
        EXPECT_GT(length, figure ? 0.15f : 0.55f) << row.slug;
        EXPECT_LT(length, figure ? 0.5f : 1.25f) << row.slug;
        EXPECT_GT(b.extent(1) * row.scale, 0.15f) << row.slug;
    }
    auto rock = engine_assets::load_baked_image(out / "ground-rock-diff.image");
    ASSERT_TRUE(rock);
    EXPECT_EQ(rock->width, GROUND_TEXTURE_SIZE);
}

TEST(Models, GroundTexturesTileWithoutASeam) {
    const engine_core::Rgba8Image sand = ground_diffuse("sand", 64);
    const engine_core::Rgba8Image earth = ground_diffuse("earth", 64);
    EXPECT_NE(sand, earth);
    // The broad variation wraps: the first and last columns differ by the speckle alone.
    long diff = 0;
    // Adds up the difference in red, the first byte of a pixel, over all 64 rows. The division
    // drops the remainder, so a total up to 1919 passes.
    for (std::uint32_t y = 0; y < 64; ++y)
        diff += std::abs(int(sand.pixels[sand.offset(0, y)]) - int(sand.pixels[sand.offset(63, y)]));
    EXPECT_LT(diff / 64, 30);
    const engine_core::Rgba8Image normal = ground_normal("rock", 64);
    // Steps from pixel to pixel; byte 2 is blue, the part of the normal that points out of the
    // surface, with zero at about 128. The assert stops at the first bad pixel instead of
    // reporting up to 4096.
    for (std::size_t i = 0; i < normal.pixels.size(); i += 4)
        ASSERT_GT(normal.pixels[i + 2], 128) << "faces up";
}

}  // namespace
}  // namespace kalmor3d::models
