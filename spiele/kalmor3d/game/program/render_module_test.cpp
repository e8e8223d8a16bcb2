// The game built as its own render library, loaded the way a host loads it: the real loader opens
// libkalmor3d_render.so, and a still frame and a short headless play session go through it. This
// program links no game code of its own, so all it sees is what the library carries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "build_paths.hpp"
#include "engine/core/image.hpp"
#include "engine/plugin_host/game_render.hpp"
#include "engine/test_support/error_matchers.hpp"
#include "engine/test_support/golden.hpp"
#include "engine/test_support/process.hpp"
#include "engine/test_support/temp_dir.hpp"

namespace {

using engine_core::ErrorCode;
using engine_plugin_host::load_game_renderer;
using engine_plugin_host::PlayFrameRequest;
using engine_test_support::FailsWith;
using engine_test_support::HasHint;
using engine_test_support::MessageContains;

std::string map_text() {
    std::ifstream in(
        std::string(ENGINE_SOURCE_DIR) + "/spiele/kalmor3d/scenes/maps/kalmor-96x96-2p-seed481516.map",
        std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A data folder with the default match scene over the built-in map, 480 x 270 pixels, and the
// game's built models.
struct DataDir {
    engine_test_support::TempDir dir{"kalmor-render-lib"};
    DataDir() {
        dir.write("maps/m.map", map_text());
        std::filesystem::create_directory_symlink(KALMOR_MODELS_3D, dir / "models-3d");
        dir.write(
            "kalmor-match.ron",
            "(format: 1, name: \"probe\", simulation: Some((game: \"Operation Kalmor 3D\", seed: 481516, "
            "rate_hz: 60)), view: Some((terrain: \"maps/m.map\", grid_kind: Iso, tile_size: (32, 16), "
            "center_tile: (48, 7), size: (480, 270), layers: [Ground], background: (18, 20, 26))))");
    }
};

// Pixels whose colour differs between two frames, or from the first pixel when `b` is absent.
std::size_t differing_pixels(const engine_plugin_host::FrameRgba& a,
                             const engine_plugin_host::FrameRgba* b = nullptr) {
    std::size_t n = 0;
    for (std::size_t i = 0; i + 3 < a.pixels.size(); i += 4) {
        const std::uint8_t* other = b == nullptr ? &a.pixels[0] : &b->pixels.at(i);
        n += !std::equal(&a.pixels[i], &a.pixels[i] + 3, other);
    }
    return n;
}

TEST(RenderModule, ExportsOnlyItsEntry) {
    // Every other symbol of the engine inside stays local, so none can stand in for the host's.
    const auto ran =
        engine_test_support::run_program(NM_PROGRAM, {"-D", "--defined-only", KALMOR_RENDER_LIBRARY});
    ASSERT_EQ(ran.status, 0) << ran.err;
    std::set<std::string> names;
    std::istringstream lines(ran.out);
    for (std::string line; std::getline(lines, line);)
        if (const auto space = line.rfind(' '); space != std::string::npos)
            names.insert(line.substr(space + 1));
    EXPECT_EQ(names, (std::set<std::string>{"engine_game_render_entry"})) << ran.out;
}

TEST(RenderModule, RendersTheStillFrameOfTheDefaultScene) {
    auto renderer = load_game_renderer(KALMOR_RENDER_LIBRARY);
    ASSERT_TRUE(renderer) << renderer.error().to_text();
    DataDir data;
    // The size and level asked for do not matter: the scene's own size with every switch on.
    const auto frame = renderer->render(7, 7, data.dir.path(), 0);
    ASSERT_TRUE(frame);
    ASSERT_EQ(frame->width, 480u);
    ASSERT_EQ(frame->height, 270u);
    EXPECT_TRUE(
        engine_test_support::matches_golden("spiele/kalmor3d/game/program/testdata/render_module_still.png",
                                            engine_core::Rgba8Image(480, 270, frame->pixels), {0.01, 3}));
    // Without a default scene in the folder there is no picture, and the host goes on.
    engine_test_support::TempDir empty("kalmor-render-lib");
    EXPECT_FALSE(renderer->render(480, 270, empty.path(), 1));
}

TEST(RenderModule, PlaysAShortHeadlessSession) {
    auto renderer = load_game_renderer(KALMOR_RENDER_LIBRARY);
    ASSERT_TRUE(renderer) << renderer.error().to_text();
    // No session yet: the play calls have nothing to answer.
    EXPECT_FALSE(renderer->play_step(1));
    EXPECT_FALSE(renderer->play_camera());

    DataDir data;
    ASSERT_EQ(renderer->play_start(96, 64, data.dir.path(), {}, 1), 60);
    const auto camera = renderer->play_camera();
    ASSERT_TRUE(camera);

    const auto first = renderer->play_step(0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->width, 96u);
    EXPECT_EQ(first->height, 64u);
    // Not one flat colour: the ground is drawn.
    EXPECT_GT(differing_pixels(*first), first->pixels.size() / 4 / 8);
    // Steps move the match on: the entity report of tick 0 is not the one thirty ticks later.
    const auto at_start = renderer->play_entities();
    ASSERT_TRUE(at_start);
    ASSERT_TRUE(renderer->play_step(30));
    EXPECT_NE(renderer->play_entities(), at_start);

    // A frame of input with a new size and the camera pulled back: a new picture of the new size.
    PlayFrameRequest frame;
    frame.steps = 2;
    frame.width = 80;
    frame.height = 48;
    frame.has_camera = 1;
    frame.camera = *camera;
    frame.camera[5] *= 2.0f;
    frame.pointer_x = 40;
    frame.pointer_y = 24;
    frame.button_changes = {{1, 1}, {1, 0}};
    frame.key_changes = {{1065, 1}};
    const auto far = renderer->play_frame(frame);
    ASSERT_TRUE(far);
    EXPECT_EQ(far->width, 80u);
    EXPECT_EQ(far->height, 48u);
    // The same frame with the game's own camera looks different.
    frame.steps = 0;
    frame.has_camera = 0;
    frame.button_changes.clear();
    frame.key_changes.clear();
    const auto near = renderer->play_frame(frame);
    ASSERT_TRUE(near);
    EXPECT_GT(differing_pixels(*far, &*near), 0u);

    const auto pick = renderer->play_pick(40, 24);
    ASSERT_TRUE(pick);
    EXPECT_LT(pick->tile_x, 96u);
    EXPECT_LT(pick->tile_y, 96u);

    const auto entities = renderer->play_entities();
    ASSERT_TRUE(entities);
    const auto report = nlohmann::json::parse(std::string(entities->begin(), entities->end()));
    ASSERT_TRUE(report.is_array());
    EXPECT_FALSE(report.empty());

    // The game's camera, 32 ticks on, is still its own: the override was for one frame.
    const auto after = renderer->play_camera();
    ASSERT_TRUE(after);
    EXPECT_EQ((*after)[5], (*camera)[5]);

    renderer->play_stop();
    EXPECT_FALSE(renderer->play_camera());
    EXPECT_FALSE(renderer->play_step(1));
    EXPECT_FALSE(renderer->play_entities());
}

// The interface allows calls from any thread, one at a time: each call finds the session's GPU
// context current on its own thread, whichever thread made the call before.
TEST(RenderModule, PlaysFromTwoThreadsInTurn) {
    auto renderer = load_game_renderer(KALMOR_RENDER_LIBRARY);
    ASSERT_TRUE(renderer) << renderer.error().to_text();
    DataDir data;
    const auto on_other_thread = [](auto call) {
        std::thread t(call);
        t.join();
    };
    ASSERT_EQ(renderer->play_start(64, 48, data.dir.path(), {}, 1), 60);
    std::optional<engine_plugin_host::FrameRgba> stepped;
    on_other_thread([&] { stepped = renderer->play_step(3); });
    ASSERT_TRUE(stepped);
    EXPECT_EQ(stepped->width, 64u);
    EXPECT_EQ(stepped->height, 48u);
    EXPECT_GT(differing_pixels(*stepped), stepped->pixels.size() / 4 / 8);

    // Back on the first thread, with a resize, then pick and stop from another.
    PlayFrameRequest frame;
    frame.steps = 1;
    frame.width = 80;
    frame.height = 40;
    const auto framed = renderer->play_frame(frame);
    ASSERT_TRUE(framed);
    EXPECT_EQ(framed->width, 80u);
    std::optional<PickResult> pick;
    std::optional<std::vector<std::uint8_t>> entities;
    on_other_thread([&] {
        pick = renderer->play_pick(40, 20);
        entities = renderer->play_entities();
        renderer->play_stop();
    });
    EXPECT_TRUE(pick);
    EXPECT_TRUE(entities);
    EXPECT_FALSE(renderer->play_step(1));

    // A session started on another thread plays on this one.
    std::optional<std::int32_t> rate;
    on_other_thread([&] { rate = renderer->play_start(32, 32, data.dir.path(), {}, 0); });
    ASSERT_EQ(rate, 60);
    const auto here = renderer->play_step(1);
    ASSERT_TRUE(here);
    EXPECT_EQ(here->width, 32u);
    renderer->play_stop();
}

// Run only inside the host of the test below, started from a folder of its own where no built
// models lie beside the program. KALMOR_RENDER_HOST_DATA names a data folder like DataDir's.
TEST(RenderModuleHost, FindsTheShippedSceneAndTheModelsOfItsBaseFolder) {
    const char* data = std::getenv("KALMOR_RENDER_HOST_DATA");
    if (data == nullptr) GTEST_SKIP() << "runs inside the host of RenderModule.AHostInAFolderOfItsOwn";
    auto renderer = load_game_renderer(KALMOR_RENDER_LIBRARY);
    ASSERT_TRUE(renderer) << renderer.error().to_text();

    // No base folder: the game's own default scene.
    const auto shipped = renderer->render(1, 1, "", 1);
    ASSERT_TRUE(shipped);
    EXPECT_EQ(shipped->width, 640u);
    EXPECT_EQ(shipped->height, 360u);
    EXPECT_GT(differing_pixels(*shipped), shipped->pixels.size() / 4 / 8);
    ASSERT_EQ(renderer->play_start(48, 32, "", {}, 1), 60);
    const auto played = renderer->play_step(2);
    ASSERT_TRUE(played);
    EXPECT_EQ(played->width, 48u);
    renderer->play_stop();

    // A base folder: its models and textures, so the same picture as from beside the models.
    const auto frame = renderer->render(7, 7, data, 0);
    ASSERT_TRUE(frame);
    ASSERT_EQ(frame->width, 480u);
    EXPECT_TRUE(
        engine_test_support::matches_golden("spiele/kalmor3d/game/program/testdata/render_module_still.png",
                                            engine_core::Rgba8Image(480, 270, frame->pixels), {0.01, 3}));
}

TEST(RenderModule, AHostInAFolderOfItsOwn) {
    // A link to this program in a fresh folder: the library sees that folder as the program's.
    engine_test_support::TempDir host("kalmor-render-host", ENGINE_BINARY_DIR);
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    const std::filesystem::path program = host / "host";
    std::error_code ec;
    std::filesystem::create_hard_link(self, program, ec);
    if (ec) std::filesystem::copy_file(self, program);
    DataDir data;
    const auto ran = engine_test_support::run_program(
        program, {"--gtest_filter=RenderModuleHost.*"},
        {host.path(), {"KALMOR_RENDER_HOST_DATA=" + data.dir.path().string()}});
    EXPECT_EQ(ran.status, 0) << ran.out << ran.err;
    EXPECT_NE(ran.out.find("[  PASSED  ] 1 test."), std::string::npos) << ran.out;
    EXPECT_EQ(ran.out.find("SKIPPED"), std::string::npos) << ran.out;
}

TEST(RenderModule, RefusesWhatIsNoGameRenderer) {
    const std::string missing = std::string(ENGINE_BINARY_DIR) + "/no-such-render-library.so";
    EXPECT_THAT(load_game_renderer(missing),
                AllOf(FailsWith(ErrorCode::IO_READ_FAILED),
                      MessageContains("cannot open the game render library " + missing + ": "),
                      HasHint("check the path points at the game's built cdylib (.so/.dll)")));
    // A real library of the game's, but a plug-in: it carries no render entry.
    EXPECT_THAT(load_game_renderer(CHEAT_PLUGIN),
                AllOf(FailsWith(ErrorCode::PLUGIN_SYMBOL_MISSING),
                      MessageContains(std::string("the library ") + CHEAT_PLUGIN +
                                      " exports no `engine_game_render_entry` symbol, so it is not a game "
                                      "renderer this engine can drive: "),
                      HasHint("build the game as a cdylib that implements the game-render ABI")));
}

}  // namespace
