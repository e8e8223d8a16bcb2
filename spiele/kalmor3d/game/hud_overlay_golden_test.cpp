// The HUD of one fixed match state drawn offscreen in the passes of the game window's overlay,
// minimap picture, build-list icons and smooth text included.
#include <gtest/gtest.h>

#include "spiele/kalmor3d/game/game_fixture_test.hpp"
#include "spiele/kalmor3d/game/window_overlay_golden_test.hpp"

namespace kalmor3d::game {
namespace {

using parts::BuildingKind;
using parts::UnitKind;
using HudGoldenTest = WindowOverlayGoldenTest;

TEST_F(HudGoldenTest, AMatchWithASelectionADragAndAFocusedBarracks) {
    // Used for the background, the view and the screen alike; the three have to agree for tiles
    // and HUD to line up in the picture.
    constexpr std::uint32_t W = 1024, H = 640;
    Kalmor game = Kalmor::new_();
    HandMatch m;
    (void)m.world.ecs.insert(m.world.ecs.spawn(), parts::Treasury{0, 4200, 0, 0});
    (void)m.building(0, BuildingKind::Base, 8, 8);
    (void)m.building(0, BuildingKind::PowerPlant, 12, 8);
    const auto barracks = m.building(0, BuildingKind::Barracks, 4, 8);
    // Tile index as row * width + column on the 20-wide map: column 4, row 8 gives 164, the same
    // cell as passed to building().
    m.world.ecs.get_mut<parts::Building>(barracks)->tile = 8 * 20 + 4;
    (void)m.building(1, BuildingKind::Base, 17, 17);
    const auto a = m.unit(0, UnitKind::Tank, 6, 12);
    const auto b = m.unit(0, UnitKind::Rifleman, 7, 13);
    (void)m.unit(1, UnitKind::Tank, 16, 16);
    // One byte per tile, 20 * 20 = 400. The value is (column + row) % 3, so neighbours differ and
    // the minimap shows diagonal stripes; tile 21 is column 1, row 1 and gets 2.
    std::vector<std::uint8_t> ground(400, 0);
    for (std::size_t i = 0; i < ground.size(); ++i)
        ground[i] = static_cast<std::uint8_t>((i % 20 + i / 20) % 3);
    game.ground_map.set(GroundMap{ground, 20, 20});
    game.map_width = game.map_height = 20;
    game.sight_visible.set(std::vector<std::uint8_t>(400, 1));
    game.sight_explored.set(std::vector<std::uint8_t>(400, 1));
    const auto grid = engine_render::IsoGrid::new_(64, 32);
    game.last_view = engine_render::IsoView::with_zoom(grid, W, H, 10, 10, 1);
    game.force_selection({a, b});
    game.control_groups.borrow_mut()->at(1) = {a};
    game.selected_building.set(barracks);
    game.drag = Drag{true, 120, 90};
    game.pointer_px = {300, 200};

    // The background goes in first because overlay() adds the HUD items to the same list, and
    // later items cover earlier ones.
    std::vector<engine_render::Overlay> items{engine_render::overlay::Rect{0, 0, W, H, {30, 44, 30, 255}}};
    game.overlay(m.world, engine_render::Screen{W, H}, items);
    // Built from the same grid as the view, and checked before it is dereferenced below.
    const auto sheet = game.sheet(grid);
    ASSERT_TRUE(sheet) << sheet.error().to_text();
    expect_golden(items, W, H, "hud_overlay", &*sheet);
}

}  // namespace
}  // namespace kalmor3d::game
