// The match in 3D through the offscreen 3D shot with its plain look, against committed pictures: the
// built-in map with its ground materials, the start bases, units and crystals under the default
// camera, a battle seen from another side with shot flashes, projectiles and explosions, and the
// match with the game's HUD over its lit frame.
#include <gtest/gtest.h>

#include "engine/offscreen/shot3d.hpp"
#include "engine/render/2d/postprocess.hpp"
#include "engine/test_support/golden.hpp"
#include "spiele/common/explosion.hpp"
#include "spiele/kalmor3d/game/game_fixture_test.hpp"
#include "spiele/kalmor3d/rules/delivery.hpp"
#include "spiele/kalmor3d/rules/placement.hpp"

namespace kalmor3d::game {
namespace {

using parts::BuildingKind;
using parts::UnitKind;

using engine_offscreen::Scene3dShot;

constexpr std::uint32_t SHOT_W = 480, SHOT_H = 270;

// The shots make their own GPU contexts, so no test here holds one of its own.
TEST(Scene3dGolden, TheMatchFromItsOwnBaseAndFromABattle) {
    Kalmor& game = shared_game();
    const auto terrain = builtin_map();
    auto world = game_role(game).build(SetupFor{}.of(terrain));
    ASSERT_TRUE(world) << world.error().to_text();
    const auto sources = game_role(game).model_sources();
    ASSERT_FALSE(sources.empty()) << "the built models beside the program";
    // The window's plain look: every quality switch off.
    auto shot =
        Scene3dShot::new_with_quality(terrain, sources, SHOT_W, SHOT_H, engine_render::RenderQuality{});
    ASSERT_TRUE(shot) << shot.error().to_text();

    // Around the own base: a few of the side's buildings and units.
    const auto home = game_role(game).scene_3d(*world, 0.0f).camera.target;
    const float bx = home[0] + 47.5f, bz = home[2] + 47.5f;
    engine_sim::EventLog log;
    const auto tile = [&](float x, float z) {
        return static_cast<std::uint32_t>(z) * terrain.width() + static_cast<std::uint32_t>(x);
    };
    (void)rules::place_finished_building_anywhere(*world, 0, BuildingKind::PowerPlant, tile(bx + 3, bz - 3),
                                                  log);
    (void)rules::place_finished_building_anywhere(*world, 0, BuildingKind::Barracks, tile(bx - 4, bz + 2),
                                                  log);
    const UnitKind squad[] = {UnitKind::Tank,  UnitKind::Rifleman,  UnitKind::Harvester,
                              UnitKind::Scout, UnitKind::HeavyTank, UnitKind::Gunship};
    for (std::size_t i = 0; i < std::size(squad); ++i)
        (void)rules::spawn_finished_unit(*world, 0, squad[i], bx - 2.0f + static_cast<float>(i), bz + 3.5f,
                                         log);

    const auto base_view = shot->render(game_role(game).scene_3d(*world, 0.0f));
    ASSERT_TRUE(base_view);
    EXPECT_TRUE(engine_test_support::matches_golden(
        "spiele/kalmor3d/game/presentation/testdata/scene3d_base.png", *base_view, {0.01, 3}));

    // A battle beside the base, looked at from the other side and closer.
    const float fx = bx + 6.0f, fz = bz + 6.0f;
    std::vector<EntityId> ours, theirs;
    for (int i = 0; i < 4; ++i) {
        if (auto id =
                rules::spawn_finished_unit(*world, 0, i % 2 ? UnitKind::LightTank : UnitKind::RocketSoldier,
                                           fx - 2.0f, fz + static_cast<float>(i) - 1.5f, log))
            ours.push_back(*id);
        if (auto id = rules::spawn_finished_unit(*world, 1, i % 2 ? UnitKind::Tank : UnitKind::Rifleman,
                                                 fx + 2.0f, fz + static_cast<float>(i) - 1.5f, log))
            theirs.push_back(*id);
    }
    ASSERT_EQ(ours.size(), 4u);
    ASSERT_EQ(theirs.size(), 4u);
    const auto fire = [&](EntityId from, EntityId to, parts::Warhead warhead, std::uint32_t remaining) {
        const auto id = world->ecs.spawn();
        parts::Shot s;
        s.shooter = from;
        s.target = to;
        s.warhead = warhead;
        s.remaining = remaining;
        (void)world->ecs.insert(id, s);
    };
    fire(ours[0], theirs[0], parts::Warhead::Rocket, 8);
    fire(ours[1], theirs[1], parts::Warhead::Cannon, 3);
    fire(theirs[2], ours[2], parts::Warhead::Gun, 2);
    fire(theirs[3], ours[3], parts::Warhead::Cannon, 7);
    const auto boom = world->ecs.spawn();
    (void)world->ecs.insert(boom, parts::Position{fx + 0.5f, fz - 2.5f});
    (void)world->ecs.insert(boom, common::explosion::Explosion{world->tick});
    const auto later = world->ecs.spawn();
    (void)world->ecs.insert(later, parts::Position{fx - 0.5f, fz + 3.0f});
    (void)world->ecs.insert(later, common::explosion::Explosion{world->tick > 6 ? world->tick - 6 : 0});

    engine_render::Scene3dFrame battle = game_role(game).scene_3d(*world, 0.5f);
    EXPECT_EQ(battle.billboards.size(), 4u + 8u);
    battle.camera.target = {fx - 47.5f, battle.camera.target[1], fz - 47.5f};
    battle.camera.yaw = 2.6f;
    battle.camera.pitch = 0.45f;
    battle.camera.distance = 10.0f;
    const auto battle_view = shot->render(battle);
    ASSERT_TRUE(battle_view);
    EXPECT_TRUE(engine_test_support::matches_golden(
        "spiele/kalmor3d/game/presentation/testdata/scene3d_battle.png", *battle_view, {0.01, 3}));
}

TEST(Scene3dHud, TheMatchWithItsHudOverTheLitFrame) {
    Kalmor& game = shared_game();
    const auto terrain = builtin_map();
    auto world = game_role(game).build(SetupFor{}.of(terrain));
    ASSERT_TRUE(world) << world.error().to_text();
    const auto sources = game_role(game).model_sources();
    ASSERT_FALSE(sources.empty()) << "the built models beside the program";
    auto picture = engine_offscreen::render_scene3d_hud(game_role(game).scene_3d(*world, 0.0f), terrain,
                                                        sources, game, *world, 1024, 640);
    ASSERT_TRUE(picture) << picture.error().to_text();
    EXPECT_TRUE(engine_test_support::matches_golden(
        "spiele/kalmor3d/game/presentation/testdata/scene3d_hud.png", *picture, {0.01, 3}));
}

}  // namespace
}  // namespace kalmor3d::game
