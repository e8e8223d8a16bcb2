#include "launcher/entry.hpp"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "build_paths.hpp"
#include "engine/core/image.hpp"
#include "engine/pack/manifest.hpp"
#include "engine/pack/skm.hpp"
#include "engine/test_support/process.hpp"
#include "engine/test_support/scoped_env.hpp"
#include "engine/test_support/temp_dir.hpp"
#include "engine/test_support/x_input.hpp"
#include "engine/test_support/xvfb.hpp"
#include "launcher/signing_pair_test.hpp"
#include "platform/https/test_tls_server.hpp"

extern char** environ;

namespace launcher {
namespace {

namespace fs = std::filesystem;
using engine_test_support::TempDir;
using testing::HasSubstr;

const std::string PROJECT =
    R"j(Project(name:"k",launcher:(title:"Kalmor",game_exe:"bin/kalmor",update_source:"",news_url:"",)j"
    R"j(feedback_url:"",background:"bg.png")))j";

// A release bootstrap with its own launcher text.
void write_release(const TempDir& dir, std::string game_version, std::optional<std::string> background_png) {
    engine_pack::manifest::Manifest m;
    m.engine_version = "  0.3.0\n";
    m.game_version = std::move(game_version);
    m.launcher_config = R"j((title:"",game_exe:"spiel",update_source:"",news_url:"",feedback_url:""))j";
    m.background_png = std::move(background_png);
    auto bytes = engine_pack::skm::write_skm(m);
    ASSERT_TRUE(bytes);
    dir.write("start.skm", std::string(bytes->begin(), bytes->end()));
}

class StartUp : public ::testing::Test {
protected:
    std::expected<StartupFacts, clients::LauncherError> gather(std::vector<std::string> args = {"launcher"},
                                                               const char* env = nullptr) {
        return gather_startup(exe, args, env);
    }

    TempDir dir{"launcher-start"};
    fs::path exe = dir / "launcher";
};

TEST_F(StartUp, WithoutABootstrapTheProjectFileAndVersionTextDecide) {
    dir.write("project.ron", PROJECT);
    dir.write("version.txt", "  1.2.3 \n");
    dir.write("launcher", "program bytes");
    testing::internal::CaptureStderr();
    auto f = gather();
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(f) << f.error().message;
    EXPECT_EQ(f->config.title, "Kalmor");
    EXPECT_EQ(f->game_exe, dir / "bin/kalmor");
    EXPECT_EQ(f->game_dir, dir / "bin");
    EXPECT_EQ(f->game_version, "1.2.3");
    EXPECT_EQ(f->engine_version, "dev");
    EXPECT_EQ(f->feedback_game, "Kalmor");
    EXPECT_EQ(f->settings_path, dir / "launcher-einstellungen.ron");
    EXPECT_EQ(f->own_exe, exe);
    EXPECT_TRUE(f->start_hash);
    EXPECT_FALSE(f->restarted);
    EXPECT_FALSE(f->background);
    EXPECT_THAT(err, HasSubstr("Launcher: das Hintergrundbild (" + (dir / "bg.png").string() +
                               ") ließ sich nicht laden:\n  "));
    EXPECT_EQ(f->specs.size(), 2u);  // the built-in rows
}

TEST_F(StartUp, TheBootstrapGivesConfigurationAndVersionsAndABadPictureSkipsTheFile) {
    dir.write("project.ron", PROJECT);
    dir.write("version.txt", "9.9");
    write_release(dir, "1.4", "not base64!");
    testing::internal::CaptureStderr();
    auto f = gather();
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(f) << f.error().message;
    EXPECT_EQ(f->config.game_exe, "spiel");
    EXPECT_EQ(f->feedback_game, "spiel");  // no title
    EXPECT_EQ(f->game_version, "1.4");
    EXPECT_EQ(f->engine_version, "0.3.0");
    EXPECT_FALSE(f->start_hash);  // the executable file is not there to read
    EXPECT_THAT(err, HasSubstr("Launcher: das gefaltete Hintergrundbild ließ sich nicht laden:\n  "));
    EXPECT_THAT(err, testing::Not(HasSubstr("das Hintergrundbild (")));
}

TEST_F(StartUp, VersionTextsFallBackWhenBlank) {
    write_release(dir, " \t", std::nullopt);
    dir.write("version.txt", "  \n");
    auto f = gather();
    ASSERT_TRUE(f) << f.error().message;
    EXPECT_EQ(f->game_version, "dev");
    dir.write("version.txt", "2.0\n");
    EXPECT_EQ(gather()->game_version, "2.0");
}

TEST_F(StartUp, TheRestartFlagComesFromTheEnvironmentOrTheArgument) {
    dir.write("project.ron", PROJECT);
    EXPECT_TRUE(gather({"launcher"}, "")->restarted);
    EXPECT_TRUE(gather({"launcher", "--nach-update-neustart"}, nullptr)->restarted);
    EXPECT_TRUE(gather({"--nach-update-neustart"}, nullptr)->restarted);
    EXPECT_FALSE(gather({"launcher", "--nach-update"}, nullptr)->restarted);
}

TEST_F(StartUp, RefusesAGameProgramOutsideThePackage) {
    fs::create_directories(dir / "bin");
    fs::create_symlink("/usr/bin", dir / "bin/aussen");
    for (const char* game_exe : {"../kalmor", "bin/../../kalmor", "/usr/bin/kalmor", "bin/aussen/env"}) {
        SCOPED_TRACE(game_exe);
        dir.write("project.ron", R"j(Project(launcher:(title:"Kalmor",game_exe:")j" + std::string(game_exe) +
                                     R"j(",update_source:"",news_url:"",feedback_url:"")))j");
        auto f = gather();
        ASSERT_FALSE(f);
        EXPECT_THAT(f.error().message, testing::StartsWith("das Spielprogramm wird nicht gestartet:\n  "));
    }
}

