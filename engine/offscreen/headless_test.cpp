/*
 * Exercises headless runs: preparing a world from a name, a game or a scene file, then stepping it
 * and checking which commands reach its systems. A probe game installs one system that copies
 * incoming commands into a global list. The stepping tests follow the same path: prepare with a
 * hand-written input log, clear the list, step, then compare the list with the expected ticks,
 * players and positions. The scene tests stop earlier, at turning a scene's simulation entry into
 * a run description.
 */
#include "engine/offscreen/headless.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "engine/assets/terrain.hpp"
#include "engine/core/fault.hpp"
#include "engine/test_support/error_matchers.hpp"
#include "engine/test_support/temp_dir.hpp"

namespace engine_offscreen {
namespace {

using engine_test_support::FailsWith;
using engine_test_support::HasHint;
using engine_test_support::HasMessage;
using engine_test_support::MessageContains;
using engine_test_support::TempDir;
using ::testing::AllOf;

using engine_core::ErrorCode;
using engine_input::InputLog;
using engine_input::InputRecord;
using engine_sim::Command;
using engine_sim::PlayerCommand;

// What the recording system saw: (tick, player, spawn x) per command.
struct Seen {
    std::uint64_t tick;
    PlayerId player;
    float x;
    bool operator==(const Seen&) const = default;
};
// Global because record_commands is handed to the schedule as a plain function and has no object
// to write into. Tests share it, so each one that reads it clears it before its first step.
std::vector<Seen> g_seen;

void record_commands(engine_sim::World& world, std::span<const PlayerCommand> commands,
                     engine_sim::EventLog&) {
    // world.tick is still the tick being simulated here, before the step raises it, so the first
    // step of a new world records tick 0. std::get throws on another command kind, so probe runs
    // may carry nothing but SpawnUnit.
    for (const PlayerCommand& c : commands)
        g_seen.push_back({world.tick, c.player, std::get<Command::SpawnUnit>(c.command.value).x});
}

Command spawn(float x) {
    return Command{Command::SpawnUnit{x, 0}};
}

// Its computer players each issue one spawn at x = 100 + id.
class ProbeGame final : public Game {
public:
    std::string_view name() const override { return "Probe"; }
    std::uint32_t player_count() const override { return 2; }
    engine_core::Result<engine_sim::World> build(const engine_app::MatchSetup& setup) override {
        // Keeps the computer players chosen during preparation, replacing those of an earlier
        // build. The list is public so that a test can check it, and can overwrite it afterwards
        // to change who issues commands.
        computers.assign(setup.computer.begin(), setup.computer.end());
        return engine_sim::World(setup.rate, setup.seed);
    }
    engine_core::Result<engine_sim::Schedule> schedule() override {
        engine_sim::Schedule s;
        // The single system of this schedule; without it a step would leave no trace in g_seen.
        ENGINE_TRY(s.add("record", &record_commands));
        return s;
    }
    void computer_commands(const engine_sim::World&, std::vector<PlayerCommand>& out) override {
        // Commands follow the order of the list, and the x value tells the issuer apart from the
        // small x values in the logs: player 1 spawns at 101, player 0 at 100.
        for (PlayerId p : computers) out.push_back({p, spawn(100.0f + p)});
    }
    void commands(const engine_sim::World&, const engine_render::IsoView&, const engine_input::InputState&,
                  const engine_render::UiFrame&, PlayerId, std::vector<engine_sim::PlayerCommand>&) override {
    }
    std::vector<platform_json::TextValue> entity_report(const engine_sim::World&) override { return {}; }
    std::vector<engine_app::SideReport> sides(const engine_sim::World&) override { return {}; }
    engine_app::Outcome outcome(const engine_sim::World&) override { return engine_app::outcome::Running{}; }
    std::vector<PlayerId> computers;
};

// A map of one cell is enough, since the probe never looks at the ground. Its text says spieler 1
// while ProbeGame reports two players, and the tests still expect both ids 0 and 1 as computer
// players when no human is named.
engine_assets::Terrain one_tile() {
    auto t = engine_assets::Terrain::parse_text(
        "# operation-kalmor kartenformat v1\nbreite 1\nhoehe 1\nspieler 1\nstartwert 0\nstartplaetze 0\n"
        "blueten 0\nboden\n0\nkalmor\n0\n",
        "eins.txt");
    if (!t) engine_core::fault(t.error().to_text());
    return std::move(*t);
}

InputLog log_of(std::vector<InputRecord> records) {
    // The result is dereferenced without a check, so callers must pass records that from_records
    // accepts. The lists used here are in ascending tick order, with repeats of a tick allowed.
    return *InputLog::from_records(std::move(records));
}

// Per-tick callback for runs where the test has nothing to observe between ticks.
engine_core::Result<void> nothing(std::uint64_t, const Prepared&) {
    return {};
}

TEST(Prepare, BuildsTheSkirmishAndRefusesUnknownNamesFirst) {
    auto run = prepare("skirmish", 7, 60, std::nullopt);
    ASSERT_TRUE(run) << run.error().to_text();
    EXPECT_EQ(run->world.tick, 0u);
    EXPECT_EQ(run->world.seed(), 7u);
    EXPECT_TRUE(run->log.records().empty());
    EXPECT_EQ(run->events.capacity, 100000u);
    // A built-in demo runs from its schedule alone, so there is no Game object to point at.
    EXPECT_EQ(run->game, nullptr);
    EXPECT_EQ(run->schedule.size(), 9u);

    struct Case {
        const char* name;
        std::uint32_t rate;
        ErrorCode code;
        std::string message;
        std::string hint;
    };
    // Names must match exactly: a capital letter or a trailing space is refused. The row with
    // "nope" and rate 0 is wrong twice and must report the name, which pins the order of the two
    // checks. Rates 0 and 1001 lie just outside both ends of the range.
    const Case cases[] = {
        {"Skirmish", 60, ErrorCode::ASSET_MISSING, "unknown scenario: Skirmish", "known scenarios: skirmish"},
        {"skirmish ", 60, ErrorCode::ASSET_MISSING, "unknown scenario: skirmish ",
         "known scenarios: skirmish"},
        {"nope", 0, ErrorCode::ASSET_MISSING, "unknown scenario: nope", "known scenarios: skirmish"},
        {"skirmish", 0, ErrorCode::INVALID_TICK_RATE,
         "a tick rate of 0 hz is outside the accepted range 1..=1000",
         "60 is the engine default; pick a rate between 1 and 1000"},
        {"skirmish", 1001, ErrorCode::INVALID_TICK_RATE,
         "a tick rate of 1001 hz is outside the accepted range 1..=1000",
         "60 is the engine default; pick a rate between 1 and 1000"},
    };
    for (const Case& c : cases) {
        auto r = prepare(c.name, 1, c.rate, std::nullopt);
        EXPECT_THAT(r, AllOf(FailsWith(c.code, c.message), HasHint(c.hint))) << c.name;
    }
    auto missing = prepare("skirmish", 1, 60, Path("/nonexistent/input.jsonl"));
    EXPECT_THAT(missing, FailsWith(ErrorCode::IO_READ_FAILED));
}

TEST(Advance, FeedsRecordedThenComputerCommandsTickByTick) {
    ProbeGame game;
    const auto terrain = one_tile();
    // Player 0 is named as the human, which leaves player 1 as the one computer player. Two
    // records share tick 3 to show that their order within a tick is kept.
    auto run = prepare_game_with_log(
        game, terrain, 1, 60, log_of({{3, 0, spawn(1)}, {3, 0, spawn(2)}, {5, 0, spawn(3)}}), PlayerId(0));
    ASSERT_TRUE(run) << run.error().to_text();
    EXPECT_EQ(game.computers, std::vector<PlayerId>{1});
    EXPECT_EQ(run->game, &game);

    g_seen.clear();
    int calls = 0;
    // Zero ticks is a valid request: it succeeds, and neither the world nor the callback is
    // touched.
    ASSERT_TRUE(advance(*run, 0, [&](std::uint64_t, const Prepared&) -> engine_core::Result<void> {
        ++calls;
        return {};
    }));
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(run->world.tick, 0u);

    std::vector<std::uint64_t> ticks;
    // The callback runs after the step and receives the raised tick. Six steps simulate ticks 0 to
    // 5 and report 1 to 6, so the record at tick 5 falls into the last step.
    ASSERT_TRUE(advance(*run, 6, [&](std::uint64_t t, const Prepared&) -> engine_core::Result<void> {
        ticks.push_back(t);
        return {};
    }));
    EXPECT_EQ(ticks, (std::vector<std::uint64_t>{1, 2, 3, 4, 5, 6}));
    std::vector<Seen> recorded;
    // The computer player adds a spawn on each tick, so player 0 is filtered out to compare the
    // log's records alone.
    for (const Seen& s : g_seen)
        if (s.player == 0) recorded.push_back(s);
    EXPECT_EQ(recorded, (std::vector<Seen>{{3, 0, 1}, {3, 0, 2}, {5, 0, 3}}));
    // At tick 3 the recorded commands come before the computer player's.
    std::vector<Seen> at3;
    for (const Seen& s : g_seen)
        if (s.tick == 3) at3.push_back(s);
    EXPECT_EQ(at3, (std::vector<Seen>{{3, 0, 1}, {3, 0, 2}, {3, 1, 101}}));
}

TEST(Advance, SkipsRecordsBehindTheWorldAndStopsAtTheFirstError) {
    ProbeGame game;
    const auto terrain = one_tile();
    auto run = prepare_game_with_log(game, terrain, 1, 60, log_of({{40, 0, spawn(1)}, {100, 0, spawn(2)}}),
                                     std::nullopt);
    ASSERT_TRUE(run);
    EXPECT_EQ(game.computers, (std::vector<PlayerId>{0, 1}));
    // With no computer players left, whatever lands in g_seen must come from the log.
    game.computers.clear();
    // Moves the world past the record at tick 40. That record must be skipped rather than replayed
    // late or left blocking the one at 100.
    run->world.tick = 100;
    g_seen.clear();
    ASSERT_TRUE(advance(*run, 1, nothing));
    EXPECT_EQ(g_seen, (std::vector<Seen>{{100, 0, 2}}));

    // The tick count is relative: starting from 101, ten steps would end at 111. The callback
    // fails on 107, the sixth step, and the world stays there because that step had already run
    // when the callback was asked.
    auto r = advance(*run, 10, [](std::uint64_t t, const Prepared&) -> engine_core::Result<void> {
        if (t == 107) return engine_core::fail(ErrorCode::REPLAY_MISMATCH, "differs");
        return {};
    });
    EXPECT_THAT(r, HasMessage("differs"));
    EXPECT_EQ(run->world.tick, 107u);
}

TEST(StepComputerOnly, RunsOneTickWithOnlyTheComputerPlayersCommands) {
    ProbeGame game;
    const auto terrain = one_tile();
    // The log holds a spawn by player 0 at tick 0. step_computer_only is not given the log, so
    // that spawn must not show up below.
    auto run = prepare_game_with_log(game, terrain, 1, 60, log_of({{0, 0, spawn(1)}}), PlayerId(0));
    ASSERT_TRUE(run) << run.error().to_text();
    g_seen.clear();
    step_computer_only(run->world, run->schedule, run->events, game);
    EXPECT_EQ(run->world.tick, 1u);
    EXPECT_EQ(g_seen, (std::vector<Seen>{{0, 1, 101}}));
    // The game is asked afresh on each step, so the new list takes effect at once. g_seen is not
    // cleared in between, which is why the first entry is expected again.
    game.computers = {0, 1};
    step_computer_only(run->world, run->schedule, run->events, game);
    EXPECT_EQ(run->world.tick, 2u);
    EXPECT_EQ(g_seen, (std::vector<Seen>{{0, 1, 101}, {1, 0, 100}, {1, 1, 101}}));
}

TEST(Instance, OrdersRecordedCallerAndComputerCommands) {
    ProbeGame game;
    const auto terrain = one_tile();
    auto inst = Instance::start(game, terrain, 1, 30, log_of({{0, 0, spawn(1)}, {1, 1, spawn(2)}}));
    ASSERT_TRUE(inst) << inst.error().to_text();
    // Replaces the list set up by start, so that player 0 acts through the log and the caller, and
    // player 1 through the computer as well.
    game.computers = {1};
    g_seen.clear();
    const PlayerCommand extra[] = {{0, spawn(50)}};
    // All three sources meet in tick 0. Recorded commands come first, then the caller's, then the
    // computer's: x = 1, 50, 101.
    inst->step(extra);
    EXPECT_EQ(g_seen, (std::vector<Seen>{{0, 0, 1}, {0, 0, 50}, {0, 1, 101}}));
    inst->until(3);
    EXPECT_EQ(inst->world.tick, 3u);
    // The cursor counts the log records already passed; both have been used by tick 3.
    EXPECT_EQ(inst->cursor, 2u);
    const auto before = g_seen.size();
    // The target tick lies behind the world, so nothing runs and no command is recorded.
    inst->until(2);
    EXPECT_EQ(g_seen.size(), before);

    auto bad = Instance::start(game, terrain, 1, 0, log_of({}));
    EXPECT_THAT(bad, FailsWith(ErrorCode::INVALID_TICK_RATE));
}

TEST(SceneSimulation, DemoAndGameTargets) {
    auto game = scene_simulation_of(SimulationSpec{"", "Kalmor", 9, 30});
    ASSERT_TRUE(game);
    EXPECT_EQ(*game, (SceneSimulation{GameTarget{"Kalmor"}, 9, 30}));
    auto refused = demo_run_of(*game);
    EXPECT_THAT(refused,
                AllOf(FailsWith(ErrorCode::SCENE_INVALID,
                                "this scene names the game \"Kalmor\", and this command runs built in demos"),
                      HasHint("known demos: skirmish")));

    // A rate of 0 passes through unchanged: this lookup carries the rate along, while prepare is
    // what refuses it.
    auto demo = scene_simulation_of(SimulationSpec{"skirmish", "", 4, 0});
    ASSERT_TRUE(demo);
    EXPECT_EQ(*demo_run_of(*demo), (DemoRun{"skirmish", 4, 0}));

    // An unknown demo already fails in this lookup, before demo_run_of is reached.
    auto unknown = scene_simulation_of(SimulationSpec{"duell", "", 4, 60});
    EXPECT_THAT(unknown, FailsWith(ErrorCode::ASSET_MISSING, "unknown scenario: duell"));
}

TEST(SceneSimulation, LooksTheSceneFileUp) {
    const TempDir temp("szenen");
    const Path& dir = temp.path();
    auto scene = [&](const char* file, const std::string& simulation) {
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the scene is read. The simulation text is pasted in raw, which lets
        // none.ron append a view after it.
        std::ofstream(dir / file) << "(format: 1, name: \"probe\", simulation: " << simulation << ")";
        return dir / file;
    };
    const Path demo = scene("demo.ron", "Some((demo: \"skirmish\", seed: 42, rate_hz: 30))");
    const Path game = scene("game.ron", "Some((game: \"Kalmor\", seed: 5, rate_hz: 60))");
    const Path unknown = scene("unknown.ron", "Some((demo: \"duell\", seed: 5, rate_hz: 60))");
    // Gives the view in none.ron a terrain file that exists, so that the missing simulation is
    // what gets reported.
    std::ofstream(dir / "karte.txt") << one_tile().to_text();
    const Path none = scene("none.ron",
                            "None, view: Some((terrain: \"karte.txt\", tile_size: (64, 32), "
                            "center_tile: (0, 0), size: (960, 540), layers: [Ground], "
                            "background: (0, 0, 0)))");

    EXPECT_EQ(*demo_run_of(*scene_simulation(demo, {})), (DemoRun{"skirmish", 42, 30}));
    EXPECT_EQ(*scene_simulation(game, {}), (SceneSimulation{GameTarget{"Kalmor"}, 5, 60}));
    // Looking up a scene that names a game succeeds; the refusal comes when a demo is demanded of
    // it.
    EXPECT_THAT(demo_run_of(*scene_simulation(game, {})), FailsWith(ErrorCode::SCENE_INVALID));
    EXPECT_THAT(scene_simulation(unknown, {}), FailsWith(ErrorCode::ASSET_MISSING));
    auto empty = scene_simulation(none, {});
    EXPECT_THAT(empty, AllOf(FailsWith(ErrorCode::SCENE_INVALID),
                             MessageContains("has no simulation and cannot be stepped")));
    EXPECT_FALSE(scene_simulation(dir / "missing.ron", {}));
}

}  // namespace
}  // namespace engine_offscreen
