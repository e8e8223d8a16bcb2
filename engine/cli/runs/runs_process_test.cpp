// The run commands as a user meets them: the built `engine` program started in a folder of its
// own, with a scene file of the skirmish.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "build_paths.hpp"
#include "engine/test_support/process.hpp"
#include "engine/test_support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

using engine_test_support::Ran;
using engine_test_support::run_program;

// Starts the program with `cwd` as its working directory, so the relative paths in `args` and in
// the reports refer to the test's folder. `full_stdout` gives it an output that refuses writes,
// for the one case about a report that cannot be delivered.
Ran run_engine(const fs::path& cwd, const std::vector<std::string>& args, bool full_stdout = false) {
    return run_program(ENGINE_PROGRAM, args, {.cwd = cwd, .full_stdout = full_stdout});
}

// A missing file reads as an empty string, which then fails the comparison at the call.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Each test gets a fresh fixture and so its own folder with two scenes in it. What a test records,
// moves or damages can't reach another one.
class RunCommands : public ::testing::Test {
protected:
    // Comes before `dir_`, which is initialised from it.
    engine_test_support::TempDir tmp_{"runs", ENGINE_BINARY_DIR};
    fs::path dir_ = tmp_.path();

    // The first scene names the built-in demo. The second names a game the engine doesn't carry
    // and serves the refusal of such scenes.
    void SetUp() override {
        std::ofstream(dir_ / "skirmish.ron") << "(format: 1, name: \"skirmish\", simulation: Some((demo: "
                                                "\"skirmish\", seed: 7, rate_hz: 60)))\n";
        std::ofstream(dir_ / "game.ron")
            << "(format: 1, name: \"g\", simulation: Some((game: \"Kalmor\", seed: 1, rate_hz: 60)))\n";
    }

    Ran engine(std::vector<std::string> args) { return run_engine(dir_, args); }
    // A successful command's one JSON report.
    json report(std::vector<std::string> args) {
        // The flag belongs to the program, so it goes ahead of the command's name.
        args.insert(args.begin(), "--json");
        const Ran r = engine(args);
        // `ASSERT_` macros can't be used in a function that returns a value. A failure is noted
        // here and the function goes on to parse.
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        // The first line feed must also be the last character, which proves the report is a single
        // line.
        EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << r.out;
        // With exceptions off, bad text gives a discarded value instead of ending the test with a
        // throw.
        return json::parse(r.out, nullptr, false);
    }
};

TEST_F(RunCommands, StateReportsAreByteIdenticalAndGoWhereAsked) {
    const Ran a = engine({"state", "--scene", "skirmish.ron", "--tick", "40"});
    // Seed 7 is what the scene says anyway, so naming it must not change a byte.
    const Ran b = engine({"state", "--scene", "skirmish.ron", "--tick", "40", "--seed", "7"});
    ASSERT_EQ(a.status, 0) << a.err;
    EXPECT_EQ(a.out, b.out);
    EXPECT_EQ(a.err, "");
    EXPECT_EQ(
        a.out.rfind("{\n  \"tick\": 40,\n  \"tick_rate_hz\": 60,\n  \"seed\": \"0x0000000000000007\",", 0),
        0u);
    EXPECT_EQ(a.out.substr(a.out.size() - 2), "}\n");
    // The counterpart to the equality above: if the seed had no effect on the report, that check
    // would prove nothing about it.
    const Ran other = engine({"state", "--scene", "skirmish.ron", "--tick", "40", "--seed", "8"});
    EXPECT_NE(other.out, a.out);

    const Ran to_file =
        engine({"state", "--scene", "skirmish.ron", "--tick", "40", "--out", "deep/er/state.json"});
    EXPECT_EQ(to_file.status, 0) << to_file.err;
    // With `--out` the report goes to the file alone. The file must equal what the first run
    // printed, and its two folders are made on the way.
    EXPECT_EQ(to_file.out, "");
    EXPECT_EQ(slurp(dir_ / "deep/er/state.json"), a.out);
}

