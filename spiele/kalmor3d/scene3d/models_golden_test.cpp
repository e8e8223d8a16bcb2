// The built models as the 3D view draws them, from the game's camera angle and in its light: every
// building, every unit with the crystal stages and the foliage, on ground textured with the built
// texture sets.
#include <gtest/gtest.h>

#include <cmath>

#include "build_paths.hpp"
#include "engine/app/scene3d_frame.hpp"
#include "engine/gpu/target.hpp"
#include "engine/render/3d/drawable_registry.hpp"
#include "engine/test_support/golden.hpp"
#include "engine/test_support/gpu.hpp"
#include "spiele/kalmor3d/scene3d/model_sources.hpp"

namespace kalmor3d::scene3d {
namespace {

using engine_render::ModelInstance;

// Loads the built-in map, the ground material and all sources anew for each test, then offers
// draw(), which renders a frame off screen and returns its pixels. The tests fill in instances and
// a camera and compare the picture with a stored one.
class BuiltModelsTest : public engine_test_support::HeadlessTest {
protected:
    void SetUp() override {
        // The base fixture goes first because the renderer is built from ctx().
        HeadlessTest::SetUp();
        renderer_.emplace(engine_render::ShadowedModelRenderer(ctx()));
        map_ = *parse_model_map(builtin_model_map_text());
        // Has to be filled before the sources are read, since the callback below hands out a
        // reference to this member.
        material_ = *parse_ground_material(builtin_ground_material_text());
        testing::internal::CaptureStderr();
        sources_ = model_sources_from(engine_pack::fs::PackFs(std::filesystem::path(KALMOR_MODELS_3D)), map_,
                                      [this]() -> const GroundMaterial& { return material_; });
        // A damaged model or image would print a line here, so the fault shows up as a loading
        // message and not just as a changed picture.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }
    void TearDown() override {
        // The renderer was created from ctx(), so it is released before the base fixture tears
        // down.
        renderer_.reset();
        HeadlessTest::TearDown();
    }

    // Draws the instances over a W x D map of the given ground kinds (one byte per tile).
    engine_core::Rgba8Image draw(const std::vector<std::uint8_t>& kinds, std::size_t w, std::size_t d,
                                 engine_render::Scene3dFrame frame, std::uint32_t width,
                                 std::uint32_t height) {
        // All tiles lie at height 0, so what the tests place at y = 0 stands on the ground.
        const std::vector<std::uint8_t> heights(w * d, 0);
        engine_render::TerrainSource terrain{kinds, heights, w, d, std::nullopt, {}, 0.0f, 0.96f, 0.08f};
        auto reg = engine_render::DrawableRegistry::with_sources(ctx(), *renderer_, terrain, sources_);
        EXPECT_TRUE(reg) << reg.error().message;
        // EXPECT_TRUE records a failure but lets the function run on; this return keeps the empty
        // result from being dereferenced below.
        if (!reg) return {};
        // `frame` is a by-value copy, so the caller's frame stays as it was. The insertion has to
        // come before resolve_instances(), which turns the frame's instances into the objects
        // drawn.
        frame.instances.insert(frame.instances.begin(), ModelInstance{2, {0, 0, 0}, 0, 1});
        const auto objects = engine_render::resolve_instances(frame, *reg);
        const auto groups = engine_render::resolve_instanced(frame, *reg);
        // The window's lighting with tone mapping on, as the game's default quality has it.
        const engine_render::SkyEnvironment env =
            engine_app::scene_lighting(frame, {false, false, false, false, true});
        const engine_gpu::RenderTarget target = engine_gpu::RenderTarget(ctx(), width, height);
        const engine_gpu::ShadowMap shadow_map = engine_gpu::ShadowMap(ctx(), engine_gpu::SHADOW_MAP_SIZE);
        // The aspect ratio must match the target: 640 x 400 gives 1.6, and another value would
        // stretch the picture.
        const auto vp = frame.camera.view_projection(static_cast<float>(width) / static_cast<float>(height));
        renderer_->draw_scene(ctx(), target, shadow_map, vp, frame.camera.eye(), objects, objects, groups,
                              frame.sun, env);
        auto pixels = target.read_rgba8(ctx());
        EXPECT_TRUE(pixels);
        // A failed read gives an empty image, after the failure has been recorded above.
        return pixels ? engine_core::Rgba8Image(width, height, *pixels) : engine_core::Rgba8Image{};
    }

    // Optional because it cannot be built until SetUp() has run the base fixture's part, and so
    // that TearDown() can end its life early.
    std::optional<engine_render::ShadowedModelRenderer> renderer_;
    ModelMap map_;
    GroundMaterial material_;
    ModelSourceList sources_;
};

// Stripes of earth, sand, rubble and road across the map, front to back.
std::vector<std::uint8_t> striped(std::size_t w, std::size_t d) {
    std::vector<std::uint8_t> kinds(w * d, 0);
    for (std::size_t z = 0; z < d; ++z)
        for (std::size_t x = 0; x < w; ++x) {
            const std::uint8_t stripe[] = {0, 1, 1, 0, 6, 0, 2, 0};
            // Tiles are stored row by row. The pattern repeats after 8 rows and moves on by one
            // entry every 5 columns: x = 5, z = 0 gives (0 + 1) % 8 = 1, the same entry as x = 0,
            // z = 1. The stripes are therefore stepped and not straight.
            kinds[z * w + x] = stripe[(z + x / 5) % 8];
        }
    return kinds;
}

TEST_F(BuiltModelsTest, EveryBuildingOnItsFootprint) {
    // Stops the test when a source is missing: 9 + 13 + 4 + 3 + 7 = 36.
    ASSERT_EQ(sources_.size(), 36u);
    constexpr std::size_t W = 14, D = 12;
    engine_render::Scene3dFrame frame;
    // Three rows of three, each building centred on its footprint as the scene places it.
    for (std::size_t i = 0; i < map_.buildings.size(); ++i) {
        const BuildingModel& row = map_.buildings[i];
        // Column i % 3 and row i / 3 lay the buildings out around the origin: i = 0 lands at
        // (-4.2, -3.6), i = 4 at (0, 0) and i = 8 at (4.2, 3.6).
        const float cx = -4.2f + 4.2f * static_cast<float>(i % 3),
                    cz = -3.6f + 3.6f * static_cast<float>(i / 3);
        frame.instances.push_back(
            {BUILDING_MODEL_BASE + static_cast<std::uint32_t>(row.kind), {cx, 0.0f, cz}, 0.0f, row.scale});
    }
    // Twelve plants cycle through the three foliage offsets, with x running from -6.0 to 5.55 and
    // z alternating between 5.2 and 4.7. Each is turned 0.7 further than the one before, so the
    // models are seen from several sides.
    for (int i = 0; i < 12; ++i)
        frame.instances.push_back(
            {FOLIAGE_HANDLE_BASE + static_cast<std::uint32_t>(i % 3),
             {-6.0f + 1.05f * static_cast<float>(i), 0.0f, 5.2f - 0.5f * static_cast<float>(i % 2)},
             0.7f * static_cast<float>(i),
             i % 3 == 0 ? 0.7f : 0.35f});
    frame.camera.target = {0.0f, 0.5f, 0.4f};
    frame.camera.yaw = 0.7f;
    frame.camera.pitch = 0.58f;
    frame.camera.distance = 13.5f;
    const auto picture = draw(striped(W, D), W, D, frame, 640, 400);
    EXPECT_TRUE(engine_test_support::matches_golden("spiele/kalmor3d/scene3d/testdata/built_buildings.png",
                                                    picture, {0.002, 2}));
}

TEST_F(BuiltModelsTest, EveryUnitCrystalStageAndPlantInARow) {
    constexpr std::size_t W = 16, D = 6;
    engine_render::Scene3dFrame frame;
    // Two rows of units facing the camera's side, aircraft a little above the ground.
    for (std::size_t i = 0; i < map_.units.size(); ++i) {
        const UnitModel& row = map_.units[i];
        const bool air = row.kind == UnitKind::Gunship || row.kind == UnitKind::Airplane;
        // Seven units fill the first row from x = -3.3 to 3.3. The other six are shifted by half a
        // step, from -2.75 (i = 7) to 2.75 (i = 12), and so stand in the gaps of the row before
        // them.
        const float x = -3.3f + 1.1f * static_cast<float>(i % 7) + (i >= 7 ? 0.55f : 0.0f);
        frame.instances.push_back({UNIT_MODEL_BASE + static_cast<std::uint32_t>(row.kind),
                                   {x, air ? 0.5f : 0.0f, i < 7 ? -1.4f : -0.2f},
                                   0.9f,
                                   row.scale});
    }
    // Crystals go into `instanced` and not `instances`, so this picture also covers
    // resolve_instanced() and the groups it yields.
    for (std::uint32_t stage = 0; stage < FIELD_STAGES; ++stage)
        frame.instanced.push_back({FIELD_MODEL_BASE + stage,
                                   {-3.0f + 1.2f * static_cast<float>(stage), 0.0f, 1.2f},
                                   static_cast<float>(stage),
                                   0.22f});
    // The plants start at x = 2.0, right of the last crystal at 0.6, in the same line at z = 1.2.
    for (std::uint32_t i = 0; i < 3; ++i)
        frame.instances.push_back({FOLIAGE_HANDLE_BASE + i,
                                   {2.0f + 1.0f * static_cast<float>(i), 0.0f, 1.2f},
                                   0.3f,
                                   i == 0 ? 0.7f : 0.38f});
    frame.camera.target = {0.0f, 0.2f, 0.0f};
    // Yaw and pitch equal those of the building picture; the shorter distance suits the smaller
    // models.
    frame.camera.yaw = 0.7f;
    frame.camera.pitch = 0.58f;
    frame.camera.distance = 6.5f;
    const auto picture = draw(striped(W, D), W, D, frame, 640, 400);
    EXPECT_TRUE(engine_test_support::matches_golden("spiele/kalmor3d/scene3d/testdata/built_units.png",
                                                    picture, {0.002, 2}));
}

}  // namespace
}  // namespace kalmor3d::scene3d
