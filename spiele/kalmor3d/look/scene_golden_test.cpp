// A match drawn the way the 2D view draws it: the game's terrain sheet under the things of the
// main sheet, the whole covered by player 0's fog, rendered offscreen; and a battle with its ground
// marks under the things and its sparks, smoke, dust and glows added over them.
#include <gtest/gtest.h>

#include <string_view>

#include "engine/gpu/target.hpp"
#include "engine/render/2d/camera.hpp"
#include "engine/render/2d/sprite_renderer.hpp"
#include "engine/render/2d/terrain_view.hpp"
#include "engine/test_support/golden.hpp"
#include "engine/test_support/gpu.hpp"
#include "spiele/kalmor3d/look/effects.hpp"
#include "spiele/kalmor3d/look/fog.hpp"
#include "spiele/kalmor3d/look/life.hpp"
#include "spiele/kalmor3d/look/look_fixture_test.hpp"
#include "spiele/kalmor3d/look/sheet.hpp"
#include "spiele/kalmor3d/look/sprites.hpp"
#include "spiele/kalmor3d/look/terrain_sheet.hpp"
#include "spiele/kalmor3d/rules/catalog.hpp"

namespace kalmor3d::look {
namespace {

using engine_assets::Ground;
using engine_core::TerrainLayer;
using engine_render::IsoGrid;
using engine_render::IsoView;

// e earth, s sand, r rubble, c cliff, w water, t tree, d road; digits are earth with crystals.
constexpr std::string_view MAP =
    "ttttteeeeeeeeeww"
    "tttteeeeee3eewww"
    "ttteeeeee332ewww"
    "tteeeeeeee21eeww"
    "teeeedddddddddds"
    "eeeeedeeeeeeesss"
    "eeeeedeeeeeessss"
    "eeerrdeeeeesssss"
    "eerrrdeeeeessssw"
    "eeerrdee2eesssww"
    "eeeeedee33eessww"
    "eeeeedeee1eeesww"
    "ccceedeeeeeeeeww"
    "cccceedeeeeeeeew"
    "ccccceedeeeeeeee"
    "cccccceedeeeeeee";

// Turns MAP into a 16 x 16 terrain, row by row, so character y * 16 + x is tile (x, y). The starts
// are tiles (2, 2) and (13, 13), and the blossom is tile (10, 2), a '3' in the map.
engine_assets::Terrain scene_map() {
    engine_assets::TerrainParts p;
    p.width = 16, p.height = 16, p.players = 2, p.starts = {2 * 16 + 2, 13 * 16 + 13},
    p.blossoms = {2 * 16 + 10};
    for (const char c : MAP) {
        const std::string_view letters = "esrcwtd";
        const bool crystal = c >= '1' && c <= '9';
        // A letter's position in "esrcwtd" is cast straight to Ground, so the letters must stand
        // in the enum's numeric order. A character outside them would make find return npos and
        // cast to no meaningful ground.
        p.ground.push_back(crystal ? Ground::Earth : static_cast<Ground>(letters.find(c)));
        // A digit stands for three times its value: '3' stores 9, '1' stores 3, and a letter
        // stores 0.
        p.kalmor.push_back(crystal ? static_cast<std::uint8_t>(3 * (c - '0')) : 0);
    }
    return *engine_assets::Terrain::from_parts(std::move(p));
}

// Adds nothing to HeadlessTest; it gives both scenes a common suite name and the ctx() they render
// with.
class MatchScene : public engine_test_support::HeadlessTest {};

TEST_F(MatchScene, IsometricViewWithFogMatchesItsGoldenImage) {
    const IsoGrid grid = IsoGrid::new_(64, 32);
    auto main = sheet(*catalog::shipped(), grid);
    ASSERT_TRUE(main) << main.error().to_text();
    auto ground = terrain_sheet(grid);
    ASSERT_TRUE(ground) << ground.error().to_text();
    // The position in this list is the sheet index: main sheet 0, terrain sheet 1. The renderer
    // and all batches must get the same list in the same order. The main sheet is moved out here,
    // so afterwards just the plain number main->first may be read from main.
    const std::vector<engine_render::SpriteSheet> sheets = {std::move(main->sheet), std::move(*ground)};
    const std::uint32_t first = main->first;

    const auto terrain = scene_map();
    LookMatch m(16, 16);
    m.building(0, BuildingKind::Base, 2, 2, parts::Health{3000, 3000});
    m.building(0, BuildingKind::PowerPlant, 6, 0, parts::Health{700, 700});
    m.building(0, BuildingKind::Refinery, 1, 6, parts::Health{900, 1500});
    m.unit(0, UnitKind::Tank, 7.0f, 6.0f, parts::Health{400, 400});
    m.unit(0, UnitKind::Harvester, 9.4f, 2.4f, parts::Health{300, 600});
    m.unit(0, UnitKind::Rifleman, 5.2f, 7.3f, parts::Health{100, 100});
    m.unit(0, UnitKind::Rifleman, 5.8f, 7.9f, parts::Health{40, 100});
    m.unit(1, UnitKind::HeavyTank, 10.0f, 8.0f, parts::Health{500, 700});
    m.unit(1, UnitKind::RocketSoldier, 12.0f, 11.0f, parts::Health{100, 100});  // in the fog: hidden
    m.building(1, BuildingKind::Barracks, 12, 12, parts::Health{800, 800});     // hidden
    m.explosion(9.0f, 7.0f, 0);
    // The explosion above was entered at tick 0, so it is drawn three ticks old.
    m.world.tick = 3;

    // One byte per tile, 16 * 16 = 256, indexed y * 16 + x like the terrain.
    std::vector<std::uint8_t> visible(256, 0), explored(256, 0);
    for (std::uint32_t y = 0; y < 8; ++y)  // explored earlier by a scout that went on
        for (std::uint32_t x = 9; x < 16; ++x) explored[y * 16 + x] = 1;
    // Has to run before the sprites and the fog are collected, since both read visible. It comes
    // after the scout's rectangle is entered, so tiles explored earlier but out of sight now are
    // part of the picture too.
    update_sight(m.world, 16, 16, visible, explored);

    const IsoView view = IsoView::with_zoom(grid, 640, 400, 8, 8, 1);
    const std::array<TerrainLayer, 2> layers = {TerrainLayer::Ground, TerrainLayer::Kalmor};
    const GameTerrainCells cells(false);
    Quads quads = engine_render::terrain_quads_with_cells(terrain, view, layers, cells);
    const std::uint8_t layer = engine_render::sprite_layer_above(layers);
    HeadingStore headings;
    // The things join the terrain quads in one list and are drawn with them in a single batch.
    // Visibility makes the two player 1 entries marked hidden above stay out of the picture.
    sprites_impl(m.world, view, layer, first, Visibility{visible, 16, 16}, &headings, true, quads);
    // The fog is an overlay drawn over the finished scene.
    Quads fog;
    fog_quads(view, layer, first, 16, 16, visible, explored, fog);

    engine_gpu::RenderTarget target = engine_gpu::RenderTarget(ctx(), 640, 400);
    auto renderer = engine_render::SpriteRenderer::new_multi(ctx(), sheets, target);
    ASSERT_TRUE(renderer) << renderer.error().to_text();
    auto batch = engine_render::SpriteBatch::build_multi(std::move(quads), sheets, 640, 400, false);
    batch.blend = engine_render::BlendMode::Alpha;  // shadows and fog are translucent tints
    // draw comes first because it starts the picture on the background colour; draw_overlay below
    // then adds the fog to what is already there.
    renderer->draw(ctx(), target, engine_render::pixel_space_matrix(640, 400), batch, {12, 14, 18});
    auto fog_batch = engine_render::SpriteBatch::build_multi(std::move(fog), sheets, 640, 400, false);
    fog_batch.blend = engine_render::BlendMode::Alpha;
    renderer->draw_overlay(ctx(), target, engine_render::pixel_space_matrix(640, 400), fog_batch);
    auto pixels = target.read_rgba8(ctx());
    ASSERT_TRUE(pixels) << pixels.error().to_text();
    EXPECT_TRUE(engine_test_support::matches_golden("spiele/kalmor3d/look/testdata/match_fog.png",
                                                    engine_core::Rgba8Image(640, 400, std::move(*pixels)),
                                                    {0.002, 2}));
}

TEST_F(MatchScene, BattleWithEffectsAndDecalsMatchesItsGoldenImage) {
    const IsoGrid grid = IsoGrid::new_(64, 32);
    auto main = sheet(*catalog::shipped(), grid);
    ASSERT_TRUE(main) << main.error().to_text();
    auto ground = terrain_sheet(grid);
    ASSERT_TRUE(ground) << ground.error().to_text();
    const std::vector<engine_render::SpriteSheet> sheets = {std::move(main->sheet), std::move(*ground)};
    const std::uint32_t first = main->first;
    // 89 is SOFT_DOT_CELL of sheet.hpp. With the own cells starting at 48 this is cell 137 of the
    // combined sheet.
    const std::uint32_t dot = first + 89;

    const auto terrain = scene_map();
    LookMatch m(16, 16);
    m.building(0, BuildingKind::Base, 2, 2, parts::Health{3000, 3000});
    m.building(0, BuildingKind::PowerPlant, 6, 0, parts::Health{700, 700});
    const auto factory = m.building(0, BuildingKind::WarFactory, 1, 6, parts::Health{1500, 1500});
    const auto tank = m.unit(0, UnitKind::Tank, 14.0f, 11.0f, parts::Health{400, 400});
    const auto rifleman = m.unit(0, UnitKind::Rifleman, 11.2f, 10.3f, parts::Health{100, 100});
    const auto harvester = m.unit(0, UnitKind::Harvester, 9.4f, 2.4f, parts::Health{300, 600});
    (void)m.world.ecs.insert(harvester, parts::Docking{});
    const auto enemy = m.unit(1, UnitKind::HeavyTank, 9.0f, 6.0f, parts::Health{250, 700});
    const auto rockets = m.unit(1, UnitKind::RocketSoldier, 8.0f, 8.5f, parts::Health{60, 100});

    // These lists, the doors and clock carry the effects from one tick to the next. They are
    // declared outside the loop because advance gets the same objects each time; fresh ones would
    // lose the history that the final picture shows.
    ParticleField particles;
    DecalField decals;
    std::vector<TrailPosition> trails;
    std::vector<std::uint32_t> seen_units, seen_buildings;
    std::vector<FactoryDoor> doors;
    std::uint64_t clock = 0;
    const IsoView view = IsoView::with_zoom(grid, 640, 400, 10, 8, 1);
    std::vector<std::pair<engine_ecs::EntityId, std::uint64_t>> shots;  // and the tick they land
    // Spawns a shot that lands six ticks after the current world tick, so m.world.tick must be set
    // before it is called. The id is kept with the landing tick so that the loop below can count
    // the shot down and remove it.
    const auto fire = [&](engine_ecs::EntityId from, engine_ecs::EntityId to, parts::Warhead warhead) {
        parts::Shot s;
        s.shooter = from, s.target = to, s.warhead = warhead, s.remaining = 6;
        const auto id = m.world.ecs.spawn();
        (void)m.world.ecs.insert(id, s);
        shots.emplace_back(id, m.world.tick + 6);
    };
    // Forty-three ticks of fighting on the sand: the tank drives up firing, the enemy's shells burst
    // around it, a new tank rolls out of the factory.
    for (std::uint64_t t = 1; t <= 43; ++t) {
        m.world.tick = t;
        // A shot fired at tick 8 lands at 14: it has 5 ticks remaining at tick 9, 0 at tick 14,
        // and is despawned at tick 15. The shots fired at 39, 40, 41 and 42 are therefore still in
        // flight when the loop ends, with 2, 3, 4 and 5 ticks remaining.
        for (auto it = shots.begin(); it != shots.end();) {
            if (t > it->second) {
                ASSERT_TRUE(m.world.ecs.despawn(it->first));
                // erase returns the following element, so the iterator must not be advanced again
                // in this branch.
                it = shots.erase(it);
                continue;
            }
            // The check above guarantees t <= it->second, so the unsigned subtraction cannot wrap
            // around.
            m.world.ecs.get_mut<parts::Shot>(it->first)->remaining =
                static_cast<std::uint32_t>(it->second - t);
            ++it;
        }
        // The position is computed from t instead of being summed up, so no rounding error builds
        // up. At tick 30 the tank reaches (12.2, 8.0) and stands there until the end.
        if (t <= 30)
            m.move(tank, 14.0f - 0.06f * static_cast<float>(t), 11.0f - 0.1f * static_cast<float>(t));
        if (t == 8 || t == 21 || t == 33 || t == 40) fire(tank, enemy, parts::Warhead::Cannon);
        if (t == 41) fire(rifleman, rockets, parts::Warhead::Gun);
        if (t == 39) fire(enemy, tank, parts::Warhead::Explosive);
        if (t == 42) fire(rockets, tank, parts::Warhead::Rocket);
        // The explosions are spread over the run so that the final frame shows several ages at
        // once: at tick 43 they are 29, 16, 5, 2 and 0 ticks old.
        if (t == 14) m.explosion(12.4f, 9.6f, t);
        if (t == 27) m.explosion(13.4f, 9.2f, t);
        if (t == 38) m.explosion(11.6f, 7.6f, t);
        if (t == 41) m.explosion(9.4f, 6.6f, t);
        if (t == 43) m.explosion(12.8f, 8.2f, t);
        // The new tank appears at the factory's right side: the factory stands at x = 1, so x = 1
        // + width is the first column beyond it.
        if (t == 34) {
            const auto& bp = catalog::shipped()->building(BuildingKind::WarFactory);
            m.unit(0, UnitKind::LightTank, 1.0f + static_cast<float>(bp.width), 7.0f,
                   parts::Health{300, 300});
        }
        // Runs once per tick, after that tick's moves, shots and explosions are in the world, so
        // they take effect in the same step. The returned clock must go into the next call.
        clock =
            advance(particles, decals, m.world, view, dot, clock, trails, seen_units, seen_buildings, doors);
    }
    // The tank came out at tick 34, so the factory's door must still be listed nine ticks later.
    // The check for an empty list has to come first, because front() on an empty vector is
    // undefined.
    ASSERT_FALSE(doors.empty());
    ASSERT_EQ(doors.front().index, factory.index);

    const std::array<TerrainLayer, 2> layers = {TerrainLayer::Ground, TerrainLayer::Kalmor};
    const GameTerrainCells cells(false);
    Quads quads = engine_render::terrain_quads_with_cells(terrain, view, layers, cells);
    const std::uint8_t layer = engine_render::sprite_layer_above(layers);
    const std::size_t terrain_count = quads.size();
    HeadingStore headings;
    // Kept apart from the terrain quads, unlike in the fog scene, so that the ground marks can be
    // drawn between the two. std::nullopt passes no visibility, as this scene has no fog.
    Quads things;
    sprites_impl(m.world, view, layer, first, std::nullopt, &headings, true, things);
    Quads marks = decals.quads(dot, layer, 0);
    Quads effects = particles.quads(2, layer, 0);
    // Takes the size of the first list where the first call took 0, so it must be called before
    // the insert below makes effects longer.
    const Quads soft = particles.quads(1, layer, static_cast<std::uint32_t>(effects.size()));
    effects.insert(effects.end(), soft.begin(), soft.end());
    building_glow(m.world, view, dot, layer, m.world.tick, doors, effects);
    // water_tree_shimmer takes the ground as plain bytes in tile order, not as Ground values,
    // together with the map width of 16.
    std::vector<std::uint8_t> ground_bytes;
    for (const auto g : terrain.ground()) ground_bytes.push_back(static_cast<std::uint8_t>(g));
    water_tree_shimmer(ground_bytes, 16, view, dot, layer, m.world.tick, effects);
    // Stops before drawing if a whole group of quads is empty or too small, which says more than a
    // differing image would.
    ASSERT_GT(terrain_count, 0u);
    ASSERT_FALSE(marks.empty());
    ASSERT_GT(effects.size(), 50u);

    engine_gpu::RenderTarget target = engine_gpu::RenderTarget(ctx(), 640, 400);
    auto renderer = engine_render::SpriteRenderer::new_multi(ctx(), sheets, target);
    ASSERT_TRUE(renderer) << renderer.error().to_text();
    const auto m4 = engine_render::pixel_space_matrix(640, 400);
    // Four passes share one target, and each batch takes its quads by move, so the lists are not
    // to be read after this point.
    auto ground_batch = engine_render::SpriteBatch::build_multi(std::move(quads), sheets, 640, 400, false);
    renderer->draw(ctx(), target, m4, ground_batch, {12, 14, 18});
    // As the window draws a lit frame: marks over the ground, the things, then the light of the
    // effects added on top.
    auto marks_batch = engine_render::SpriteBatch::build_multi(std::move(marks), sheets, 640, 400, false);
    marks_batch.blend = engine_render::BlendMode::Alpha;
    renderer->draw_overlay(ctx(), target, m4, marks_batch);
    auto things_batch = engine_render::SpriteBatch::build_multi(std::move(things), sheets, 640, 400, false);
    things_batch.blend = engine_render::BlendMode::Alpha;
    renderer->draw_overlay(ctx(), target, m4, things_batch);
    auto effects_batch = engine_render::SpriteBatch::build_multi(std::move(effects), sheets, 640, 400, false);
    // The additive pass has to be last: an alpha pass drawn after it would cover the added light.
    effects_batch.blend = engine_render::BlendMode::Additive;
    renderer->draw_overlay(ctx(), target, m4, effects_batch);
    auto pixels = target.read_rgba8(ctx());
    ASSERT_TRUE(pixels) << pixels.error().to_text();
    EXPECT_TRUE(engine_test_support::matches_golden("spiele/kalmor3d/look/testdata/battle_effects.png",
                                                    engine_core::Rgba8Image(640, 400, std::move(*pixels)),
                                                    {0.002, 2}));
}

}  // namespace
}  // namespace kalmor3d::look
