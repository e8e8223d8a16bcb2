// The game window with a game whose view mode is 3D, under an X server of its own.

#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/app/window_script_test.hpp"
#include "engine/app/window_shell.hpp"
#include "engine/assets/terrain.hpp"
#include "engine/core/image.hpp"
#include "engine/render/2d/postprocess.hpp"
#include "engine/render/2d/tile_atlas.hpp"
#include "engine/test_support/golden.hpp"

namespace engine_app {
namespace {

namespace ov = engine_render::overlay;
using engine_render::OrbitCamera;
using namespace window_script;

// An 8 x 6 map: earth, a band of sand, water in one corner.
const char* const MAP_3D =
    "# operation-kalmor kartenformat v1\nbreite 8\nhoehe 6\nspieler 2\nstartwert 0\nstartplaetze 0,47\n"
    "blueten 0\nboden\n00000044\n00000044\n11111111\n00000000\n00000000\n00000000\nkalmor\n00000000\n"
    "00000000\n00000000\n00000000\n00000000\n00000000\n";

// The map's terrain with two cubes on it, seen from a camera far outside the controller's limits.
// The game scripts its own input: at a frame, it pushes SDL events that the next frame delivers,
// and it keeps the camera each frame's 3D commands see.
class StageGame final : public Game, public GamePresentation {
public:
    std::string_view name() const override { return "Buehne"; }
    std::uint32_t player_count() const override { return 2; }
    Result<World> build(const MatchSetup& setup) override { return World(setup.rate, setup.seed); }
    Result<engine_sim::Schedule> schedule() override { return engine_sim::Schedule{}; }
    void commands(const World&, const engine_render::IsoView&, const engine_input::InputState&,
                  const engine_render::UiFrame&, PlayerId, std::vector<PlayerCommand>&) override {
        ++commands_2d;
    }
    void commands_3d(const World&, const engine_render::ScenePick& pick, const engine_input::InputState&,
                     const engine_render::UiFrame&, PlayerId, std::vector<PlayerCommand>&) override {
        cameras[frame + 1] = pick.camera;
        viewports.emplace_back(pick.viewport_width, pick.viewport_height);
        maps.emplace_back(pick.map_width, pick.map_height);
    }
    void computer_commands(const World&, std::vector<PlayerCommand>&) override {}
    std::vector<platform_json::TextValue> entity_report(const World&) override { return {}; }
    std::vector<SideReport> sides(const World&) override { return {}; }
    Outcome outcome(const World&) override { return outcome::Running{}; }
    GamePresentation* as_presentation() override { return this; }
    WindowPrefs window_prefs() override {
        ++frame;
        WindowPrefs p;
        p.modal = frame >= modal_from && frame < modal_to;
        if (auto it = script.find(frame); it != script.end()) it->second(p);
        if (frame >= quit_at) p.quit = true;
        return p;
    }

    ViewMode view_mode() const override { return ViewMode::Scene3D; }
    engine_render::Scene3dFrame scene_3d(const World&, float) override {
        engine_render::Scene3dFrame f;
        f.instances = {{2, {0, 0, 0}, 0, 1}, {1, {0, 0.4f, 0}, 0, 0.4f}, {1, {1.5f, 0.3f, -1}, 0.6f, 0.3f}};
        f.camera.target = {0, 0, 0};
        f.camera.yaw = 0.5f;
        f.camera.pitch = 0.1f;
        f.camera.distance = 300;
        return f;
    }
    std::vector<std::pair<std::uint32_t, engine_render::ModelSource>> model_sources() override {
        ++sources_asked;
        return sources;
    }
    std::optional<SceneSwitch> scene_switch(const World&) override {
        if (frame != switch_at) return std::nullopt;
        return SceneSwitch{MAP_3D, "buehne", test_view(), 1};
    }
    engine_render::RenderQuality render_quality() override { return quality(frame); }

    std::string_view default_map_text() const override { return MAP_3D; }
    std::string_view default_map_name() const override { return "buehne"; }
    Result<engine_scene::TerrainViewSpec> default_view() override { return test_view(); }
    Result<engine_render::SpriteSheet> sheet(const engine_render::IsoGrid& grid) override {
        return engine_render::TileAtlas(grid).into_sheet();
    }
    void sprites(const World&, const engine_render::IsoView&, std::uint8_t,
                 std::vector<engine_render::SpriteQuad>&) override {}
    void overlay(const World&, const engine_render::Screen&,
                 std::vector<engine_render::Overlay>& out) override {
        out.push_back(ov::Text{engine_render::OverlayFont::Bitmap, 8, 8, 2, {255, 255, 255, 255}, "3D"});
        if (panel) out.push_back(*panel);
    }

