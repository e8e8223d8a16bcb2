/*
 * Renders launcher pictures to files in a temporary folder, loads them again and compares them
 * with stored golden images, so drawing and saving are tested together. The later tests cover the
 * command line: how numbers are read, which flag wins, and what is reported on success and
 * failure. A deliberate change to the look of the home tab or the font sheet needs new golden
 * files.
 */
#include "launcher/shot.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/test_support/golden.hpp"
#include "engine/test_support/temp_dir.hpp"
#include "launcher/config.hpp"
#include "launcher/home.hpp"
#include "launcher/state.hpp"

namespace launcher::shot {
namespace {

using engine_test_support::matches_golden;
using engine_test_support::TempDir;
using talvex::TalvexConfig;

// The picture as the file holds it.
engine_core::Rgba8Image shot_of(const TalvexConfig& view, const TempDir& dir) {
    const std::string path = (dir / "home.png").string();
    auto done = render_home_to_png(view, path, 1100, 680);
    // ASSERT cannot be used in a function that returns a value, so a failure is recorded and the
    // test goes on. The streamed error text is evaluated only on failure, when there is an error
    // to read.
    EXPECT_TRUE(done) << done.error().to_text();
    auto image = engine_core::Rgba8Image::load(path);
    EXPECT_TRUE(image);
    // After a failed load the empty image goes on to the golden comparison.
    return image ? std::move(*image) : engine_core::Rgba8Image{};
}

// A fresh installation with the built-in rows and an update source: nothing waits.
TalvexConfig fresh_view() {
    // No check is begun or finished on the state, only the version is set; the failed-check test
    // below goes through those steps.
    config::LauncherConfig c;
    c.title = "Operation Kalmor 3D";
    c.update_source = "https://updates.example/kalmor";
    state::LauncherState s;
    s.version = "1.0.3";
    return talvex::build_talvex_config(c, s, "0.2.0", "home");
}

TEST(HomeShot, ReadyDemoMatchesItsGolden) {
    TempDir dir("launcher-shot");
    EXPECT_TRUE(matches_golden("launcher/testdata/home_ready.png", shot_of(TalvexConfig::demo(), dir)));
}

TEST(HomeShot, UpdatingDemoMatchesItsGolden) {
    TempDir dir("launcher-shot");
    EXPECT_TRUE(
        matches_golden("launcher/testdata/home_updating.png", shot_of(TalvexConfig::demo_updating(), dir)));
}

TEST(HomeShot, UpToDateMatchesItsGolden) {
    TempDir dir("launcher-shot");
    EXPECT_TRUE(matches_golden("launcher/testdata/home_current.png", shot_of(fresh_view(), dir)));
}

// The check failed (no network): the card says the state is unknown and why, no row is current.
TEST(HomeShot, AFailedCheckMatchesItsGolden) {
    TempDir dir("launcher-shot");
    config::LauncherConfig c;
    c.title = "Operation Kalmor 3D";
    state::LauncherState s;
    s.version = "1.0.3";
    // The failure is produced by the state's own steps, begin_check and then finish_update with an
    // error, so the test also covers how that error reaches the view.
    s.begin_check();
    s.finish_update(std::unexpected(
        clients::LauncherError{"Spiel-Programm meldet einen Fehler: update skipped (IO_READ_FAILED)"}));
    TalvexConfig view = talvex::build_talvex_config(c, s, "0.2.0", "home");
    // Must stop the test here, as the next line dereferences the optional.
    ASSERT_TRUE(view.check_failed);
    view.check_failed = "Error: " + *view.check_failed;  // as the window words it in English
    EXPECT_TRUE(matches_golden("launcher/testdata/home_check_failed.png", shot_of(view, dir)));
}

// While a check runs START is dimmed and has no target, as the window draws it.
TEST(HomeShot, CheckingWithStartBlockedMatchesItsGolden) {
    TempDir dir("launcher-shot");
    const std::string path = (dir / "home.png").string();
    // Composed directly because render_home_to_png derives START from view.updating and offers no
    // way to block it separately.
    const auto home = home::compose_home(fresh_view(), talvex::Palette{}, /*play_enabled=*/false, 1100, 680);
    ASSERT_TRUE(render_overlays_to_png(home.overlays, 1100, 680, talvex::Palette{}.bg, path));
    auto image = engine_core::Rgba8Image::load(path);
    ASSERT_TRUE(image);
    EXPECT_TRUE(matches_golden("launcher/testdata/home_checking.png", *image));
}

TEST(FontSheetShot, MatchesItsGolden) {
    TempDir dir("launcher-shot");
    const std::string path = (dir / "fonts.png").string();
    ASSERT_TRUE(render_fractional_text_to_png(path));
    auto image = engine_core::Rgba8Image::load(path);
    ASSERT_TRUE(image);
    // Checks the sheet's fixed width apart from the golden, so a wrong size is named plainly.
    EXPECT_EQ(image->width, 920u);
    EXPECT_TRUE(matches_golden("launcher/testdata/fractional_text.png", *image));
}

TEST(ShotRequest, OptionValuesReadUnsignedNumbersOrKeepTheDefault) {
    struct Case {
        std::vector<std::string> args;
        std::uint32_t want;
    };
    // The default 1100 is not among the numbers given, so a fallback cannot be mistaken for a
    // parsed value. 4294967296 is one more than 32 bits hold, and the last row has the name but
    // nothing after it.
    const std::vector<Case> cases = {
        {{"launcher", "--shot", "a.png"}, 1100},
        {{"launcher", "--width", "800", "--shot", "a.png"}, 800},
        {{"launcher", "--width", "+640"}, 640},
        {{"launcher", "--width", "abc"}, 1100},
        {{"launcher", "--width", "4294967296"}, 1100},
        {{"launcher", "--width", "-5"}, 1100},
        {{"launcher", "--width"}, 1100},
    };
    for (const Case& c : cases) EXPECT_EQ(option_value(c.args, "--width", 1100), c.want) << c.args.size();
}

TEST(ShotRequest, AShotWithoutPathFailsAndWritesNothing) {
    // The font-sheet request is complete and comes first, yet the missing path of --shot decides:
    // status 1 and no x.png. This fixes the precedence of the two flags.
    const std::vector<std::string> args{"launcher", "--fractional-shot", "x.png", "--shot"};
    testing::internal::CaptureStderr();
    EXPECT_EQ(run_shot_if_requested(args), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Launcher: --shot needs a file path\n");
    EXPECT_FALSE(std::filesystem::exists("x.png"));
    // A size option alone asks for no picture, so the result is empty rather than a status.
    EXPECT_EQ(run_shot_if_requested(std::vector<std::string>{"launcher", "--width", "5"}), std::nullopt);
}

TEST(ShotRequest, ThePathMayLookLikeAnOptionAndAnUnwritablePathFails) {
    TempDir dir("launcher-shot");
    const auto cwd = std::filesystem::current_path();
    // The path under test is a bare "--updating", which lands in the working folder, so that
    // folder is moved into the temporary one.
    std::filesystem::current_path(dir.path());
    testing::internal::CaptureStdout();
    // EXPECT rather than ASSERT, so that a failure still reaches the line that restores the
    // working folder.
    EXPECT_EQ(
        run_shot_if_requested(std::vector<std::string>{"launcher", "--shot", "--updating", "--height", "40"}),
        0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Launcher: wrote Home screen shot to --updating (1100x40)\n");
    std::filesystem::current_path(cwd);
    auto image = engine_core::Rgba8Image::load(dir / "--updating");
    ASSERT_TRUE(image);
    // Shows that --height was still read although the word before it served as the path.
    EXPECT_EQ(image->height, 40u);

    testing::internal::CaptureStderr();
    // The folder no/such does not exist, so the picture cannot be saved.
    EXPECT_EQ(run_shot_if_requested(
                  std::vector<std::string>{"launcher", "--shot", (dir / "no/such/a.png").string()}),
              1);
    // Only the launcher's own prefix is compared; the rest is the engine's error text.
    EXPECT_THAT(testing::internal::GetCapturedStderr(),
                testing::StartsWith("Launcher: the Home screen shot failed: "));
}

}  // namespace
}  // namespace launcher::shot
