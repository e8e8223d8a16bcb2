// One's own game on the engine, the road the README walks: `new`, the build its closing lines name,
// a run, the editor on the new project (its scene previewed, its playthrough run), `project build`
// and the package it makes, with the `update` plug-in listed in its plugins.ron. The game is compiled for
// real: a long test.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "build_paths.hpp"
#include "engine/core/image.hpp"
#include "engine/test_support/http_client.hpp"
#include "engine/test_support/process.hpp"
#include "engine/test_support/temp_dir.hpp"

namespace kalmor3d::game {
namespace {

namespace fs = std::filesystem;
using engine_test_support::Ran;
using engine_test_support::run_program;
using engine_test_support::StartedProgram;
using engine_test_support::TempDir;
using nlohmann::json;
using namespace std::chrono_literals;

constexpr const char* TOKEN = "0123456789abcdef";

// The commands the prose closing line of `new` names between backticks, in order.
std::vector<std::string> quoted_commands(const std::string& text) {
    std::vector<std::string> commands;
    for (std::size_t at = text.find('`'); at != std::string::npos; at = text.find('`', at)) {
        const std::size_t end = text.find('`', at + 1);
        if (end == std::string::npos) break;
        commands.push_back(text.substr(at + 1, end - at - 1));
        at = end + 1;
    }
    return commands;
}

std::string replaced(std::string text, std::string_view from, std::string_view to) {
    const std::size_t at = text.find(from);
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// The editor `kalmor editor` starts on the project, and its port.
struct Editor {
    StartedProgram program;
    std::uint16_t port = 0;

    Editor(const TempDir& dir, const std::string& project)
        : program(KALMOR_PROGRAM,
                  {"--json", "editor", "--project", project, "--token-file", (dir / "editor-token").string(),
                   "--bind", "127.0.0.1:0"},
                  {.cwd = dir.path()}) {
        const auto line = program.read_line(120s);
        if (!line) return;
        const std::string bind = json::parse(*line)["bind"];
        port = static_cast<std::uint16_t>(std::stoi(bind.substr(bind.rfind(':') + 1)));
    }

    engine_test_support::HttpReply post(const std::string& target, const std::string& body) const {
        return engine_test_support::request(port, "POST", target,
                                            {{"X-Editor-Token", TOKEN}, {"Content-Type", "application/json"}},
                                            body, 300s);
    }

    // The scene's preview, as the page asks for it: a PNG of the view's size.
    void shows_the_scene() const {
        const auto shown =
            post("/api/preview", json{{"path", "meinspiel.ron"}, {"resolution", "full"}}.dump());
        ASSERT_EQ(shown.status, 200) << shown.body;
        auto picture = engine_core::Rgba8Image::from_png_bytes(
            std::span(reinterpret_cast<const std::uint8_t*>(shown.body.data()), shown.body.size()));
        ASSERT_TRUE(picture) << picture.error().to_text();
        EXPECT_EQ(picture->width, 960u);
        EXPECT_EQ(picture->height, 540u);
    }
};

TEST(OwnGame, FromNewThroughTheEditorToAPackage) {
    TempDir dir("own-game", ENGINE_BINARY_DIR);
    dir.write("editor-token", std::string(TOKEN) + "\n");
    std::vector<std::string> env = engine_test_support::compiler_cache_env(ENGINE_SOURCE_DIR);
    env.emplace_back("CMAKE_BUILD_PARALLEL_LEVEL=2");
    const auto shell = [&](const std::string& command) {
        return run_program("/bin/sh", {"-c", command}, {.cwd = dir.path(), .extra_env = env});
    };

    const Ran created = run_program(KALMOR_PROGRAM, {"new", "meinspiel"}, {.cwd = dir.path()});
    ASSERT_EQ(created.status, 0) << created.err;
    // Configured and built as the closing lines say, in the game's own build folder.
    const std::vector<std::string> commands = quoted_commands(created.out);
    ASSERT_EQ(commands.size(), 2u) << created.out;
    const std::string configure =
        replaced(commands[0], "<the engine's build folder>", std::string(ENGINE_BINARY_DIR)) +
        " -DCMAKE_EXPORT_COMPILE_COMMANDS=ON";
    const Ran configured = shell(configure);
    ASSERT_EQ(configured.status, 0) << configure << "\n" << configured.out << configured.err;
    const Ran built = shell(commands[1]);
    ASSERT_EQ(built.status, 0) << built.out << built.err;
    const fs::path program = dir / "meinspiel/build/meinspiel";
    ASSERT_TRUE(fs::exists(program));

    // The engine's floating-point rules reach the game's own code without a line of its own.
    const json compiled = json::parse(dir.read("meinspiel/build/compile_commands.json"));
    ASSERT_FALSE(compiled.empty());
    for (const json& unit : compiled) {
        const std::string line = unit["command"];
        EXPECT_NE(line.find(" -ffp-contract=off"), std::string::npos) << line;
        EXPECT_NE(line.find(" -fno-fast-math"), std::string::npos) << line;
    }

    const Ran played = run_program(program, {"play", "--scene", "meinspiel/meinspiel.ron", "--ticks", "20"},
                                   {.cwd = dir.path()});
    EXPECT_EQ(played.status, 0) << played.err;
    EXPECT_EQ(played.out,
              "played: Meinspiel for 20 steps, checksum 0x4704fb9efee54f88, 0 entities, 1 of 2 "
              "checkpoints with a distinct entity checksum\n");
    const Ran scripted = run_program(
        program, {"szenario", "meinspiel/scenario/meinspiel.ron", "--out", "meinspiel/build/szenario"},
        {.cwd = dir.path()});
    EXPECT_EQ(scripted.status, 0) << scripted.out << scripted.err;
    EXPECT_EQ(scripted.out, "szenario meinspiel: 2 Pruefpunkte, alle gruen\n");

    {
        // The editor inside kalmor previews the new game's scene and plays its playthrough with the
        // new game's own program.
        const Editor editor(dir, "meinspiel");
        ASSERT_NE(editor.port, 0);
        editor.shows_the_scene();
        const auto run = editor.post("/api/szenario-run", R"({"path":"scenario/meinspiel.ron"})");
        ASSERT_EQ(run.status, 200) << run.body;
        const json report = json::parse(run.body);
        EXPECT_EQ(report["ok"], true) << report.dump();
        EXPECT_EQ(report["checkpoints"].size(), 2u) << report.dump();
    }

    dir.write("meinspiel/project.ron", std::string(R"((
    launcher: (title: "Mein Spiel", game_exe: "meinspiel", update_source: "", news_url: "", feedback_url: ""),
    build_env: {"CMAKE_PREFIX_PATH": ")") + ENGINE_BINARY_DIR +
                                           R"("},
)
)");
    const Ran packed = run_program(KALMOR_PROGRAM,
                                   {"project", "build", "--project", "meinspiel/project.ron", "--target",
                                    "x86_64-unknown-linux-gnu", "--out", "paket"},
                                   {.cwd = dir.path(), .extra_env = env});
    ASSERT_EQ(packed.status, 0) << packed.out << packed.err;
    EXPECT_NE(packed.out.find("building game meinspiel\n"), std::string::npos) << packed.out;
    EXPECT_NE(packed.out.find(
                  "wrote paket/launcher.ron\nwrote paket/plugins/plugins.ron\nbuilt package at paket\n"),
              std::string::npos)
        << packed.out;
    const Ran packaged = run_program(dir / "paket/meinspiel", {"--json", "check", "--scene", "meinspiel.ron"},
                                     {.cwd = dir / "meinspiel"});
    EXPECT_EQ(packaged.status, 0) << packaged.out << packaged.err;
    EXPECT_NE(dir.read("paket/launcher.ron").find("game_exe:\"meinspiel\""), std::string::npos)
        << dir.read("paket/launcher.ron");

    // A plug-in library alone in plugins/ is refused; listed as the README lists it, it loads.
    fs::copy_file(UPDATE_PLUGIN, dir / "paket/plugins/engine_plugin_update.so");
    const Ran unlisted = run_program(dir / "paket/meinspiel", {"--json", "plugin-config"});
    EXPECT_NE(unlisted.status, 0);
    EXPECT_NE(unlisted.out.find("PLUGIN_MANIFEST_MISMATCH"), std::string::npos) << unlisted.out;
    dir.write(
        "paket/plugins/plugins.ron",
        R"((plugins: [(id: "update", kind: 1, version: "0.1.0", build_compat_hash: 0x7eced675c412fff0)]))"
        "\n");
    const Ran listed = run_program(dir / "paket/meinspiel", {"--json", "plugin-config"});
    EXPECT_EQ(listed.status, 0) << listed.out << listed.err;
    EXPECT_EQ(listed.out, "{\"fields\":[],\"status\":\"ok\"}\n");

    // Without the first build, the editor finds the program `project build` made.
    fs::remove(program);
    const Editor editor(dir, "meinspiel");
    ASSERT_NE(editor.port, 0);
    editor.shows_the_scene();
}

}  // namespace
}  // namespace kalmor3d::game
