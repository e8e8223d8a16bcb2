#include "engine/app/window_shell.hpp"

#include <gtest/gtest.h>

#include <SDL.h>
// Xlib names macros (None, Bool) that must come after the engine headers.

#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/app/window_script_test.hpp"
#include "engine/assets/terrain.hpp"
#include "engine/core/image.hpp"
#include "engine/input/state.hpp"
#include "engine/render/2d/lighting.hpp"
#include "engine/render/2d/postprocess.hpp"
#include "engine/render/2d/tile_atlas.hpp"
#include "engine/sim/command_json.hpp"
#include "engine/test_support/golden.hpp"
#include "engine/test_support/scoped_env.hpp"
#include "platform/gpu/gpu.hpp"

namespace engine_app {
namespace {

namespace ov = engine_render::overlay;
namespace ev = engine_input::event;
using engine_render::IsoGrid;
using engine_render::IsoView;
using engine_render::SpriteQuad;
using engine_test_support::ScopedEnv;
using namespace window_script;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t BUTTON = 7;
constexpr std::int32_t BUTTON_X = 8, BUTTON_Y = 150, BUTTON_W = 72, BUTTON_H = 20;

// An 8 x 6 orthogonal map of earth with a road across and water in one corner.
const char* const SHELL_MAP =
    "# operation-kalmor kartenformat v1\nbreite 8\nhoehe 6\nspieler 2\nstartwert 0\nstartplaetze 0,47\n"
    "blueten 0\nboden\n00000044\n00000044\n66666666\n00000000\n00100000\n00000000\nkalmor\n00000000\n"
    "00000000\n00000000\n00000000\n00000000\n00000000\n";

// Three sprites walk along the rows as the steps go by; the HUD has a text and a button. The
// game scripts its own input: at a frame, it pushes SDL events that the next frame delivers.
class WalkGame final : public Game, public GamePresentation {
public:
    std::string_view name() const override { return "Gehtest"; }
    std::uint32_t player_count() const override { return 2; }
    Result<World> build(const MatchSetup& setup) override {
        computer.assign(setup.computer.begin(), setup.computer.end());
        return World(setup.rate, setup.seed);
    }
    Result<engine_sim::Schedule> schedule() override {
        engine_sim::Schedule s;
        if (system != nullptr) ENGINE_TRY(s.add("probe", system));
        return s;
    }
    void commands(const World& world, const IsoView& view, const engine_input::InputState& input,
                  const engine_render::UiFrame& ui, PlayerId local,
                  std::vector<PlayerCommand>& out) override {
        if (auto it = local_at.find(frame); it != local_at.end()) out.push_back({local, it->second});
        if (ui.clicked_button) clicks.push_back(*ui.clicked_button);
        for (const auto& e : input.events)
            if (const auto* r = std::get_if<ev::Resized>(&e))
                resizes.emplace_back(r->width, r->height);
            else if (const auto* k = std::get_if<ev::KeyDown>(&e))
                keys.push_back(k->key);
            else if (const auto* t = std::get_if<ev::Text>(&e))
                typed.push_back(t->character);
        ticks.push_back({world.tick, Clock::now()});
        // The orthogonal view's pixel pan is the sub-tile offset times the 32-pixel tile.
        cameras.emplace_back(
            static_cast<float>(view.center_tile.first) + view.offset.first / (32.0f * view.zoom),
            static_cast<float>(view.center_tile.second) + view.offset.second / (32.0f * view.zoom));
        zooms.push_back(view.zoom);
    }
    void computer_commands(const World&, std::vector<PlayerCommand>& out) override {
        if (computer_command) out.push_back({1, *computer_command});
    }
    std::vector<platform_json::TextValue> entity_report(const World&) override { return {}; }
    std::vector<SideReport> sides(const World&) override { return {}; }
    std::optional<SceneSwitch> scene_switch(const World&) override {
        if (frame != switch_at) return std::nullopt;
        SceneSwitch s;
        s.map_text = "keine karte";
        s.map_name = "kaputt.txt";
        s.view = test_view();
        return s;
    }
    Outcome outcome(const World& world) override {
        if (world.tick >= decide_at) return outcome::Won{0};
        return outcome::Running{};
    }
    GamePresentation* as_presentation() override { return this; }
    engine_render::Lighting lighting(const World&, const IsoView&) override { return light; }
    std::optional<engine_render::BloomSettings> bloom(const World&) override { return bloom_settings; }
    WindowPrefs window_prefs() override {
        ++frame;
        WindowPrefs p;
        p.edge_scroll = edge_scroll;
        p.modal = frame >= modal_from && frame < modal_to;
        if (auto it = script.find(frame); it != script.end()) it->second(p);
        if (frame >= quit_at) p.quit = true;
        return p;
    }

