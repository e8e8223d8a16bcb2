// `kalmor editor` as the README starts it, from the repository with the shipped project: the
// program serves the game's pictures and playthroughs itself, with no --game-binary.
#include <gtest/gtest.h>

#include <set>

#include <nlohmann/json.hpp>

#include "build_paths.hpp"
#include "engine/core/image.hpp"
#include "engine/test_support/http_client.hpp"
#include "engine/test_support/process.hpp"
#include "engine/test_support/temp_dir.hpp"

namespace kalmor3d::game {
namespace {

using engine_test_support::StartedProgram;
using engine_test_support::TempDir;
using nlohmann::json;
using namespace std::chrono_literals;

// A render on a busy machine takes a while, so a reply may be slow to come.
engine_test_support::HttpReply post(std::uint16_t port, const std::string& target, const std::string& body) {
    return engine_test_support::request(
        port, "POST", target, {{"X-Editor-Token", "0123456789abcdef"}, {"Content-Type", "application/json"}},
        body, 300s);
}

TEST(KalmorEditor, StartedAsTheReadmeShowsItShowsAndPlaysTheShippedScenes) {
    TempDir dir("kalmor-editor", ENGINE_BINARY_DIR);
    dir.write("editor-token", "0123456789abcdef\n");
    StartedProgram editor(KALMOR_PROGRAM,
                          {"--json", "editor", "--project", "spiele/kalmor3d", "--token-file",
                           (dir / "editor-token").string(), "--bind", "127.0.0.1:0"},
                          {.cwd = ENGINE_SOURCE_DIR});
    const auto line = editor.read_line(120s);
    ASSERT_TRUE(line) << editor.stop().err;
    const std::string bind = json::parse(*line)["bind"];
    const auto port = static_cast<std::uint16_t>(std::stoi(bind.substr(bind.rfind(':') + 1)));

    for (const char* scene : {"scenes/gefecht.ron", "kalmor-match.ron"}) {
        const auto shown = post(port, "/api/preview", json{{"path", scene}, {"resolution", "full"}}.dump());
        ASSERT_EQ(shown.status, 200) << scene << ": " << shown.body;
        ASSERT_NE(shown.header("Content-Type"), nullptr);
        EXPECT_EQ(*shown.header("Content-Type"), "image/png");
        auto picture = engine_core::Rgba8Image::from_png_bytes(
            std::span(reinterpret_cast<const std::uint8_t*>(shown.body.data()), shown.body.size()));
        ASSERT_TRUE(picture) << scene << ": " << picture.error().to_text();
        // The map, not a cleared frame: ground, cliffs and crystals in many colours.
        std::set<std::uint32_t> colours;
        for (std::size_t i = 0; i + 3 < picture->pixels.size(); i += 4)
            colours.insert(picture->pixels[i] | picture->pixels[i + 1] << 8 | picture->pixels[i + 2] << 16);
        EXPECT_GT(colours.size(), 100u) << scene;
    }

    const auto played = post(port, "/api/szenario-run", R"({"path":"scenario/gefecht.ron"})");
    ASSERT_EQ(played.status, 200) << played.body;
    const json report = json::parse(played.body);
    EXPECT_EQ(report["ok"], true) << report.dump();

    EXPECT_EQ(editor.stop().status, 0);
}

}  // namespace
}  // namespace kalmor3d::game