TEST_F(StartUp, TakesEveryGameProgramNameInsideThePackage) {
    struct Case {
        std::string game_exe;
        fs::path program;
    };
    // An empty name names no program: the start then fails as for a missing game.
    for (const Case& c : std::vector<Case>{{"./kalmor", dir / "kalmor"},
                                           {"bin//./kalmor", dir / "bin/kalmor"},
                                           {"", dir / ""},
                                           {"./", dir / ""}}) {
        SCOPED_TRACE(c.game_exe);
        dir.write("project.ron", R"j(Project(launcher:(title:"Kalmor",game_exe:")j" + c.game_exe +
                                     R"j(",update_source:"",news_url:"",feedback_url:"")))j");
        auto f = gather();
        ASSERT_TRUE(f) << f.error().message;
        EXPECT_EQ(f->game_exe, c.program);
        EXPECT_EQ(f->game_dir, c.program.parent_path());
        EXPECT_EQ(f->config.game_exe, c.game_exe);
    }
}

// The pictures are opened and decoded, so they must come from the package as the game does.
TEST_F(StartUp, ReadsTheLogoAndBackgroundOnlyFromInsideThePackage) {
    TempDir outside("launcher-outside");
    const engine_core::Rgba8Image picture(2, 1, std::vector<std::uint8_t>(8, 200));
    fs::create_directories(dir / "img");
    ASSERT_TRUE(picture.save(outside / "secret.png"));
    ASSERT_TRUE(picture.save(dir / "img/logo.png"));
    fs::create_symlink(outside.path(), dir / "img/aussen");
    const std::string away = fs::relative(outside / "secret.png", dir.path()).string();
    const auto project = [](const std::string& logo, const std::string& background) {
        return R"j(Project(launcher:(title:"K",game_exe:"kalmor",update_source:"",news_url:"",)j"
               R"j(feedback_url:"",logo:")j" +
               logo + R"j(",background:")j" + background + R"j(")))j";
    };
    for (const std::string& name :
         {away, (outside / "secret.png").string(), std::string("img/aussen/secret.png")}) {
        SCOPED_TRACE(name);
        dir.write("project.ron", project(name, name));
        testing::internal::CaptureStderr();
        auto f = gather();
        const std::string err = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(f) << f.error().message;
        EXPECT_FALSE(f->logo);
        EXPECT_FALSE(f->background);
        EXPECT_THAT(err,
                    HasSubstr("Launcher: das Logo (" + name + ") ließ sich nicht laden:\n  refusing the "));
        EXPECT_THAT(err,
                    HasSubstr("Launcher: das Hintergrundbild (" + name + ") ließ sich nicht laden:\n  "));
    }
    dir.write("project.ron", project("./img//logo.png", "img/logo.png"));
    auto f = gather();
    ASSERT_TRUE(f) << f.error().message;
    ASSERT_TRUE(f->logo);
    EXPECT_EQ(f->logo->width, 2u);
    ASSERT_TRUE(f->background);
    EXPECT_EQ(f->background->height, 1u);
}