    std::string_view default_map_text() const override { return SHELL_MAP; }
    std::string_view default_map_name() const override { return "geh"; }
    Result<engine_scene::TerrainViewSpec> default_view() override { return test_view(); }
    Result<engine_render::SpriteSheet> sheet(const IsoGrid& grid) override {
        return engine_render::TileAtlas(grid).into_sheet();
    }
    // One white disc on a sheet of its own: the sprites draw from the second sheet.
    Result<std::vector<engine_render::SpriteSheet>> extra_sheets(const IsoGrid&) override {
        auto disc = ENGINE_TRY(engine_render::SpriteSheet::new_(16, 16, 1, 1));
        std::vector<std::uint8_t> rgba(16 * 16 * 4, 0);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                if ((2 * x - 15) * (2 * x - 15) + (2 * y - 15) * (2 * y - 15) <= 15 * 15)
                    for (int c = 0; c < 4; ++c) rgba[(y * 16 + x) * 4 + c] = 255;
        ENGINE_TRY(disc.paint_cell(0, rgba));
        std::vector<engine_render::SpriteSheet> out;
        out.push_back(std::move(disc));
        return out;
    }
    void sprites(const World& world, const IsoView& view, std::uint8_t layer,
                 std::vector<SpriteQuad>& out) override {
        for (std::uint32_t i = 0; i < 3; ++i) {
            const auto column = static_cast<std::int32_t>((world.tick / 10 + 2 * i) % 8);
            const auto row = static_cast<std::int32_t>(i * 2 + 1);
            const auto [x, y] = view.tile_center_on_image(column, row);
            SpriteQuad q;
            q.x = x - 8;
            q.y = y - 8;
            q.width = q.height = 16;
            q.cell = 0;
            q.sheet = 1;
            q.tint = {static_cast<std::uint8_t>(80 * i + 90), 60, static_cast<std::uint8_t>(220 - 70 * i),
                      255};
            q.key = {y + 16, x, layer, i};  // stands on its tile's foot, above the ground
            out.push_back(q);
        }
    }
    void overlay(const World& world, const engine_render::Screen& screen,
                 std::vector<engine_render::Overlay>& out) override {
        out.push_back(ov::Text{engine_render::OverlayFont::Bitmap,
                               8,
                               8,
                               2,
                               {255, 255, 255, 255},
                               world.tick >= decide_at ? "ENDE" : "LAEUFT"});
        out.push_back(ov::Text{engine_render::OverlayFont::Bitmap,
                               8,
                               28,
                               1,
                               {255, 230, 120, 255},
                               "KLICKS " + std::to_string(clicks.size())});
        out.push_back(ov::Button{BUTTON, BUTTON_X, BUTTON_Y, BUTTON_W, BUTTON_H, "LOS", {}});
        screens.push_back(screen);
    }