TEST_F(RunCommands, PlayRecordsWhatReplayReproduces) {
    fs::create_directories(dir_ / "inputs");
    // A single command at step 3, early enough that every checkpoint after the first one feels it.
    std::ofstream(dir_ / "inputs/x.jsonl")
        << R"({"tick":3,"player":0,"command":{"kind":"spawn_unit","x":1,"y":2}})"
        << "\n";
    const json played = report({"play", "--scene", "skirmish.ron", "--ticks", "250", "--input",
                                "inputs/x.jsonl", "--record", "runs/a.json"});
    // The default spacing gives checkpoints at 0, 100, 200 and 250.
    EXPECT_EQ(played["checkpoints"], 4);
    EXPECT_EQ(played["status"], "played");
    EXPECT_EQ(played["record"], "runs/a.json");
    EXPECT_TRUE(played["unused_recording_from_tick"].is_null());
    // The parsed object iterates in sorted key order, whatever the order in the text, so this says
    // that no key sorts before `checkpoints`.
    EXPECT_EQ(played.begin().key(), "checkpoints");
    const json record = json::parse(slurp(dir_ / "runs/a.json"));
    // The input was given relative to the working directory, but it is stored relative to the
    // record's folder `runs`.
    EXPECT_EQ(record["input"], "../inputs/x.jsonl");
    EXPECT_EQ(record["checkpoints"].size(), 4u);
    // Index 3 is the checkpoint at step 250, the end of the run, so it must agree with the
    // reported final checksum.
    EXPECT_EQ(record["checkpoints"][3]["checksum"], played["final_checksum"]);

    // No scene and no input are passed: the replay takes both from the record.
    const Ran replayed = engine({"replay", "--record", "runs/a.json"});
    EXPECT_EQ(replayed.status, 0) << replayed.err;
    EXPECT_EQ(replayed.out, "identical: 250 steps of skirmish, checksum " +
                                played["final_checksum"].get<std::string>() + ", " +
                                std::to_string(played["distinct_entity_checksums"].get<int>()) +
                                " of 4 checkpoints with a distinct entity checksum\n");
    // The recorded command mattered: without it the replay parts ways at the first checkpoint after it.
    std::ofstream(dir_ / "empty.jsonl").flush();
    // The empty recording overrides the stored one. The checkpoint at 0 comes before the command
    // at step 3 and still agrees, so 100 is the first that can differ.
    const Ran without = engine({"replay", "--record", "runs/a.json", "--input", "empty.jsonl"});
    EXPECT_EQ(without.status, 1);
    EXPECT_EQ(without.err.rfind("[REPLAY_MISMATCH] at step 100 the record expects checksum ", 0), 0u)
        << without.err;

    // The record and its input move together.
    fs::rename(dir_ / "runs", dir_ / "moved");
    // The record ends up in `moved/sub` and the input in `moved/inputs`. From the record's folder
    // `../inputs/x.jsonl` still leads to it, although neither is where it was at recording time.
    fs::create_directories(dir_ / "moved/sub");
    fs::rename(dir_ / "inputs", dir_ / "moved/inputs");
    fs::rename(dir_ / "moved/a.json", dir_ / "moved/sub/a.json");
    const json again = report({"replay", "--record", "moved/sub/a.json"});
    EXPECT_EQ(again["status"], "identical");
    EXPECT_EQ(again["final_checksum"], played["final_checksum"]);
    EXPECT_EQ(again.begin().key(), "checkpoints");
    EXPECT_EQ((--again.end()).key(), "ticks");
}

