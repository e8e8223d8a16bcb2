#include <gtest/gtest.h>

#include "spiele/kalmor3d/game/game_fixture_test.hpp"
#include "spiele/kalmor3d/rules/catalog.hpp"
#include "spiele/kalmor3d/rules/placement.hpp"
#include "spiele/kalmor3d/scene3d/overlays.hpp"
#include "spiele/kalmor3d/scene3d/scene.hpp"

namespace kalmor3d::game {
namespace {

using engine_render::Scene3dFrame;
using parts::BuildingKind;
using parts::UnitKind;

// The game object as it stands before its first match: no heights, foliage or fog.
void before_any_match(Kalmor& game) {
    KalmorTestParts::map(game) = MapPresentation{};
    KalmorTestParts::sight(game) = SightCache{};
    KalmorTestParts::local_player(game) = LocalPlayer{};  // nothing to place, no camera yet
    change_preferences(game, [&](Preferences& prefs) { prefs.ui_scale = 0; });
}

// A camera high above the middle of a w x h map, looking almost straight down.
engine_render::ScenePick overhead(std::uint32_t vw, std::uint32_t vh, std::uint32_t w, std::uint32_t h) {
    engine_render::OrbitCamera camera;
    camera.target = {0.0f, 0.0f, 0.0f};
    camera.pitch = 1.45f;
    camera.distance = 70.0f;
    camera.far = 200.0f;
    return engine_render::ScenePick{camera, vw, vh, w, h, 0.0f};
}

TEST(SceneHooks, BeforeTheFirstMatchBothScenesAreThePlainSceneOfTheWorld) {
    Kalmor& game = shared_game();
    before_any_match(game);
    HandMatch m(12, 10);
    m.unit(1, UnitKind::Tank, 3.0f, 3.0f);
    m.building(0, BuildingKind::Base, 6.0f, 5.0f);
    const Scene3dFrame plain = scene3d::scene_3d(m.world, {}, nullptr, 1.5f);
    EXPECT_EQ(game_role(game).scene_3d(m.world, 1.5f), plain);
    EXPECT_EQ(game_role(game).scene_3d_live(m.world, 1.5f), plain);
    EXPECT_EQ(game.sight().tick(), NEVER);
}

TEST(SceneHooks, TheLiveSceneShowsTheLocalSidesSightUnderItsFog) {
    Kalmor& game = shared_game();
    before_any_match(game);
    const auto terrain = builtin_map();
    auto world = game_role(game).build(SetupFor{}.of(terrain));
    ASSERT_TRUE(world);
    ASSERT_TRUE(game.map().foliage());

    const Scene3dFrame all = game_role(game).scene_3d(*world, 0.0f);
    const Scene3dFrame live = game_role(game).scene_3d_live(*world, 0.0f);
    EXPECT_EQ(game.sight().tick(), world->tick);
    // The other side's units stand far away in the dark: the whole world has more of everything.
    EXPECT_LT(live.instances.size(), all.instances.size());
    EXPECT_LT(live.foliage.size(), all.foliage.size());
    EXPECT_FALSE(live.foliage.empty());
    EXPECT_TRUE(all.ground_overlay.empty());
    // The fog sheet is the whole overlay without a building to place.
    const SightCache& sight = game.sight();
    const auto* heights = &game.map().heights();
    const scene3d::FieldOfView view{sight.visible(), sight.explored(), sight.width(), sight.height()};
    const auto fog = scene3d::fog_mesh(
        view, *heights ? std::span(**heights) : std::span<const std::uint8_t>{}, game.map().tiered());
    EXPECT_FALSE(fog.empty());
    EXPECT_EQ(live.ground_overlay, fog);
}

TEST(SceneHooks, ThePlacementPreviewFollowsThePointerUntilTheSidePanel) {
    Kalmor& game = shared_game();
    before_any_match(game);
    HandMatch m(200, 200);
    m.building(0, BuildingKind::Base, 98.0f, 98.0f);
    const auto base_scene = game_role(game).scene_3d_live(m.world, 0.0f);
    ASSERT_TRUE(base_scene.ground_overlay.empty());
    const auto& bp = catalog::shipped()->building(BuildingKind::Barracks);
    const std::size_t preview = 24u * bp.width * bp.height;

    struct Case {
        std::uint32_t vw, vh, ui_scale;
        std::int32_t x;
        bool shown;
    };
    const Case cases[] = {
        {1920, 1080, 0, 1639, true},  {1920, 1080, 0, 1640, false},  // panel 280
        {3840, 2160, 0, 3279, true},  {3840, 2160, 0, 3280, false},  // panel 560
        {1920, 3200, 3, 1079, true},  {1920, 3200, 3, 1080, false},  // panel 840
        {1920, 3200, 5, 1080, false}, {1920, 3200, 2, 1080, true},   // 5 acts as 3
    };
    for (const Case& c : cases) {
        KalmorTestParts::local_player(game).wait_to_place(static_cast<std::uint8_t>(BuildingKind::Barracks));
        change_preferences(game, [&](Preferences& prefs) { prefs.ui_scale = c.ui_scale; });
        KalmorTestParts::local_player(game).remember_camera(overhead(c.vw, c.vh, 200, 200));
        // The row of the screen's middle, at the pointer's column, must lie on the map.
        KalmorTestParts::local_player(game).point_at({c.x, static_cast<std::int32_t>(c.vh / 2)});
        ASSERT_TRUE(tile_under(
            200, 200, GroundPick{SceneGround{*game.local_player().last_camera_3d(), std::nullopt, 200, 200}},
            game.local_player().pointer()))
            << c.vw << "x" << c.vh << " at " << c.x;
        const auto frame = game_role(game).scene_3d_live(m.world, 0.0f);
        EXPECT_EQ(frame.ground_overlay.size(), c.shown ? preview : 0u)
            << c.vw << "x" << c.vh << " at " << c.x;
    }
    // The stored scale never exceeds 3; the HUD's scale takes a larger one as 3 all the same, on a
    // screen tall enough for more.
    EXPECT_EQ(hud_scale(5, 1920, 10400), 3u);

    // Nothing to place: no preview, wherever the pointer is.
    KalmorTestParts::local_player(game).placed();
    change_preferences(game, [&](Preferences& prefs) { prefs.ui_scale = 0; });
    KalmorTestParts::local_player(game).remember_camera(overhead(1920, 1080, 200, 200));
    KalmorTestParts::local_player(game).point_at({960, 540});
    EXPECT_TRUE(game_role(game).scene_3d_live(m.world, 0.0f).ground_overlay.empty());
    before_any_match(game);
}

TEST(SceneHooks, APreviewThatMayNotBePlacedIsRedOnEveryTile) {
    Kalmor& game = shared_game();
    before_any_match(game);
    HandMatch m(40, 40);
    m.building(0, BuildingKind::Base, 2.0f, 2.0f);  // far from the pointer: not near an own building
    KalmorTestParts::local_player(game).wait_to_place(static_cast<std::uint8_t>(BuildingKind::PowerPlant));
    KalmorTestParts::local_player(game).remember_camera(overhead(1920, 1080, 40, 40));
    KalmorTestParts::local_player(game).point_at({960, 540});
    const auto tile = tile_under(
        40, 40, GroundPick{SceneGround{*game.local_player().last_camera_3d(), std::nullopt, 40, 40}},
        game.local_player().pointer());
    ASSERT_TRUE(tile);
    const auto verdict = rules::placement_preview(m.world, 0, BuildingKind::PowerPlant, *tile);
    ASSERT_FALSE(verdict.valid);
    ASSERT_TRUE(std::ranges::any_of(verdict.cells, [](const rules::PreviewCell& c) { return c.buildable; }));

    const auto frame = game_role(game).scene_3d_live(m.world, 0.0f);
    EXPECT_EQ(frame.ground_overlay, scene3d::build_preview_mesh(verdict.cells, false, {}, 40, 40, false));
    for (const auto& v : frame.ground_overlay) EXPECT_EQ(v.color, (std::array{0.95f, 0.12f, 0.08f, 0.55f}));
    before_any_match(game);
}

TEST(SceneHooks, ACellsPixelIsTheBuildingOnItOrTheCellsCentre) {
    Kalmor& game = shared_game();
    before_any_match(game);
    HandMatch m(200, 200);
    m.building(0, BuildingKind::Base, 99.0f, 99.0f);
    m.building(1, BuildingKind::Barracks, 104.0f, 96.0f);
    const engine_render::ScenePick pick{
        game_role(game).scene_3d(m.world, 0.0f).camera, 1280, 720, 200, 200, 0.0f};

    // Both tiles under the 2 x 2 barracks answer its centre, not their own.
    const auto centre = pick.project_tile(104.5f, 96.5f);
    ASSERT_TRUE(centre);
    for (const auto& cell : {std::pair{104u, 96u}, std::pair{105u, 97u}})
        EXPECT_EQ(game_role(game).pick_pixel_for_cell(m.world, cell, {1280, 720}),
                  (std::pair{centre->x, centre->y}));
    const auto free_tile = pick.project_tile(110.0f, 110.0f);
    ASSERT_TRUE(free_tile);
    EXPECT_EQ(game_role(game).pick_pixel_for_cell(m.world, {110, 110}, {1280, 720}),
              (std::pair{free_tile->x, free_tile->y}));

    // A cell behind the camera has no pixel.
    const auto eye = pick.camera.eye();
    const auto& target = pick.camera.target;
    const float bx = target[0] + 3.0f * (eye[0] - target[0]) + 99.5f;
    const float bz = target[2] + 3.0f * (eye[2] - target[2]) + 99.5f;
    ASSERT_TRUE(bx >= 0.0f && bz >= 0.0f && bx < 200.0f && bz < 200.0f);
    EXPECT_EQ(game_role(game).pick_pixel_for_cell(
                  m.world, {static_cast<std::uint32_t>(bx), static_cast<std::uint32_t>(bz)}, {1280, 720}),
              std::nullopt);

    // With heights the cell's pixel is lifted onto the ground.
    KalmorTestParts::map(game).set_heights(std::vector<std::uint8_t>(200 * 200, 100));
    const engine_render::ScenePick raised{
        game_role(game).scene_3d(m.world, 0.0f).camera, 1280, 720, 200, 200, 0.0f};
    EXPECT_NE(raised.camera, pick.camera);
    const auto lifted = raised.project({110.0f - 99.5f, 8.0f, 110.0f - 99.5f});
    ASSERT_TRUE(lifted);
    EXPECT_EQ(game_role(game).pick_pixel_for_cell(m.world, {110, 110}, {1280, 720}),
              (std::pair{lifted->x, lifted->y}));
    before_any_match(game);
}

}  // namespace
}  // namespace kalmor3d::game