    engine_render::Lighting light;
    std::optional<engine_render::BloomSettings> bloom_settings;
    engine_sim::SystemFn system = nullptr;
    std::map<std::uint32_t, engine_sim::Command> local_at;
    std::optional<engine_sim::Command> computer_command;
    std::uint32_t switch_at = 0;
    std::uint64_t decide_at = 1000000;
    std::uint32_t quit_at = 1000000;
    std::uint32_t frame = 0;
    float edge_scroll = 0.0f;
    std::uint32_t modal_from = 0, modal_to = 0;  // the frames whose input a screen over the match takes
    std::map<std::uint32_t, std::function<void(WindowPrefs&)>> script;
    std::vector<PlayerId> computer;
    std::vector<std::uint32_t> clicks;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> resizes;
    std::vector<engine_input::Key> keys;
    std::u32string typed;
    std::vector<std::pair<std::uint64_t, Clock::time_point>> ticks;
    std::vector<std::pair<float, float>> cameras;  // column and row the commands saw, by frame
    std::vector<std::uint32_t> zooms;
    std::vector<engine_render::Screen> screens;
};

class WindowShell : public ::testing::Test, protected WindowEnv {
protected:
    void SetUp() override {
        ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
        auto parsed = engine_assets::Terrain::parse_text(SHELL_MAP, "geh");
        ASSERT_TRUE(parsed) << parsed.error().to_text();
        terrain.emplace(std::move(*parsed));
    }

    Result<void> run(Game& game, std::optional<std::uint32_t> frame_limit = 30,
                     ShellPlugins* plugins = nullptr) {
        return run_test_window(game, WindowConfig("Gehtest", *terrain, view), frame_limit, plugins);
    }