TEST_F(RunCommands, CheckpointSpacingAndSnapshotSteps) {
    struct Case {
        std::string every;
        int checkpoints;
    };
    // For 250 steps a spacing of 30 gives 0 to 240 in nine checkpoints and then 250, ten in all. A
    // spacing of 0 means every step, hence 251, and anything from 250 upwards leaves the two ends.
    for (const Case& c : {Case{"30", 10}, Case{"100", 4}, Case{"250", 2}, Case{"0", 251}, Case{"1000", 2}}) {
        const json r =
            report({"play", "--scene", "skirmish.ron", "--ticks", "250", "--checkpoint-every", c.every});
        EXPECT_EQ(r["checkpoints"], c.checkpoints) << c.every;
    }
    // A run of no steps still has its state at 0, so there is one checkpoint and a snapshot at
    // step 0 is within the run. The step is padded to six digits in the file name.
    const json none = report({"play", "--scene", "skirmish.ron", "--ticks", "0", "--snapshot", "0"});
    EXPECT_EQ(none["checkpoints"], 1);
    EXPECT_EQ(none["distinct_entity_checksums"], 1);
    EXPECT_EQ(none["snapshots"], json::array({"snapshots/tick-000000.json"}));

    // The list is untidy on purpose: blanks, an empty item, a repeat and falling order. It must
    // come down to 3 and 5, reported in that order.
    const Ran played = engine({"play", "--scene", "skirmish.ron", "--ticks", "8", "--snapshot", " 5, 5 ,, 3 ",
                               "--snapshot-dir", "snaps"});
    ASSERT_EQ(played.status, 0) << played.err;
    EXPECT_NE(played.out.find(" entities, "), std::string::npos);
    EXPECT_NE(played.out.find("\nsnapshot: snaps/tick-000003.json\nsnapshot: snaps/tick-000005.json\n"),
              std::string::npos)
        << played.out;
    // Exactly the two snapshots are in the folder, with no leftover temporary file.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "snaps"), fs::directory_iterator()), 2);
    // A snapshot report is the state report of that step.
    EXPECT_EQ(slurp(dir_ / "snaps/tick-000005.json"),
              engine({"state", "--scene", "skirmish.ron", "--tick", "5"}).out);
}

TEST_F(RunCommands, SaveAndLoadResumeWherePlayWouldBe) {
    // The uninterrupted run that the others are measured against: 120 steps saved and 30 continued
    // must end where these 150 do.
    const json played = report({"play", "--scene", "skirmish.ron", "--ticks", "150"});
    const json saved = report({"save", "--scene", "skirmish.ron", "--tick", "120", "--out", "keep/s.json"});
    EXPECT_EQ(saved["status"], "saved");
    EXPECT_TRUE(saved["input"].is_null());
    EXPECT_EQ(saved.begin().key(), "checksum");
    const json loaded = report({"load", "--snapshot", "keep/s.json", "--ticks", "30"});
    EXPECT_EQ(loaded["checksum"], played["final_checksum"]);
    EXPECT_EQ(loaded["entity_checksum"], played["final_entity_checksum"]);
    // The step and checksum at which the load resumed are reported apart from those at its end, so
    // a wrong rebuild can be told from a wrong continuation.
    EXPECT_EQ(loaded["resumed_at"], 120);
    EXPECT_EQ(loaded["resumed_checksum"], saved["checksum"]);
    EXPECT_EQ(loaded["tick"], 150);

    // With `--full` a dump is written instead of a recipe, and `load` is given the same flag to
    // read it. The state is the same either way, so both must state one checksum.
    const json full =
        report({"save", "--scene", "skirmish.ron", "--tick", "120", "--out", "keep/s.bin", "--full"});
    EXPECT_EQ(full["kind"], "full");
    EXPECT_EQ(full["checksum"], saved["checksum"]);
    // The reported size has to be that of the finished file on disk.
    EXPECT_EQ(full["bytes"], fs::file_size(dir_ / "keep/s.bin"));
    const json back = report({"load", "--snapshot", "keep/s.bin", "--ticks", "30", "--full"});
    EXPECT_EQ(back["checksum"], played["final_checksum"]);
    EXPECT_EQ(back["resumed_checksum"], saved["checksum"]);
    EXPECT_EQ(back["resumed_at"], 120);

    // A dump resumes at its own rate, not at the fresh world's 60.
    const json slow = report({"play", "--scene", "skirmish.ron", "--ticks", "130", "--rate", "30"});
    // Called for the file it writes; `report` already checks that the command succeeded.
    report({"save", "--scene", "skirmish.ron", "--tick", "120", "--rate", "30", "--out", "keep/slow.bin",
            "--full"});
    EXPECT_EQ(report({"load", "--snapshot", "keep/slow.bin", "--ticks", "10", "--full"})["checksum"],
              slow["final_checksum"]);
    // Shows that the rate matters to the checksum. Were 30 and 60 to give the same result, the
    // comparison above could not notice a dump resumed at the wrong rate.
    EXPECT_NE(slow["final_checksum"],
              report({"play", "--scene", "skirmish.ron", "--ticks", "130"})["final_checksum"]);

    // Without `--ticks` the load only rebuilds the state and continues for 0 steps, so it prints
    // the checksum from the save.
    const Ran prose = engine({"load", "--snapshot", "keep/s.json"});
    EXPECT_EQ(prose.out, "loaded: skirmish resumed at step 120, continued 0 steps to step 120, checksum " +
                             saved["checksum"].get<std::string>() + ", " +
                             std::to_string(saved["entity_count"].get<int>()) + " entities\n");
}

