// The game's headless runs as a script or the editor starts them: `kalmor match` between computer
// players, with a recorded side, and the run commands on the game's own scene.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>
#include <string_view>

#include "build_paths.hpp"
#include "engine/core/image.hpp"
#include "engine/test_support/golden.hpp"
#include "engine/test_support/process.hpp"
#include "engine/test_support/temp_dir.hpp"

namespace kalmor3d::game {
namespace {

using engine_test_support::Ran;
using engine_test_support::run_program;
using engine_test_support::TempDir;
using nlohmann::json;
using Args = std::vector<std::string>;

// Absolute, because the refusal test starts the program in a temporary directory and still has to
// reach this scene.
const std::string SCENE = std::string(ENGINE_SOURCE_DIR) + "/spiele/kalmor3d/scenes/gefecht.ron";

// Tests whose arguments name files relative to a temporary directory pass that directory as cwd.
Ran kalmor(const Args& args, const std::filesystem::path& cwd = {}) {
    return run_program(KALMOR_PROGRAM, args, {.cwd = cwd});
}

// The shared libraries a run opened, as the dynamic loader reports them under LD_DEBUG=files:
// those the program names and those opened while it ran.
std::set<std::string> opened_libraries(const Args& args) {
    // The loader writes its LD_DEBUG report to stderr, which is why the names are taken from
    // ran.err.
    const Ran ran = run_program(KALMOR_PROGRAM, args, {.extra_env = {"LD_DEBUG=files"}});
    // Ended by itself: an undecided match says 1, `--version` is a usage error (2).
    EXPECT_GE(ran.status, 0) << args[0];
    std::set<std::string> names;
    std::istringstream lines(ran.err);
    for (std::string line; std::getline(lines, line);) {
        const auto at = line.find("file=");
        if (at == std::string::npos) continue;
        const auto end = line.find_first_of(" \t", at);
        // Skips the five characters of "file=" and stops at the next blank:
        // "file=/usr/lib/libGL.so.1 [0]" gives "/usr/lib/libGL.so.1". Without a blank, end is npos
        // and substr takes the rest of the line.
        const std::string path = line.substr(at + 5, end - at - 5);
        // Dropping the directory makes a bare name and a full path to the same library one entry
        // in the set.
        names.insert(std::filesystem::path(path).filename().string());
    }
    return names;
}

// Compares beginnings because library names carry version suffixes: "libSDL2" matches
// libSDL2-2.0.so.0, and "libGL" also matches libGLX.so.0.
bool opened_one_of(const std::set<std::string>& names, std::initializer_list<std::string_view> prefixes) {
    return std::ranges::any_of(names, [&](const std::string& name) {
        return std::ranges::any_of(prefixes, [&](std::string_view p) { return name.starts_with(p); });
    });
}

// A headless run never loads the window, audio and GL libraries; an offscreen shot opens GL
// through epoxy (whose EGL driver brings display libraries of its own) and still not SDL or audio.
TEST(KalmorProgram, HeadlessRunsLoadNoWindowAudioOrGlLibrary) {
    const std::initializer_list<std::string_view> desktop = {"libSDL2",   "libX11",   "libxcb", "libwayland",
                                                             "libasound", "libpulse", "libdbus"};
    const std::initializer_list<std::string_view> gl = {"libepoxy", "libGL", "libEGL", "libgbm"};
    // Three ways through the program that draw nothing: a usage error, a check of a scene file and
    // a match of a single tick.
    const Args headless[] = {
        {"--version"},
        {"check", "--scene", SCENE},
        {"match", "--computer", "0", "--computer", "1", "--max-ticks", "1"},
    };
    for (const Args& args : headless) {
        const auto names = opened_libraries(args);
        // Without this guard an empty report would satisfy both checks below, since no forbidden
        // name could be found in it.
        ASSERT_TRUE(names.contains("libc.so.6")) << args[0] << ": the loader reported nothing";
        EXPECT_FALSE(opened_one_of(names, desktop)) << args[0];
        EXPECT_FALSE(opened_one_of(names, gl)) << args[0];
    }
    TempDir dir("kalmor-libraries", ENGINE_BINARY_DIR);
    // The counterpart to the headless runs: epoxy has to show up here, which proves that the
    // search notices a GL library when one is opened.
    const auto shot = opened_libraries({"shot", "--demo", "cube", "--width", "64", "--height", "48", "--out",
                                        (dir.path() / "cube.png").string()});
    // The status isn't compared with 0 in opened_libraries, so the written picture is the evidence
    // that the shot went through.
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "cube.png"));
    EXPECT_TRUE(opened_one_of(shot, {"libepoxy"}));
    EXPECT_FALSE(opened_one_of(shot, {"libSDL2", "libasound", "libpulse"}));
}

