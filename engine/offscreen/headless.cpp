/*
 * Prepares simulation runs and steps them without a window. A run is put together from a built-in
 * scenario or from a game and a terrain, with an input log beside it; advance and Instance::step
 * then share one cycle: gather the commands of the current tick, then step the world. The later
 * functions turn a scene's simulation section into a demo or game target and decide whether the
 * program can run it. A failure during preparation is returned at once, so no half-built run
 * reaches the caller.
 */
#include "engine/offscreen/headless.hpp"

#include "engine/core/text.hpp"
#include "engine/scene/handle.hpp"
#include "engine/sim/demo/skirmish.hpp"

namespace engine_offscreen {
namespace {

using engine_core::EngineError;
using engine_core::ErrorCode;
using engine_sim::PlayerCommand;

struct Entry {
    std::string_view name;
    BuiltinScenario scenario;
};

// The names are views of string literals, so those handed out by known_scenarios stay valid after
// it returns.
constexpr Entry SCENARIOS[] = {
    {"skirmish", {&engine_sim::demo::skirmish, &engine_sim::demo::schedule}},
};

std::string joined(std::span<const std::string_view> names) {
    std::string out;
    for (std::string_view n : names) {
        if (!out.empty()) out += ", ";
        out += n;
    }
    return out;
}

// With 4 players and human 2 the result is 0, 1, 3; without a human it is 0, 1, 2, 3.
std::vector<PlayerId> computer_players(const Game& game, std::optional<PlayerId> human) {
    std::vector<PlayerId> out;
    const std::uint32_t count = game.player_count();
    for (std::uint32_t i = 0; i < count; ++i) {
        const auto id = static_cast<PlayerId>(std::min<std::uint32_t>(i, 255));
        if (human && id == *human) continue;
        out.push_back(id);
    }
    return out;
}

}  // namespace

std::vector<std::string_view> known_scenarios() {
    std::vector<std::string_view> names;
    for (const Entry& e : SCENARIOS) names.push_back(e.name);
    return names;
}

EngineError unknown_scenario(std::string_view name) {
    auto names = known_scenarios();
    return EngineError(ErrorCode::ASSET_MISSING, "unknown scenario: " + std::string(name))
        .with_hint("known scenarios: " + joined(names));
}

Result<BuiltinScenario> scenario(std::string_view name) {
    for (const Entry& e : SCENARIOS)
        if (e.name == name) return e.scenario;
    return engine_core::fail(unknown_scenario(name));
}

Result<Prepared> prepare(std::string_view name, std::uint64_t seed, std::uint32_t rate_hz,
                         const std::optional<Path>& input) {
    // The name is checked before the rate, so a call with both wrong reports the unknown scenario.
    auto entry = ENGINE_TRY(scenario(name));
    auto rate = ENGINE_TRY(engine_core::TickRate::new_(rate_hz));
    auto world = ENGINE_TRY(entry.world(rate, seed));
    auto schedule = ENGINE_TRY(entry.schedule());
    auto log =
        ENGINE_TRY(input ? engine_input::InputLog::load(*input) : engine_input::InputLog::from_records({}));
    return Prepared{std::move(world), std::move(schedule), std::move(log), engine_sim::EventLog{}, nullptr};
}

Result<Prepared> prepare_game(Game& game, const engine_assets::Terrain& terrain, std::uint64_t seed,
                              std::uint32_t rate_hz, const std::optional<Path>& input) {
    // The log is read before the game builds anything, so an input file that fails to load ends
    // the call early.
    auto log =
        ENGINE_TRY(input ? engine_input::InputLog::load(*input) : engine_input::InputLog::from_records({}));
    return prepare_game_with_log(game, terrain, seed, rate_hz, std::move(log), std::nullopt);
}

Result<Prepared> prepare_game_with_log(Game& game, const engine_assets::Terrain& terrain, std::uint64_t seed,
                                       std::uint32_t rate_hz, engine_input::InputLog log,
                                       std::optional<PlayerId> human) {
    auto rate = ENGINE_TRY(engine_core::TickRate::new_(rate_hz));
    const std::vector<PlayerId> computer = computer_players(game, human);
    const engine_app::MatchSetup setup{terrain, computer, {}, seed, rate, 0, false};
    auto world = ENGINE_TRY(game.build(setup));
    auto schedule = ENGINE_TRY(game.schedule());
    return Prepared{std::move(world), std::move(schedule), std::move(log), engine_sim::EventLog{}, &game};
}

Result<void> advance(Prepared& run, std::uint64_t steps, const StepCallback& on_step) {
    const auto& records = run.log.records();
    // The cursor starts at 0 in each call; on a run that was already stepped, the skipping loop
    // below passes the records of earlier ticks.
    std::size_t cursor = 0;
    std::vector<PlayerCommand> commands;
    for (std::uint64_t i = 0; i < steps; ++i) {
        commands.clear();
        // Read before the step, while the callback gets the tick after it. With records at ticks
        // 3, 5, 5 and the world at 4, the first pass skips record 3 and feeds no record; once the
        // world is at 5, both others are fed together. This needs records in ascending tick order,
        // because a later tick in front holds back those behind it.
        const std::uint64_t tick = run.world.tick;
        while (cursor < records.size() && records[cursor].tick < tick) ++cursor;
        for (; cursor < records.size() && records[cursor].tick == tick; ++cursor)
            commands.push_back(PlayerCommand{records[cursor].player, records[cursor].command});
        // The vector already holds the recorded commands here, so a game must append to it if they
        // are to be kept.
        if (run.game != nullptr) run.game->computer_commands(run.world, commands);
        engine_sim::step(run.world, run.schedule, commands, run.events);
        ENGINE_TRY(on_step(run.world.tick, run));
    }
    return {};
}

void step_computer_only(engine_sim::World& world, const engine_sim::Schedule& schedule,
                        engine_sim::EventLog& events, Game& game) {
    std::vector<PlayerCommand> commands;
    game.computer_commands(world, commands);
    engine_sim::step(world, schedule, commands, events);
}

Result<Instance> Instance::start(Game& game, const engine_assets::Terrain& terrain, std::uint64_t seed,
                                 std::uint32_t rate_hz, engine_input::InputLog log) {
    auto run = ENGINE_TRY(prepare_game_with_log(game, terrain, seed, rate_hz, std::move(log), std::nullopt));
    Instance inst(std::move(run.world), std::move(run.schedule));
    inst.events = std::move(run.events);
    inst.records = run.log.records();
    inst.game = &game;
    return inst;
}

// The same cycle as advance, but the cursor is a member and keeps its place between calls, so old
// records are not scanned again. The game pointer is used unchecked and must be set, which start
// does.
void Instance::step(std::span<const PlayerCommand> extra) {
    commands_.clear();
    const std::uint64_t tick = world.tick;
    while (cursor < records.size() && records[cursor].tick < tick) ++cursor;
    for (; cursor < records.size() && records[cursor].tick == tick; ++cursor)
        commands_.push_back(PlayerCommand{records[cursor].player, records[cursor].command});
    commands_.insert(commands_.end(), extra.begin(), extra.end());
    game->computer_commands(world, commands_);
    engine_sim::step(world, schedule, commands_, events);
}

void Instance::until(std::uint64_t target) {
    while (world.tick < target) step({});
}

Result<SimulationSpec> open_scene_simulation(const Path& scene, std::span<const Path> mods) {
    auto handle =
        ENGINE_TRY(engine_scene::SceneHandle::open(scene, std::vector<Path>(mods.begin(), mods.end())));
    auto sim = ENGINE_TRY(handle.loaded().require_simulation());
    // Returned by value, since the handle that opened the scene ends with this function.
    return *sim;
}

Result<SceneSimulation> scene_simulation_of(const SimulationSpec& spec) {
    SceneSimulation out;
    // A game name wins if both are set, and it is compared with the carried game only later, in
    // play_game. A demo name is looked up at once, so an unknown or empty one fails before a run
    // is prepared.
    if (!spec.game.empty()) {
        out.target = GameTarget{spec.game};
    } else {
        if (!scenario(spec.demo)) return engine_core::fail(unknown_scenario(spec.demo));
        out.target = DemoTarget{spec.demo};
    }
    out.seed = spec.seed;
    out.rate_hz = spec.rate_hz;
    return out;
}

Result<DemoRun> demo_run_of(const SceneSimulation& sim) {
    if (const auto* g = std::get_if<GameTarget>(&sim.target)) {
        auto names = known_scenarios();
        return engine_core::fail(EngineError(ErrorCode::SCENE_INVALID,
                                             "this scene names the game " + engine_core::quoted(g->name) +
                                                 ", and this command runs built in demos")
                                     .with_hint("known demos: " + joined(names)));
    }
    // A game target has already returned above, so the variant holds a DemoTarget and std::get
    // does not throw.
    return DemoRun{std::get<DemoTarget>(sim.target).name, sim.seed, sim.rate_hz};
}

Result<SceneSimulation> scene_simulation(const Path& scene, std::span<const Path> mods) {
    auto spec = ENGINE_TRY(open_scene_simulation(scene, mods));
    return scene_simulation_of(spec);
}

// The text in what must complete the sentence: "no match to play" ends the message as "so there is
// no match to play".
Result<Game*> require_game(Game* game, std::string_view what) {
    if (game != nullptr) return game;
    return engine_core::fail(
        EngineError(ErrorCode::GAME_MISSING, "this build carries no game, so there is " + std::string(what))
            .with_hint("pass a subcommand, or run a game's own binary"));
}

Result<Game*> play_game(const SceneSimulation& sim, Game* game) {
    const auto* target = std::get_if<GameTarget>(&sim.target);
    // A demo succeeds with a null pointer, so callers must tell null from an error. The carried
    // game is not looked at in this case.
    if (target == nullptr) return static_cast<Game*>(nullptr);
    auto carried = require_game(game, "no match to play");
    if (!carried) return carried;
    const std::string name((*carried)->name());
    if (name != target->name)
        return engine_core::fail(EngineError(ErrorCode::GAME_MISSING,
                                             "this scene is played by " + engine_core::quoted(target->name) +
                                                 ", and this build carries " + engine_core::quoted(name))
                                     .with_hint("run the binary of the game the scene names"));
    return carried;
}

}  // namespace engine_offscreen