// The README's headless run over the shipped scene, with the checksums it prints: pinned, so that a
// compiler, an optimisation level or a sanitizer that moves one float on the way shows up here.
TEST_F(RunCommands, TheReadmesHeadlessRunGivesItsChecksums) {
    // An absolute path into the source tree, so this runs the shipped scene and not the one
    // `SetUp` wrote.
    const std::string scene = (fs::path(ENGINE_SOURCE_DIR) / "engine/cli/runs/skirmish.ron").string();
    // 600 steps at the default spacing make seven checkpoints, 0 to 600, which is the 7 in the
    // expected lines.
    const Ran played = engine({"play", "--scene", scene, "--ticks", "600", "--record", "runs/skirmish.json"});
    EXPECT_EQ(played.out,
              "played: skirmish for 600 steps, checksum 0xb0259e909dba43d3, 25 entities, 7 of 7 checkpoints "
              "with a distinct entity checksum\n")
        << played.err;
    const Ran replayed = engine({"replay", "--record", "runs/skirmish.json"});
    EXPECT_EQ(replayed.out,
              "identical: 600 steps of skirmish, checksum 0xb0259e909dba43d3, 7 of 7 checkpoints with a "
              "distinct entity checksum\n")
        << replayed.err;
    const Ran saved = engine({"save", "--scene", scene, "--tick", "120", "--out", "runs/at-120.json"});
    EXPECT_EQ(
        saved.out,
        "saved: skirmish at step 120, checksum 0x855cecae22590712, 19 entities, into runs/at-120.json\n")
        << saved.err;
    // 120 and 480 make 600, so the resumed run has to print the same checksum and entity count as
    // the played one.
    const Ran loaded = engine({"load", "--snapshot", "runs/at-120.json", "--ticks", "480"});
    EXPECT_EQ(loaded.out,
              "loaded: skirmish resumed at step 120, continued 480 steps to step 600, checksum "
              "0xb0259e909dba43d3, 25 entities\n")
        << loaded.err;
}

