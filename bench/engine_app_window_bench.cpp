// The game window over a small game (a 32 x 32 map, 200 sprites walking, a HUD text and a
// button) for 600 frames with the frame limiter off, under an X server of its own: frames per
// second and where a frame's time goes (simulation, drawing, present).
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "engine/app/window_shell.hpp"
#include "engine/assets/terrain.hpp"
#include "engine/render/2d/tile_atlas.hpp"
#include "engine/test_support/scoped_env.hpp"
#include "engine/test_support/xvfb.hpp"

namespace {

using namespace engine_app;
namespace ov = engine_render::overlay;

// Runs a minimal game through run_windowed and turns the timings it fills in into benchmark
// counters. BenchGame is both the game and its presentation, so one object supplies the map, the
// drawing and the request to stop. The benchmark starts the X server, points the environment at
// it, parses the map from the game's own text and only then opens the window. The outcome stays
// Running, so a run ends through window_prefs(), which counts its own calls.
constexpr std::uint32_t FRAMES = 600;
// The header in map_text() spells out 32 and the last tile, 1023 = 32 * 32 - 1, and the view
// centres on tile 16, 16, so a new SIDE means changing those too.
constexpr std::uint32_t SIDE = 32;

std::string map_text() {
    std::string s =
        "# operation-kalmor kartenformat v1\nbreite 32\nhoehe 32\nspieler 2\nstartwert 0\n"
        "startplaetze 0,1023\nblueten 0\nboden\n";
    for (std::uint32_t y = 0; y < SIDE; ++y) {
        // The remainder keeps each digit at 0, 1 or 2: x = 5, y = 2 gives 41 % 3 = 2.
        for (std::uint32_t x = 0; x < SIDE; ++x) s += static_cast<char>('0' + (x * 7 + y * 3) % 3);
        s += '\n';
    }
    s += "kalmor\n";
    for (std::uint32_t y = 0; y < SIDE; ++y) s += std::string(SIDE, '0') + "\n";
    return s;
}

class BenchGame final : public Game, public GamePresentation {
public:
    std::string_view name() const override { return "Fensterlauf"; }
    std::uint32_t player_count() const override { return 2; }
    Result<World> build(const MatchSetup& setup) override { return World(setup.rate, setup.seed); }
    Result<engine_sim::Schedule> schedule() override { return engine_sim::Schedule{}; }
    // Input is ignored, so the button drawn by overlay() issues no command and the runs do not
    // depend on it.
    void commands(const World&, const engine_render::IsoView&, const engine_input::InputState&,
                  const engine_render::UiFrame&, PlayerId, std::vector<PlayerCommand>&) override {}
    void computer_commands(const World&, std::vector<PlayerCommand>&) override {}
    std::vector<platform_json::TextValue> entity_report(const World&) override { return {}; }
    std::vector<SideReport> sides(const World&) override { return {}; }
    Outcome outcome(const World&) override { return outcome::Running{}; }
    GamePresentation* as_presentation() override { return this; }
    WindowPrefs window_prefs() override {
        WindowPrefs p;
        // Counts before comparing, so the 600th call is the first that asks to quit.
        p.quit = ++frames >= FRAMES;
        return p;
    }
    // A view into the member `text`, valid only while the game lives and the string is left
    // unchanged.
    std::string_view default_map_text() const override { return text; }
    std::string_view default_map_name() const override { return "lauf"; }
    Result<engine_scene::TerrainViewSpec> default_view() override { return engine_scene::TerrainViewSpec{}; }
    Result<engine_render::SpriteSheet> sheet(const engine_render::IsoGrid& grid) override {
        return engine_render::TileAtlas(grid).into_sheet();
    }
    void sprites(const World& world, const engine_render::IsoView& view, std::uint8_t layer,
                 std::vector<engine_render::SpriteQuad>& out) override {
        for (std::uint32_t i = 0; i < 200; ++i) {
            // A sprite moves one column every four ticks and wraps at the map's edge: sprite 10 at
            // tick 40 stands in column (10 + 50) % 32 = 28, row 10. Sprites 32 apart share a tile,
            // since 32 * 5 is a multiple of SIDE.
            const auto column = static_cast<std::int32_t>((world.tick / 4 + i * 5) % SIDE);
            const auto row = static_cast<std::int32_t>(i % SIDE);
            const auto [x, y] = view.tile_center_on_image(column, row);
            engine_render::SpriteQuad q;
            // Centres the 32-pixel quad on the tile horizontally and puts its far edge in y at y -
            // 24 + 32 = y + 8, the value that leads the key below. The index i ends the key and
            // keeps sprites on one tile distinct.
            q.x = x - 16;
            q.y = y - 24;
            q.width = q.height = 32;
            q.cell = engine_render::ATLAS_START_CELL;
            q.key = {y + 8, x, layer, i};
            out.push_back(q);
        }
    }
    void overlay(const World& world, const engine_render::Screen&,
                 std::vector<engine_render::Overlay>& out) override {
        // The string follows the tick, so the text to draw changes as the simulation advances.
        out.push_back(ov::Text{engine_render::OverlayFont::Bitmap,
                               8,
                               8,
                               2,
                               {255, 255, 255, 255},
                               "TICK " + std::to_string(world.tick)});
        out.push_back(ov::Button{1, 8, 40, 80, 24, "LOS", {}});
    }

