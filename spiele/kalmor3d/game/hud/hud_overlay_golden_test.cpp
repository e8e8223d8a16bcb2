// The HUD of one fixed match state drawn offscreen in the passes of the game window's overlay,
// minimap picture, build-list icons and smooth text included.
#include <gtest/gtest.h>

#include "spiele/kalmor3d/game/game_fixture_test.hpp"
#include "spiele/kalmor3d/game/screens/window_overlay_golden_test.hpp"
#include "spiele/kalmor3d/rules/catalog.hpp"
#include "spiele/kalmor3d/rules/production.hpp"

namespace kalmor3d::game {
namespace {

using parts::BuildingKind;
using parts::UnitKind;
using HudGoldenTest = WindowOverlayGoldenTest;

// Builds the match by hand on a 20 x 20 map, puts the local player into a fixed state, collects
// the overlays and compares the drawn picture with the stored one. Any change to the positions,
// selection or pointer below changes the picture.
TEST_F(HudGoldenTest, AMatchWithASelectionADragAndAFocusedBarracks) {
    constexpr std::uint32_t W = 1024, H = 640;
    Kalmor game;
    HandMatch m;
    (void)m.world.ecs.insert(m.world.ecs.spawn(), parts::Treasury{0, 4200, 0, 0});
    (void)m.building(0, BuildingKind::Base, 8, 8);
    (void)m.building(0, BuildingKind::PowerPlant, 12, 8);
    // Kept, because the tile is set on it by hand and it is focused later.
    const auto barracks = m.building(0, BuildingKind::Barracks, 4, 8);
    // Row 8, column 4 on a map 20 wide, tile 164, which matches the position given to building
    // above.
    m.world.ecs.get_mut<parts::Building>(barracks)->tile = 8 * 20 + 4;
    (void)m.building(1, BuildingKind::Base, 17, 17);
    const auto a = m.unit(0, UnitKind::Tank, 6, 12);
    const auto b = m.unit(0, UnitKind::Rifleman, 7, 13);
    (void)m.unit(1, UnitKind::Tank, 16, 16);
    // One entry per tile, 20 * 20 = 400.
    std::vector<std::uint8_t> ground(400, 0);
    // Column plus row modulo 3 gives diagonal stripes of three ground values: index 21 is column
    // 1, row 1 and gets 2.
    for (std::size_t i = 0; i < ground.size(); ++i)
        ground[i] = static_cast<std::uint8_t>((i % 20 + i / 20) % 3);
    KalmorTestParts::map(game).set_ground(GroundMap{ground, 20, 20});
    // The sight is started with the map's size first; the two arrays that follow hold one entry
    // for each of its 400 tiles.
    KalmorTestParts::sight(game).start(20, 20);
    KalmorTestParts::sight(game).assume(std::vector<std::uint8_t>(400, 1), std::vector<std::uint8_t>(400, 1));
    // The same grid serves the remembered view and the sheet, so both work with one tile size.
    const auto grid = engine_render::IsoGrid::new_(64, 32);
    KalmorTestParts::local_player(game).remember_view(
        engine_render::IsoView::with_zoom(grid, W, H, 10, 10, 1));
    // Only the tank is selected when group 1 is assigned. Both units are selected afterwards, so
    // the order of these calls decides what the group and the final selection hold.
    KalmorTestParts::local_player(game).select_units({a});
    KalmorTestParts::local_player(game).assign_group(1);
    KalmorTestParts::local_player(game).select_building(barracks);
    KalmorTestParts::local_player(game).select_units({a, b});
    // The drag runs from (120, 90) to the pointer at (300, 200), a box of 180 x 110 pixels.
    KalmorTestParts::local_player(game).start_drag({120, 90});
    KalmorTestParts::local_player(game).point_at({300, 200});

    // An opaque background over the whole picture goes in first, because overlay adds the HUD to
    // the list after it.
    std::vector<engine_render::Overlay> items{engine_render::overlay::Rect{0, 0, W, H, {30, 44, 30, 255}}};
    presentation_role(game).overlay(m.world, engine_render::Screen{W, H}, items);
    // Needed for the icons among the items; it can fail, so it is checked before it is
    // dereferenced.
    const auto sheet = presentation_role(game).sheet(grid);
    ASSERT_TRUE(sheet) << sheet.error().to_text();
    expect_golden(items, W, H, "hud/testdata/hud_overlay", &*sheet);
}

// The side panel at 1280 x 720: a war factory's nine rows, compact, with a light tank on its way,
// a scout queued and the rows that need a tech centre locked; and a barracks' three at full
// height, a rifleman on its way. One selected unit below either list.
TEST_F(HudGoldenTest, TheBuildListsAt1280x720) {
    constexpr std::uint32_t W = 1280, H = 720;
    struct Case {
        BuildingKind producer;
        UnitKind first;
        std::string golden;
    };
    // Each case builds its own game and match, so no queue, selection or sight carries over into
    // the next picture.
    for (const Case& c : {Case{BuildingKind::WarFactory, UnitKind::LightTank, "hud_panel_1280x720"},
                          Case{BuildingKind::Barracks, UnitKind::Rifleman, "hud_panel_1280x720_barracks"}}) {
        Kalmor game;
        HandMatch m;
        // The entity is kept because the queue has to go on it as well: the panel finds a player's
        // queue through the entity that holds their Treasury.
        const auto treasury = m.world.ecs.spawn();
        (void)m.world.ecs.insert(treasury, parts::Treasury{0, 3200, 0, 0});
        parts::ProductionQueue queue;
        const std::uint32_t time = kalmor3d::catalog::shipped()->unit(c.first).build_time;
        // Multiplied before dividing to keep whole numbers exact: a build time of 100 gives a
        // progress of 60, and a bar 153 wide in a 256 column.
        queue.entries = {
            {rules::post_of(*kalmor3d::catalog::shipped(), c.first), c.first, time * 3 / 5, 0, 0},
            {rules::post_of(*kalmor3d::catalog::shipped(), UnitKind::Scout), UnitKind::Scout, 0, 0, 0}};
        (void)m.world.ecs.insert(treasury, queue);
        (void)m.building(0, BuildingKind::Base, 8, 8);
        (void)m.building(0, BuildingKind::PowerPlant, 12, 8);
        (void)m.building(0, BuildingKind::Refinery, 12, 12);
        const auto producer = m.building(0, c.producer, 4, 12);
        (void)m.building(1, BuildingKind::Base, 17, 17);
        // Health of 300 out of 400 is 750 permille, so the life bar is green and three quarters
        // full.
        const auto tank = m.unit(0, UnitKind::Tank, 6, 6);
        (void)m.world.ecs.insert(tank, parts::Health{300, 400});
        std::vector<std::uint8_t> ground(400, 0);
        for (std::size_t i = 0; i < ground.size(); ++i)
            ground[i] = static_cast<std::uint8_t>((i % 20 + i / 20) % 3);
        KalmorTestParts::map(game).set_ground(GroundMap{ground, 20, 20});
        KalmorTestParts::sight(game).start(20, 20);
        KalmorTestParts::sight(game).assume(std::vector<std::uint8_t>(400, 1),
                                            std::vector<std::uint8_t>(400, 1));
        // The building feeds the build list and the single unit fills the selection block, which
        // prefers units to the focused building.
        KalmorTestParts::local_player(game).select_building(producer);
        KalmorTestParts::local_player(game).select_units({tank});

        std::vector<engine_render::Overlay> items{
            engine_render::overlay::Rect{0, 0, W, H, {30, 44, 30, 255}}};
        presentation_role(game).overlay(m.world, engine_render::Screen{W, H}, items);
        const auto sheet = presentation_role(game).sheet(engine_render::IsoGrid::new_(64, 32));
        ASSERT_TRUE(sheet) << sheet.error().to_text();
        expect_golden(items, W, H, "hud/testdata/" + c.golden, &*sheet);
    }
}

}  // namespace
}  // namespace kalmor3d::game