// Every failure: exit status 1, "[CODE] message (hint)" on standard error, or the same error as
// one JSON object on standard output under --json.
TEST_F(RunCommands, FailuresAreReportedInBothForms) {
    // These three commands must succeed, because the cases below read or damage the files they
    // leave.
    ASSERT_EQ(engine({"play", "--scene", "skirmish.ron", "--ticks", "250", "--record", "r.json"}).status, 0);
    // No steps means one checkpoint, so a demand for two distinct checksums can't be met.
    ASSERT_EQ(engine({"play", "--scene", "skirmish.ron", "--ticks", "0", "--record", "still.json"}).status,
              0);
    ASSERT_EQ(engine({"save", "--scene", "skirmish.ron", "--tick", "20", "--out", "s.json"}).status, 0);
    // One checksum edited: the replay names the step and both values.
    std::string edited = slurp(dir_ / "r.json");
    // The inner search finds the checkpoint at step 200 and the outer one the first `checksum`
    // after it. The opening quote in the pattern keeps `entity_checksum` from matching.
    const std::size_t at = edited.find("\"checksum\": \"0x", edited.find("\"tick\": 200"));
    // 13 is the length of the key, the colon, the blank and the value's opening quote; 18 is `0x`
    // with its 16 digits. The old value is kept, as the error must name it as the one produced.
    const std::string stored = edited.substr(at + 13, 18);
    edited.replace(at + 13, 18, "0x0123456789abcdef");
    std::ofstream(dir_ / "edited.json") << edited;
    std::string recipe = slurp(dir_ / "s.json");
    // Tick 20 stands in the recipe twice. The line feed and `checksum` in the pattern pick the one
    // inside the state, and only the ten characters of `"tick": 20` are replaced.
    recipe.replace(recipe.find("\"tick\": 20,\n    \"checksum\""), 10, "\"tick\": 21");
    std::ofstream(dir_ / "wrong-tick.json") << recipe;
    std::ofstream(dir_ / "junk.bin") << "not a dump";

    struct Case {
        std::vector<std::string> args;
        std::string line;  // the whole prose line, or its start when it ends in "…"
    };
    // Shared by the three cases that ask for 1000000001 steps, one above the largest accepted
    // count.
    const std::string range =
        " is beyond the accepted range 0..=1000000000 (check the value for a typo; a run this "
        "long was never intended)";
    // None of these commands may leave anything behind, since each is run twice, once for each
    // form of the error.
    const Case cases[] = {
        {{"replay", "--record", "edited.json"},
         "[REPLAY_MISMATCH] at step 200 the record expects checksum 0x0123456789abcdef but this run "
         "produced " +
             stored +
             "; everything after this step is a consequence, so this is the step to look at (a replay must "
             "reproduce "
             "its record exactly; if the simulation changed on purpose, record the run again and say so in "
             "the commit "
             "message)"},
        {{"replay", "--record", "still.json", "--require-distinct", "2"},
         "[RUN_TOO_STILL] the replay agreed, but only 1 distinct entity checksums appear among 1 "
         "checkpoints, fewer "
         "than the 2 required: a run in which the world does not change agrees with itself and proves "
         "nothing (look "
         "at the simulation, not at the replay: this record would pass a determinism check while showing "
         "nothing)"},
        {{"replay", "--record", "r.json", "--seed", "8"},
         "[INVALID_ARGUMENT] the record was made with seed 0x0000000000000007, but seed 0x0000000000000008 "
         "was asked "
         "for (replay without --seed to use the record's own value, or pass --seed matching it)"},
        {{"replay", "--record", "missing.json"},
         "[IO_READ_FAILED] cannot read the run record missing.json: No such file or directory (engine play "
         "writes one "
         "with --record)"},
        {{"play", "--scene", "skirmish.ron", "--ticks", "1000000001"},
         "[INVALID_ARGUMENT] --ticks 1000000001" + range},
        {{"state", "--scene", "skirmish.ron", "--tick", "1000000001"},
         "[INVALID_ARGUMENT] --tick 1000000001" + range},
        {{"play", "--scene", "skirmish.ron", "--snapshot", "3,x"},
         "[INVALID_ARGUMENT] --snapshot takes step numbers separated by commas, but \"x\" is not one: "
         "invalid digit "
         "found in string (for example: --snapshot 0,10,120)"},
        {{"play", "--scene", "skirmish.ron", "--ticks", "9", "--snapshot", "10"},
         "[INVALID_ARGUMENT] a snapshot was asked for at step 10, but the run is only 9 steps long (raise "
         "--ticks or "
         "lower the largest --snapshot)"},
        {{"state", "--scene", "skirmish.ron", "--rate", "1001"},
         "[INVALID_TICK_RATE] a tick rate of 1001 hz is outside the accepted range 1..=1000 (60 is the "
         "engine "
         "default; pick a rate between 1 and 1000)"},
        {{"save", "--scene", "game.ron", "--out", "g.json"},
         "[SCENE_INVALID] this scene names the game \"Kalmor\", and this command runs built in demos (known "
         "demos: "
         "skirmish)"},
        {{"load", "--snapshot", "wrong-tick.json"},
         "[REPLAY_MISMATCH] the snapshot was taken at step 20 with checksum …"},
        {{"load", "--snapshot", "junk.bin", "--full"}, "[INVALID_ARGUMENT] …"},
        {{"load", "--snapshot", "s.json", "--ticks", "1000000001"},
         "[INVALID_ARGUMENT] --ticks 1000000001" + range},
    };
    for (const Case& c : cases) {
        // Names the command and its third argument in a failure; every case has at least three.
        SCOPED_TRACE(c.args[0] + " " + c.args[2]);
        const Ran prose = engine(c.args);
        EXPECT_EQ(prose.status, 1);
        EXPECT_EQ(prose.out, "");
        const bool prefix = c.line.ends_with("…");
        // The ellipsis marks a line given only by its start. It takes three bytes in UTF-8, hence
        // the 3 cut off below.
        if (prefix)
            EXPECT_EQ(prose.err.rfind(c.line.substr(0, c.line.size() - 3), 0), 0u) << prose.err;
        else
            EXPECT_EQ(prose.err, c.line + "\n");
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), "--json");
        const Ran as_json = engine(args);
        EXPECT_EQ(as_json.status, 1);
        // Under `--json` the error moves to standard output and standard error stays empty, the
        // reverse of the prose form.
        EXPECT_EQ(as_json.err, "");
        const json e = json::parse(as_json.out, nullptr, false);
        // Stops here if the text was not an object, because the lookups below need one.
        ASSERT_TRUE(e.is_object()) << as_json.out;
        // The text between the brackets of the expected line, so a case states its code only once.
        const std::string code = c.line.substr(1, c.line.find(']') - 1);
        EXPECT_EQ(e["code"], code);
        EXPECT_EQ(e["level"], "error");
        // The message starts after the opening bracket, the code, the closing bracket and a blank.
        // For `IO_READ_FAILED` with its 14 characters that is position 17.
        EXPECT_EQ(prose.err.find(e["message"].get<std::string>()), code.size() + 3);
    }
    // With equal checksums the mismatch still shows what differs.
    const Ran tick = engine({"load", "--snapshot", "wrong-tick.json"});
    // Only the stored tick was edited, so the checksums still match. The error then has to name
    // the differing field with both values.
    EXPECT_NE(tick.err.find("the checksums agree, but the tick differs: 21 stored, 20 rebuilt"),
              std::string::npos)
        << tick.err;
    // A report that cannot be written is no success.
    const Ran full = run_engine(dir_, {"replay", "--record", "r.json"}, true);
    // This record replays correctly in itself, so the failing status can come only from the report
    // that found no room.
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.err, "[IO_WRITE_FAILED] cannot write to standard output: No space left on device\n");
    // Nothing was written by the failures.
    EXPECT_FALSE(fs::exists(dir_ / "g.json"));
    // `snapshots` is the default folder of `play --snapshot`. The two refused requests must fail
    // before it is created.
    EXPECT_FALSE(fs::exists(dir_ / "snapshots"));
}

