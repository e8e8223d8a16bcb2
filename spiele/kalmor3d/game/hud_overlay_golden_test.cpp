// The HUD of one fixed match state drawn offscreen with the bitmap overlay pass, as the shell
// draws it over the map, and compared with a golden picture.
#include <gtest/gtest.h>

#include "engine/gpu/target.hpp"
#include "engine/render/bitmap_font.hpp"
#include "engine/render/bitmap_pass.hpp"
#include "engine/render/camera.hpp"
#include "engine/render/sprite_renderer.hpp"
#include "engine/test_support/golden.hpp"
#include "engine/test_support/gpu.hpp"
#include "spiele/kalmor3d/game/game_fixture_test.hpp"
#include "spiele/kalmor3d/src/production.hpp"

namespace kalmor3d::game {
namespace {

using parts::BuildingKind;
using parts::UnitKind;

class HudOverlayGoldenTest : public engine_test_support::HeadlessTest {};

TEST_F(HudOverlayGoldenTest, AMatchWithASelectionADragAndAFocusedBarracks) {
    constexpr std::uint32_t W = 1024, H = 640;
    Kalmor game = Kalmor::new_();
    HandMatch m;
    (void)m.world.ecs.insert(m.world.ecs.spawn(), parts::Treasury{0, 4200, 0, 0});
    (void)m.building(0, BuildingKind::Base, 8, 8);
    (void)m.building(0, BuildingKind::PowerPlant, 12, 8);
    const auto barracks = m.building(0, BuildingKind::Barracks, 4, 8);
    m.world.ecs.get_mut<parts::Building>(barracks)->tile = 8 * 20 + 4;
    (void)m.building(1, BuildingKind::Base, 17, 17);
    const auto a = m.unit(0, UnitKind::Tank, 6, 12);
    const auto b = m.unit(0, UnitKind::Rifleman, 7, 13);
    (void)m.unit(1, UnitKind::Tank, 16, 16);
    game.ground_map.set(GroundMap{std::vector<std::uint8_t>(400, 0), 20, 20});
    game.map_width = game.map_height = 20;
    game.sight_visible.set(std::vector<std::uint8_t>(400, 1));
    game.sight_explored.set(std::vector<std::uint8_t>(400, 1));
    game.last_view = engine_render::IsoView::with_zoom(engine_render::IsoGrid::new_(64, 32), W, H, 10, 10, 1);
    game.force_selection({a, b});
    game.control_groups.borrow_mut()->at(1) = {a};
    game.selected_building.set(barracks);
    game.drag = Drag{true, 120, 90};
    game.pointer_px = {300, 200};

    std::vector<engine_render::Overlay> items{engine_render::overlay::Rect{0, 0, W, H, {30, 44, 30, 255}}};
    game.overlay(m.world, engine_render::Screen{W, H}, items);

    const std::vector<engine_render::SpriteSheet> sheets{engine_render::font_sheet()};
    engine_gpu::RenderTarget target = engine_gpu::RenderTarget::new_(ctx(), W, H);
    engine_render::SpriteRenderer r = engine_render::SpriteRenderer::new_multi(ctx(), sheets, target).value();
    std::vector<engine_render::SpriteQuad> quads;
    engine_render::layout_overlay(items, 0, quads);
    engine_render::SpriteBatch batch =
        engine_render::SpriteBatch::build_multi(std::move(quads), sheets, W, H, true);
    batch.blend = engine_render::BlendMode::Alpha;
    r.draw(ctx(), target, engine_render::pixel_space_matrix(W, H), batch, {0, 0, 0});
    auto rgba = target.read_rgba8(ctx());
    ASSERT_TRUE(rgba) << rgba.error().to_text();
    EXPECT_TRUE(engine_test_support::matches_golden("spiele/kalmor3d/game/testdata/hud_overlay.png",
                                                    engine_core::Rgba8Image(W, H, std::move(*rgba))));
}

}  // namespace
}  // namespace kalmor3d::game