    std::function<engine_render::RenderQuality(std::uint32_t)> quality = [](std::uint32_t) {
        return engine_render::RenderQuality{false, true, false, false, true};
    };
    std::vector<std::pair<std::uint32_t, engine_render::ModelSource>> sources;
    std::uint32_t switch_at = 0;
    std::uint32_t modal_from = 0, modal_to = 0;  // the frames whose input a screen over the match takes
    std::optional<ov::ScrollArea> panel;
    std::map<std::uint32_t, std::function<void(WindowPrefs&)>> script;
    std::map<std::uint32_t, OrbitCamera> cameras;  // by the frame whose commands saw it
    std::vector<std::pair<std::uint32_t, std::uint32_t>> viewports, maps;
    std::uint32_t frame = 0;
    std::uint32_t quit_at = 1000000;
    std::uint32_t sources_asked = 0;
    std::uint32_t commands_2d = 0;
};

class Window3d : public ::testing::Test, protected WindowEnv {
protected:
    void SetUp() override {
        ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
        auto parsed = engine_assets::Terrain::parse_text(MAP_3D, "buehne");
        ASSERT_TRUE(parsed) << parsed.error().to_text();
        terrain.emplace(std::move(*parsed));
    }

    Result<void> run(Game& game) {
        WindowConfig config("Buehne", *terrain, view);
        config.timings = &timings;
        return run_test_window(game, config);
    }

