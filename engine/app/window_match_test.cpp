// A match in the game window from its start in a title menu to its end, with a game whose view
// mode is 3D, under an X server of its own.

#include <gtest/gtest.h>

#include <SDL.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/app/window_script_test.hpp"
#include "engine/app/window_shell.hpp"
#include "engine/assets/terrain.hpp"
#include "engine/input/state.hpp"
#include "engine/render/2d/postprocess.hpp"
#include "engine/render/2d/tile_atlas.hpp"

namespace engine_app {
namespace {

using engine_input::Key;
using engine_render::OrbitCamera;
using namespace window_script;

const char* const MAP =
    "# operation-kalmor kartenformat v1\nbreite 8\nhoehe 6\nspieler 2\nstartwert 0\nstartplaetze 0,47\n"
    "blueten 0\nboden\n00000000\n00000000\n00000000\n00000000\n00000000\n00000000\nkalmor\n00000000\n"
    "00000000\n00000000\n00000000\n00000000\n00000000\n";

// The match's own camera looks at a corner of the map from close by: nothing like the default
// camera of the menu's empty scene.
OrbitCamera match_camera() {
    OrbitCamera c;
    c.target = {-2.5f, 0.0f, 1.5f};
    c.yaw = 0.7f;
    c.pitch = 0.9f;
    c.distance = 14.0f;
    return c;
}

// A title menu that starts the match at a chosen frame, a match that is decided at a chosen tick,
// and a record of what each frame's 3D commands saw. Every frame's commands ask for one command.
// Its sound notes the frames at which it was asked to prepare and first asked for music.
class MenuMatchGame final : public Game, public GamePresentation, public GameMenu, public GameAudio {
public:
    std::string_view name() const override { return "Titel"; }
    std::uint32_t player_count() const override { return 2; }
    Result<World> build(const MatchSetup& setup) override {
        ++builds;
        return World(setup.rate, setup.seed);
    }
    Result<engine_sim::Schedule> schedule() override {
        engine_sim::Schedule s;
        ENGINE_TRY(s.add("probe", system));
        return s;
    }
    void commands(const World&, const engine_render::IsoView&, const engine_input::InputState&,
                  const engine_render::UiFrame&, PlayerId, std::vector<PlayerCommand>&) override {}
    void commands_3d(const World& world, const engine_render::ScenePick& pick,
                     const engine_input::InputState& input, const engine_render::UiFrame&, PlayerId local,
                     std::vector<PlayerCommand>& out) override {
        cameras[frame + 1] = pick.camera;
        for (const auto& e : input.events)
            if (const auto* k = std::get_if<engine_input::event::KeyDown>(&e))
                keys.push_back({world.tick, k->key});
        out.push_back({local, engine_sim::Command{engine_sim::Command::Stop{engine_sim::EntityId{}}}});
    }
    void computer_commands(const World&, std::vector<PlayerCommand>&) override {}
    std::vector<platform_json::TextValue> entity_report(const World&) override { return {}; }
    std::vector<SideReport> sides(const World&) override { return {}; }
    Outcome outcome(const World& world) override {
        if (world.tick >= decide_at) return outcome::Won{1};
        return outcome::Running{};
    }
    GamePresentation* as_presentation() override { return this; }
    GameMenu* as_menu() override { return this; }
    GameAudio* as_audio() override { return this; }
    std::optional<SoundCue> sound_for(const engine_sim::Event&) override { return std::nullopt; }
    std::optional<MusicCue> music_for(const World&) override {
        if (!first_music_frame) first_music_frame = frame;
        return std::nullopt;
    }
    void prepare_sound() override { prepared_at.push_back(frame); }
    WindowPrefs window_prefs() override {
        ++frame;
        WindowPrefs p;
        if (auto it = script.find(frame); it != script.end()) it->second();
        if (frame >= quit_at) p.quit = true;
        return p;
    }

    void menu(const engine_render::Screen&, std::vector<engine_render::Overlay>&) override {}
    bool menu_start(const engine_input::InputState&, const engine_render::UiFrame&) override {
        return frame + 1 >= start_at;
    }

    ViewMode view_mode() const override { return ViewMode::Scene3D; }
    engine_render::Scene3dFrame scene_3d(const World&, float) override {
        engine_render::Scene3dFrame f;
        f.camera = match_camera();
        return f;
    }
    std::vector<std::pair<std::uint32_t, engine_render::ModelSource>> model_sources() override { return {}; }
    engine_render::RenderQuality render_quality() override { return {false, false, false, false, false}; }

