// The game window over a real plug-in host: what its frames call into plug-ins leaves the
// simulation's steps the engine's floating-point mode.
#include "engine/plugin_host/window_plugins.hpp"

#include <SDL.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "build_paths.hpp"
#include "engine/assets/terrain.hpp"
#include "engine/core/float_mode.hpp"
#include "engine/render/2d/tile_atlas.hpp"
#include "engine/test_support/temp_dir.hpp"
#include "engine/test_support/xvfb.hpp"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace engine_plugin_host {
namespace {

namespace fs = std::filesystem;

const char* const PAD_MAP =
    "# operation-kalmor kartenformat v1\nbreite 2\nhoehe 1\nspieler 1\nstartwert 0\nstartplaetze 0\n"
    "blueten 0\nboden\n00\nkalmor\n00\n";

engine_scene::TerrainViewSpec pad_view() {
    engine_scene::TerrainViewSpec v;
    v.grid_kind = engine_core::GridKind::Ortho;
    v.tile_size = {32, 32};
    v.center_tile = {1, 0};
    v.size = {64, 32};
    v.layers = {engine_core::TerrainLayer::Ground};
    return v;
}

// The mode each step of the simulation ran in.
std::vector<engine_core::FloatMode> g_step_modes;

// A game that draws its ground and one HUD button over the whole window, bound to the plug-in's
// game service, clicks it at its third frame, and ends its window after a few more frames and
// steps.
class StepProbe final : public engine_app::Game, public engine_app::GamePresentation {
public:
    std::string_view name() const override { return "Schritte"; }
    std::uint32_t player_count() const override { return 1; }
    engine_core::Result<engine_app::World> build(const engine_app::MatchSetup& setup) override {
        return engine_app::World(setup.rate, setup.seed);
    }
    engine_core::Result<engine_sim::Schedule> schedule() override {
        engine_sim::Schedule s;
        ENGINE_TRY(s.add("probe", [](engine_sim::World&, std::span<const engine_sim::PlayerCommand>,
                                     engine_sim::EventLog&) {
            g_step_modes.push_back(engine_core::current_float_mode());
        }));
        return s;
    }
    void commands(const engine_app::World&, const engine_render::IsoView&, const engine_input::InputState&,
                  const engine_render::UiFrame&, engine_core::PlayerId,
                  std::vector<engine_sim::PlayerCommand>&) override {}
    void computer_commands(const engine_app::World&, std::vector<engine_sim::PlayerCommand>&) override {}
    std::vector<platform_json::TextValue> entity_report(const engine_app::World&) override { return {}; }
    std::vector<engine_app::SideReport> sides(const engine_app::World&) override { return {}; }
    engine_app::Outcome outcome(const engine_app::World&) override { return engine_app::outcome::Running{}; }
    engine_app::GamePresentation* as_presentation() override { return this; }
    engine_app::WindowPrefs window_prefs() override {
        if (++frame == 3)
            for (const Uint32 type : {SDL_MOUSEMOTION, SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
                SDL_Event e{};
                e.type = type;
                if (type == SDL_MOUSEMOTION) {
                    e.motion.x = 32;
                    e.motion.y = 16;
                } else {
                    e.button.button = SDL_BUTTON_LEFT;
                    e.button.x = 32;
                    e.button.y = 16;
                }
                SDL_PushEvent(&e);
            }
        engine_app::WindowPrefs p;
        p.quit = frame >= 8 && g_step_modes.size() >= 3;
        return p;
    }
    std::string_view default_map_text() const override { return PAD_MAP; }
    std::string_view default_map_name() const override { return "schritte"; }
    engine_core::Result<engine_scene::TerrainViewSpec> default_view() override { return pad_view(); }
    void sprites(const engine_app::World&, const engine_render::IsoView&, std::uint8_t,
                 std::vector<engine_render::SpriteQuad>&) override {}
    void overlay(const engine_app::World&, const engine_render::Screen&,
                 std::vector<engine_render::Overlay>& out) override {
        out.push_back(engine_render::overlay::Button{BUTTON, 0, 0, 64, 32, "X", {}});
    }
    void overlay_actions(const engine_app::World&, std::vector<engine_app::HudAction>& out) override {
        out.push_back({BUTTON, "flusher.game", ""});
    }
    engine_core::Result<engine_render::SpriteSheet> sheet(const engine_render::IsoGrid& grid) override {
        return engine_render::TileAtlas(grid).into_sheet();
    }

    static constexpr std::uint32_t BUTTON = 7;
    std::uint32_t frame = 0;
};

// Every frame polls the plug-in's input provider, which turns on flush-to-zero and
// denormals-are-zero, and runs its frame hook, which does the same, before the frame's steps, and
// the click on the HUD button dispatches its game service, which does the same: each is put back
// and named, and every step runs in the mode the window started in.
TEST(HostWindowPlugins, TheWindowsStepsKeepTheFloatModeOverAPluginThatChangesIt) {
    engine_test_support::WindowServer server{"256x192x24"};
    ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";

    // Inside the build folder: /tmp may be mounted noexec, and dlopen needs to map the code.
    engine_test_support::TempDir dir{"plugins", ENGINE_BINARY_DIR};
    fs::create_directories(dir / "plugins");
    fs::copy_file(fs::path(TEST_PLUGIN_DIR) / "flusher/engine_plugin_flusher.so",
                  dir / "plugins/engine_plugin_flusher.so");
    dir.write("plugins/plugins.ron",
              "(plugins: [(id: \"flusher\", kind: 1, version: \"0.1.0\", build_compat_hash: " +
                  std::to_string(ENGINE_BUILD_COMPAT_HASH) + ")])\n");
    testing::internal::CaptureStderr();
    auto host = PluginHost::discover_in_with_game(dir.path(), true, GameHostInfo{"Schritte", "/s.ron"});
    ASSERT_TRUE(host.has_value()) << testing::internal::GetCapturedStderr() << host.error().to_text();
    HostWindowPlugins plugins(*host);

    auto terrain = engine_assets::Terrain::parse_text(PAD_MAP, "schritte");
    ASSERT_TRUE(terrain) << terrain.error().to_text();
    const engine_scene::TerrainViewSpec view = pad_view();
    engine_app::WindowConfig config("Schritte", *terrain, view);
    config.vsync = engine_gpu::VsyncMode::Immediate;
    StepProbe game;
    g_step_modes.clear();
    const engine_core::FloatMode before = engine_core::current_float_mode();
#if defined(__SANITIZE_ADDRESS__)
    __lsan_disable();
#endif
    const auto ran = engine_app::run_windowed(game, config, &plugins);
#if defined(__SANITIZE_ADDRESS__)
    __lsan_enable();
#endif
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(ran) << ran.error().to_text();
    ASSERT_GE(g_step_modes.size(), 3u);
    for (const engine_core::FloatMode& mode : g_step_modes) EXPECT_EQ(mode, before);
    EXPECT_EQ(engine_core::current_float_mode(), before);
    using testing::HasSubstr;
    EXPECT_THAT(err, HasSubstr("[plugin:warn] input provider 'flusher.pad' changed the floating-point mode "
                               "(flush-to-zero on, denormals-are-zero on); it is put back\n"));
    EXPECT_THAT(err,
                HasSubstr("[plugin:info] game service flusher\n[plugin:warn] game service 'flusher.game' "
                          "changed the floating-point mode (flush-to-zero on, denormals-are-zero on); it "
                          "is put back\n"));
    EXPECT_THAT(err, HasSubstr("[plugin:warn] game-frame hook 'flusher.frame' changed the floating-point "
                               "mode (flush-to-zero on, denormals-are-zero on); it is put back\n"));
}

}  // namespace
}  // namespace engine_plugin_host