    std::optional<engine_assets::Terrain> terrain;
    engine_scene::TerrainViewSpec view = test_view();
};

TEST_F(WindowShell, ScriptedInputMovesTheCameraClicksTheButtonAndShowsTheEndScreen) {
    WalkGame game;
    game.decide_at = 45;  // well before the last frame, so the picture holds still at the end
    engine_core::Rgba8Image shot;
    const std::int32_t cx = BUTTON_X + BUTTON_W / 2, cy = BUTTON_Y + BUTTON_H / 2;
    game.script[3] = [&](WindowPrefs&) {
        push(motion(cx, cy));
        push(button(SDL_MOUSEBUTTONDOWN, cx, cy));
        push(button(SDL_MOUSEBUTTONUP, cx, cy));
    };
    // Held for exactly one frame: the camera moves two tiles to the left.
    game.script[5] = [&](WindowPrefs&) { push(key(SDL_KEYDOWN, SDLK_LEFT)); };
    game.script[6] = [&](WindowPrefs&) { push(key(SDL_KEYUP, SDLK_LEFT)); };
    game.script[7] = [&](WindowPrefs&) { push(motion(200, 100)); };
    game.script[44] = [&](WindowPrefs&) { shot = capture_window(server.display()); };
    game.quit_at = 44;

    auto result = run(game);
    ASSERT_TRUE(result) << result.error().to_text();
    EXPECT_EQ(game.clicks, (std::vector<std::uint32_t>{BUTTON}));
    EXPECT_EQ(game.computer, (std::vector<PlayerId>{1}));
    ASSERT_FALSE(game.screens.empty());
    EXPECT_EQ(game.screens.back(), (engine_render::Screen{256, 192}));
    ASSERT_EQ(shot.width, 256u);
    EXPECT_TRUE(engine_test_support::matches_golden("engine/app/testdata/window_walk.png", shot));
}

// The mean of the red, green and blue bytes over a square of the picture.
double brightness(const engine_core::Rgba8Image& image, std::uint32_t cx, std::uint32_t cy) {
    double sum = 0.0;
    for (std::uint32_t y = cy - 4; y < cy + 4; ++y)
        for (std::uint32_t x = cx - 4; x < cx + 4; ++x)
            for (int c = 0; c < 3; ++c) sum += image.pixels[(y * image.width + x) * 4 + c];
    return sum / (64.0 * 3.0);
}

class LitWindow : public WindowShell {
protected:
    // One window run of the walking game, lit and bloomed as asked; each run has its own server.
    void check(bool lit, bool bloomed) {
        WalkGame game;
        if (lit) {
            game.light.ambient = {0.1f, 0.1f, 0.1f};
            game.light.lights.push_back(
                {{160.0f, 100.0f}, {1, 1, 1, 1.5f}, 70.0f, 1.0f, engine_render::LightKind::Point});
        }
        if (bloomed) game.bloom_settings = engine_render::BloomSettings{};
        engine_core::Rgba8Image shot;
        game.script[6] = [&](WindowPrefs&) { shot = capture_window(server.display()); };
        game.quit_at = 6;
        auto result = run(game);
        ASSERT_TRUE(result) << result.error().to_text();
        ASSERT_EQ(shot.width, 256u);
        const double near = brightness(shot, 160, 100), far = brightness(shot, 230, 180);
        if (lit)
            EXPECT_GT(near, 3.0 * far);
        else
            EXPECT_LT(near, 3.0 * far);
        EXPECT_GT(near, 20.0);
    }
};

TEST_F(LitWindow, AnUnlitWorldIsDrawnDirectly) {
    check(false, false);
}
TEST_F(LitWindow, ALitWorldIsDarkAwayFromItsLight) {
    check(true, false);
}
TEST_F(LitWindow, BloomKeepsTheLitPicture) {
    check(true, true);
}

TEST_F(WindowShell, DueStepsFollowRealTimeAndTheLimiterPacesTheFrames) {
    WalkGame game;
    game.quit_at = 16;
    const auto start = Clock::now();
    auto result = run(game, 20);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    ASSERT_TRUE(result) << result.error().to_text();
    // 16 frames at 20 a second take at least 0.75 s (the first frame starts the pace).
    EXPECT_GE(seconds, 0.7);
    ASSERT_GE(game.ticks.size(), 10u);
    // The commands of a frame see the ticks of the frames before it, which stepped up to the
    // start of the frame before: the steps seen from frame 1 to the last are those owed for the
    // time from frame 0 to the one before the last. Never more steps than time; past the start-up
    // gap (which may owe more than the 15 steps a frame takes) every frame owes the steps of its
    // own time, less a frame's steps (3 at 20 frames a second) and a little rounding.
    const auto seconds_between = [&](std::size_t from, std::size_t to) {
        return std::chrono::duration<double>(game.ticks[to].second - game.ticks[from].second).count();
    };
    const std::size_t last = game.ticks.size() - 1;
    const auto steps = static_cast<double>(game.ticks[last].first - game.ticks[1].first);
    EXPECT_LE(steps, seconds_between(0, last - 1) * 60.0 + 1.5);
    EXPECT_GE(steps, seconds_between(1, last - 1) * 60.0 - 6.0);
    for (std::size_t i = 1; i < game.ticks.size(); ++i)
        EXPECT_LE(game.ticks[i].first - game.ticks[i - 1].first, 15u);
}

TEST_F(WindowShell, WindowSizeRequestsAreIgnoredWhileFullscreen) {
    WalkGame game;
    game.script[2] = [](WindowPrefs& p) { p.window_size = std::pair{200u, 150u}; };
    game.script[6] = [](WindowPrefs& p) {
        p.toggle_fullscreen = true;  // goes fullscreen; the size request of the same frame is ignored
        p.window_size = std::pair{100u, 100u};
    };
    game.script[10] = [](WindowPrefs& p) {
        p.toggle_fullscreen = true;  // back to a window, which then takes the size
        p.window_size = std::pair{160u, 120u};
    };
    game.quit_at = 14;
    auto result = run(game);
    ASSERT_TRUE(result) << result.error().to_text();
    ASSERT_FALSE(game.resizes.empty());
    EXPECT_EQ(game.resizes.front(), (std::pair{200u, 150u}));
    EXPECT_EQ(std::count(game.resizes.begin(), game.resizes.end(), std::pair{100u, 100u}), 0);
    EXPECT_EQ(game.resizes.back(), (std::pair{160u, 120u}));
}

// A 1280 x 720 display and no stored size: a game whose view is 1920 x 1080 opens at the largest
// size it offers that fits, and a window moved half off the display comes back onto it with the
// next size change.
TEST(SmallDisplayWindow, OpensAtTheLargestOfferedSizeThatFitsAndASizeChangeKeepsItOnTheDisplay) {
    engine_test_support::WindowServer server{"1280x720x24"};
    ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
    auto terrain = engine_assets::Terrain::parse_text(SHELL_MAP, "geh");
    ASSERT_TRUE(terrain) << terrain.error().to_text();
    engine_scene::TerrainViewSpec view = test_view();
    view.size = {1920, 1080};
    WindowConfig config("Gehtest", *terrain, view);
    config.window_sizes = {{1280, 720}, {1600, 900}, {1920, 1080}};

    using Point = std::pair<int, int>;
    Point opened{0, 0}, resized{0, 0}, placed{-1, -1};
    int stage = 0;
    WalkGame game;
    // One step a frame, each waiting for what the last asked for; ten seconds at the most.
    const auto step = [&](WindowPrefs& p) {
        SDL_Window* window = SDL_GL_GetCurrentWindow();
        Point size, at;
        SDL_GetWindowSize(window, &size.first, &size.second);
        SDL_GetWindowPosition(window, &at.first, &at.second);
        if (stage == 0) {
            opened = size;
            SDL_SetWindowPosition(window, 400, 300);
            stage = 1;
        } else if (stage == 1 && at == Point{400, 300}) {
            p.window_size = std::pair{1600u, 900u};
            stage = 2;
        } else if (stage == 2 && size == Point{1600, 900}) {
            resized = size;
            placed = at;
            p.quit = true;
        }
    };
    for (std::uint32_t frame = 2; frame < 300; ++frame) game.script[frame] = step;
    game.quit_at = 300;
    auto result = run_test_window(game, config);
    ASSERT_TRUE(result) << result.error().to_text();
    EXPECT_EQ(opened, (Point{1280, 720}));
    EXPECT_EQ(resized, (Point{1600, 900}));
    EXPECT_EQ(placed, (Point{0, 0}));
}

TEST_F(WindowShell, F11NeverReachesTheGameAndARepeatedFunctionKeyCountsOnce) {
    WalkGame game;
    game.script[2] = [](WindowPrefs&) {
        push(key(SDL_KEYDOWN, SDLK_F11));
        push(key(SDL_KEYUP, SDLK_F11));
        push(key(SDL_KEYDOWN, SDLK_F5));
        SDL_Event again = key(SDL_KEYDOWN, SDLK_F5);
        again.key.repeat = 1;
        push(again);
        push(key(SDL_KEYDOWN, SDLK_a));
        SDL_Event letter = key(SDL_KEYDOWN, SDLK_a);
        letter.key.repeat = 1;
        push(letter);
    };
    game.quit_at = 6;
    auto result = run(game);
    ASSERT_TRUE(result) << result.error().to_text();
    // F11 went to the fullscreen toggle instead; a repeated letter still counts.
    using engine_input::Key;
    EXPECT_EQ(game.keys, (std::vector<Key>{Key::f(5), Key::letter('a'), Key::letter('a')}));
}

// The pointer rests in the middle, then in the right border band, then in the top-left corner.
// Each run has its own server.
class EdgeScrolling : public WindowShell {
protected:
    std::vector<std::pair<float, float>> cameras_at(float strength) {
        WalkGame game;
        game.edge_scroll = strength;
        game.script[2] = [](WindowPrefs&) { push(motion(128, 96)); };
        game.script[6] = [](WindowPrefs&) { push(motion(250, 96)); };
        game.script[11] = [](WindowPrefs&) { push(motion(5, 5)); };
        game.quit_at = 15;
        auto result = run(game);
        EXPECT_TRUE(result) << result.error().to_text();
        return game.cameras;
    }
};

TEST_F(EdgeScrolling, APointerAtTheBorderMovesTheCameraTowardsIt) {
    const std::vector<std::pair<float, float>> seen = cameras_at(0.5f);
    ASSERT_GE(seen.size(), 12u);
    const std::pair<float, float> start{4.0f, 3.0f};
    EXPECT_EQ(seen[3], start);  // resting in the middle
    EXPECT_EQ(seen[5], start);
    // 18 of the 24 margin pixels deep at half strength: three eighths of a tile a frame, to the right.
    std::size_t first_move = 0;
    while (first_move < seen.size() && seen[first_move] == start) ++first_move;
    ASSERT_LT(first_move + 3, seen.size());
    for (std::size_t i = first_move; i < first_move + 3; ++i) {
        EXPECT_FLOAT_EQ(seen[i].first - seen[i - 1].first, 0.375f) << i;
        EXPECT_EQ(seen[i].second, 3.0f) << i;
    }
    // The top-left corner pulls back up and to the left.
    const auto furthest = seen[first_move + 3];
    EXPECT_LT(seen.back().first, furthest.first);
    EXPECT_LT(seen.back().second, furthest.second);
}

TEST_F(EdgeScrolling, WithoutTheGamesStrengthTheCameraStays) {
    for (const auto& camera : cameras_at(0.0f)) EXPECT_EQ(camera, (std::pair{4.0f, 3.0f}));
}

TEST_F(WindowShell, WhatAScreenOverTheMatchTakesLeavesTheCameraAlone) {
    WalkGame game;
    game.edge_scroll = 1.0f;
    // Events pushed in one frame arrive in the next: frames 3 to 9 are taken by the screen.
    game.modal_from = 3;
    game.modal_to = 10;
    game.script[1] = [](WindowPrefs&) { push(motion(128, 96)); };
    game.script[2] = [](WindowPrefs&) {
        push(wheel(2));
        push(key(SDL_KEYDOWN, SDLK_LEFT));
    };
    game.script[4] = [](WindowPrefs&) {
        push(key(SDL_KEYUP, SDLK_LEFT));
        push(motion(250, 96));
    };
    game.script[6] = [](WindowPrefs&) { push(motion(128, 96)); };
    // Afterwards the same keys and wheel move it.
    game.script[10] = [](WindowPrefs&) {
        push(wheel(1));
        push(key(SDL_KEYDOWN, SDLK_LEFT));
    };
    game.script[11] = [](WindowPrefs&) { push(key(SDL_KEYUP, SDLK_LEFT)); };
    game.quit_at = 14;
    auto result = run(game);
    ASSERT_TRUE(result) << result.error().to_text();
    ASSERT_GE(game.cameras.size(), 13u);
    // cameras[i] and zooms[i] are what the commands of frame i + 1 saw.
    for (std::size_t i = 0; i < 10; ++i) {
        EXPECT_EQ(game.cameras[i], (std::pair{4.0f, 3.0f})) << i;
        EXPECT_EQ(game.zooms[i], 1u) << i;
    }
    EXPECT_EQ(game.cameras[11], (std::pair{2.0f, 3.0f}));
    EXPECT_EQ(game.zooms[11], 2u);
}

// Ctrl+V's own "v" is dropped; an input method's text after an edit key is typed.
TEST_F(WindowShell, CtrlVInTheGameWindowIsAKeyAndPastesNothing) {
    // Held over the run, so the clipboard set here is still there.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    ASSERT_EQ(SDL_SetClipboardText("eingefuegt"), 0) << SDL_GetError();
    WalkGame game;
    const auto text = [](const char* utf8) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        std::snprintf(e.text.text, sizeof e.text.text, "%s", utf8);
        return e;
    };
    game.script[2] = [&](WindowPrefs&) {
        push(key(SDL_KEYDOWN, SDLK_LCTRL));
        push(key(SDL_KEYDOWN, SDLK_v));
        push(text("v"));
        push(key(SDL_KEYDOWN, SDLK_BACKSPACE));
        push(key(SDL_KEYUP, SDLK_BACKSPACE));
        push(text("\xC3\xA9"));
    };
    game.quit_at = 6;
    auto result = run(game);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    ASSERT_TRUE(result) << result.error().to_text();
    using engine_input::Key;
    EXPECT_EQ(game.keys, (std::vector<Key>{Key(Key::Kind::Control), Key::letter('v')}));
    EXPECT_EQ(game.typed, U"\u00E9");
}

engine_sim::Command spawn(float x) {
    return engine_sim::Command{engine_sim::Command::SpawnUnit{x, x}};
}

// Every step's command list, as the schedule saw it.
std::vector<std::vector<PlayerCommand>> g_steps;
void record_step(World&, std::span<const PlayerCommand> commands, engine_sim::EventLog&) {
    g_steps.emplace_back(commands.begin(), commands.end());
}

class QueuedPlugins final : public ShellPlugins {
public:
    explicit QueuedPlugins(const WalkGame& g) : game(g) {}
    std::vector<GamepadEntry> poll_gamepad_input() override { return {}; }
    bool has_input_providers() const override { return false; }
    bool has_game_frame_hooks() const override { return true; }
    void dispatch_action(std::string_view, std::span<const std::uint8_t>, World*,
                         const engine_ecs::SnapshotRegistry*) override {}
    void run_game_frame_hooks(World* world, const engine_ecs::SnapshotRegistry*) override {
        ++hooks;
        if (world != nullptr) ++hooks_with_world;
    }
    std::vector<std::vector<std::uint8_t>> drain_pending_commands() override {
        if (game.frame < 4 || drained) return {};
        drained = true;
        const std::string good = *engine_sim::command_to_json(spawn(7.0f));
        const std::string bad = "{}";
        return {{good.begin(), good.end()}, {bad.begin(), bad.end()}};
    }

