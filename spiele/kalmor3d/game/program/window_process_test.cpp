// The game's program in its window under an X server of its own, played as a person plays it:
// the title menu clicked, the match's first frames looked at.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "build_paths.hpp"
#include "engine/core/image.hpp"
#include "engine/test_support/screen_capture.hpp"
#include "engine/test_support/temp_dir.hpp"
#include "engine/test_support/x_input.hpp"
#include "engine/test_support/xvfb.hpp"
#include "spiele/kalmor3d/game/hud/hud_colors.hpp"
#include "spiele/kalmor3d/game/kalmor.hpp"
#include "spiele/kalmor3d/game/screens/screen_fixture_test.hpp"
#include "spiele/kalmor3d/game/screens/title_menu.hpp"

extern char** environ;

namespace kalmor3d::game {
namespace {

namespace fs = std::filesystem;
using engine_core::Rgba8Image;
using engine_test_support::screen_capture;
using engine_test_support::TempDir;
using engine_test_support::Xvfb;
using Clock = std::chrono::steady_clock;

std::array<std::uint8_t, 3> pixel(const Rgba8Image& image, std::uint32_t x, std::uint32_t y) {
    const std::uint8_t* p = &image.pixels[(std::size_t{y} * image.width + x) * 4];
    return {p[0], p[1], p[2]};
}

bool near(std::array<std::uint8_t, 3> a, std::array<std::uint8_t, 3> b) {
    for (int i = 0; i < 3; ++i)
        if (std::abs(int{a[i]} - int{b[i]}) > 24) return false;
    return true;
}

// The share of a rectangle's pixels that the rectangle's most common colour takes.
double commonest_share(const Rgba8Image& image, std::uint32_t x0, std::uint32_t y0, std::uint32_t x1,
                       std::uint32_t y1) {
    std::map<std::array<std::uint8_t, 3>, std::size_t> counts;
    std::size_t most = 0;
    for (std::uint32_t y = y0; y < y1; ++y)
        for (std::uint32_t x = x0; x < x1; ++x) most = std::max(most, ++counts[pixel(image, x, y)]);
    return static_cast<double>(most) / (static_cast<double>(x1 - x0) * (y1 - y0));
}

// The program with no subcommand, in its window on the given display, its output kept in files.
class Program {
public:
    Program(const std::string& display, const fs::path& folder)
        : out_(folder / "out.txt"), err_(folder / "err.txt") {
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string_view v(*e);
            if (v.starts_with("DISPLAY=") || v.starts_with("SDL_") || v.starts_with("TALVEX_BACKEND="))
                continue;
            env.emplace_back(v);
        }
        env.push_back("DISPLAY=" + display);
        env.push_back("SDL_VIDEODRIVER=x11");
        env.push_back("SDL_AUDIODRIVER=dummy");
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::string program = KALMOR_PROGRAM;
        char* argv[] = {program.data(), nullptr};
        if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, envp.data()) != 0) pid_ = 0;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Program() { stop(); }

    bool started() const { return pid_ > 0; }
    bool running() {
        if (pid_ <= 0) return false;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == 0) return true;
        pid_ = 0;
        return false;
    }
    // A window close from outside (the program ends its run on SIGTERM as on a close request).
    void stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        for (int i = 0; i < 100 && running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            pid_ = 0;
        }
    }
    std::string said() const {
        std::ostringstream s;
        s << std::ifstream(out_).rdbuf() << std::ifstream(err_).rdbuf();
        return s.str();
    }

private:
    fs::path out_, err_;
    pid_t pid_ = 0;
};

// Where the test leaves its pictures for a look: beside the test program.
fs::path kept(std::string_view name) {
    return fs::path(ENGINE_BINARY_DIR) / "spiele/kalmor3d/game" / name;
}

// Captures of the whole screen until one passes the test, or none within the time; then the
// last capture is kept under the name given.
template <class Test>
std::optional<Rgba8Image> wait_for(const std::string& display, std::uint32_t W, std::uint32_t H,
                                   Program& program, std::chrono::seconds limit, std::string_view name,
                                   Test test) {
    const auto until = Clock::now() + limit;
    Rgba8Image shot;
    while (Clock::now() < until && program.running()) {
        shot = screen_capture(display, 0, 0, W, H);
        if (shot.width == W && test(shot)) return shot;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    if (shot.width == W) (void)shot.save(kept(name));
    return std::nullopt;
}

TEST(KalmorWindow, ASkirmishFromTheTitleMenuOpensOverTheOwnBase) {
    Kalmor game;
    // A display smaller than the game's 1920 x 1080 view: with no setting naming a size the
    // window takes the largest offered size that fits, the whole screen here, and its side
    // panel stays in sight.
    const std::uint32_t W = 1280, H = 720;
    const std::string screen = std::to_string(W) + "x" + std::to_string(H) + "x24";
    Xvfb server{screen.c_str()};
    ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
    TempDir dir("kalmor-window", ENGINE_BINARY_DIR);
    Program program(server.display(), dir.path());
    ASSERT_TRUE(program.started());

    // Where the title menu, as the program draws it at its window size, has its start button.
    std::vector<Overlay> title;
    menu_role(game).menu({W, H}, title);
    const auto start = hit_with(title, TITLE_START);
    ASSERT_TRUE(start);
    const std::int32_t sx = start->x + static_cast<std::int32_t>(start->width / 2);
    const std::int32_t sy = start->y + static_cast<std::int32_t>(start->height / 2);

    const auto menu =
        wait_for(server.display(), W, H, program, std::chrono::seconds(60), "window_no_title.png",
                 [&](const Rgba8Image& shot) { return commonest_share(shot, 0, 0, W, H) < 0.99; });
    ASSERT_TRUE(menu) << "no title menu came up: " << program.said();
    ASSERT_TRUE(engine_test_support::x_click(server.display(), sx, sy));

    // The match's first frames: the side panel's gold edge marks the HUD.
    const HudColors& c = hud_colors();
    const std::array<std::uint8_t, 3> gold{c.gold[0], c.gold[1], c.gold[2]};
    const auto match = wait_for(server.display(), W, H, program, std::chrono::seconds(90),
                                "window_no_match.png", [&](const Rgba8Image& shot) {
                                    return near(pixel(shot, W - 280, H / 2), gold) &&
                                           near(pixel(shot, W - 279, H - 10), gold);
                                });
    ASSERT_TRUE(match) << "the match did not open: " << program.said();
    EXPECT_TRUE(match->save(kept("window_first_match_frame.png")));

    // The map area shows the ground and the base, not one flat colour.
    const std::uint32_t map_right = W - 280;
    EXPECT_LT(commonest_share(*match, 0, 0, map_right, H), 0.5);
    // The camera looks at the own base from above: the middle of the picture is no plain sky or
    // empty ground either.
    EXPECT_LT(commonest_share(*match, map_right / 2 - 120, H / 2 - 120, map_right / 2 + 120, H / 2 + 120),
              0.5);
    program.stop();
}

}  // namespace
}  // namespace kalmor3d::game