TEST(KalmorMatch, TwoComputerPlayersPlayToTheSameDecisionTwice) {
    // Player 1 is given "mittel" here and no difficulty in the prose run further down. Both have
    // to tell the same match, so this also pins mittel as the default.
    const Args args{"--json", "match", "--computer", "0", "--computer", "1:mittel"};
    const Ran a = kalmor(args);
    const Ran b = kalmor(args);
    ASSERT_EQ(a.status, 0) << a.out << a.err;
    // The reports have to agree byte for byte, checksums included, so anything that differs
    // between two processes and reaches the simulation or the report fails here.
    EXPECT_EQ(a.out, b.out);
    EXPECT_EQ(a.err, "");
    // Exactly one line break means that the report is a single line, which a script can read as
    // one record.
    ASSERT_EQ(std::count(a.out.begin(), a.out.end(), '\n'), 1);
    const json r = json::parse(a.out);
    EXPECT_EQ(r["game"], "Operation Kalmor 3D");
    EXPECT_EQ(r["map"], "<built in> kalmor-96x96-2p-seed481516");
    EXPECT_EQ(r["seed"], "0x0000000000000001");
    EXPECT_EQ(r["ended"], "won");
    EXPECT_TRUE(r["winner"].is_number());
    // 36000 is the bound when no --max-ticks is given, as the prose line states; staying below it
    // shows that the match was decided and not cut off.
    EXPECT_LT(r["ticks"].get<std::uint64_t>(), 36000u);
    EXPECT_GT(r["commands_from_computer"].get<std::uint64_t>(), 0u);
    EXPECT_EQ(r["sides"].size(), 2u);
    // "0x" and 16 hexadecimal digits make 18 characters, the full width of a 64-bit value with its
    // leading zeros.
    EXPECT_EQ(r["checksum"].get<std::string>().size(), 18u);

    // The prose form tells the same match in one line.
    const Ran prose = kalmor({"match", "--computer", "0", "--computer", "1"});
    EXPECT_EQ(prose.status, 0);
    // The expected sentence is put together from the JSON report's numbers, so the two forms can't
    // drift apart even when the match itself changes.
    EXPECT_EQ(prose.out, "Operation Kalmor 3D on <built in> kalmor-96x96-2p-seed481516: won by player " +
                             std::to_string(r["winner"].get<int>()) + " after " +
                             std::to_string(r["ticks"].get<std::uint64_t>()) + " of at most 36000 steps; " +
                             std::to_string(r["events"].get<std::uint64_t>()) +
                             " events, 0 dropped; 0 of 0 "
                             "recorded orders used, " +
                             std::to_string(r["commands_from_computer"].get<std::uint64_t>()) +
                             " from the computer\n");
}

TEST(KalmorMatch, ARecordedSideMeetsTheComputerUntilTheBound) {
    TempDir dir("kalmor-match", ENGINE_BINARY_DIR);
    // With a bound of 400 ticks, the order for tick 5 is reached and the one for tick 9000 is not.
    // That difference is what the two recording counts below tell apart.
    dir.write("orders.jsonl",
              "{\"tick\":5,\"player\":0,\"command\":{\"kind\":\"spawn_unit\",\"x\":20.0,\"y\":20.0}}\n"
              "{\"tick\":9000,\"player\":0,\"command\":{\"kind\":\"spawn_unit\",\"x\":20.0,\"y\":20.0}}\n");
    // Player 0 is not given to a computer, so its orders come from the recording. The file name is
    // relative and resolves in the temporary directory.
    const Ran r = kalmor({"--json", "match", "--computer", "1:schwer", "--input", "orders.jsonl",
                          "--max-ticks", "400", "--seed", "9"},
                         dir.path());
    // Undecided at the bound: a finding, and status 1 in the JSON form too.
    EXPECT_EQ(r.status, 1) << r.err;
    const json report = json::parse(r.out);
    EXPECT_EQ(report["ended"], "running");
    // An undecided match has a null winner and not a number, so a reader can't take it for a win
    // by player 0.
    EXPECT_TRUE(report["winner"].is_null());
    EXPECT_EQ(report["ticks"], 400);
    EXPECT_EQ(report["seed"], "0x0000000000000009");
    // Counts the orders used, here the one for tick 5, while commands_in_recording counts both
    // lines of the file.
    EXPECT_EQ(report["commands_from_recording"], 1);
    EXPECT_EQ(report["commands_in_recording"], 2);
}