    const WalkGame& game;
    bool drained = false;
    int hooks = 0, hooks_with_world = 0;
};

TEST_F(WindowShell, PluginCommandsRunAfterTheLocalOnesAndBeforeTheComputerOnes) {
    WalkGame game;
    game.system = record_step;
    game.local_at[3] = spawn(1.0f);  // the frame whose window wishes make it frame 4
    game.computer_command = spawn(9.0f);
    game.quit_at = 10;
    QueuedPlugins plugins(game);
    g_steps.clear();
    testing::internal::CaptureStderr();
    auto result = run(game, 30, &plugins);
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(result) << result.error().to_text();
    EXPECT_NE(err.find("[plugin:warn] dropped an enqueued command that did not parse as a Command: "),
              std::string::npos)
        << err;
    const std::vector<PlayerCommand> wanted = {{0, spawn(1.0f)}, {0, spawn(7.0f)}, {1, spawn(9.0f)}};
    const auto with_all = std::find(g_steps.begin(), g_steps.end(), wanted);
    ASSERT_NE(with_all, g_steps.end());
    // Later steps carry the computer's commands only.
    for (auto it = with_all + 1; it != g_steps.end(); ++it)
        EXPECT_EQ(*it, (std::vector<PlayerCommand>{{1, spawn(9.0f)}}));
    EXPECT_GT(plugins.hooks, 0);
    EXPECT_EQ(plugins.hooks_with_world, 0);  // this game offers no snapshot registry
}

TEST_F(WindowShell, ASceneSwitchToAMapThatDoesNotParseEndsTheWindowWithItsError) {
    WalkGame game;
    game.switch_at = 3;
    game.quit_at = 100;
    auto result = run(game);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, engine_core::ErrorCode::MAP_PARSE_FAILED);
    EXPECT_LT(game.frame, 10u);
}

