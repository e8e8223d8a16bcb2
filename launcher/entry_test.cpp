#include "launcher/entry.hpp"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

#include "engine/pack/skm.hpp"
#include "engine/test_support/process.hpp"
#include "engine/test_support/scoped_env.hpp"
#include "engine/test_support/temp_dir.hpp"
#include "engine/test_support/xvfb.hpp"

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
    std::expected<StartupFacts, std::string> gather(std::vector<std::string> args = {"launcher"},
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
    ASSERT_TRUE(f) << f.error();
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
                               ") ließ sich nicht laden: "));
    EXPECT_EQ(f->specs.size(), 2u);  // the built-in rows
}

TEST_F(StartUp, TheBootstrapGivesConfigurationAndVersionsAndABadPictureSkipsTheFile) {
    dir.write("project.ron", PROJECT);
    dir.write("version.txt", "9.9");
    write_release(dir, "1.4", "not base64!");
    testing::internal::CaptureStderr();
    auto f = gather();
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(f) << f.error();
    EXPECT_EQ(f->config.game_exe, "spiel");
    EXPECT_EQ(f->feedback_game, "spiel");  // no title
    EXPECT_EQ(f->game_version, "1.4");
    EXPECT_EQ(f->engine_version, "0.3.0");
    EXPECT_FALSE(f->start_hash);  // the executable file is not there to read
    EXPECT_THAT(err, HasSubstr("Launcher: das gefaltete Hintergrundbild ließ sich nicht laden: "));
    EXPECT_THAT(err, testing::Not(HasSubstr("das Hintergrundbild (")));
}

TEST_F(StartUp, VersionTextsFallBackWhenBlank) {
    write_release(dir, " \t", std::nullopt);
    dir.write("version.txt", "  \n");
    auto f = gather();
    ASSERT_TRUE(f) << f.error();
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
        EXPECT_THAT(f.error(), testing::StartsWith("das Spielprogramm wird nicht gestartet: "));
    }
}

TEST_F(StartUp, NamesBesideTheExecutable) {
    EXPECT_EQ(path_beside_exe(exe, "a/b.png"), dir / "a/b.png");
    EXPECT_EQ(path_beside_exe(exe, "/abs/x"), fs::path("/abs/x"));
    EXPECT_EQ(path_beside_exe(std::nullopt, "x"), fs::path("x"));
    EXPECT_EQ(path_beside_exe(fs::path("launcher"), "x"), fs::path("x"));
}

TEST(LauncherProgram, ABrokenConfigurationEndsWithOneLineAndStatusOne) {
    TempDir dir("launcher-program", ENGINE_BINARY_DIR);
    fs::copy_file(LAUNCHER_PROGRAM, dir / "launcher");
    fs::permissions(dir / "launcher", fs::perms::owner_all);
    dir.write("project.ron", "kein RON");
    const auto ran = engine_test_support::run_program(dir / "launcher", {});
    EXPECT_EQ(ran.status, 1);
    EXPECT_THAT(ran.err, testing::StartsWith("Launcher: project.ron ist ungültig: "));
    EXPECT_EQ(std::count(ran.err.begin(), ran.err.end(), '\n'), 1);
}

}  // namespace
}  // namespace launcher

namespace launcher {
namespace {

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
    // Up to a minute: a sanitizer build on a loaded machine starts slowly.
    for (int i = 0; i < 3000 && ran.find("args=") == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ran = dir.read("ran.txt");
    }
    // Give the window its first frames before asking it to end.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    kill(pid, SIGTERM);
    int raw = 0;
    ASSERT_EQ(waitpid(pid, &raw, 0), pid);
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << raw << "\n" << dir.read("err.txt");
    EXPECT_EQ(ran, "cwd=" + dir.path().string() + "\nrestarted=(unset)\nargs=launch|--no-run|--json\n");
    EXPECT_THAT(dir.read("err.txt"),
                HasSubstr("Launcher: in-process update deferred to the subprocess updater: "
                          "the remote manifest could not be fetched (nur https"));
}

}  // namespace
}  // namespace launcher