TEST_F(RunCommands, ARecordingBeyondTheRunIsWarnedAbout) {
    // The command is for step 4. A run of 4 steps covers 0 to 3 and ends just before it.
    std::ofstream(dir_ / "late.jsonl")
        << R"({"tick":4,"player":0,"command":{"kind":"spawn_unit","x":1,"y":2}})"
        << "\n";
    // Uses `engine` rather than `report` because the warning on standard error has to be looked at
    // as well.
    const Ran r =
        engine({"--json", "play", "--scene", "skirmish.ron", "--ticks", "4", "--input", "late.jsonl"});
    // The warning does not turn the run into a failure, and it stays out of the JSON on standard
    // output.
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(
        r.err,
        "warning: the recording holds a command at step 4, at or beyond this run's 4 steps; it was never "
        "applied\n");
    EXPECT_EQ(json::parse(r.out)["unused_recording_from_tick"], 4);
    // One step more and the command counts.
    const json four = report({"play", "--scene", "skirmish.ron", "--ticks", "5"});
    const json five = report({"play", "--scene", "skirmish.ron", "--ticks", "5", "--input", "late.jsonl"});
    // Both runs have 5 steps and differ only in the recording, so the one extra entity is the
    // spawned unit.
    EXPECT_EQ(five["entity_count"].get<int>(), four["entity_count"].get<int>() + 1);
}

