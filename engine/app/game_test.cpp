/*
 * Pins down what a game gets when it implements only the required operations. `Smallest` is that
 * game; the first test calls its inherited operations, the second compares the default 3D frame
 * value by value, and the third derives a game with its own scene to see it reach the live window.
 * Worlds come from the `world` helper and are passed as const, so nothing here advances a
 * simulation.
 */
#include "engine/app/game.hpp"

#include <gtest/gtest.h>

#include "engine/ecs/snapshot.hpp"
#include "engine/input/state.hpp"
#include "engine/render/2d/lighting.hpp"
#include "engine/render/2d/postprocess.hpp"

namespace engine_app {
namespace {

using engine_render::IsoGrid;
using engine_render::IsoView;
using engine_render::SpriteQuad;

// Only x is set, so quads made from different numbers compare unequal and x serves as a marker for
// where a quad came from.
SpriteQuad quad_at(std::int32_t x) {
    SpriteQuad q;
    q.x = x;
    return q;
}

// Only the nine required operations of the game and the six of its presentation.
class Smallest : public Game, public GamePresentation {
public:
    // A literal outlives any caller, as the contract asks of texts handed out as string_view.
    std::string_view name() const override { return "Kleinst"; }
    std::uint32_t player_count() const override { return 2; }
    // Only the rate and seed are used; the terrain is ignored and no components are registered.
    Result<World> build(const MatchSetup& setup) override { return World(setup.rate, setup.seed); }
    Result<engine_sim::Schedule> schedule() override { return engine_sim::Schedule{}; }
    void commands(const World&, const IsoView&, const engine_input::InputState&,
                  const engine_render::UiFrame&, PlayerId, std::vector<PlayerCommand>&) override {}
    void computer_commands(const World&, std::vector<PlayerCommand>&) override {}
    std::vector<platform_json::TextValue> entity_report(const World&) override { return {}; }
    std::vector<SideReport> sides(const World&) override { return {}; }
    // `outcome` is also this method's name, but lookup before `::` ignores functions and so finds
    // the namespace.
    Outcome outcome(const World&) override { return outcome::Running{}; }
    // Without this override the inherited default would answer null, and the first test
    // dereferences the result.
    GamePresentation* as_presentation() override { return this; }

