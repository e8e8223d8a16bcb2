// Playthrough runs through `kalmor editor` with the game's own program: a script may name its
// scene anywhere, and the run reads only what lies inside the project, as a regular file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <nlohmann/json.hpp>

#include "build_paths.hpp"
#include "engine/test_support/loopback.hpp"
#include "engine/test_support/temp_dir.hpp"

extern char** environ;

namespace kalmor3d::game {
namespace {

namespace fs = std::filesystem;
using engine_test_support::TempDir;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

// Far beyond what any answer here takes, far below the editor's own time limit on a game call.
constexpr auto ANSWER_WITHIN = std::chrono::seconds(60);

// Reads what `fd` gives until it closes, a line ends (when `line`) or the time is up.
std::string read_until(int fd, Clock::time_point deadline, bool line) {
    std::string text;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd p{fd, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) return text;
        char buffer[4096];
        const ssize_t n = ::read(fd, buffer, line ? 1 : sizeof buffer);
        if (n <= 0) return text;
        if (line && buffer[0] == '\n') return text;
        text.append(buffer, static_cast<std::size_t>(n));
    }
}

// `kalmor editor` on a project without a token, on a port of the system's choice, until the test
// ends.
class RunningEditor {
public:
    explicit RunningEditor(const fs::path& project) {
        int out[2];
        EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        std::vector<std::string> args = {KALMOR_PROGRAM,  "--json",      "editor",    "--no-token",
                                         "--bind",        "127.0.0.1:0", "--project", project.string(),
                                         "--game-binary", KALMOR_PROGRAM};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        EXPECT_EQ(::posix_spawn(&pid_, KALMOR_PROGRAM, &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        out_ = out[0];
        const json listening =
            json::parse(read_until(out_, Clock::now() + ANSWER_WITHIN, true), nullptr, false);
        const std::string bind = listening.is_object() ? listening.value("bind", "") : "";
        EXPECT_EQ(listening.value("status", ""), "listening") << listening;
        if (bind.rfind("127.0.0.1:", 0) == 0) port_ = static_cast<std::uint16_t>(std::stoi(bind.substr(10)));
    }
    ~RunningEditor() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            const auto deadline = Clock::now() + std::chrono::seconds(10);
            while (::waitpid(pid_, &status, WNOHANG) == 0) {
                if (Clock::now() > deadline) {
                    ::kill(pid_, SIGKILL);
                    ::waitpid(pid_, &status, 0);
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
        if (out_ >= 0) ::close(out_);
    }
    RunningEditor(const RunningEditor&) = delete;
    RunningEditor& operator=(const RunningEditor&) = delete;

    std::uint16_t port() const { return port_; }

    // The status and body of one POST, or status 0 when no answer came in time.
    std::pair<int, std::string> post(std::string_view target, std::string_view body) const {
        const int fd = engine_test_support::connect_loopback(port_);
        if (fd < 0) return {0, ""};
        const std::string request =
            "POST " + std::string(target) + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) +
            "\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " +
            std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
        (void)::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        const std::string reply = read_until(fd, Clock::now() + ANSWER_WITHIN, false);
        ::close(fd);
        const std::size_t head_end = reply.find("\r\n\r\n");
        if (reply.rfind("HTTP/1.1 ", 0) != 0 || head_end == std::string::npos) return {0, reply};
        return {std::stoi(reply.substr(9, 3)), reply.substr(head_end + 4)};
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::uint16_t port_ = 0;
};

TEST(KalmorEditorSzenario, AScriptReadsNothingOutsideTheProjectNorWaitsOnAFifo) {
    TempDir dir("kalmor-editor-szenario", ENGINE_BINARY_DIR);
    const fs::path project = dir / "projekt";
    const fs::path secret = dir.write("draussen/geheim.ron", "geheimnis (format: 1)");
    fs::create_directories(project);
    ASSERT_EQ(::mkfifo((project / "pipe.ron").c_str(), 0600), 0);
    RunningEditor editor(project);
    ASSERT_NE(editor.port(), 0);

    struct Case {
        std::string scene;
        std::string error;
        std::string message_end;
    };
    const Case cases[] = {
        {secret.string(), "PROJECT_PATH_ESCAPE",
         " lies outside the project " + fs::canonical(project).string()},
        {"../../../../../../../../../../../dev/zero", "PROJECT_PATH_ESCAPE",
         " lies outside the project " + fs::canonical(project).string()},
        {"pipe.ron", "IO_READ_FAILED", "pipe.ron: not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scene);
        dir.write("projekt/s.ron", "(name: \"s\", scene: \"" + c.scene + "\", checkpoints: [(tick: 1)])\n");
        const auto started = Clock::now();
        const auto [status, body] = editor.post("/api/szenario-run", R"({"path":"s.ron"})");
        EXPECT_LT(Clock::now() - started, ANSWER_WITHIN);
        EXPECT_EQ(status, 422) << body;
        const json reply = json::parse(body, nullptr, false);
        ASSERT_TRUE(reply.is_object()) << body;
        EXPECT_EQ(reply["error"], c.error);
        const std::string message = reply.value("message", "");
        EXPECT_TRUE(message.ends_with(c.message_end)) << message;
        EXPECT_EQ(body.find("geheimnis"), std::string::npos);
    }
}

}  // namespace
}  // namespace kalmor3d::game
