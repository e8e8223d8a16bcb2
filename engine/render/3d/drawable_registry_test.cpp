/*
 * Builds registries on a headless GPU and checks what each id answers, which builder the terrain
 * comes from and what resolving makes of a frame's lists. The helpers make one-triangle primitives
 * and sources that hold only a material, so the expected drawable counts can be worked out by
 * hand. Each test builds its registry through the fixture, which owns the renderer. The last test
 * also draws a terraced map with translucent marks and compares the pixels with a stored image.
 */
#include "engine/render/3d/drawable_registry.hpp"

#include <gtest/gtest.h>

#include "engine/render/3d/billboard.hpp"
#include "engine/render/3d/terrain3d.hpp"
#include "engine/test_support/golden.hpp"
#include "engine/test_support/gpu.hpp"

namespace engine_render {
namespace {

using engine_assets::MaterialData;
using engine_assets::ModelData;
using engine_assets::Primitive;
using engine_gpu::RenderTarget;

// With no metalness the base colour acts as the diffuse colour, so surfaces show the colour they
// are given.
MaterialData coloured(std::array<float, 4> rgba) {
    MaterialData m;
    m.base_color_factor = rgba;
    m.metallic_factor = 0.0f;
    m.roughness_factor = 0.7f;
    return m;
}

// Sets positions only, so models made from it also cover primitives without normals, texture
// coordinates or indices. The x offset sets the triangles side by side.
Primitive triangle(float x) {
    Primitive p;
    p.positions = {{x, 0, 0}, {x + 1, 0, 0}, {x, 1, 0}};
    return p;
}

// A model of `primitives` triangles with one material each.
ModelSource model_of(std::size_t primitives) {
    ModelSource s;
    for (std::size_t i = 0; i < primitives; ++i) {
        s.model.primitives.push_back(triangle(static_cast<float>(i)));
        // Primitive i names material i, which the next line appends, so the index is valid once
        // the model is complete.
        s.model.primitives.back().material = i;
        s.model.materials.push_back(coloured({1, 0, 0, 1}));
    }
    return s;
}

// Has no primitives: under an id from 3 to 9 it supplies a ground kind's material, and under
// another id it would draw nothing.
ModelSource material_only(std::array<float, 4> rgba) {
    ModelSource s;
    s.model.materials.push_back(coloured(rgba));
    return s;
}

class RegistryTest : public engine_test_support::HeadlessTest {
protected:
    // The base class goes first because the renderer is built from ctx().
    void SetUp() override {
        HeadlessTest::SetUp();
        renderer_.emplace(ShadowedModelRenderer(ctx()));
    }
    void TearDown() override {
        // Released while the base fixture is still set up, the reverse of SetUp.
        renderer_.reset();
        HeadlessTest::TearDown();
    }
    engine_core::Result<DrawableRegistry> build(const TerrainSource& terrain,
                                                std::span<const ModelSourceEntry> sources) {
        return DrawableRegistry::with_sources(ctx(), *renderer_, terrain, sources);
    }
    // Optional because it can only be created in SetUp, after the fixture has been constructed.
    std::optional<ShadowedModelRenderer> renderer_;
};

TEST_F(RegistryTest, IdsAnswerBuiltinsTerrainAndModelsButNeverGroundKinds) {
    // Id 12 comes twice, 5 is a ground kind and 0 collides with the builtin ground quad.
    const std::vector<ModelSourceEntry> sources{
        {12, model_of(2)}, {5, model_of(1)}, {12, model_of(3)}, {0, model_of(1)}};
    auto reg = build({}, sources);
    ASSERT_TRUE(reg) << reg.error().message;
    EXPECT_EQ(reg->drawables(0).size(), 1u);
    EXPECT_EQ(reg->drawables(0).data(), &reg->builtins[0]);
    EXPECT_EQ(reg->drawables(1).data(), &reg->builtins[1]);
    // Six faces of two triangles with three indices each.
    EXPECT_EQ(reg->drawables(1)[0].index_count, 36u);
    // An empty TerrainSource has no kinds grid, so there is no terrain.
    EXPECT_TRUE(reg->drawables(2).empty());
    EXPECT_TRUE(reg->drawables(5).empty());
    // Two drawables from the first entry for 12, not the three of the second.
    EXPECT_EQ(reg->drawables(12).size(), 2u);
    EXPECT_TRUE(reg->drawables(13).empty());
    // Both entries for 12 and the one under 0 are uploaded, in order.
    ASSERT_EQ(reg->models.size(), 3u);
    // Index 1 is the second entry for 12, since the source under 5 went to the kind table and
    // takes no place among the models.
    EXPECT_EQ(reg->models[1].second.size(), 3u);
    // The drawable keeps the model it was built from, so geometry can be compared without reading
    // anything back from the GPU.
    EXPECT_EQ(reg->builtins[0].model, ground_quad_model());
}

TEST_F(RegistryTest, TheTerrainBuilderFollowsTheMapAndTheKindMaterials) {
    // A 3 x 3 map that mixes kinds 0 and 1, with uniform heights and, for the terraced case, one
    // raised tile in the middle.
    const std::vector<std::uint8_t> kinds{0, 1, 0, 1, 1, 0, 0, 1, 0}, heights(9, 3),
        levels{0, 0, 0, 0, 1, 0, 0, 0, 0}, ramps(9, 0);
    TerrainSource smooth{kinds, heights, 3, 3, std::nullopt, {}};
    // With no kind material at all, the whole map becomes a single mesh.
    auto plain = build(smooth, {});
    ASSERT_TRUE(plain);
    ASSERT_EQ(plain->drawables(2).size(), 1u);
    // 0.08 is the default height_scale, which the smooth source leaves alone; a new default would
    // have to be changed here as well.
    EXPECT_EQ(plain->drawables(2)[0].model, build_terrain_mesh(heights, 3, 3, 0.08f));

    // Id 4 fills slot 1, the material of kind 1. One filled slot is enough to switch to the
    // builder that splits the map by kind.
    const std::vector<ModelSourceEntry> sand{{4, material_only({0.9f, 0.8f, 0.5f, 1})}};
    auto per_kind = build(smooth, sand);
    ASSERT_TRUE(per_kind);
    // Sand cells and the rest (earth without a material) in two primitives.
    EXPECT_EQ(per_kind->drawables(2).size(), 2u);
    EXPECT_TRUE(per_kind->models.empty());

    TerrainSource tiers = smooth;
    // Setting levels is what selects the terraced builder; the heights stay in the source but are
    // no longer read.
    tiers.levels = levels;
    tiers.ramps = ramps;
    auto terraced = build(tiers, sand);
    ASSERT_TRUE(terraced);
    // Sand tops, earth tops, the raised tile's walls.
    ASSERT_EQ(terraced->drawables(2).size(), 3u);
    // The middle tile stands above its four neighbours: four walls of two triangles with three
    // indices each make 24.
    EXPECT_EQ(terraced->drawables(2)[2].index_count, 24u);

    // Kind materials alone make no terrain without a kinds grid.
    EXPECT_TRUE(build({}, sand)->drawables(2).empty());
}

TEST_F(RegistryTest, ABrokenSourceFailsTheWholeBuild) {
    ModelSource bad = model_of(1);
    // The source has a single material, index 0, so 4 names nothing.
    bad.model.primitives[0].material = 4;
    // The valid source comes first and is built before 11 fails, yet the caller gets an error and
    // no partial registry.
    const std::vector<ModelSourceEntry> sources{{10, model_of(1)}, {11, bad}};
    const auto reg = build({}, sources);
    ASSERT_FALSE(reg);
    EXPECT_EQ(reg.error().code, engine_core::ErrorCode::MODEL_INVALID);
    EXPECT_EQ(reg.error().message, "a primitive names material 4, which does not exist");
}

TEST_F(RegistryTest, ResolvingKeepsListOrderAndSkipsWhatHasNoModel) {
    const std::vector<ModelSourceEntry> sources{{12, model_of(2)}, {7, material_only({1, 1, 1, 1})}};
    auto reg = build({}, sources);
    ASSERT_TRUE(reg);
    const auto twelve = reg->drawables(12);
    Scene3dFrame frame;
    // Id 40 was not registered. The two instances of 12 have two drawables each, which makes four
    // objects.
    frame.instances = {{12, {1, 0, 0}, 0, 1}, {40, {2, 0, 0}, 0, 1}, {12, {3, 0, 0}, 0, 1}};
    const auto objects = resolve_instances(frame, *reg);
    ASSERT_EQ(objects.size(), 4u);
    // Drawables vary fastest: both of the first instance, then both of the third.
    const std::array<const ShadowDrawModel*, 4> order{&twelve[0], &twelve[1], &twelve[0], &twelve[1]};
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(objects[i].drawable, order[i]) << i;
    // The skipped instance leaves no gap, so object 2 already belongs to instance 2.
    EXPECT_EQ(objects[2].model, frame.instances[2].model_matrix());

    // The two entries for 12 stand on either side of 40 and must still end up in one list. 40 has
    // no model and 7 is a ground kind, so only the two drawables of 12 give groups.
    frame.instanced = {
        {12, {1, 0, 0}, 0, 1}, {40, {0, 0, 0}, 0, 1}, {12, {5, 0, 0}, 0.5f, 2}, {7, {0, 0, 0}, 0, 1}};
    const auto groups = resolve_instanced(frame, *reg);
    ASSERT_EQ(groups.size(), 2u);
    for (std::size_t g = 0; g < 2; ++g) {
        EXPECT_EQ(groups[g].drawable, &twelve[g]);
        EXPECT_EQ(groups[g].instances,
                  (std::vector<Mat4>{frame.instanced[0].model_matrix(), frame.instanced[2].model_matrix()}));
    }

    // Two pairs for the drawables of 12, then one for the ground quad under id 0, since 12 appears
    // first.
    frame.foliage = {{12, {1, 2, 3}, 0.5f, 2, 0.7f, 1.5f}, {0, {0, 0, 0}, 0, 1, 0, 0}};
    const auto foliage = resolve_foliage(frame, *reg);
    ASSERT_EQ(foliage.size(), 3u);
    EXPECT_EQ(foliage[0].second[0].base, (Float3{1, 2, 3}));
    EXPECT_EQ(foliage[0].second[0].phase, 1.5f);
    EXPECT_EQ(foliage[2].first, &reg->builtins[0]);
}

TEST_F(RegistryTest, TerracedTerrainWithRampsUnderAGroundOverlay) {
    // 6 x 5 map: a two-level plateau in the middle with ramps up from the north and the east, a
    // water channel along the south and a road along the west.
    constexpr std::size_t MW = 6, MD = 5;
    // Row-major with six entries per row, so tile (x, z) is at z * 6 + x and the single 2, at
    // index 14, is tile (2, 2). The last row is level -1, stored as the byte 255.
    const std::vector<std::uint8_t> levels{0,
                                           0,
                                           0,
                                           0,
                                           0,
                                           0,  //
                                           0,
                                           1,
                                           1,
                                           1,
                                           0,
                                           0,  //
                                           0,
                                           1,
                                           2,
                                           1,
                                           0,
                                           0,  //
                                           0,
                                           1,
                                           1,
                                           1,
                                           0,
                                           0,  //
                                           static_cast<std::uint8_t>(-1),
                                           static_cast<std::uint8_t>(-1),
                                           static_cast<std::uint8_t>(-1),
                                           static_cast<std::uint8_t>(-1),
                                           static_cast<std::uint8_t>(-1),
                                           static_cast<std::uint8_t>(-1)};
    std::vector<std::uint8_t> ramps(MW * MD, 0);
    ramps[0 * MW + 2] = RAMP_SOUTH;  // climbs from row 0 onto the plateau
    ramps[2 * MW + 4] = RAMP_WEST;   // climbs from the east onto it
    ramps[1 * MW + 2] = RAMP_SOUTH;  // from level 1 up to the top
    std::vector<std::uint8_t> kinds(MW * MD, 0);
    for (std::size_t x = 0; x < MW; ++x) kinds[4 * MW + x] = 4;  // water
    // Stops before row 4, so the corner tile (0, 4) stays water.
    for (std::size_t z = 0; z < 4; ++z) kinds[z * MW] = 6;       // road
    kinds[2 * MW + 2] = 1;                                       // sand on top
    // The terraced builder is not given the heights, so their values do not matter here.
    const std::vector<std::uint8_t> heights(MW * MD, 0);
    // With base height 0 and a step of 0.5, level 1 lies at 0.5, which the height of the second
    // mark relies on.
    TerrainSource terrain{kinds, heights, MW, MD, levels, ramps, 0.0f, 0.5f, 0.08f};
    // Ids are written as 3 plus the kind. The source under 3 + 3 fills the cliff slot as well.
    const std::vector<ModelSourceEntry> sources{{3 + 0, material_only({0.42f, 0.5f, 0.28f, 1})},
                                                {3 + 1, material_only({0.85f, 0.76f, 0.5f, 1})},
                                                {3 + 3, material_only({0.45f, 0.4f, 0.36f, 1})},
                                                {3 + 4, material_only({0.2f, 0.35f, 0.6f, 1})},
                                                {3 + 6, material_only({0.35f, 0.33f, 0.3f, 1})}};
    auto reg = build(terrain, sources);
    ASSERT_TRUE(reg) << reg.error().message;

    constexpr std::uint32_t W = 192, H = 144;
    Scene3dFrame frame;
    frame.camera.target = {0, 0.3f, 0};
    frame.camera.yaw = 0.6f;
    frame.camera.pitch = 0.75f;
    frame.camera.distance = 8.5f;
    // Id 2 is the terrain, placed once at the origin without rotation or scaling.
    frame.instances = {{2, {0, 0, 0}, 0, 1}};
    // A translucent placement mark over tile (4, 0) and a red one over tile (1, 3), each a
    // tile-sized square at the tile's height, centred where picking puts the tile.
    const auto square = [&](std::size_t x, std::size_t z, float y, std::array<float, 4> c) {
        // Centres the 6 x 5 map on the origin: columns run from -2.5 to 2.5 and rows from -2 to 2,
        // so tile (4, 0) is centred on (1.5, -2).
        const float cx = static_cast<float>(x) - 2.5f, cz = static_cast<float>(z) - 2.0f;
        const std::array<Float3, 4> p{{{cx - 0.5f, y, cz - 0.5f},
                                       {cx + 0.5f, y, cz - 0.5f},
                                       {cx + 0.5f, y, cz + 0.5f},
                                       {cx - 0.5f, y, cz + 0.5f}}};
        // Two triangles without an index buffer. The order 0, 2, 1 gives a cross product along +y,
        // so both face up.
        for (const int i : {0, 2, 1, 0, 3, 2})
            frame.ground_overlay.push_back({p[static_cast<std::size_t>(i)], c});
    };
    // Each mark floats 0.01 above its tile, level 0 here and level 1 for the next, because
    // coplanar surfaces would fight over the depth test.
    square(4, 0, 0.01f, {0.2f, 1.0f, 0.3f, 0.5f});
    square(1, 3, 0.51f, {1.0f, 0.15f, 0.1f, 0.55f});
    const auto objects = resolve_instances(frame, *reg);
    ASSERT_EQ(objects.size(), reg->drawables(2).size());
    SkyEnvironment env;
    env.ambient = {0.3f, 0.32f, 0.36f};
    env.ground_ambient = {0.12f, 0.1f, 0.08f};
    env.clear_color = {0.07f, 0.08f, 0.1f};
    env.tonemap = true;
    const RenderTarget target = RenderTarget(ctx(), W, H);
    const engine_gpu::ShadowMap shadow_map = engine_gpu::ShadowMap(ctx(), engine_gpu::SHADOW_MAP_SIZE);
    // The cast avoids integer division, which would turn 192 / 144 into 1 instead of 1.33.
    const Mat4 vp = frame.camera.view_projection(static_cast<float>(W) / H);
    renderer_->draw_scene(ctx(), target, shadow_map, vp, frame.camera.eye(), objects, objects, {}, frame.sun,
                          env);
    // Drawn after the scene, because the translucent marks have to blend over finished terrain.
    BillboardRenderer(ctx(), false).draw_ground_overlay(ctx(), target, vp, frame.ground_overlay);
    const auto pixels = target.read_rgba8(ctx());
    ASSERT_TRUE(pixels);
    EXPECT_TRUE(engine_test_support::matches_golden("engine/render/3d/testdata/terraced_terrain_overlay.png",
                                                    engine_core::Rgba8Image(W, H, *pixels), {0.002, 2}));
}

}  // namespace
}  // namespace engine_render