TEST_F(WindowShell, ALostGpuDeviceEndsTheWindowWithTheReport) {
    WalkGame game;
    bool lost = false;
    game.script[4] = [&](WindowPrefs&) { lost = platform_gpu::Device::simulate_loss_of_current(); };
    game.quit_at = 300;  // ten seconds: far beyond the frame that has to end the run
    testing::internal::CaptureStderr();
    auto result = run(game);
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(lost);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, engine_core::ErrorCode::GPU_DEVICE_LOST);
    EXPECT_LE(game.frame, 5u);  // the redraw right after the loss ends it
    EXPECT_NE(err.find("GPU_DEVICE_LOST"), std::string::npos) << err;
    EXPECT_NE(err.find("written to "), std::string::npos) << err;
}

// A title menu: its button starts the match with the computer level the game asked for.
class MenuGame final : public Game, public GamePresentation, public GameMenu {
public:
    std::string_view name() const override { return "Menue"; }
    std::uint32_t player_count() const override { return 3; }
    Result<World> build(const MatchSetup& setup) override {
        levels.assign(setup.computer_levels.begin(), setup.computer_levels.end());
        built_at = frame;
        return World(setup.rate, setup.seed);
    }
    Result<engine_sim::Schedule> schedule() override { return engine_sim::Schedule{}; }
    void commands(const World&, const IsoView&, const engine_input::InputState&,
                  const engine_render::UiFrame&, PlayerId, std::vector<PlayerCommand>&) override {
        ++match_frames;
    }
    void computer_commands(const World&, std::vector<PlayerCommand>&) override {}
    std::vector<platform_json::TextValue> entity_report(const World&) override { return {}; }
    std::vector<SideReport> sides(const World&) override { return {}; }
    Outcome outcome(const World&) override { return outcome::Running{}; }
    GamePresentation* as_presentation() override { return this; }
    GameMenu* as_menu() override { return this; }
    WindowPrefs window_prefs() override {
        WindowPrefs p;
        ++frame;
        if (frame == 1) p.computer_level = 2;
        if (frame == 3) {
            push(motion(20, 20));
            push(button(SDL_MOUSEBUTTONDOWN, 20, 20));
        }
        p.quit = frame >= 8;
        return p;
    }
    std::string_view default_map_text() const override { return SHELL_MAP; }
    std::string_view default_map_name() const override { return "menue"; }
    Result<engine_scene::TerrainViewSpec> default_view() override { return test_view(); }
    Result<engine_render::SpriteSheet> sheet(const IsoGrid& grid) override {
        return engine_render::TileAtlas(grid).into_sheet();
    }
    void sprites(const World&, const IsoView&, std::uint8_t, std::vector<SpriteQuad>&) override {}
    void overlay(const World&, const engine_render::Screen&, std::vector<engine_render::Overlay>&) override {}
    void menu(const engine_render::Screen&, std::vector<engine_render::Overlay>& out) override {
        ++menus;
        out.push_back(ov::Button{5, 10, 10, 60, 20, "START", {}});
    }
    bool menu_start(const engine_input::InputState&, const engine_render::UiFrame& ui) override {
        return ui.clicked_button == 5u;
    }