// The signature and the IHDR chunk of an RGBA PNG of that size, then IEND: no pixel data at all.
std::string png_header_only(std::uint32_t width, std::uint32_t height) {
    const auto crc = [](std::string_view bytes) {
        std::uint32_t c = 0xFFFFFFFFu;
        for (const char ch : bytes) {
            c ^= static_cast<std::uint8_t>(ch);
            for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
        }
        return c ^ 0xFFFFFFFFu;
    };
    const auto be32 = [](std::uint32_t v) {
        return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                           static_cast<char>(v)};
    };
    const auto chunk = [&](std::string_view name, const std::string& data) {
        const std::string body = std::string(name) + data;
        return be32(static_cast<std::uint32_t>(data.size())) + body + be32(crc(body));
    };
    return std::string("\x89PNG\r\n\x1A\n", 8) +
           chunk("IHDR", be32(width) + be32(height) + std::string("\x08\x06\x00\x00\x00", 5)) +
           chunk("IEND", "");
}

// A picture larger than a launcher window needs is refused from its header, naming its size and
// the cap, and the launcher goes on without it as for any unusable picture.
TEST_F(StartUp, RefusesPicturesBeyondTheCapBeforeDecodingThem) {
    const std::string huge = png_header_only(11000, 12000);
    const std::string wide = png_header_only(PICTURE_SIDE_CAP + 1, 1);
    const std::string refused = " pixels, larger than the 4096x4096 a launcher picture may have";
    dir.write("huge.png", huge);
    dir.write("wide.png", wide);
    dir.write("project.ron",
              R"j(Project(launcher:(title:"K",game_exe:"kalmor",update_source:"",news_url:"",)j"
              R"j(feedback_url:"",logo:"huge.png",background:"wide.png")))j");
    testing::internal::CaptureStderr();
    auto f = gather();
    std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(f) << f.error().message;
    EXPECT_FALSE(f->logo);
    EXPECT_FALSE(f->background);
    EXPECT_THAT(err, HasSubstr("Launcher: das Logo (" + (dir / "huge.png").string() +
                               ") ließ sich nicht laden:\n  " + "[IMAGE_DECODE_FAILED] " +
                               (dir / "huge.png").string() + ": the picture is 11000x12000" + refused));
    EXPECT_THAT(err, HasSubstr("Launcher: das Hintergrundbild (" + (dir / "wide.png").string() +
                               ") ließ sich nicht laden:\n  [IMAGE_DECODE_FAILED] " +
                               (dir / "wide.png").string() + ": the picture is 4097x1" + refused));

    // The folded picture of a release likewise, and then the configured file is not tried.
    write_release(dir, "1.0", engine_pack::manifest::base64_encode(engine_pack::as_bytes(huge)));
    testing::internal::CaptureStderr();
    f = gather();
    err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(f) << f.error().message;
    EXPECT_FALSE(f->background);
    EXPECT_THAT(err, HasSubstr("Launcher: das gefaltete Hintergrundbild ließ sich nicht laden:\n  "
                               "[IMAGE_DECODE_FAILED] the picture is 11000x12000" +
                               refused));

    // Up to the cap a picture reads.
    fs::remove(dir / "start.skm");
    const engine_core::Rgba8Image at_cap(PICTURE_SIDE_CAP, 2,
                                         std::vector<std::uint8_t>(PICTURE_SIDE_CAP * 8, 9));
    ASSERT_TRUE(at_cap.save(dir / "wide.png"));
    f = gather();
    ASSERT_TRUE(f) << f.error().message;
    ASSERT_TRUE(f->background);
    EXPECT_EQ(f->background->width, PICTURE_SIDE_CAP);
}