// The README's headless match over the game's own scene, with the checksum it prints: pinned, so
// that a compiler, an optimisation level or a sanitizer that moves one float on the way shows up here.
TEST(KalmorMatch, TheReadmesHeadlessMatchGivesItsChecksum) {
    // The scene path is relative to the source directory, so the run needs that as its working
    // directory.
    const Ran r = run_program(KALMOR_PROGRAM,
                              {"play", "--scene", "spiele/kalmor3d/scenes/gefecht.ron", "--ticks", "1200"},
                              {.cwd = ENGINE_SOURCE_DIR});
    EXPECT_EQ(r.status, 0) << r.err;
    // The whole line is compared, so the number of entities and the checkpoints are pinned
    // together with the checksum.
    EXPECT_EQ(
        r.out,
        "played: Operation Kalmor 3D for 1200 steps, checksum 0x6edfe24aaf92a9bf, 16 entities, 13 of 13 "
        "checkpoints with a distinct entity checksum\n");
}

// The README's whole match between two computers, its winner, steps, events and checksum pinned as
// the headless run's are.
TEST(KalmorMatch, TheReadmesWholeMatchGivesItsWinnerAndChecksum) {
    const Ran prose = kalmor({"match", "--computer", "0", "--computer", "1"});
    EXPECT_EQ(prose.status, 0) << prose.err;
    // The match is pinned twice, in this line and in the JSON values below. A change that alters
    // its course has to renew both, and the numbers in the README with them.
    EXPECT_EQ(
        prose.out,
        "Operation Kalmor 3D on <built in> kalmor-96x96-2p-seed481516: won by player 1 after 32161 of at "
        "most 36000 steps; 1518 events, 0 dropped; 0 of 0 recorded orders used, 86 from the computer\n");
    const Ran r = kalmor({"--json", "match", "--computer", "0", "--computer", "1"});
    ASSERT_EQ(r.status, 0) << r.err;
    const json report = json::parse(r.out);
    EXPECT_EQ(report["winner"], 1);
    EXPECT_EQ(report["ticks"], 32161);
    EXPECT_EQ(report["events"], 1518);
    EXPECT_EQ(report["checksum"], "0xb3022a25df03f51e");
    // The prose line shows neither checksum, so the JSON run is what pins them.
    EXPECT_EQ(report["entity_checksum"], "0x9cfebbc590a1e750");
}

