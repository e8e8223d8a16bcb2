#include "launcher/entry.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/pack/skm.hpp"
#include "engine/test_support/process.hpp"
#include "engine/test_support/temp_dir.hpp"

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