TEST_F(StartUp, NamesBesideTheExecutable) {
    EXPECT_EQ(path_beside_exe(exe, "a/b.png"), dir / "a/b.png");
    EXPECT_EQ(path_beside_exe(exe, "/abs/x"), fs::path("/abs/x"));
    EXPECT_EQ(path_beside_exe(std::nullopt, "x"), fs::path("x"));
    EXPECT_EQ(path_beside_exe(fs::path("launcher"), "x"), fs::path("x"));
}

// The German message on one line, the RON reader's English cause on the next.
TEST(LauncherProgram, ABrokenConfigurationEndsWithItsMessageAndCauseAndStatusOne) {
    TempDir dir("launcher-program", ENGINE_BINARY_DIR);
    fs::copy_file(LAUNCHER_PROGRAM, dir / "launcher");
    fs::permissions(dir / "launcher", fs::perms::owner_all);
    dir.write("project.ron", "kein RON");
    const auto ran = engine_test_support::run_program(dir / "launcher", {});
    EXPECT_EQ(ran.status, 1);
    EXPECT_THAT(ran.err, testing::StartsWith("Launcher: project.ron ist ungültig:\n  "));
    EXPECT_EQ(std::count(ran.err.begin(), ran.err.end(), '\n'), 2);
}

// Help needs no package: a new user asks for it before there is one.
TEST(LauncherProgram, AnswersHelpWithoutAPackage) {
    TempDir dir("launcher-program", ENGINE_BINARY_DIR);
    fs::copy_file(LAUNCHER_PROGRAM, dir / "launcher");
    fs::permissions(dir / "launcher", fs::perms::owner_all);
    for (const char* flag : {"--help", "-h"}) {
        const auto ran = engine_test_support::run_program(dir / "launcher", {flag});
        EXPECT_EQ(ran.status, 0) << flag << ": " << ran.err;
        EXPECT_THAT(ran.out, testing::StartsWith("Usage: launcher [--shot FILE")) << flag;
        EXPECT_THAT(ran.out, HasSubstr("project.ron")) << flag;
        EXPECT_EQ(ran.err, "") << flag;
    }
}

}  // namespace
}  // namespace launcher

namespace launcher {
namespace {

// Whether the process catches SIGTERM. The program starts its update, and so the game program,
// before its window; the window's video layer takes SIGTERM over when it starts, and only from
// then on does SIGTERM end the program through its own loop instead of killing it. On a loaded
// machine the window can come up seconds after the game program has run.
bool catches_sigterm(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with("SigCgt:"))
            return (std::stoull(line.substr(7), nullptr, 16) >> (SIGTERM - 1)) & 1;
    return false;
}

// The real program in a package folder under a test X server: with automatic update on and an
// update source the in-process updater refuses, it runs the game program's report-only update and keeps its
// window open until asked to end.
TEST(LauncherProgramWindow, StartsItsUpdateThroughTheGameProgramAndEndsOnRequest) {
    engine_test_support::Xvfb server("1100x680x24");
    ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
    TempDir dir("launcher-package", ENGINE_BINARY_DIR);
    fs::copy_file(LAUNCHER_PROGRAM, dir / "launcher");
    fs::copy_file(TEST_GAME_PROGRAM, dir / "kalmor");
    dir.write("project.ron",
              R"j(Project(launcher:(title:"Kalmor",game_exe:"kalmor",update_source:"http://localhost",)j"
              R"j(news_url:"",feedback_url:"")))j");

    engine_test_support::ScopedEnv display("DISPLAY", server.display().c_str());
    engine_test_support::ScopedEnv driver("SDL_VIDEODRIVER", "x11");
    engine_test_support::ScopedEnv record("TEST_GAME_RECORD", (dir / "ran.txt").c_str());
    engine_test_support::ScopedEnv report("TEST_GAME_REPORT", R"j({"update":"already current (1.0)"})j");
    engine_test_support::ScopedEnv restarted("LAUNCHER_RESTARTED", nullptr);
#if defined(__SANITIZE_ADDRESS__)
    // The window's system libraries (X11, Mesa) keep allocations past their unloading, where no
    // suppression can name them; the program's own leaks are checked by the in-process tests.
    engine_test_support::ScopedEnv asan("ASAN_OPTIONS", "detect_leaks=0");
#endif

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, (dir / "err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    const std::string program = (dir / "launcher").string();
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);

    std::string ran;
    // Up to two minutes each: a sanitizer build on a loaded machine starts slowly (forty seconds
    // from start to window were seen in a normal build on a machine with four times as many jobs
    // as cores).
    for (int i = 0; i < 6000 && ran.find("args=") == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ran = dir.read("ran.txt");
    }
    for (int i = 0; i < 6000 && !catches_sigterm(pid); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Give the window its first frames before asking it to end.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    kill(pid, SIGTERM);
    int raw = 0;
    ASSERT_EQ(waitpid(pid, &raw, 0), pid);
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << raw << "\n" << dir.read("err.txt");
    // The game program's run updates from the launcher's source, so that it tells what happened
    // there, not that it has no source.
    EXPECT_EQ(ran, "cwd=" + dir.path().string() +
                       "\nrestarted=(unset)\nargs=launch|--no-run|--json|--from=http://localhost\n");
    EXPECT_THAT(dir.read("err.txt"),
                HasSubstr("Launcher: in-process update deferred to the subprocess updater: "
                          "the remote manifest could not be fetched ([IO_READ_FAILED] nur https"));
}

}  // namespace
}  // namespace launcher