    std::uint32_t frame = 0, built_at = 0, menus = 0, match_frames = 0;
    std::vector<std::uint8_t> levels;
};

TEST_F(WindowShell, TheMenuShowsUntilItsButtonStartsTheMatch) {
    MenuGame game;
    auto result = run(game);
    ASSERT_TRUE(result) << result.error().to_text();
    EXPECT_GT(game.menus, 0u);
    // Pushed in frame 3, delivered and resolved in frame 4.
    EXPECT_EQ(game.built_at, 4u);
    EXPECT_EQ(game.levels, (std::vector<std::uint8_t>{2, 2}));
    EXPECT_GT(game.match_frames, 0u);
}

TEST(WindowShellStart, WithoutADisplayTheEventLoopCannotOpen) {
    ScopedEnv display("DISPLAY", ":987");
    ScopedEnv driver("SDL_VIDEODRIVER", "x11");
    auto parsed = engine_assets::Terrain::parse_text(SHELL_MAP, "geh");
    ASSERT_TRUE(parsed);
    const engine_scene::TerrainViewSpec view = test_view();
    WalkGame game;
    WindowConfig config("Gehtest", *parsed, view);
    auto result = run_windowed(game, config, nullptr);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, engine_core::ErrorCode::WINDOW_UNAVAILABLE);
    EXPECT_TRUE(result.error().message.starts_with("cannot open an event loop: ")) << result.error().message;
    ASSERT_TRUE(result.error().hint);
    EXPECT_NE(result.error().hint->find("xvfb"), std::string::npos);
}

TEST(WindowShellStart, AnInvalidRateIsFatal) {
    auto parsed = engine_assets::Terrain::parse_text(SHELL_MAP, "geh");
    ASSERT_TRUE(parsed);
    const engine_scene::TerrainViewSpec view = test_view();
    WalkGame game;
    WindowConfig config("Gehtest", *parsed, view);
    config.rate = 0;
    auto result = run_windowed(game, config, nullptr);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, engine_core::ErrorCode::INVALID_TICK_RATE);
}

}  // namespace
}  // namespace engine_app