TEST(KalmorMatch, RefusalsInProseAndJson) {
    struct Case {
        // Given without --json, which the loop adds for the second run of the same case.
        Args args;
        std::string code;
        // The complete prose refusal: the code in square brackets, the message, then a hint in
        // round brackets.
        std::string text;
    };
    // Several cases sit right at a limit: 256 is one more than a byte can hold, 1000000001 is one
    // above the accepted bound and a rate of 0 is one below it. "x:" has a bad player and an empty
    // difficulty; the expected text names the difficulty, so that is checked first.
    const Case cases[] = {
        {{"match", "--computer", "256"},
         "INVALID_ARGUMENT",
         "[INVALID_ARGUMENT] --computer wants a player number, not \"256\" (write --computer 1 or --computer "
         "1:schwer)"},
        {{"match", "--computer", "x:"},
         "INVALID_ARGUMENT",
         "[INVALID_ARGUMENT] unknown difficulty \"\", expected leicht, mittel or schwer (the stufe is "
         "leicht, "
         "mittel or schwer)"},
        {{"match", "--computer", "1:leicht", "--computer", "1:schwer"},
         "INVALID_ARGUMENT",
         "[INVALID_ARGUMENT] --computer names player 1 twice with different difficulties (give each computer "
         "player at most once)"},
        {{"match", "--max-ticks", "1000000001"},
         "INVALID_ARGUMENT",
         "[INVALID_ARGUMENT] a match bounded at 1000000001 steps is outside the accepted range "
         "0..=1000000000; "
         "that many steps would never finish (a decided match of this engine's games ends in tens of "
         "thousands "
         "of steps)"},
        {{"match", "--rate", "0"},
         "INVALID_TICK_RATE",
         "[INVALID_TICK_RATE] a tick rate of 0 hz is outside the accepted range 1..=1000 (60 is the engine "
         "default; pick a rate between 1 and 1000)"},
        // The run commands that rebuild built-in demos refuse the game's scene.
        {{"state", "--scene", SCENE},
         "SCENE_INVALID",
         "[SCENE_INVALID] this scene names the game \"Operation Kalmor 3D\", and this command runs built in "
         "demos (known demos: skirmish)"},
        {{"save", "--scene", SCENE, "--out", "never.json"},
         "SCENE_INVALID",
         "[SCENE_INVALID] this scene names the game \"Operation Kalmor 3D\", and this command runs built in "
         "demos (known demos: skirmish)"},
        {{"play", "--scene", SCENE, "--record", "never.json"},
         "INVALID_ARGUMENT",
         "[INVALID_ARGUMENT] --record writes a run record for `engine replay`, which rebuilds a built in "
         "demo, "
         "and this scene is played by the game Operation Kalmor 3D (play a match with `<game> match`, which "
         "reports its own checksum)"},
    };
    // The save and record cases name never.json without a directory, so a file written by mistake
    // would land here, where the last check looks for it.
    TempDir dir("kalmor-refusals", ENGINE_BINARY_DIR);
    for (const Case& c : cases) {
        // In prose a refusal goes to stderr and leaves stdout empty; in JSON it is the other way
        // round. A script can therefore parse stdout without sorting out messages.
        const Ran prose = kalmor(c.args, dir.path());
        EXPECT_EQ(prose.status, 1) << c.text;
        EXPECT_EQ(prose.out, "");
        EXPECT_EQ(prose.err, c.text + "\n");
        Args json_args = c.args;
        // The switch goes in front because it is global and stands before the subcommand.
        json_args.insert(json_args.begin(), "--json");
        const Ran as_json = kalmor(json_args, dir.path());
        EXPECT_EQ(as_json.status, 1) << c.text;
        EXPECT_EQ(as_json.err, "");
        // With exceptions turned off, broken JSON gives a discarded value instead of throwing, so
        // the next line fails with the program's output shown.
        const json e = json::parse(as_json.out, nullptr, false);
        ASSERT_TRUE(e.is_object()) << as_json.out;
        EXPECT_EQ(e["code"], c.code);
        // The message has to begin right after the bracketed code. The brackets and the blank add
        // 3 characters, so INVALID_ARGUMENT with its 16 puts it at position 19. A message missing
        // from the text gives npos and fails as well.
        EXPECT_EQ(c.text.find(e["message"].get<std::string>()), c.code.size() + 3) << e;
    }
    // A refused save or record has to stop before it creates its output file.
    EXPECT_FALSE(std::filesystem::exists(dir / "never.json"));
}

// The playthrough the game ships over its own scene passes, as the README runs it.
TEST(ShippedPlaythrough, PassesAsTheReadmeRunsIt) {
    TempDir dir("kalmor-shipped", ENGINE_BINARY_DIR);
    // The script's path is relative to the source directory, while --out leads to the temporary
    // one, so the frame isn't written into the source tree.
    const Ran r = run_program(
        KALMOR_PROGRAM, {"szenario", "spiele/kalmor3d/scenario/gefecht.ron", "--out", dir.path().string()},
        {.cwd = ENGINE_SOURCE_DIR});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "szenario gefecht: 2 Pruefpunkte, alle gruen\n");
    // Frames are named after the playthrough and the tick: gefecht at tick 600 gives
    // gefecht-tick600.png.
    EXPECT_TRUE(std::filesystem::exists(dir / "gefecht-tick600.png"));
}