// A scene of the carried game plays the game, but never into a run record.
TEST_F(RunCommands, AGameSceneIsPlayedByItsGameWithoutARecord) {
    // A separate program that carries the game `Testspiel`. It is started through `run_program`
    // directly, as the `engine` helper always starts the plain engine.
    const fs::path game = dir_ / "testspiel";
    fs::copy_file(TEST_GAME_PROGRAM, game);
    std::ofstream(dir_ / "testspiel.ron")
        << "(format: 1, name: \"t\", simulation: Some((game: \"Testspiel\", seed: 1, rate_hz: 60)))\n";
    const Ran record =
        run_program(game, {"play", "--scene", "testspiel.ron", "--record", "r.json"}, {.cwd = dir_});
    EXPECT_EQ(record.status, 1);
    EXPECT_EQ(record.err,
              "[INVALID_ARGUMENT] --record writes a run record for `engine replay`, which rebuilds a built "
              "in demo, and this scene is played by the game Testspiel (play a match with `<game> match`, "
              "which reports its own checksum)\n");
    // The refusal comes before anything is written to the record's path.
    EXPECT_FALSE(fs::exists(dir_ / "r.json"));
    // Without a view the map comes from the game's presentation, which this one lacks.
    const Ran bare = run_program(game, {"play", "--scene", "testspiel.ron"}, {.cwd = dir_});
    // Without `--record` the same scene gets past the refusal above and fails later, on what the
    // game itself lacks.
    EXPECT_EQ(bare.status, 1);
    EXPECT_EQ(bare.err, "[GAME_MISSING] this game provides no presentation (GamePresentation)\n");
    // The engine itself carries no game.
    EXPECT_EQ(engine({"play", "--scene", "testspiel.ron"}).err.rfind("[GAME_MISSING] ", 0), 0u);
}

// What a run command writes to a path the user named is a regular file there: a link planted at
// the path is refused with the path named and never written through, and a FIFO is refused
// without waiting for a reader.
TEST_F(RunCommands, OutputPathsTakeRegularFilesOnly) {
    std::ofstream(dir_ / "victim.json") << "victim";
    fs::create_directories(dir_ / "snaps");
    // This is the file name a snapshot at step 3 gets, so the link lies exactly where `play` will
    // want to write.
    fs::create_symlink(dir_ / "victim.json", dir_ / "snaps/tick-000003.json");
    fs::create_symlink(dir_ / "victim.json", dir_ / "state.json");
    fs::create_symlink(dir_ / "victim.json", dir_ / "s.json");
    fs::create_symlink(dir_ / "victim.json", dir_ / "s.bin");
    // Opening a FIFO for writing normally blocks until someone reads from it, and nobody does
    // here.
    ASSERT_EQ(::mkfifo((dir_ / "record.json").c_str(), 0644), 0);
    const std::string link = "a symbolic link stands there; output is never written through one";
    const std::string fifo = "something other than a regular file stands there";
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {{"state", "--scene", "skirmish.ron", "--tick", "4", "--out", "state.json"},
         "cannot write state.json: " + link},
        {{"play", "--scene", "skirmish.ron", "--ticks", "4", "--record", "record.json"},
         "cannot write the run record record.json: " + fifo},
        {{"play", "--scene", "skirmish.ron", "--ticks", "4", "--snapshot", "3", "--snapshot-dir", "snaps"},
         "cannot write the snapshot snaps/tick-000003.json: " + link},
        {{"save", "--scene", "skirmish.ron", "--tick", "4", "--out", "s.json"},
         "cannot write the snapshot s.json: " + link},
        {{"save", "--scene", "skirmish.ron", "--tick", "4", "--out", "s.bin", "--full"},
         "cannot write the full snapshot s.bin: " + link},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // The time limit keeps a command that does wait on the FIFO from hanging the whole test.
        const Ran r = run_program(ENGINE_PROGRAM, c.args, {.cwd = dir_, .limit = std::chrono::seconds(60)});
        EXPECT_EQ(r.status, 1) << r.out << r.err;
        // Searched for anywhere in the line, since the error code stands in front of the message.
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    // Four of the commands met a link to this file; had one been followed, its content would have
    // changed.
    EXPECT_EQ(slurp(dir_ / "victim.json"), "victim");
    // The FIFO must still be one: renaming a finished file over it would avoid the wait but
    // destroy what stood there. The loop below asks the same of the links.
    EXPECT_EQ(fs::status(dir_ / "record.json").type(), fs::file_type::fifo);
    for (const char* planted : {"state.json", "s.json", "s.bin", "snaps/tick-000003.json"})
        EXPECT_TRUE(fs::is_symlink(dir_ / planted)) << planted;
}

}  // namespace