    std::optional<engine_assets::Terrain> terrain;
    engine_scene::TerrainViewSpec view = test_view();
    FrameTimings timings;
};

TEST_F(Window3d, ScriptedInputSteersTheCameraOverASceneBuiltOnce) {
    StageGame game;
    engine_core::Rgba8Image shot;
    game.script[2] = [](WindowPrefs&) { push(wheel(26)); };
    // W held through frames 6 and 7.
    game.script[5] = [](WindowPrefs&) { push(key(SDL_KEYDOWN, SDLK_w)); };
    game.script[7] = [](WindowPrefs&) { push(key(SDL_KEYUP, SDLK_w)); };
    // A right-button drag of 50 pixels to the right: pressed in frame 10, moved in 11.
    game.script[9] = [](WindowPrefs&) {
        push(motion(100, 100));
        push(button(SDL_MOUSEBUTTONDOWN, 100, 100, SDL_BUTTON_RIGHT));
    };
    game.script[10] = [](WindowPrefs&) { push(motion(150, 100)); };
    game.script[11] = [](WindowPrefs&) { push(button(SDL_MOUSEBUTTONUP, 150, 100, SDL_BUTTON_RIGHT)); };
    // One frame with the pointer at the right border and edge scrolling on.
    game.script[13] = [](WindowPrefs&) { push(motion(255, 96)); };
    game.script[14] = [](WindowPrefs& p) {
        p.edge_scroll = 1.0f;
        push(motion(128, 96));
    };
    // The game centres the view on the map's last cell.
    game.script[16] = [](WindowPrefs& p) { p.focus_cell = std::pair<std::uint32_t, std::uint32_t>{7, 5}; };
    game.script[18] = [&](WindowPrefs&) { shot = capture_window(server.display()); };
    game.quit_at = 18;

    auto result = run(game);
    ASSERT_TRUE(result) << result.error().to_text();
    EXPECT_EQ(game.commands_2d, 0u);
    EXPECT_GE(timings.frames, 15u);
    // Nothing changed the map or the anti-aliasing: one build for the whole run.
    EXPECT_EQ(timings.scene3d_builds, 1u);
    EXPECT_EQ(game.sources_asked, 1u);
    ASSERT_FALSE(game.viewports.empty());
    EXPECT_EQ(game.viewports.back(), (std::pair<std::uint32_t, std::uint32_t>{256, 192}));
    EXPECT_EQ(game.maps.back(), (std::pair<std::uint32_t, std::uint32_t>{8, 6}));

    // The game's camera, limited, until the wheel brings it closer.
    const OrbitCamera first = game.cameras.at(1);
    EXPECT_FLOAT_EQ(first.pitch, 0.2617994f);
    EXPECT_FLOAT_EQ(first.distance, 120.0f);
    EXPECT_EQ(game.cameras.at(3), first);
    const OrbitCamera zoomed = game.cameras.at(4);
    const float d = 120.0f * std::pow(0.9f, 26.0f);
    EXPECT_NEAR(zoomed.distance, d, 1e-3f);
    EXPECT_EQ(game.cameras.at(6), zoomed);

    // Two slides forward, along the way the camera looks.
    const OrbitCamera slid = game.cameras.at(8);
    const float step = 2 * 0.02f * d;
    EXPECT_NEAR(slid.target[0], -step * std::sin(0.5f), 1e-4f);
    EXPECT_NEAR(slid.target[2], -step * std::cos(0.5f), 1e-4f);
    EXPECT_EQ(game.cameras.at(10), slid);

    const OrbitCamera turned = game.cameras.at(12);
    EXPECT_NEAR(turned.yaw, 0.5f + 50 * 0.006f, 1e-5f);
    EXPECT_EQ(turned.target, slid.target);

    // The edge slides the target to the camera's right, (cos yaw, 0, -sin yaw).
    const OrbitCamera edged = game.cameras.at(15);
    const float dx = edged.target[0] - turned.target[0], dz = edged.target[2] - turned.target[2];
    EXPECT_GT(dx * std::cos(turned.yaw) - dz * std::sin(turned.yaw), 0.5f);
    EXPECT_NEAR(dx * std::sin(turned.yaw) + dz * std::cos(turned.yaw), 0.0f, 0.05f);
    EXPECT_EQ(game.cameras.at(16), edged);

    const OrbitCamera focused = game.cameras.at(17);
    EXPECT_EQ(focused.target, (engine_render::Float3{3.5f, 0.0f, 2.5f}));
    EXPECT_EQ(focused.yaw, edged.yaw);
    EXPECT_EQ(focused.distance, edged.distance);

    ASSERT_EQ(shot.width, 256u);
    EXPECT_TRUE(
        engine_test_support::matches_golden("engine/app/testdata/window_stage3d.png", shot, {0.01, 4}));
}

TEST_F(Window3d, WhatAScreenOverTheMatchOrAScrollPanelTakesLeavesTheCameraAlone) {
    StageGame game;
    game.panel = ov::ScrollArea{1, 0, 40, 80, 100, 0, 400};
    // Events pushed in one frame arrive in the next: frames 4 to 12 are taken by the screen.
    game.modal_from = 4;
    game.modal_to = 13;
    game.script[2] = [](WindowPrefs&) { push(motion(128, 96)); };
    game.script[3] = [](WindowPrefs&) { push(wheel(5)); };
    game.script[4] = [](WindowPrefs&) { push(key(SDL_KEYDOWN, SDLK_w)); };
    game.script[6] = [](WindowPrefs&) {
        push(key(SDL_KEYUP, SDLK_w));
        push(key(SDL_KEYDOWN, SDLK_LEFT));
    };
    game.script[7] = [](WindowPrefs&) {
        push(key(SDL_KEYUP, SDLK_LEFT));
        push(motion(100, 100));
        push(button(SDL_MOUSEBUTTONDOWN, 100, 100, SDL_BUTTON_RIGHT));
    };
    game.script[8] = [](WindowPrefs&) { push(motion(150, 100)); };
    game.script[9] = [](WindowPrefs&) {
        push(button(SDL_MOUSEBUTTONUP, 150, 100, SDL_BUTTON_RIGHT));
        push(motion(255, 96));
    };
    for (std::uint32_t f = 10; f < 13; ++f) game.script[f] = [](WindowPrefs& p) { p.edge_scroll = 1.0f; };
    game.script[12] = [](WindowPrefs& p) {
        p.edge_scroll = 1.0f;
        push(motion(128, 96));
    };
    // Then the wheel reaches the camera again, but not over the scroll panel.
    game.script[14] = [](WindowPrefs&) { push(wheel(2)); };
    game.script[16] = [](WindowPrefs&) { push(motion(40, 96)); };
    game.script[17] = [](WindowPrefs&) { push(wheel(3)); };
    game.quit_at = 20;

    auto result = run(game);
    ASSERT_TRUE(result) << result.error().to_text();
    const OrbitCamera first = game.cameras.at(1);
    for (std::uint32_t f = 2; f <= 15; ++f) EXPECT_EQ(game.cameras.at(f), first) << "frame " << f;
    const OrbitCamera zoomed = game.cameras.at(16);
    EXPECT_NEAR(zoomed.distance, first.distance * std::pow(0.9f, 2.0f), 1e-3f);
    EXPECT_EQ(zoomed.target, first.target);
    for (std::uint32_t f = 17; f <= 19; ++f) EXPECT_EQ(game.cameras.at(f), zoomed) << "frame " << f;
}

TEST_F(Window3d, AntiAliasingOnOffAndANewMapEachRebuildTheRenderers) {
    StageGame game;
    // Bloomed from frame 6, so both the multisampled and the plain bloom source are drawn.
    game.quality = [](std::uint32_t frame) {
        return engine_render::RenderQuality{frame >= 4 && frame < 8, false, false, frame >= 6, false};
    };
    game.switch_at = 10;
    game.quit_at = 13;
    auto result = run(game);
    ASSERT_TRUE(result) << result.error().to_text();
    EXPECT_GE(timings.frames, 11u);
    // Frames 1 (1 sample), 4 (4 samples), 8 (1 sample) and 10 (the new map).
    EXPECT_EQ(timings.scene3d_builds, 4u);
    EXPECT_EQ(game.sources_asked, 4u);
}

TEST_F(Window3d, AModelThatCannotBeBuiltEndsTheRunWithItsError) {
    StageGame game;
    engine_assets::ModelData broken;
    engine_assets::Primitive triangle;
    triangle.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    triangle.material = 0;
    broken.primitives.push_back(triangle);
    engine_assets::MaterialData m;
    m.base_color_texture = 0;  // there are no images
    broken.materials.push_back(m);
    game.sources = {{10, engine_render::ModelSource{broken}}};
    game.quit_at = 30;
    auto result = run(game);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, engine_core::ErrorCode::MODEL_INVALID);
    EXPECT_EQ(result.error().message, "a material names image 0, which does not exist");
    EXPECT_EQ(timings.frames, 0u);
    EXPECT_LT(game.frame, 30u);
}

}  // namespace
}  // namespace engine_app