// A 16 x 16 field of earth with both bases near its centre, where the game's default camera looks.
class KalmorSzenario : public ::testing::Test {
protected:
    void SetUp() override {
        std::string rows;
        // Sixteen lines of sixteen zeros, used below for the ground layer and again for the second
        // layer.
        for (int y = 0; y < 16; ++y) rows += std::string(16, '0') + "\n";
        // Start places are tile numbers counted row after row. With a width of 16, 133 is 8 * 16 +
        // 5, so column 5 in row 8, and 139 is column 11 in the same row. The picks at cell (5, 8)
        // rely on the first one.
        dir_.write("klein.map",
                   "# operation-kalmor kartenformat v1\nbreite 16\nhoehe 16\nspieler 2\nstartwert 0\n"
                   "startplaetze 133,139\nblueten 1\nboden\n" +
                       rows + "kalmor\n" + rows);
        // Lies beside the map, which it names without a directory. The scripts are written one
        // level down and reach it as ../arena.ron.
        dir_.write("arena.ron",
                   "(format: 1, name: \"arena\", view: Some((terrain: \"klein.map\", tile_size: (64, 32), "
                   "center_tile: (8, 8), size: (1280, 720), layers: [Ground], background: (0, 0, 0))), "
                   "simulation: Some((game: \"Operation Kalmor 3D\", seed: 5, rate_hz: 60)))\n");
    }
    // Writes the script to the same file on every call, so a test can run several in turn; the
    // previous one is overwritten. Arguments in more follow the script's path, and --json goes to
    // the very front.
    Ran szenario(const std::string& script, bool as_json = true, const Args& more = {}) {
        dir_.write("scenario/s.ron", script);
        Args args{"szenario", "scenario/s.ron"};
        args.insert(args.end(), more.begin(), more.end());
        if (as_json) args.insert(args.begin(), "--json");
        return kalmor(args, dir_.path());
    }

    // GoogleTest makes a new fixture object for each test, so no test finds files that another one
    // left behind.
    TempDir dir_{"kalmor-szenario", ENGINE_BINARY_DIR};
};

TEST_F(KalmorSzenario, APickSelectsTheBaseWhoseBuildButtonAClickPresses) {
    // Left open after the first step: each run appends its own second step and the closing
    // brackets.
    const std::string head = R"((name: "bau", scene: "../arena.ron", steps: [
        (aktion: Pick(cell_x: 5, cell_y: 8, player: 0)), )";
    const Ran built = szenario(head + R"((aktion: Klick(widget: 4, player: 0))]))");
    ASSERT_EQ(built.status, 0) << built.out << built.err;
    const json steps = json::parse(built.out)["steps"];
    // The pick only selects: no order, no tick. The click orders a refinery: one tick.
    EXPECT_EQ(steps[0]["tick"], 0);
    EXPECT_EQ(steps[0]["aktion"], "pick");
    // The click's order needs a tick to be carried out, so this step ends at 1 although the script
    // never asks for time to pass.
    EXPECT_EQ(steps[1]["tick"], 1);
    // No step asks for a picture, so the frame is null.
    EXPECT_EQ(steps[1]["frame"], nullptr);
    // The control run: the same pick followed by one plain tick. Both runs end at tick 1, so a
    // different checksum can only come from the click's order.
    const Ran waited = szenario(head + R"((aktion: Vorlauf(1))]))");
    ASSERT_EQ(waited.status, 0) << waited.err;
    EXPECT_NE(json::parse(waited.out)["steps"][1]["checksum"], steps[1]["checksum"]);
    // Running the same script again has to repeat the whole report, not just its checksums.
    EXPECT_EQ(szenario(head + R"((aktion: Klick(widget: 4, player: 0))]))").out, built.out);

    // Without the selection the HUD draws no build list.
    const Ran unselected = szenario(R"((name: "bau", scene: "../arena.ron", steps: [
        (aktion: Klick(widget: 4, player: 0))]))",
                                    false);
    // The refused click ends the run with status 1, and the reason is on stderr with nothing on
    // stdout.
    EXPECT_EQ(unselected.status, 1);
    EXPECT_EQ(unselected.out, "");
    EXPECT_EQ(
        unselected.err,
        "[INVALID_ARGUMENT] das HUD zeichnet gerade kein Widget mit der id 4 (pruefe die Widget-id, oder ob "
        "ein vorheriger Schritt die Auswahl/das Menue setzt, das dieses Widget zeichnet)\n");
}

