/*
 * Checks, inside the test process, how `play` parses its step list and how `replay` accepts or
 * refuses a run record, comparing error codes and exact message texts. The replay tests save a
 * `RunRecord` to a temporary directory, pass its path to `cmd_replay::run` and capture the output
 * in a string stream. One table covers the refusals; the last test starts from a checkpoint taken
 * from a really prepared world and then spoils it step by step.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "engine/cli/cmd_play.hpp"
#include "engine/cli/cmd_replay.hpp"
#include "engine/cli/runs/run_record.hpp"
#include "engine/offscreen/headless.hpp"
#include "engine/test_support/temp_dir.hpp"

namespace engine_cli {
namespace {

namespace fs = std::filesystem;
using engine_core::ErrorCode;
using engine_offscreen::prepare;
using run_record::Checkpoint;
using run_record::RunRecord;

TEST(PlaySnapshots, StepListsAndTheirRefusals) {
    struct Case {
        std::string text;
        std::vector<std::uint64_t> steps;
        std::string error;
    };
    // Entries are trimmed, blank ones dropped, then sorted without repeats: " 5, 5 ,, 3 " reads as
    // 5, 5, 3 and ends as {3, 5}. A leading plus is accepted, but a lone plus has no digit and is
    // refused. The largest 64-bit value still fits, and the number one above it gives the overflow
    // text instead of the digit text.
    const Case cases[] = {
        {"", {}, ""},
        {",", {}, ""},
        {" 5, 5 ,, 3 ", {3, 5}, ""},
        {"+7,0", {0, 7}, ""},
        {"18446744073709551615", {UINT64_MAX}, ""},
        {"x", {}, "\"x\" is not one: invalid digit found in string"},
        {"-1", {}, "\"-1\" is not one: invalid digit found in string"},
        {"1 2", {}, "\"1 2\" is not one: invalid digit found in string"},
        {"+", {}, "\"+\" is not one: invalid digit found in string"},
        {"18446744073709551616",
         {},
         "\"18446744073709551616\" is not one: number too large to fit in target type"},
    };
    for (const Case& c : cases) {
        auto r = cmd_play::parse_snapshots(c.text);
        // An empty `error` marks a row that must parse; `steps` is compared only for those rows.
        if (c.error.empty()) {
            // The assertion has to precede `*r`, since a failed result holds no list to read. It
            // also ends the test, so later rows do not run.
            ASSERT_TRUE(r) << c.text;
            EXPECT_EQ(*r, c.steps) << c.text;
        } else {
            ASSERT_FALSE(r) << c.text;
            EXPECT_EQ(r.error().code, ErrorCode::INVALID_ARGUMENT);
            EXPECT_EQ(r.error().message, "--snapshot takes step numbers separated by commas, but " + c.error);
            EXPECT_EQ(r.error().hint, "for example: --snapshot 0,10,120");
        }
    }
}

class ReplayRun : public ::testing::Test {
protected:
    // Members are initialised in declaration order, so `tmp_` must stay above `dir_`, which reads
    // its path. The directory object is held for the fixture's whole life because the records are
    // read back during the test.
    engine_test_support::TempDir tmp_{"replay"};
    fs::path dir_ = tmp_.path();

    // A record whose checkpoints are ticks only: every check before the run looks at nothing else.
    fs::path record(std::uint64_t ticks, std::uint64_t every, std::vector<std::uint64_t> at,
                    std::string seed = "0x0000000000000007", std::string scenario = "skirmish") {
        RunRecord r{scenario, 60, seed, ticks, std::nullopt, every, {}};
        // Everything but the tick is zero, so a record that passes the early checks still expects
        // checksum 0 at step 0. The last row of the refusal table relies on that.
        for (std::uint64_t t : at) r.checkpoints.push_back(Checkpoint{t, 0, 0, 0, 0, 0});
        std::string name = "r";
        // The refusal table saves all its records before the loop replays the first one. With one
        // shared name every row would replay the record written last; the counter gives r0.json,
        // r1.json and so on.
        name += std::to_string(count_++);
        name += ".json";
        const fs::path p = dir_ / name;
        // `EXPECT_TRUE` is needed here: the `ASSERT_` macros return without a value and do not
        // compile in a function that returns a path.
        EXPECT_TRUE(r.save(p));
        return p;
    }
    int count_ = 0;
};

TEST_F(ReplayRun, BrokenRecordsAreRefusedBeforeAnyStep) {
    struct Case {
        fs::path path;
        std::optional<std::string> scenario;
        ErrorCode code;
        std::string message;
        bool names_file;
    };
    const std::string lead = "this run record is unusable: ";
    const std::string unmatched =
        lead + "the checkpoints do not match the record's own ticks and checkpoint_every: ";
    // Rows also pin the order of the checks. Steps 0, 5, 5, 10 are one too many for 10 steps at
    // spacing 5, yet the rising-order message wins over the count. For 25 steps at spacing 10 the
    // expected ticks are 0, 10, 20 and the final 25, hence 4. Spacing 0 counts as 1: 3 steps
    // expect 0, 1, 2, 3. Checkpoint numbers in messages start at 0, so "checkpoint 2" is the third
    // entry.
    const Case cases[] = {
        {record(0, 1, {}),
         {},
         ErrorCode::RECORD_PARSE_FAILED,
         "this run record holds no checkpoint at all, so replaying it would compare nothing",
         true},
        {record(1000000001, 1, {0}),
         {},
         ErrorCode::RECORD_PARSE_FAILED,
         lead + "this record claims 1000000001 steps, beyond the accepted range 0..=1000000000; that many "
                "steps would "
                "never finish, which is itself a sign the file is corrupt",
         true},
        {record(10, 5, {0, 5, 5, 10}),
         {},
         ErrorCode::RECORD_PARSE_FAILED,
         lead + "the checkpoints are not in rising order: step 5 follows step 5",
         true},
        {record(10, 5, {0, 5, 11}),
         {},
         ErrorCode::RECORD_PARSE_FAILED,
         lead + "there is a checkpoint at step 11, but the record says the run was only 10 steps long",
         true},
        {record(25, 10, {0, 10, 20}),
         {},
         ErrorCode::RECORD_PARSE_FAILED,
         unmatched + "expected 4 checkpoints for 25 steps at checkpoint_every 10, but found 3",
         true},
        {record(25, 10, {0, 10, 21, 25}),
         {},
         ErrorCode::RECORD_PARSE_FAILED,
         unmatched + "checkpoint 2 should be at step 20 for checkpoint_every 10 over 25 steps, but the "
                     "record has it at "
                     "step 21",
         true},
        {record(3, 0, {0, 1, 3}),
         {},
         ErrorCode::RECORD_PARSE_FAILED,
         unmatched + "expected 4 checkpoints for 3 steps at checkpoint_every 0, but found 3",
         true},
        // The scenario is checked before the seed text is read.
        {record(0, 1, {0}, "7"), std::string("other"), ErrorCode::INVALID_ARGUMENT,
         "the record was made with scenario \"skirmish\", but scenario \"other\" was asked for", false},
        {record(0, 1, {0}, "7"),
         {},
         ErrorCode::RECORD_PARSE_FAILED,
         "expected 0x followed by exactly 16 hex digits, got \"7\"",
         false},
        {record(0, 1, {0}, "0x0000000000000007", "duel"),
         {},
         ErrorCode::ASSET_MISSING,
         "unknown scenario: duel",
         false},
        // Every check passes; the world then differs at step 0, before any step runs.
        {record(1000000000, 1000000000, {0, 1000000000}),
         {},
         ErrorCode::REPLAY_MISMATCH,
         "at step 0 the record expects checksum 0x0000000000000000 but this run produced …",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        std::ostringstream out;
        engine_cli::Replay args;
        args.record = c.path;
        args.scenario = c.scenario;
        auto r = cmd_replay::run(args, false, out);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().code, c.code);
        // A trailing "…" marks a message whose end depends on the computed world, so only its
        // beginning is compared. The character takes three bytes in UTF-8, which is why 3 is cut
        // off, and `rfind` with position 0 matches only at the start.
        if (c.message.ends_with("…"))
            EXPECT_EQ(r.error().message.rfind(c.message.substr(0, c.message.size() - 3), 0), 0u)
                << r.error().message;
        else
            EXPECT_EQ(r.error().message, c.message);
        EXPECT_EQ(r.error().file.has_value(), c.names_file);
        if (c.names_file) {
            EXPECT_EQ(r.error().file, c.path.string());
            EXPECT_EQ(r.error().line, 0u);
        }
        // A refused replay must print nothing, including the row that gets as far as comparing
        // step 0.
        EXPECT_EQ(out.str(), "");
    }
}

TEST_F(ReplayRun, OverridesThatAgreePassAndTheEmptyRunIsIdentical) {
    // The real step-0 values of the skirmish with seed 0.
    auto prepared = prepare("skirmish", 0, 30, std::nullopt);
    ASSERT_TRUE(prepared);
    // With 0 ticks the one checkpoint at step 0 is the complete expected list, so the replay
    // compares the prepared world without running a step.
    RunRecord r{"skirmish",
                30,
                "0x0000000000000000",
                0,
                std::nullopt,
                1,
                {run_record::checkpoint_of(prepared->world)}};
    const fs::path path = dir_ / "zero.json";
    ASSERT_TRUE(r.save(path));
    std::ostringstream out;
    // Each override given repeats the record's own value: skirmish, 0, 30 and 1. An override only
    // confirms the record; the rate of 60 further down shows that a differing one is refused, not
    // applied.
    auto ok = cmd_replay::run(engine_cli::Replay{path, "skirmish", 0, 30, std::nullopt, 1}, false, out);
    ASSERT_TRUE(ok) << ok.error().to_text();
    EXPECT_EQ(out.str(), "identical: 0 steps of skirmish, checksum " +
                             engine_core::to_hex64(r.checkpoints[0].checksum) +
                             ", 1 of 1 checkpoints with a distinct entity checksum\n");
    auto rate = cmd_replay::run(
        engine_cli::Replay{path, std::nullopt, std::nullopt, 60, std::nullopt, std::nullopt}, false, out);
    ASSERT_FALSE(rate);
    EXPECT_EQ(rate.error().message,
              "the record was made at a rate of 30 hz, but a rate of 60 hz was asked for");
    EXPECT_EQ(rate.error().hint,
              "replay without --rate to use the record's own value, or pass --rate matching it");

    // Only the first differing value is named, in the fixed order.
    r.checkpoints[0].entity_count += 1;
    // Two values are now wrong at once, so the message expected below proves that the entity count
    // is compared before `nan_fields`.
    r.checkpoints[0].nan_fields += 1;
    // Saving to the same path replaces the matching record, so the next replay reads the altered
    // values.
    ASSERT_TRUE(r.save(path));
    auto count = cmd_replay::run(
        engine_cli::Replay{path, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt}, false,
        out);
    ASSERT_FALSE(count);
    // The record was raised by one, so the world's true count is the stored one minus 1.
    EXPECT_EQ(count.error().message,
              "at step 0 the record expects " + std::to_string(r.checkpoints[0].entity_count) +
                  " entities but this run has " + std::to_string(r.checkpoints[0].entity_count - 1));
}

}  // namespace
}  // namespace engine_cli
