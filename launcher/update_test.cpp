/*
 * Checks the reading of a launch report with plain strings, then the client against a test game
 * program run as a real process, and lastly the launcher's own restart. The test game is steered
 * through environment variables, which therefore have to be set before run_update or start is
 * called. It records its working folder, a restart mark and its arguments in ran.txt, which the
 * tests compare as a whole. Texts from the launcher's tables are expected in German, those of the
 * plug-in as it wrote them.
 */
#include "launcher/update.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "build_paths.hpp"
#include "engine/test_support/scoped_env.hpp"
#include "engine/test_support/temp_dir.hpp"
#include "launcher/restart.hpp"

namespace launcher::update {
namespace {

using clients::LauncherError;
using clients::UpdateResult;
using engine_test_support::ScopedEnv;
using engine_test_support::TempDir;

// Builds the error side of a result, so that EXPECT_EQ compares whole results and a success cannot
// pass for an expected failure.
UpdateResult failed(std::string text) {
    return std::unexpected(LauncherError{std::move(text)});
}

// Passes no error stream, so no failure text gains a cause. The cases pin the borders between
// statuses: "update skip" falls short of its prefix and is unknown, "no update source configured"
// has to match to the last character, and an "error" field counts only with a nonzero status.
TEST(LaunchReport, TheUpdateTextDecidesTheResult) {
    struct Case {
        int status;
        std::string out;
        UpdateResult want;
    };
    const std::string no_field = "Antwort des Spiel-Programms hat kein 'update'-Feld";
    const std::string no_json = "Antwort des Spiel-Programms auf 'launch --json' ist kein gültiges JSON";
    const std::vector<Case> cases = {
        {0, R"j({"update":"updated to 1.4.0","game":"started"})j", true},
        {0, R"j({"update":"already current (1.3.0)"})j", false},
        {0, "{\"update\":\"already current\"}\n\n   \t", false},
        {0, R"j({"update":"update skipped (no start.skm)"})j", failed("update skipped (no start.skm)")},
        {0, R"j({"update":"no update source configured"})j", failed("no update source configured")},
        {0, R"j({"update":"no update source configured."})j",
         failed("unbekannter Update-Status: no update source configured.")},
        {0, R"j({"update":"update skip"})j", failed("unbekannter Update-Status: update skip")},
        {0, R"j({"update":"updated to"})j", failed("unbekannter Update-Status: updated to")},
        {0, R"j({"update":7})j", failed(no_field)},
        {0, R"j(["update"])j", failed(no_field)},
        {0, R"j({"state":"x"})j", failed(no_field)},
        {0, R"j({"update":"already current"} {"update":"x"})j", failed(no_json)},
        {0, "starting...\n{\"update\":\"already current\"}", failed(no_json)},
        {3, R"j({"update":"update failed (disk full)"})j",
         failed("Spiel-Programm meldet einen Fehler: update failed (disk full)")},
        {3, "", failed(no_json)},
        {1,
         R"j({"error_code":"IO_WRITE_FAILED","error":"the game is running from this installation; end it first; nothing was changed"})j",
         failed("IO_WRITE_FAILED: the game is running from this installation; end it first; nothing was "
                "changed")},
        {1, R"j({"error":"refused"})j", failed("refused")},
        {0, R"j({"error":"refused"})j", failed(no_field)},
    };
    for (const Case& c : cases) EXPECT_EQ(read_launch_report(c.status, c.out), c.want) << c.out;
}

// A report that names no cause gets the program's last line on its error stream, where the
// cause went.
TEST(LaunchReport, AFailureWithoutItsCauseTakesTheLastLineOfTheErrorStream) {
    struct Case {
        int status;
        std::string out, err;
        std::string want;
    };
    const std::string no_json = "Antwort des Spiel-Programms auf 'launch --json' ist kein gültiges JSON";
    // The second case has blank lines after the cause. The fourth has a stream of blanks alone,
    // which must not leave a dangling ": " behind the text.
    const std::vector<Case> cases = {
        {1, "", "[INVALID_ARGUMENT] 'launch' is not a known subcommand\n",
         no_json + ": [INVALID_ARGUMENT] 'launch' is not a known subcommand"},
        {0, R"j({"update":"update skipped (IO_READ_FAILED)"})j",
         "update plugin loaded\nlaunch: [IO_READ_FAILED] Connection refused\n\n  \n",
         "update skipped (IO_READ_FAILED): launch: [IO_READ_FAILED] Connection refused"},
        {0, R"j({"update":"update skipped (IO_READ_FAILED)"})j", "", "update skipped (IO_READ_FAILED)"},
        {1, "", " \n", no_json},
        // The report's own text is the cause here.
        {3, R"j({"update":"update failed (disk full)"})j", "noise\n",
         "Spiel-Programm meldet einen Fehler: update failed (disk full)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(read_launch_report(c.status, c.out, c.err), failed(c.want)) << c.err;
}

// The byte FF cannot occur in UTF-8. It becomes U+FFFD before the JSON parser sees it, and the
// "updated to " prefix still matches.
TEST(LaunchReport, InvalidUtf8InTheReportIsReplacedNotRefused) {
    EXPECT_EQ(read_launch_report(0, "{\"update\":\"updated to 1.0 \xff\"}"), UpdateResult{true});
}

class SubprocessUpdate : public ::testing::Test {
protected:
    // Declared first because `record` builds its path from it; members are destroyed in reverse,
    // so `record` also goes before the folder.
    TempDir dir{"launcher-update", ENGINE_BINARY_DIR};
    ScopedEnv record{"TEST_GAME_RECORD", (dir / "ran.txt").c_str()};
    std::vector<std::pair<std::uint32_t, std::uint32_t>> steps;
    // Appends through `this`, so the tests can check the order and number of the reports and not
    // just the last one.
    clients::StepProgress progress = [this](std::uint32_t d, std::uint32_t t) { steps.push_back({d, t}); };
};

// The client has no source, hence no --from among the arguments. The record also shows that the
// game folder became the working folder and that an update run carries no restart mark.
TEST_F(SubprocessUpdate, RunsTheGameWithThreeArgumentsInItsFolder) {
    ScopedEnv report("TEST_GAME_REPORT", "{\"update\":\"updated to 2.0\"}\n");
    ScopedEnv status("TEST_GAME_STATUS", "0");
    const SubprocessUpdateClient client(TEST_GAME_PROGRAM, dir.path().string());
    EXPECT_EQ(client.run_update(progress), UpdateResult{true});
    EXPECT_EQ(steps, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0, 1}, {1, 1}}));
    EXPECT_EQ(dir.read("ran.txt"),
              "cwd=" + dir.path().string() + "\nrestarted=(unset)\nargs=launch|--no-run|--json\n");
}

// The report has an "error" field too, but since "update" is present the branch for refused runs
// is passed over, and "x" must not show up.
TEST_F(SubprocessUpdate, AFailingRunReportsItsUpdateText) {
    ScopedEnv report("TEST_GAME_REPORT", R"j({"update":"update failed (no space)","error":"x"})j");
    ScopedEnv status("TEST_GAME_STATUS", "1");
    const SubprocessUpdateClient client(TEST_GAME_PROGRAM, dir.path().string());
    EXPECT_EQ(client.run_update(progress),
              failed("Spiel-Programm meldet einen Fehler: update failed (no space)"));
}

// With no report to parse, the text has to end in the line the test game wrote to its error
// stream.
TEST_F(SubprocessUpdate, ANoReportNamesWhatTheProgramSaidOnItsErrorStream) {
    ScopedEnv report("TEST_GAME_REPORT", nullptr);
    ScopedEnv status("TEST_GAME_STATUS", "1");
    const SubprocessUpdateClient client(TEST_GAME_PROGRAM, dir.path().string());
    EXPECT_EQ(client.run_update(progress),
              failed("Antwort des Spiel-Programms auf 'launch --json' ist kein gültiges JSON: "
                     "noise on the error stream"));
}

TEST_F(SubprocessUpdate, AMissingProgramStillReportsTheLastStep) {
    const std::string missing = (dir / "gibt-es-nicht").string();
    const SubprocessUpdateClient client(missing, dir.path().string());
    const UpdateResult r = client.run_update(progress);
    ASSERT_FALSE(r);
    // Compares just the beginning, because the system's own message follows and differs between
    // platforms.
    EXPECT_THAT(r.error().message,
                testing::StartsWith("Spiel-Programm nicht gefunden oder nicht startbar (" + missing + "): "));
    EXPECT_EQ(steps.back(), (std::pair<std::uint32_t, std::uint32_t>{1, 1}));
}

// Refuses without starting a process, so that the wording of a failed restart can be tested.
class FailingStarter final : public restart::ProcessStarter {
public:
    std::expected<void, std::error_code> start(const std::filesystem::path&,
                                               const std::filesystem::path&) const override {
        return std::unexpected(std::make_error_code(std::errc::permission_denied));
    }
};

TEST(SelfRestart, TheFingerprintFollowsTheFileAndAFailedStartIsWorded) {
    TempDir dir("launcher-restart");
    const auto exe = dir.write("launcher", "eins");
    const auto first = restart::self_hash(exe);
    ASSERT_TRUE(first);
    EXPECT_EQ(restart::self_hash(exe), first);
    // Same path and same length, other content: a fingerprint taken from the name or the size
    // alone would not change.
    dir.write("launcher", "zwei");
    EXPECT_NE(restart::self_hash(exe), first);
    EXPECT_FALSE(restart::self_hash(dir / "fehlt"));

    auto r = restart::try_restart(FailingStarter{}, exe, dir.path());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "der Launcher ließ sich nicht neu starten (" + exe.string() +
                                     "): " + std::make_error_code(std::errc::permission_denied).message());
}

TEST_F(SubprocessUpdate, TheRealStarterMarksTheNewLauncherAsARestart) {
    // start hands back nothing to wait on, so the test polls the record file for the new process's
    // traces.
    ASSERT_TRUE(restart::RealStarter{}.start(TEST_GAME_PROGRAM, dir.path()));
    // Up to half a minute: on a loaded machine the program's start can take seconds.
    std::string ran;
    // 3000 rounds of 10 ms. "args=" opens the last line of the record, so a record that still
    // lacks this line is not compared.
    for (int i = 0; i < 3000 && ran.find("args=") == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ran = dir.read("ran.txt");
    }
    EXPECT_EQ(ran, "cwd=" + dir.path().string() + "\nrestarted=1\nargs=--nach-update-neustart\n");
}

}  // namespace
}  // namespace launcher::update
