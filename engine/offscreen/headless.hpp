#pragma once
// Headless runs for the run commands: the table of built-in scenarios, a prepared run of a
// scenario or of the carried game, the stepping loop that feeds recorded, caller and computer
// commands in that order, the lookup of a scene's simulation section and the check that the
// carried game is the one a scene names.
//
//     auto run = prepare("skirmish", seed, 60, input_path);
//     if (!run) return fail(run.error());
//     auto r = advance(*run, ticks, [](std::uint64_t tick, const Prepared& p) -> Result<void> { ... });

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/app/game.hpp"
#include "engine/core/error.hpp"
#include "engine/input/recording.hpp"
#include "engine/scene/format.hpp"
#include "engine/sim/events.hpp"
#include "engine/sim/schedule.hpp"
#include "engine/sim/world.hpp"

namespace engine_offscreen {

using engine_app::Game;
using engine_core::PlayerId;

using Path = std::filesystem::path;
using engine_core::Result;

struct BuiltinScenario {
    Result<engine_sim::World> (*world)(engine_core::TickRate rate, std::uint64_t seed);
    Result<engine_sim::Schedule> (*schedule)();
};

// Names in table order.
std::vector<std::string_view> known_scenarios();
// Byte-for-byte lookup; ASSET_MISSING otherwise.
Result<BuiltinScenario> scenario(std::string_view name);
engine_core::EngineError unknown_scenario(std::string_view name);

inline constexpr std::uint64_t RUN_EVENT_CAPACITY = 100000;

// One run. Owns everything but the game, which the caller keeps alive and untouched while the
// run lives.
struct Prepared {
    engine_sim::World world;
    engine_sim::Schedule schedule;
    engine_input::InputLog log;
    engine_sim::EventLog events;
    Game* game = nullptr;
};

Result<Prepared> prepare(std::string_view name, std::uint64_t seed, std::uint32_t rate_hz,
                         const std::optional<Path>& input);
// Every player is computer-controlled.
Result<Prepared> prepare_game(Game& game, const engine_assets::Terrain& terrain, std::uint64_t seed,
                              std::uint32_t rate_hz, const std::optional<Path>& input);
// Every player but `human` is computer-controlled.
Result<Prepared> prepare_game_with_log(Game& game, const engine_assets::Terrain& terrain, std::uint64_t seed,
                                       std::uint32_t rate_hz, engine_input::InputLog log,
                                       std::optional<PlayerId> human);

// Given the world's tick after each step; an error stops the loop (the step stays made).
using StepCallback = std::function<Result<void>(std::uint64_t tick, const Prepared& run)>;
// `steps` ticks: per tick the recorded commands of that tick in file order, then the game's
// computer players'. Records below the world's tick are passed over silently.
Result<void> advance(Prepared& run, std::uint64_t steps, const StepCallback& on_step);

// One tick fed only by the game's computer players; for games that step a world of their own.
void step_computer_only(engine_sim::World& world, const engine_sim::Schedule& schedule,
                        engine_sim::EventLog& events, Game& game);

// A started game run that a playthrough steps with commands of its own.
class Instance {
public:
    static Result<Instance> start(Game& game, const engine_assets::Terrain& terrain, std::uint64_t seed,
                                  std::uint32_t rate_hz, engine_input::InputLog log);

    // One tick: recorded commands of the tick, then `extra`, then the computer players'.
    void step(std::span<const engine_sim::PlayerCommand> extra);
    // Steps until the world's tick reaches `target`; nothing when it already has.
    void until(std::uint64_t target);

    engine_sim::World world;
    engine_sim::Schedule schedule;
    engine_sim::EventLog events;
    std::vector<engine_input::InputRecord> records;
    Game* game = nullptr;
    std::size_t cursor = 0;

private:
    Instance(engine_sim::World w, engine_sim::Schedule s) : world(std::move(w)), schedule(std::move(s)) {}
    std::vector<engine_sim::PlayerCommand> commands_;
};

// A scene's simulation section: exactly one of demo and game set.
using SimulationSpec = engine_scene::SimulationSpec;

// Opens the scene (mod folders searched before its own) and returns its simulation section;
// the scene layer's errors pass unchanged.
Result<SimulationSpec> open_scene_simulation(const Path& scene, std::span<const Path> mods);

struct DemoTarget {
    std::string name;
    bool operator==(const DemoTarget&) const = default;
};
struct GameTarget {
    std::string name;
    bool operator==(const GameTarget&) const = default;
};
using SimulationTarget = std::variant<DemoTarget, GameTarget>;

struct SceneSimulation {
    SimulationTarget target;
    std::uint64_t seed = 0;
    std::uint32_t rate_hz = 0;  // not validated here
    bool operator==(const SceneSimulation&) const = default;
};

// A built-in scenario with its seed and rate.
struct DemoRun {
    std::string name;
    std::uint64_t seed = 0;
    std::uint32_t rate_hz = 0;
    bool operator==(const DemoRun&) const = default;
};

Result<SceneSimulation> scene_simulation(const Path& scene, std::span<const Path> mods);

// The two decisions behind the lookups, apart from opening the file.
Result<SceneSimulation> scene_simulation_of(const SimulationSpec& spec);
// For commands that run built-in scenarios only: a scene of a game is refused.
Result<DemoRun> demo_run_of(const SceneSimulation& sim);

// The carried game, or GAME_MISSING "this build carries no game, so there is {what}".
Result<Game*> require_game(Game* game, std::string_view what);

// `play` on a scene of a game needs that very game in this executable; a demo needs none.
// Gives the game the run recorder receives (none for a demo).
Result<Game*> play_game(const SceneSimulation& sim, Game* game);

}  // namespace engine_offscreen
