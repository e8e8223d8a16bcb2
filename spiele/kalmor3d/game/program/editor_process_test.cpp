// `kalmor editor` as the README starts it, from the repository with the shipped project: the
// program serves the game's pictures and playthroughs itself, with no --game-binary.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <set>

#include <nlohmann/json.hpp>

#include "build_paths.hpp"
#include "engine/core/image.hpp"
#include "engine/test_support/loopback.hpp"
#include "engine/test_support/process.hpp"
#include "engine/test_support/temp_dir.hpp"

namespace kalmor3d::game {
namespace {

using engine_test_support::StartedProgram;
using engine_test_support::TempDir;
using nlohmann::json;
using namespace std::chrono_literals;

struct Answer {
    std::string head;
    std::string body;
};

// One POST on its own connection, read until the service closes it. A render on a busy machine
// takes a while, so the wait is long.
Answer post(std::uint16_t port, const std::string& target, const std::string& token,
            const std::string& body) {
    const int fd = engine_test_support::connect_loopback(port);
    if (fd < 0) return {};
    const std::string request =
        "POST " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
        "\r\nX-Editor-Token: " + token +
        "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
        "\r\nConnection: close\r\n\r\n" + body;
    (void)::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string reply;
    pollfd p{fd, POLLIN, 0};
    while (::poll(&p, 1, 300000) > 0) {
        char buffer[65536];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        reply.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    const std::size_t split = reply.find("\r\n\r\n");
    if (split == std::string::npos) return {reply, ""};
    return {reply.substr(0, split), reply.substr(split + 4)};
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
        const Answer shown = post(port, "/api/preview", "0123456789abcdef",
                                  json{{"path", scene}, {"resolution", "full"}}.dump());
        ASSERT_TRUE(shown.head.starts_with("HTTP/1.1 200")) << scene << ": " << shown.head << shown.body;
        EXPECT_NE(shown.head.find("Content-Type: image/png"), std::string::npos) << shown.head;
        auto picture = engine_core::Rgba8Image::from_png_bytes(
            std::span(reinterpret_cast<const std::uint8_t*>(shown.body.data()), shown.body.size()));
        ASSERT_TRUE(picture) << scene << ": " << picture.error().to_text();
        // The map, not a cleared frame: ground, cliffs and crystals in many colours.
        std::set<std::uint32_t> colours;
        for (std::size_t i = 0; i + 3 < picture->pixels.size(); i += 4)
            colours.insert(picture->pixels[i] | picture->pixels[i + 1] << 8 | picture->pixels[i + 2] << 16);
        EXPECT_GT(colours.size(), 100u) << scene;
    }

    const Answer played =
        post(port, "/api/szenario-run", "0123456789abcdef", R"({"path":"scenario/gefecht.ron"})");
    ASSERT_TRUE(played.head.starts_with("HTTP/1.1 200")) << played.head << played.body;
    const json report = json::parse(played.body);
    EXPECT_EQ(report["ok"], true) << report.dump();

    EXPECT_EQ(editor.stop().status, 0);
}

}  // namespace
}  // namespace kalmor3d::game
