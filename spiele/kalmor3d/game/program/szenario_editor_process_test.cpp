// Playthrough runs through `kalmor editor` with the game's own program: a script may name its
// scene anywhere, and the run reads only what lies inside the project, as a regular file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>

#include <nlohmann/json.hpp>

#include "build_paths.hpp"
#include "engine/test_support/http_client.hpp"
#include "engine/test_support/process.hpp"
#include "engine/test_support/temp_dir.hpp"

namespace kalmor3d::game {
namespace {

namespace fs = std::filesystem;
using engine_test_support::StartedProgram;
using engine_test_support::TempDir;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

// Far beyond what any answer here takes, far below the editor's own time limit on a game call.
constexpr auto ANSWER_WITHIN = std::chrono::seconds(60);

TEST(KalmorEditorSzenario, AScriptReadsNothingOutsideTheProjectNorWaitsOnAFifo) {
    TempDir dir("kalmor-editor-szenario", ENGINE_BINARY_DIR);
    const fs::path project = dir / "projekt";
    // The word geheimnis is in the file's text but not in its path, so a reply may name the path,
    // while the word itself would show that content had leaked.
    const fs::path secret = dir.write("draussen/geheim.ron", "geheimnis (format: 1)");
    fs::create_directories(project);
    // Opening a FIFO for reading normally blocks until a writer opens it, and the test opens none.
    ASSERT_EQ(::mkfifo((project / "pipe.ron").c_str(), 0600), 0);
    StartedProgram editor(KALMOR_PROGRAM, {"--json", "editor", "--no-token", "--bind", "127.0.0.1:0",
                                           "--project", project.string(), "--game-binary", KALMOR_PROGRAM});
    const auto line = editor.read_line(ANSWER_WITHIN);
    ASSERT_TRUE(line) << editor.stop().err;
    const json listening = json::parse(*line, nullptr, false);
    ASSERT_EQ(listening.value("status", ""), "listening") << *line;
    const std::string bind = listening.value("bind", "");
    const auto port = static_cast<std::uint16_t>(std::stoi(bind.substr(bind.rfind(':') + 1)));

    struct Case {
        std::string scene;
        std::string error;
        std::string message_end;
    };
    // The two outside scenes test an absolute path and a climb with surplus .. steps, which stop
    // at the root. pipe.ron lies inside the project, so it passes the path rule and must fail on
    // its file type. The project path is made canonical because the message names it with links
    // resolved.
    const Case cases[] = {
        {secret.string(), "PROJECT_PATH_ESCAPE",
         " lies outside the project " + fs::canonical(project).string()},
        {"../../../../../../../../../../../dev/zero", "PROJECT_PATH_ESCAPE",
         " lies outside the project " + fs::canonical(project).string()},
        {"pipe.ron", "IO_READ_FAILED", "pipe.ron: not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scene);
        // Each case overwrites the same script, so the request body stays the same and only the
        // scene changes.
        dir.write("projekt/s.ron", "(name: \"s\", scene: \"" + c.scene + "\", checkpoints: [(tick: 1)])\n");
        const auto started = Clock::now();
        const auto [status, headers, body, chunked] = engine_test_support::request(
            port, "POST", "/api/szenario-run", {{"Content-Type", "application/json"}}, R"({"path":"s.ron"})",
            ANSWER_WITHIN);
        EXPECT_LT(Clock::now() - started, ANSWER_WITHIN);
        EXPECT_EQ(status, 422) << body;
        const json reply = json::parse(body, nullptr, false);
        ASSERT_TRUE(reply.is_object()) << body;
        EXPECT_EQ(reply["error"], c.error);
        const std::string message = reply.value("message", "");
        EXPECT_TRUE(message.ends_with(c.message_end)) << message;
        EXPECT_EQ(body.find("geheimnis"), std::string::npos);
    }
    // After three refused runs the editor must still be able to end normally.
    EXPECT_EQ(editor.stop().status, 0);
}

}  // namespace
}  // namespace kalmor3d::game
