/*
 * Plays matches of the probe game through cmd_match and checks what comes back: the JSON and text
 * reports, the counts and the refusals. A test sets knobs on a ProbeGame, wraps it with args_for,
 * then calls the local play for the report itself or the local run for the printed text and the
 * decision. The arguments point at the game, so a test can change it between two calls and the
 * next match sees the change. Computer players go in as two parallel lists; the strings in
 * Match::computer stay empty here.
 */
#include "engine/cli/cmd_match.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/cli/runs/probe_game_test.hpp"
#include "engine/test_support/temp_dir.hpp"

namespace engine_cli::cmd_match {
namespace {

using engine_cli::test::ProbeGame;

// The parsed options with the computer players they name, checked, and the game to play.
struct MatchArgs : Match {
    // Not owned, and null until args_for sets it; play and run dereference it unchecked.
    ProbeGame* game = nullptr;
    std::vector<PlayerId> players;
    // Parallel to players: entry i is the level of players[i].
    std::vector<std::uint8_t> difficulties;
    bool json = false;
};

MatchArgs args_for(ProbeGame& game) {
    MatchArgs a;
    a.game = &game;
    return a;
}

// The arguments pass as their Match base, and the two vectors become spans over them, so they have
// to live through the call.
Result<MatchReport> play(const MatchArgs& a) {
    return cmd_match::play(a, {a.players, a.difficulties}, *a.game);
}

Result<bool> run(const MatchArgs& a, std::ostream& out) {
    return cmd_match::run(a, {a.players, a.difficulties}, *a.game, a.json, out);
}

TEST(MatchCommand, PlaysToTheDecisionAndReportsInDeclarationOrder) {
    ProbeGame game;
    game.win_at = 25;
    game.spawn_every = 10;
    MatchArgs args = args_for(game);
    // Player 1 comes first with level 2, player 0 second with level 0. Sorting the players has to
    // carry the levels along: {1, 0} with {2, 0} becomes {0, 1} with {0, 2}.
    args.players = {1, 0};
    args.difficulties = {2, 0};
    args.swap_starts = true;
    args.json = true;
    std::ostringstream out;
    auto decided = run(args, out);
    ASSERT_TRUE(decided) << decided.error().to_text();
    EXPECT_TRUE(*decided);
    // The game is handed its computer players ascending, each with its own level.
    EXPECT_EQ(game.built_computer, (std::vector<PlayerId>{0, 1}));
    EXPECT_EQ(game.built_levels, (std::vector<std::uint8_t>{0, 2}));
    EXPECT_TRUE(game.built_swapped);
    // Compared as raw text because parsing would lose the key order: nlohmann::json sorts object
    // keys by name. The comparison stops after the checksum's 0x, so its digits are not pinned.
    const std::string text = out.str();
    EXPECT_TRUE(text.starts_with(
        R"({"game":"Probe","map":"<built in> probe-4x3","seed":"0x0000000000000001","tick_rate_hz":60,)"
        R"("ended":"won","winner":1,"ticks":25,"max_ticks":36000,"checksum":"0x)"))
        << text;
    const auto json = nlohmann::json::parse(text);
    // Ticks 0, 10 and 20 each spawn one entity per computer player.
    EXPECT_EQ(json["entities_at_end"], 6);
    EXPECT_EQ(json["commands_from_computer"], 6);
    // One pulse a step gives 25, and three spawning ticks times two computer players give 6.
    EXPECT_EQ(json["event_counts"], nlohmann::json::parse(R"([["pulse",25],["spawned",6]])"));
    EXPECT_EQ(json["sides"], nlohmann::json::parse(R"([{"player":0,"alive_at_end":1,"tallies":[["ticks",25],)"
                                                   R"(["seat",0]]},{"player":1,"alive_at_end":2,"tallies":)"
                                                   R"([["ticks",25],["seat",1]]}])"));
    // The same game object plays again and has to give the same bytes, checksums included, so
    // nothing may carry over from the first match.
    std::ostringstream again;
    ASSERT_TRUE(run(args, again));
    EXPECT_EQ(again.str(), text);
}

TEST(MatchCommand, AnUndecidedMatchIsAFindingNotAnError) {
    ProbeGame game;
    MatchArgs args = args_for(game);
    // With one pulse a step and no computer players, the bound of 40 is also the event count in
    // the line below.
    args.max_ticks = 40;
    std::ostringstream out;
    auto decided = run(args, out);
    ASSERT_TRUE(decided);
    EXPECT_FALSE(*decided);
    EXPECT_EQ(
        out.str(),
        "Probe on <built in> probe-4x3: running after 40 of at most 40 steps; 40 events, 0 dropped; 0 of 0 "
        "recorded orders used, 0 from the computer\n");

    // Decided in its starting world, or bounded at 0: no step at all.
    game.win_at = 0;
    auto at_start = play(args);
    ASSERT_TRUE(at_start);
    EXPECT_EQ(at_start->ticks, 0u);
    EXPECT_EQ(at_start->ended, "won");
    // Moves the decision out of reach, so the bound of 0 alone ends the next match.
    game.win_at = UINT64_MAX;
    args.max_ticks = 0;
    EXPECT_EQ(play(args)->ticks, 0u);
}

TEST(MatchCommand, UsesTheRecordingByTickAndCountsWhatWasLeft) {
    engine_test_support::TempDir dir;
    const auto input =
        dir.write("orders.jsonl",
                  "{\"tick\":3,\"player\":0,\"command\":{\"kind\":\"spawn_unit\",\"x\":1.0,\"y\":1.0}}\n"
                  "{\"tick\":3,\"player\":0,\"command\":{\"kind\":\"spawn_unit\",\"x\":2.0,\"y\":1.0}}\n"
                  "{\"tick\":90,\"player\":0,\"command\":{\"kind\":\"spawn_unit\",\"x\":1.0,\"y\":1.0}}\n");
    // The win at step 50 falls between the orders: both at tick 3 are used, the one at tick 90 is
    // left. No computer plays, so the two entities come from the recording.
    ProbeGame game;
    game.win_at = 50;
    MatchArgs args = args_for(game);
    args.input = input;
    auto report = play(args);
    ASSERT_TRUE(report) << report.error().to_text();
    EXPECT_EQ(report->commands_from_recording, 2u);
    EXPECT_EQ(report->commands_in_recording, 3u);
    EXPECT_EQ(report->entities_at_end, 2u);
}

TEST(MatchCommand, EventsBeyondTheLogsRoomAreOnlyCounted) {
    ProbeGame game;
    MatchArgs args = args_for(game);
    // Five pulses more than the log holds. The events count covers kept entries only, and the five
    // others appear in events_dropped alone.
    args.max_ticks = engine_sim::EVENT_LOG_CAPACITY + 5;
    auto report = play(args);
    ASSERT_TRUE(report);
    EXPECT_EQ(report->events, engine_sim::EVENT_LOG_CAPACITY);
    EXPECT_EQ(report->events_dropped, 5u);
}

TEST(MatchCommand, Refusals) {
    struct Case {
        // Runs after the defaults are in place, so a row states just the one thing that makes the
        // match refusable.
        std::function<void(ProbeGame&, MatchArgs&)> setup;
        engine_core::ErrorCode code;
        std::string text;
    };
    const Case cases[] = {
        {[](ProbeGame& g, MatchArgs&) { g.players = 0; }, engine_core::ErrorCode::INVALID_ARGUMENT,
         "[INVALID_ARGUMENT] Probe seats no players, so there is no match to play (Game::player_count has to "
         "be "
         "at least one)"},
        {[](ProbeGame&, MatchArgs& a) { a.max_ticks = 1000000001; }, engine_core::ErrorCode::INVALID_ARGUMENT,
         "[INVALID_ARGUMENT] a match bounded at 1000000001 steps is outside the accepted range "
         "0..=1000000000; "
         "that many steps would never finish (a decided match of this engine's games ends in tens of "
         "thousands "
         "of steps)"},
        {[](ProbeGame& g, MatchArgs&) { g.has_presentation = false; }, engine_core::ErrorCode::GAME_MISSING,
         "[GAME_MISSING] this game provides no presentation (GamePresentation)"},
        {[](ProbeGame& g, MatchArgs&) { g.rows_missing = 1; }, engine_core::ErrorCode::INVALID_ARGUMENT,
         "[INVALID_ARGUMENT] Probe seats 2 players and reported 1 side rows; a per side safeguard over that "
         "list "
         "would pass without asking anything (Game::sides hands back one row per player, in player order)"},
        {[](ProbeGame& g, MatchArgs&) { g.rows_swapped = true; }, engine_core::ErrorCode::INVALID_ARGUMENT,
         "[INVALID_ARGUMENT] Probe reported side row 0 for player 1; the rows are read by position wherever "
         "two "
         "reports are compared (Game::sides hands back one row per player, in player order)"},
        {[](ProbeGame&, MatchArgs& a) { a.tick_rate_hz = 0; }, engine_core::ErrorCode::INVALID_TICK_RATE, ""},
        {[](ProbeGame&, MatchArgs& a) { a.map = "/nonexistent/map.txt"; },
         engine_core::ErrorCode::IO_READ_FAILED, ""},
    };
    // A fresh game and fresh arguments for each row keep one row's damage out of the next.
    for (const Case& c : cases) {
        ProbeGame game;
        game.win_at = 5;
        MatchArgs args = args_for(game);
        c.setup(game, args);
        std::ostringstream out;
        auto r = run(args, out);
        ASSERT_FALSE(r) << c.text;
        EXPECT_EQ(r.error().code, c.code) << r.error().to_text();
        // An empty text means that the row pins the error code alone.
        if (!c.text.empty()) {
            EXPECT_EQ(r.error().to_text(), c.text);
        }
        // A refusal leaves the stream untouched, even where the side rows are at fault.
        EXPECT_EQ(out.str(), "");
    }
}

}  // namespace
}  // namespace engine_cli::cmd_match