    std::string text = map_text();
    std::uint32_t frames = 0;
};

void BM_WindowedFrames(benchmark::State& state) {
    // Declared before the environment settings, so it is destroyed after them and after the game.
    engine_test_support::Xvfb server("1024x768x24");
    if (server.display().empty()) {
        state.SkipWithError("Xvfb did not start");
        return;
    }
    engine_test_support::ScopedEnv display("DISPLAY", server.display().c_str());
    engine_test_support::ScopedEnv driver("SDL_VIDEODRIVER", "x11");
    engine_test_support::ScopedEnv audio("SDL_AUDIODRIVER", "dummy");
    BenchGame game;
    auto terrain = engine_assets::Terrain::parse_text(game.text, "lauf");
    if (!terrain) {
        state.SkipWithError(terrain.error().to_text().c_str());
        return;
    }
    engine_scene::TerrainViewSpec view;
    view.tile_size = {64, 32};
    view.center_tile = {16, 16};
    view.size = {1024, 768};
    view.layers = {engine_core::TerrainLayer::Ground};
    FrameTimings timings;
    double seconds = 0.0;
    for (auto _ : state) {
        // Without this reset, another iteration would ask to quit on its first call, with the
        // count at 601.
        game.frames = 0;
        timings = {};
        WindowConfig config("Fensterlauf", *terrain, view);
        config.vsync = engine_gpu::VsyncMode::Immediate;
        config.timings = &timings;
        // The clock spans the whole of run_windowed, its setup included, so fps can be lower than
        // the three per-frame times suggest.
        const auto start = std::chrono::steady_clock::now();
        auto result = run_windowed(game, config, nullptr);
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!result) {
            state.SkipWithError(result.error().to_text().c_str());
            return;
        }
    }
    // At least 1, so a run that recorded no frames does not divide by zero; 0.3 s of simulation
    // over 600 frames gives 0.5 ms.
    const double frames = static_cast<double>(std::max<std::uint64_t>(timings.frames, 1));
    state.counters["fps"] = static_cast<double>(timings.frames) / seconds;
    state.counters["simulation_ms"] = 1000.0 * timings.simulation_seconds / frames;
    state.counters["drawing_ms"] = 1000.0 * timings.drawing_seconds / frames;
    state.counters["present_ms"] = 1000.0 * timings.present_seconds / frames;
}
BENCHMARK(BM_WindowedFrames)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
