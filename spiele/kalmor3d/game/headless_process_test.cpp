// The game's headless runs as a script or the editor starts them: `kalmor match` between computer
// players, with a recorded side, and the run commands on the game's own scene.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/test_support/process.hpp"
#include "engine/test_support/temp_dir.hpp"

namespace kalmor3d::game {
namespace {

using engine_test_support::Ran;
using engine_test_support::run_program;
using engine_test_support::TempDir;
using nlohmann::json;
using Args = std::vector<std::string>;

// The refusal cases run in a temporary directory, so the scene path starts from ENGINE_SOURCE_DIR
// and not from the child's working directory.
const std::string SCENE = std::string(ENGINE_SOURCE_DIR) + "/spiele/kalmor3d/scenes/gefecht.ron";

// Tests that touch files pass their temporary directory as cwd, so relative names such as
// orders.jsonl and never.json resolve there. The match between two computer players needs no file
// and leaves it empty.
Ran kalmor(const Args& args, const std::filesystem::path& cwd = {}) {
    return run_program(KALMOR_PROGRAM, args, {.cwd = cwd});
}

// Two runs with the same arguments must print the same bytes, so anything in the report that
// varied from run to run, such as a duration, would fail this test.
TEST(KalmorMatch, TwoComputerPlayersPlayToTheSameDecisionTwice) {
    const Args args{"--json", "match", "--computer", "0", "--computer", "1:mittel"};
    const Ran a = kalmor(args);
    const Ran b = kalmor(args);
    // In JSON mode a refusal is printed on standard output, so both streams are shown when the run
    // fails.
    ASSERT_EQ(a.status, 0) << a.out << a.err;
    EXPECT_EQ(a.out, b.out);
    EXPECT_EQ(a.err, "");
    // The JSON report is exactly one line, newline included, which lets a script read it line by
    // line.
    ASSERT_EQ(std::count(a.out.begin(), a.out.end(), '\n'), 1);
    const json r = json::parse(a.out);
    EXPECT_EQ(r["game"], "Operation Kalmor 3D");
    EXPECT_EQ(r["map"], "<built in> kalmor-96x96-2p-seed481516");
    // No --seed is given here, and the report then shows match seed 1. The number inside the map
    // name is a separate one and does not follow it.
    EXPECT_EQ(r["seed"], "0x0000000000000001");
    EXPECT_EQ(r["ended"], "won");
    EXPECT_TRUE(r["winner"].is_number());
    // Strictly below the 36000 steps that the prose form names as the bound, so the match was
    // decided and not cut off.
    EXPECT_LT(r["ticks"].get<std::uint64_t>(), 36000u);
    EXPECT_GT(r["commands_from_computer"].get<std::uint64_t>(), 0u);
    EXPECT_EQ(r["sides"].size(), 2u);
    // Only the length is checked: 18 characters, as in the seed above, which is 0x and sixteen
    // digits. The value itself may change with the rules.
    EXPECT_EQ(r["checksum"].get<std::string>().size(), 18u);

    // The prose form tells the same match in one line.
    const Ran prose = kalmor({"match", "--computer", "0", "--computer", "1"});
    EXPECT_EQ(prose.status, 0);
    // This run leaves out the level that the JSON run gave player 1, yet must show the same
    // winner, steps and counts. It therefore also holds that a missing level plays like mittel.
    EXPECT_EQ(prose.out, "Operation Kalmor 3D on <built in> kalmor-96x96-2p-seed481516: won by player " +
                             std::to_string(r["winner"].get<int>()) + " after " +
                             std::to_string(r["ticks"].get<std::uint64_t>()) + " of at most 36000 steps; " +
                             std::to_string(r["events"].get<std::uint64_t>()) + " events, 0 dropped; 0 of 0 "
                             "recorded orders used, " +
                             std::to_string(r["commands_from_computer"].get<std::uint64_t>()) +
                             " from the computer\n");
}

TEST(KalmorMatch, ARecordedSideMeetsTheComputerUntilTheBound) {
    TempDir dir("kalmor-match", ENGINE_BINARY_DIR);
    // One order lies inside the 400 steps of the run and one far behind them, so the counts of
    // used and recorded orders must differ.
    dir.write("orders.jsonl",
              "{\"tick\":5,\"player\":0,\"command\":{\"kind\":\"spawn_unit\",\"x\":20.0,\"y\":20.0}}\n"
              "{\"tick\":9000,\"player\":0,\"command\":{\"kind\":\"spawn_unit\",\"x\":20.0,\"y\":20.0}}\n");
    const Ran r = kalmor({"--json", "match", "--computer", "1:schwer", "--input", "orders.jsonl", "--max-ticks",
                          "400", "--seed", "9"},
                         dir.path());
    // Undecided at the bound: a finding, and status 1 in the JSON form too.
    EXPECT_EQ(r.status, 1) << r.err;
    const json report = json::parse(r.out);
    EXPECT_EQ(report["ended"], "running");
    EXPECT_TRUE(report["winner"].is_null());
    EXPECT_EQ(report["ticks"], 400);
    EXPECT_EQ(report["seed"], "0x0000000000000009");
    // The order for tick 5 is used, the one for tick 9000 is never reached: 1 of 2.
    EXPECT_EQ(report["commands_from_recording"], 1);
    EXPECT_EQ(report["commands_in_recording"], 2);
}

TEST(KalmorMatch, RefusalsInProseAndJson) {
    struct Case {
        Args args;
        std::string code;
        std::string text;
    };
    // Each text is the whole prose line, code in brackets included. For "x:" both the player and
    // the level are bad, and the expected text names the level, so that error has to win.
    const Case cases[] = {
        {{"match", "--computer", "256"},
         "INVALID_ARGUMENT",
         "[INVALID_ARGUMENT] --computer wants a player number, not \"256\" (write --computer 1 or --computer "
         "1:schwer)"},
        {{"match", "--computer", "x:"},
         "INVALID_ARGUMENT",
         "[INVALID_ARGUMENT] unknown difficulty \"\", expected leicht, mittel or schwer (the stufe is leicht, "
         "mittel or schwer)"},
        {{"match", "--computer", "1:leicht", "--computer", "1:schwer"},
         "INVALID_ARGUMENT",
         "[INVALID_ARGUMENT] --computer names player 1 twice with different difficulties (give each computer "
         "player at most once)"},
        {{"match", "--max-ticks", "1000000001"},
         "INVALID_ARGUMENT",
         "[INVALID_ARGUMENT] a match bounded at 1000000001 steps is outside the accepted range 0..=1000000000; "
         "that many steps would never finish (a decided match of this engine's games ends in tens of thousands "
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
         "[INVALID_ARGUMENT] --record writes a run record for `engine replay`, which rebuilds a built in demo, "
         "and this scene is played by the game Operation Kalmor 3D (play a match with `<game> match`, which "
         "reports its own checksum)"},
    };
    TempDir dir("kalmor-refusals", ENGINE_BINARY_DIR);
    for (const Case& c : cases) {
        const Ran prose = kalmor(c.args, dir.path());
        EXPECT_EQ(prose.status, 1) << c.text;
        EXPECT_EQ(prose.out, "");
        EXPECT_EQ(prose.err, c.text + "\n");
        Args json_args = c.args;
        // The switch goes in front of the subcommand, as in the match tests above.
        json_args.insert(json_args.begin(), "--json");
        const Ran as_json = kalmor(json_args, dir.path());
        EXPECT_EQ(as_json.status, 1) << c.text;
        EXPECT_EQ(as_json.err, "");
        // With exceptions turned off, bad JSON gives a discarded value, so the next check fails
        // and prints the raw output instead of throwing.
        const json e = json::parse(as_json.out, nullptr, false);
        ASSERT_TRUE(e.is_object()) << as_json.out;
        EXPECT_EQ(e["code"], c.code);
        // The JSON message must be the prose text without its "[CODE] " prefix, which is the code
        // plus three characters. INVALID_ARGUMENT has 16, so its message starts at 19.
        EXPECT_EQ(c.text.find(e["message"].get<std::string>()), c.code.size() + 3) << e;
    }
    // A refused save or recording must not leave a file behind, in either output form.
    EXPECT_FALSE(std::filesystem::exists(dir / "never.json"));
}

}  // namespace
}  // namespace kalmor3d::game