    std::string_view default_map_text() const override { return "map"; }
    std::string_view default_map_name() const override { return "kleinst"; }
    Result<engine_scene::TerrainViewSpec> default_view() override { return engine_scene::TerrainViewSpec{}; }
    Result<engine_render::SpriteSheet> sheet(const IsoGrid&) override { return engine_render::SpriteSheet{}; }
    // The layer becomes the quad's x, which lets a test see which layer was asked for and how
    // often.
    void sprites(const World&, const IsoView&, std::uint8_t layer, std::vector<SpriteQuad>& out) override {
        out.push_back(quad_at(layer));
    }
    void overlay(const World&, const engine_render::Screen&, std::vector<engine_render::Overlay>&) override {}
};

World world() {
    // The dereference takes for granted that 60 is an accepted tick rate; the second argument is
    // the seed.
    return World(*engine_core::TickRate::new_(60), 1);
}

TEST(GameContract, OptionalOperationsAnswerNeutrally) {
    Smallest game;
    const World w = world();
    const IsoGrid grid = IsoGrid::new_(64, 32);
    const IsoView view = IsoView::with_zoom(grid, 640, 480, 0, 0, 1);

    auto extra = game.extra_sheets(grid);
    // ASSERT ends the test on an error, so the dereference below is not reached without a value.
    ASSERT_TRUE(extra);
    EXPECT_TRUE(extra->empty());
    EXPECT_TRUE(game.effect_sprites(w, view, 0).empty());
    EXPECT_TRUE(game.ground_decals(w, view, 0).empty());
    EXPECT_TRUE(game.fog_overlay(w, view, 0).empty());
    EXPECT_FALSE(game.bloom(w));
    const engine_render::Lighting lighting = game.lighting(w, view);
    EXPECT_TRUE(lighting.lights.empty());
    EXPECT_TRUE(lighting.occluders.empty());
    EXPECT_FALSE(game.tall_cells(engine_core::GridKind::Iso, 64, 32));
    EXPECT_EQ(game.terrain_cells(), nullptr);
    EXPECT_EQ(game.as_audio(), nullptr);
    EXPECT_EQ(game.as_menu(), nullptr);
    EXPECT_EQ(game.camera_effect(w), CameraEffect{});
    EXPECT_FALSE(game.scene_switch(w));
    // The inner parentheses shield the commas of `View{0, 0, 1}` from the preprocessor, which does
    // not treat braces as grouping.
    EXPECT_EQ(game.views(w), std::vector<View>{(View{0, 0, 1})});
    EXPECT_EQ(game.view_mode(), ViewMode::IsoSprites);
    EXPECT_TRUE(game.model_sources().empty());
    const engine_render::RenderQuality quality = game.render_quality();
    // Joined with `||`, so a single switch that is on by default fails the check.
    EXPECT_FALSE(quality.anti_aliasing || quality.environment || quality.ambient_occlusion || quality.bloom ||
                 quality.tonemap);
    std::vector<PlayerCommand> out;
    game.commands_3d(w, engine_render::ScenePick{}, engine_input::InputState{}, engine_render::UiFrame{}, 0,
                     out);
    // The list started empty, so this shows that the default appended no command.
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(game.pick_3d(w, engine_render::ScenePick{}, {10, 10}), Pick3d{});
    EXPECT_FALSE(game.pick_pixel_for_cell(w, {1, 1}, {640, 480}));
    auto registry = game.snapshot_registry(w);
    ASSERT_TRUE(registry);
    // Two separate questions: the assertion above rules out an error, this one confirms that no
    // registry is offered.
    EXPECT_FALSE(registry->has_value());

    // No one-shot request, full volumes, no edge scrolling, normal speed, no computer level.
    const WindowPrefs prefs = game.window_prefs();
    // Optionals are tested for presence, not value, so even a requested zoom or computer level of
    // 0 would fail.
    EXPECT_FALSE(prefs.window_size || prefs.focus_cell || prefs.zoom || prefs.computer_level);
    EXPECT_FALSE(prefs.toggle_fullscreen || prefs.quit);
    EXPECT_EQ(prefs.edge_scroll, 0.0f);
    for (float volume : {prefs.master_volume, prefs.music_volume, prefs.effects_volume, prefs.voice_volume})
        EXPECT_EQ(volume, 1.0f);
    EXPECT_EQ(prefs.game_speed, 100u);

    // The presentation's own optional operations: what `sprites` gives is what is seen, and the
    // HUD carries no actions.
    GamePresentation& presentation = *game.as_presentation();
    // The quad already in the list shows that the call appends: after layer 3 is asked for, 9 must
    // still come first, followed by exactly one 3.
    std::vector<SpriteQuad> seen = {quad_at(9)};
    presentation.visible_sprites(w, view, 3, seen);
    EXPECT_EQ(seen, (std::vector<SpriteQuad>{quad_at(9), quad_at(3)}));
    std::vector<HudAction> actions;
    presentation.overlay_actions(w, actions);
    EXPECT_TRUE(actions.empty());
}

// An empty, lit stage seen from above the map's centre.
TEST(GameContract, TheDefaultSceneIsTheEmptyLitStage) {
    Smallest game;
    // The temporary world lasts until the end of this statement, and the frame is returned by
    // value.
    const engine_render::Scene3dFrame frame = game.scene_3d(world(), 0.0f);
    EXPECT_TRUE(frame.instances.empty() && frame.instanced.empty() && frame.billboards.empty() &&
                frame.foliage.empty() && frame.ground_overlay.empty());
    const engine_render::OrbitCamera& c = frame.camera;
    EXPECT_EQ(c.target, (std::array<float, 3>{0.0f, 0.6f, 0.0f}));
    // These floats are compared within a few units of rounding, while the arrays around them must
    // match exactly.
    EXPECT_FLOAT_EQ(c.yaw, 0.414f);
    EXPECT_FLOAT_EQ(c.pitch, 0.444f);
    EXPECT_FLOAT_EQ(c.distance, 6.05f);
    EXPECT_FLOAT_EQ(c.fov_y, 0.7853982f);
    EXPECT_FLOAT_EQ(c.near, 0.1f);
    EXPECT_FLOAT_EQ(c.far, 100.0f);
    EXPECT_EQ(frame.sun.direction, (std::array<float, 3>{-0.35f, -1.0f, -0.25f}));
    EXPECT_EQ(frame.sun.color, (std::array<float, 3>{1.0f, 0.98f, 0.95f}));
    EXPECT_EQ(frame.sun.intensity, 3.0f);
    EXPECT_EQ(frame.ambient, (std::array<float, 3>{0.14f, 0.15f, 0.18f}));
    EXPECT_EQ(frame.background, (std::array<float, 3>{0.07f, 0.08f, 0.1f}));
    const engine_render::WindState& wind = frame.wind;
    // Packing the six wind values into one array compares them in a single check.
    EXPECT_EQ((std::array<float, 6>{wind.direction[0], wind.direction[1], wind.strength, wind.gust_speed,
                                    wind.gust_scale, wind.gust_strength}),
              (std::array<float, 6>{1.0f, 0.35f, 0.06f, 1.6f, 0.6f, 0.1f}));
}

// A game that describes only its scene gets that scene in the live window too.
TEST(GameContract, TheLiveSceneIsTheSceneUnlessTheGameSaysOtherwise) {
    // Overrides `scene_3d` alone, so `scene_3d_live` is still the inherited default.
    class Scenic final : public Smallest {
    public:
        engine_render::Scene3dFrame scene_3d(const World&, float seconds) override {
            engine_render::Scene3dFrame frame;
            // The yaw carries the time, which makes a lost or altered `seconds` argument visible
            // in the frame.
            frame.camera.yaw = seconds;
            // One instance makes the frame differ from the default stage in its contents as well
            // as its camera.
            frame.instances.push_back({10, {1.0f, 0.0f, 2.0f}, 0.5f, 2.0f});
            return frame;
        }
    };
    Scenic game;
    const World w = world();
    EXPECT_EQ(game.scene_3d_live(w, 0.25f), game.scene_3d(w, 0.25f));
    // Pins the value itself; 0.25 is exact in binary, so plain equality is enough.
    EXPECT_EQ(game.scene_3d_live(w, 0.25f).camera.yaw, 0.25f);
}

}  // namespace
}  // namespace engine_app