TEST_F(KalmorSzenario, AFailedExpectationPrintsTheWholeReportAndFails) {
    // Runs without expectations first to learn the real values, so the test holds no checksum that
    // a change of the rules would outdate. Tick 30 is listed before tick 0 and the report keeps
    // the script's order, which is why index 0 belongs to tick 30.
    const Ran first =
        szenario(R"((name: "kurz", scene: "../arena.ron", checkpoints: [(tick: 30), (tick: 0)]))");
    ASSERT_EQ(first.status, 0) << first.err;
    const json report = json::parse(first.out);
    EXPECT_EQ(report["ok"], true);
    const std::string sum_30 = report["checkpoints"][0]["checksum"];
    const std::uint32_t at_0 = report["checkpoints"][1]["entities"];

    // The outer bracket stays open here and is closed where the script is run.
    const std::string pinned =
        "(name: \"kurz\", scene: \"../arena.ron\", checkpoints: [(tick: 30, expect: "
        "(checksum: \"" +
        sum_30 + "\")), (tick: 0, expect: (entities: " + std::to_string(at_0) + "))]";
    const Ran green = szenario(pinned + ")", false);
    EXPECT_EQ(green.status, 0);
    EXPECT_EQ(green.out, "szenario kurz: 2 Pruefpunkte, alle gruen\n");

    // Both expectations are unmet, so the report has to give two reasons and can't stop at the
    // first.
    const std::string broken =
        "(name: \"kurz\", scene: \"../arena.ron\", checkpoints: [(tick: 30, expect: "
        "(entities: 1, checksum: \"0x0000000000000000\"))])";
    const Ran red = szenario(broken, false);
    EXPECT_EQ(red.status, 1);
    EXPECT_EQ(red.out, "szenario kurz: 1 Pruefpunkte, FEHLER\n");
    // An unmet expectation is a result and not a refusal: the report goes to stdout, stderr stays
    // empty, and the status alone signals failure.
    EXPECT_EQ(red.err, "");
    const Ran red_json = szenario(broken);
    EXPECT_EQ(red_json.status, 1);
    ASSERT_EQ(std::count(red_json.out.begin(), red_json.out.end(), '\n'), 1);
    const json failed = json::parse(red_json.out);
    EXPECT_EQ(failed["ok"], false);
    // "status" says that the run itself was carried out, while "ok" says whether its expectations
    // held. A reader has to look at "ok" to learn the outcome.
    EXPECT_EQ(failed["status"], "ok");
    // The reasons follow a fixed order, entities before checksum. The count was taken at tick 0
    // and is expected at tick 30, so this also relies on no entity being added or removed in
    // between.
    EXPECT_EQ(failed["checkpoints"][0]["why"],
              json::array({"entities " + std::to_string(at_0) + " != erwartet 1",
                           "checksum " + sum_30 + " != erwartet 0x0000000000000000"}));
}