namespace launcher {
namespace {

using platform_https::test::TestReply;
using platform_https::test::TestRequest;
using platform_https::test::TlsTestServer;

std::string project_with(std::string_view game_exe, std::string_view update_source,
                         std::string_view feedback_url = "") {
    return R"j(Project(launcher:(title:"Kalmor",game_exe:")j" + std::string(game_exe) +
           R"j(",update_source:")j" + std::string(update_source) + R"j(",news_url:"",feedback_url:")j" +
           std::string(feedback_url) + R"j(")))j";
}

// The real program started in its package folder under a test X server, its error stream in
// err.txt; `stop` asks it to end and answers the wait status.
class RunningLauncher {
public:
    RunningLauncher(const TempDir& dir, const engine_test_support::Xvfb& server)
        : dir_(dir), display_("DISPLAY", server.display().c_str()) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, (dir / "err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        const std::string program = (dir / "launcher").string();
        char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
        started_ = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~RunningLauncher() {
        if (started_) (void)stop();
    }

    bool started() const { return started_; }
    // False once the program has ended by itself.
    bool running() {
        if (!started_ || stopped_) return false;
        if (waitpid(pid_, &status_, WNOHANG) == pid_) stopped_ = true;
        return !stopped_;
    }
    std::string err() const { return dir_.read("err.txt"); }

    // Waits up to two minutes (a sanitizer build on a loaded machine starts slowly) for `done`,
    // as long again for the window to take SIGTERM over, then gives the window its first frames.
    template <class Done>
    void wait_for(Done done) {
        for (int i = 0; i < 6000 && running() && !done(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        for (int i = 0; i < 6000 && running() && !catches_sigterm(pid_); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (running()) std::this_thread::sleep_for(std::chrono::milliseconds(800));
    }

    // Asks the window to close and leaves the program to end by itself (`wait_end`).
    void ask_to_end() {
        if (running()) kill(pid_, SIGTERM);
    }
    // The wait status of the program's own end.
    int wait_end() {
        if (!running()) return status_;
        stopped_ = true;
        waitpid(pid_, &status_, 0);
        return status_;
    }

    // The wait status, of the end it came to by itself or of the one asked for.
    int stop() {
        if (!running()) return status_;
        stopped_ = true;
        kill(pid_, SIGTERM);
        waitpid(pid_, &status_, 0);
        return status_;
    }

private:
    const TempDir& dir_;
    engine_test_support::ScopedEnv display_;
    engine_test_support::ScopedEnv driver_{"SDL_VIDEODRIVER", "x11"};
    engine_test_support::ScopedEnv restarted_{"LAUNCHER_RESTARTED", nullptr};
#if defined(__SANITIZE_ADDRESS__)
    // As above: the window's system libraries leak past their unloading.
    engine_test_support::ScopedEnv asan_{"ASAN_OPTIONS", "detect_leaks=0"};
#endif
    pid_t pid_ = 0;
    int status_ = 0;
    bool started_ = false;
    bool stopped_ = false;
};

using engine_test_support::Xvfb;

// A package as it ships: its files and its signed `start.skm`, no applied-files cache yet.
TEST(LauncherProgramWindow, KeepsItsReleaseWhenOfferedAnOlderSignedOne) {
    Xvfb server("1100x680x24");
    ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
    auto release_of = [](std::string_view content, std::uint64_t built_at) {
        engine_pack::manifest::Manifest m;
        m.game_version = "1." + std::to_string(built_at);
        m.built_at = built_at;
        m.files.push_back({"data/a.txt", content.size(),
                           engine_pack::manifest::hash_bytes(engine_pack::as_bytes(content))});
        auto signed_manifest = engine_pack::manifest::sign_manifest(m, TEST_SEED);
        EXPECT_TRUE(signed_manifest);
        auto bytes = engine_pack::skm::write_skm(*signed_manifest);
        EXPECT_TRUE(bytes);
        return std::string(bytes->begin(), bytes->end());
    };
    const std::string installed = release_of("five", 5);
    const std::string older = release_of("four", 4);
    TlsTestServer https([&](const TestRequest& r) {
        if (r.path == "/rel/start.skm") return TestReply::http(200, older);
        if (r.path == "/rel/data/a.txt") return TestReply::http(200, "four");
        return TestReply::http(404, "");
    });

    TempDir dir("launcher-package", ENGINE_BINARY_DIR);
    fs::copy_file(TEST_KEY_LAUNCHER_PROGRAM, dir / "launcher");
    fs::copy_file(TEST_GAME_PROGRAM, dir / "kalmor");
    dir.write("test-release-key.txt", std::string(TEST_KEY) + "\n");
    dir.write("project.ron", project_with("kalmor", https.url("/rel")));
    dir.write("data/a.txt", "five");
    dir.write("start.skm", installed);

    engine_test_support::ScopedEnv trust("SSL_CERT_FILE", https.ca_file().c_str());
    engine_test_support::ScopedEnv record("TEST_GAME_RECORD", (dir / "ran.txt").c_str());
    engine_test_support::ScopedEnv report("TEST_GAME_REPORT", R"j({"update":"already current (1.5)"})j");
    RunningLauncher launcher(dir, server);
    ASSERT_TRUE(launcher.started());
    // Refused, the run goes on through the game program; applied, the file is fetched.
    launcher.wait_for([&] {
        if (dir.read("ran.txt").find("args=") != std::string::npos) return true;
        for (const TestRequest& r : https.requests())
            if (r.path == "/rel/data/a.txt") return true;
        return false;
    });
    const int raw = launcher.stop();
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << raw << "\n" << launcher.err();
    EXPECT_THAT(launcher.err(),
                HasSubstr("Launcher: in-process update deferred to the subprocess updater: planning failed "
                          "([UPDATE_ROLLBACK_REFUSED] refusing a rollback: the remote build stamp 4 is older "
                          "than the installed 5)"));
    EXPECT_EQ(dir.read("data/a.txt"), "five");
    EXPECT_TRUE(dir.read("start.skm") == installed) << "start.skm was rewritten";
    EXPECT_FALSE(fs::exists(dir / ".update-cache.ron"));
}

// A signed bootstrap of one release, built at `built_at`, listing `files`.
std::string signed_release(const std::vector<std::pair<std::string, std::string>>& files,
                           std::uint64_t built_at) {
    engine_pack::manifest::Manifest m;
    m.game_version = "1." + std::to_string(built_at);
    m.built_at = built_at;
    for (const auto& [path, content] : files)
        m.files.push_back(
            {path, content.size(), engine_pack::manifest::hash_bytes(engine_pack::as_bytes(content))});
    auto signed_manifest = engine_pack::manifest::sign_manifest(m, TEST_SEED);
    EXPECT_TRUE(signed_manifest);
    auto bytes = engine_pack::skm::write_skm(*signed_manifest);
    EXPECT_TRUE(bytes);
    return std::string(bytes->begin(), bytes->end());
}

// The update replaces the game program itself; the player's start afterwards must still run it.
TEST(LauncherProgramWindow, StartsTheGameProgramThatAnUpdateReplaced) {
    Xvfb server("1100x680x24");
    ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
    const std::string old_game = "#!/bin/sh\necho old >> \"$TEST_GAME_RECORD\"\n";
    std::ifstream in(TEST_GAME_PROGRAM, std::ios::binary);
    const std::string new_game{std::istreambuf_iterator<char>(in), {}};
    ASSERT_FALSE(new_game.empty());
    const std::string newer = signed_release({{"kalmor", new_game}}, 6);
    TlsTestServer https([&](const TestRequest& r) {
        if (r.path == "/rel/start.skm") return TestReply::http(200, newer);
        if (r.path == "/rel/kalmor") return TestReply::http(200, new_game);
        return TestReply::http(404, "");
    });

    TempDir dir("launcher-package", ENGINE_BINARY_DIR);
    fs::copy_file(TEST_KEY_LAUNCHER_PROGRAM, dir / "launcher");
    dir.write("test-release-key.txt", std::string(TEST_KEY) + "\n");
    dir.write("project.ron", project_with("kalmor", https.url("/rel")));
    dir.write("kalmor", old_game);
    fs::permissions(dir / "kalmor", fs::perms::owner_all);
    dir.write("start.skm", signed_release({{"kalmor", old_game}}, 5));

    engine_test_support::ScopedEnv trust("SSL_CERT_FILE", https.ca_file().c_str());
    engine_test_support::ScopedEnv record("TEST_GAME_RECORD", (dir / "ran.txt").c_str());
    RunningLauncher launcher(dir, server);
    ASSERT_TRUE(launcher.started());
    launcher.wait_for([&] { return fs::exists(dir / ".update-cache.ron"); });
    ASSERT_TRUE(fs::exists(dir / ".update-cache.ron")) << launcher.err();
    EXPECT_TRUE(dir.read("kalmor") == new_game) << "the game program was not replaced";
    // START, as the home screen places it; a click before the run is marked finished does
    // nothing, so it is given again until the game runs or the launcher has ended.
    const auto game_ran = [&] { return dir.read("ran.txt").find("args=") != std::string::npos; };
    for (int i = 0; i < 40 && launcher.running() && !game_ran(); ++i) {
        engine_test_support::x_click(server.display(), 714, 568);
        for (int j = 0; j < 50 && !game_ran(); ++j)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The launcher closes as it starts the game, which on a loaded machine may note its start
    // only after the launcher has gone.
    for (int i = 0; i < 3000 && !launcher.running() && !game_ran(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(dir.read("ran.txt"), "cwd=" + dir.path().string() + "\nrestarted=(unset)\nargs=\n")
        << launcher.err();
    EXPECT_NE(fs::status(dir / "kalmor").permissions() & fs::perms::owner_exec, fs::perms::none);
    // Having started the game, the launcher ends by itself; asked to end while it closes, it
    // would die of the request.
    for (int i = 0; i < 3000 && launcher.running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(launcher.running()) << "the launcher stayed open after starting the game";
    const int raw = launcher.stop();
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << raw << "\n" << launcher.err();
}

// Names the configuration allows start the program; "" names no game program at all.
TEST(LauncherProgramWindow, StartsWithAGameProgramNamedWithADotOrNotAtAll) {
    Xvfb server("1100x680x24");
    ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
    for (const char* game_exe : {"./kalmor", ""}) {
        SCOPED_TRACE(game_exe);
        TempDir dir("launcher-package", ENGINE_BINARY_DIR);
        fs::copy_file(LAUNCHER_PROGRAM, dir / "launcher");
        fs::copy_file(TEST_GAME_PROGRAM, dir / "kalmor");
        // A source the in-process updater refuses: the run goes through the game program.
        dir.write("project.ron", project_with(game_exe, "http://localhost"));
        engine_test_support::ScopedEnv record("TEST_GAME_RECORD", (dir / "ran.txt").c_str());
        engine_test_support::ScopedEnv report("TEST_GAME_REPORT", R"j({"update":"already current (1.0)"})j");
        RunningLauncher launcher(dir, server);
        ASSERT_TRUE(launcher.started());
        launcher.wait_for([&] {
            return launcher.err().find("deferred to the subprocess updater") != std::string::npos &&
                   (*game_exe == '\0' || dir.read("ran.txt").find("args=") != std::string::npos);
        });
        const int raw = launcher.stop();
        EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << raw << "\n" << launcher.err();
        EXPECT_THAT(launcher.err(), testing::Not(HasSubstr("das Spielprogramm wird nicht gestartet")));
        if (*game_exe != '\0') {
            EXPECT_EQ(dir.read("ran.txt"),
                      "cwd=" + dir.path().string() +
                          "\nrestarted=(unset)\nargs=launch|--no-run|--json|--from=http://localhost\n");
        }
    }
}

// A news fetch still under way when the window closes ends before the program does: an answer
// that comes in time is taken, and one that does not come is cut off with a line naming it.
TEST(LauncherProgramWindow, EndsANewsFetchStillUnderWayBeforeItEnds) {
    Xvfb server("1100x680x24");
    ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
    for (const bool answered_on_close : {true, false}) {
        SCOPED_TRACE(answered_on_close ? "answered as the window closes" : "never answered");
        std::mutex mutex;
        std::condition_variable changed;
        bool asked = false, release = false;
        TlsTestServer https([&](const TestRequest& r) {
            if (r.path != "/news.json") return TestReply::http(404, "");
            std::unique_lock lock(mutex);
            asked = true;
            changed.notify_all();
            changed.wait_for(lock, std::chrono::minutes(5), [&] { return release; });
            return TestReply::http(200, R"j([{"version":"1.1","date":"Mai","text":"neu"}])j");
        });
        const auto let_go = [&] {
            {
                std::lock_guard lock(mutex);
                release = true;
            }
            changed.notify_all();
        };
        TempDir dir("launcher-package", ENGINE_BINARY_DIR);
        fs::copy_file(LAUNCHER_PROGRAM, dir / "launcher");
        dir.write("project.ron",
                  R"j(Project(launcher:(title:"Kalmor",game_exe:"kalmor",update_source:"",news_url:")j" +
                      https.url("/news.json") + R"j(",feedback_url:"")))j");
        dir.write("launcher-einstellungen.ron", "(auto_update: false, nach_start_offen: false)");
        engine_test_support::ScopedEnv trust("SSL_CERT_FILE", https.ca_file().c_str());
        RunningLauncher launcher(dir, server);
        ASSERT_TRUE(launcher.started());
        launcher.wait_for([&] {
            std::lock_guard lock(mutex);
            return asked;
        });
        ASSERT_TRUE(launcher.running()) << launcher.err();
        launcher.ask_to_end();
        if (answered_on_close) let_go();
        const int raw = launcher.wait_end();
        let_go();
        EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << raw << "\n" << launcher.err();
        EXPECT_THAT(launcher.err(), testing::Not(HasSubstr("Sanitizer")));
        if (answered_on_close)
            EXPECT_THAT(launcher.err(), testing::Not(HasSubstr("abgebrochen")));
        else
            EXPECT_THAT(launcher.err(),
                        HasSubstr("Launcher: nach 5 s noch nicht fertig und abgebrochen: News-Abruf\n"));
    }
}

// The program's own assembly, not a hand-built application: the feedback address of the
// configuration reaches the client that sends.
TEST(LauncherProgramWiring, SendsFeedbackToTheConfiguredAddress) {
    TlsTestServer https([](const TestRequest&) { return TestReply::http(204, ""); });
    engine_test_support::ScopedEnv trust("SSL_CERT_FILE", https.ca_file().c_str());
    TempDir dir("launcher-package");
    dir.write("project.ron", project_with("kalmor", "", https.url("/feedback")));
    dir.write("launcher-einstellungen.ron", "(auto_update: false, nach_start_offen: false)");
    const std::vector<std::string> args = {"launcher"};
    auto facts = gather_startup(dir / "launcher", args, nullptr);
    ASSERT_TRUE(facts) << facts.error().message;
    Program program = assemble_program(std::move(*facts));
    ASSERT_TRUE(program.app);
    EXPECT_EQ(program.window.title, "Kalmor");

    program.app->ui().set_text("feedback", "Der Knopf klemmt");
    program.app->activate("feedback_senden", true);
    std::vector<TestRequest> got;
    for (int i = 0; i < 500 && got.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        got = https.requests();
    }
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].method, "POST");
    EXPECT_EQ(got[0].path, "/feedback");
    EXPECT_EQ(got[0].body, R"({"game":"Kalmor","message":"Der Knopf klemmt"})");
}

}  // namespace
}  // namespace launcher