    std::string_view default_map_text() const override { return MAP; }
    std::string_view default_map_name() const override { return "titel"; }
    Result<engine_scene::TerrainViewSpec> default_view() override { return test_view(); }
    Result<engine_render::SpriteSheet> sheet(const engine_render::IsoGrid& grid) override {
        return engine_render::TileAtlas(grid).into_sheet();
    }
    void sprites(const World&, const engine_render::IsoView&, std::uint8_t,
                 std::vector<engine_render::SpriteQuad>&) override {}
    void overlay(const World&, const engine_render::Screen&, std::vector<engine_render::Overlay>&) override {}

    // Counts the commands that reach a simulation step.
    static void system(World&, std::span<const PlayerCommand> commands, engine_sim::EventLog&) {
        stepped += commands.size();
    }
    static inline std::size_t stepped = 0;

    struct SeenKey {
        std::uint64_t tick;
        Key key;
    };
    std::map<std::uint32_t, std::function<void()>> script;
    std::map<std::uint32_t, OrbitCamera> cameras;  // by the frame whose commands saw it
    std::vector<SeenKey> keys;
    std::uint32_t frame = 0, start_at = 1000000, quit_at = 1000000, builds = 0;
    std::vector<std::uint32_t> prepared_at;
    std::optional<std::uint32_t> first_music_frame;
    std::uint64_t decide_at = 1000000;
};

class WindowMatch : public ::testing::Test, protected WindowEnv {
protected:
    void SetUp() override {
        ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
        auto parsed = engine_assets::Terrain::parse_text(MAP, "titel");
        ASSERT_TRUE(parsed) << parsed.error().to_text();
        terrain.emplace(std::move(*parsed));
    }

    Result<void> run(Game& game) {
        return run_test_window(game, WindowConfig("Titel", *terrain, test_view()));
    }

    std::optional<engine_assets::Terrain> terrain;
};

TEST_F(WindowMatch, AMatchStartedFromTheMenuOpensOnItsOwnCamera) {
    MenuMatchGame game;
    // Several menu frames are drawn over the empty default scene before the match starts.
    game.start_at = 5;
    game.quit_at = 9;
    auto result = run(game);
    ASSERT_TRUE(result) << result.error().to_text();
    EXPECT_EQ(game.builds, 1u);
    ASSERT_FALSE(game.cameras.empty());
    // From the first match frame on, every frame's commands see the match's camera.
    EXPECT_EQ(game.cameras.begin()->first, 6u);
    for (const auto& [frame, camera] : game.cameras) EXPECT_EQ(camera, match_camera()) << "frame " << frame;
    EXPECT_GE(game.cameras.size(), 3u);
}

// The window's sound output opens with the window: the game is told once, before its first
// frame, so that no match frame has to make a sound.
TEST_F(WindowMatch, TheGamePreparesItsSoundOnceBeforeTheFirstFrame) {
    MenuMatchGame game;
    game.start_at = 3;
    game.quit_at = 6;
    auto result = run(game);
    ASSERT_TRUE(result) << result.error().to_text();
    EXPECT_EQ(game.prepared_at, std::vector<std::uint32_t>{0});
    ASSERT_TRUE(game.first_music_frame);
    EXPECT_GE(*game.first_music_frame, 3u);
}

TEST_F(WindowMatch, ADecidedMatchStillHandsTheGameItsKeysButStepsNoCommand) {
    MenuMatchGame game;
    MenuMatchGame::stepped = 0;
    game.start_at = 1;
    game.decide_at = 3;
    // Escape well after the decision, as a player opens the pause menu on the end screen.
    game.script[20] = [] { push(key(SDL_KEYDOWN, SDLK_ESCAPE)); };
    game.script[21] = [] { push(key(SDL_KEYUP, SDLK_ESCAPE)); };
    game.quit_at = 24;
    auto result = run(game);
    ASSERT_TRUE(result) << result.error().to_text();
    ASSERT_EQ(game.keys.size(), 1u);
    EXPECT_EQ(game.keys[0].key, Key(Key::Kind::Escape));
    EXPECT_EQ(game.keys[0].tick, 3u);  // the world stopped at the decision
    // Only the steps up to the decision carried the player's commands: one command each frame
    // that had a step due, none after.
    EXPECT_GE(MenuMatchGame::stepped, 1u);
    EXPECT_LE(MenuMatchGame::stepped, 3u);
    EXPECT_GE(game.cameras.rbegin()->first, 22u);  // the commands were asked for to the end
}

}  // namespace
}  // namespace engine_app