TEST_F(KalmorSzenario, RenderedCheckpointsWriteTheGames3dFrames) {
    // The same map and simulation as arena.ron, with a view of 320 x 180 instead of 1280 x 720,
    // which keeps the compared picture small.
    dir_.write("klein.ron",
               "(format: 1, name: \"klein\", view: Some((terrain: \"klein.map\", tile_size: (64, 32), "
               "center_tile: (8, 8), size: (320, 180), layers: [Ground], background: (0, 0, 0))), "
               "simulation: Some((game: \"Operation Kalmor 3D\", seed: 5, rate_hz: 60)))\n");
    // Neither frames nor frames/deep exists beforehand, so the run has to create both. Only tick 2
    // asks for a picture, and it is listed before tick 1.
    const Ran r = szenario(
        R"((name: "bild", scene: "../klein.ron", checkpoints: [(tick: 2, render: true), (tick: 1)]))", true,
        {"--out", "frames/deep"});
    ASSERT_EQ(r.status, 0) << r.err;
    const json report = json::parse(r.out);
    // The report repeats the --out path as it was given, relative to the run's working directory,
    // so loading the file below has to put dir_ in front.
    EXPECT_EQ(report["checkpoints"][0]["frame"], "frames/deep/bild-tick2.png");
    EXPECT_EQ(report["checkpoints"][1]["frame"], nullptr);
    auto frame = engine_core::Rgba8Image::load(dir_ / "frames/deep/bild-tick2.png");
    ASSERT_TRUE(frame) << frame.error().to_text();
    EXPECT_TRUE(engine_test_support::matches_golden(
        "spiele/kalmor3d/game/program/testdata/szenario_frame.png", *frame));
}

TEST_F(KalmorSzenario, RefusalsInProseAndJson) {
    struct Case {
        // The text of the script file itself, so a case can hold broken RON or even bytes that are
        // no text.
        std::string script;
        std::string code;
        std::string text;
    };
    // The cases fail at different stages: reading the file, parsing it, checking its name and
    // ticks, and carrying out a step. The byte 0xff can't occur in UTF-8, so that case ends at
    // reading, and with ASSET_MISSING. The click on 999 follows a pick that works, so it shows
    // that a later step can still refuse the run.
    const Case cases[] = {
        {R"((name: "a/b", scene: "../arena.ron", steps: [(aktion: Vorlauf(1), render: true)]))",
         "INVALID_ARGUMENT",
         "[INVALID_ARGUMENT] the szenario name \"a/b\" cannot name frame files: it holds a path separator, "
         "`..` or "
         "a control character (give the szenario a plain name such as kurz)"},
        {R"((name: "a", scene: "../arena.ron", steps: [(aktion: Pick(cell_x: 5, cell_y: 8, player: 0)),
            (aktion: Klick(widget: 999, player: 0))]))",
         "INVALID_ARGUMENT",
         "[INVALID_ARGUMENT] das HUD zeichnet gerade kein Widget mit der id 999 (pruefe die Widget-id, oder "
         "ob ein "
         "vorheriger Schritt die Auswahl/das Menue setzt, das dieses Widget zeichnet)"},
        {R"((name: "a", scene: "../arena.ron", steps: [(aktion: Warte(1))]))", "INVALID_ARGUMENT",
         "[INVALID_ARGUMENT] scenario/s.ron is not valid Szenario RON: 1:52-1:58: Unexpected variant named "
         "`Warte` "
         "in enum `Action`, expected one of `Vorlauf`, `Befehl`, `Klick`, or `Pick` instead"},
        {R"((name: "a", scene: "../arena.ron", checkpoints: [(tick: 1000000001)]))", "INVALID_ARGUMENT",
         "[INVALID_ARGUMENT] the szenario scenario/s.ron runs to tick 1000000001, beyond the accepted "
         "1000000000 "
         "(check the value for a typo; a run this long was never intended)"},
        {"\xff", "ASSET_MISSING",
         "[ASSET_MISSING] cannot read the szenario scenario/s.ron: stream did not contain valid UTF-8"},
    };
    for (const Case& c : cases) {
        const Ran prose = szenario(c.script, false);
        EXPECT_EQ(prose.status, 1);
        EXPECT_EQ(prose.out, "");
        EXPECT_EQ(prose.err, c.text + "\n");
        // The same script again with --json, so both forms describe one and the same refusal.
        const Ran as_json = szenario(c.script);
        EXPECT_EQ(as_json.status, 1);
        EXPECT_EQ(as_json.err, "");
        const json e = json::parse(as_json.out, nullptr, false);
        ASSERT_TRUE(e.is_object()) << as_json.out;
        EXPECT_EQ(e["code"], c.code);
        // Here ASSET_MISSING, 13 characters long, puts the message at position 16.
        EXPECT_EQ(c.text.find(e["message"].get<std::string>()), c.code.size() + 3) << e;
    }
}

}  // namespace
}  // namespace kalmor3d::game
