/*
 * Connects the command records to the handlers that do the work. `state`, `play` and `save` first
 * resolve their scene into a `RunSetup`, and a failure there returns before the handler starts.
 * The other commands hand their record straight to the handler. What a handler returns passes
 * through `outcome`, so errors keep their code and message.
 */
#include "engine/cli/runs/run_commands.hpp"

#include <iostream>
#include <type_traits>
#include <variant>

#include "engine/cli/runs/load_cmd.hpp"
#include "engine/cli/runs/match_cmd.hpp"
#include "engine/cli/runs/play_cmd.hpp"
#include "engine/cli/runs/replay_cmd.hpp"
#include "engine/cli/runs/save_cmd.hpp"
#include "engine/cli/runs/state_cmd.hpp"
#include "engine/cli/runs/szenario_cmd.hpp"
#include "engine/offscreen/headless.hpp"

namespace engine_cli::run_commands {

using engine_app::Game;
using engine_core::PlayerId;
using engine_offscreen::demo_run_of;
using engine_offscreen::play_game;
using engine_offscreen::scene_simulation;

namespace {

// Keeps three results apart: an error stays an error, true is success, and false means that the
// handler finished but has problems to report.
Result<Outcome> outcome(Result<bool> r) {
    if (!r) return std::unexpected(std::move(r.error()));
    return *r ? Outcome::Success : Outcome::Problems;
}

// The one place a run's values come from its scene and the overrides. `play` also plays a scene
// of the carried game and reads its snapshot steps; `state` and `save` run built-in demos only.
template <class Options>
Result<RunSetup> run_setup(const Options& o, Game* game) {
    // Known at compile time, so the branches meant for `Play` are not compiled for the other
    // records, which therefore need no `snapshot` field.
    constexpr bool PLAY = std::is_same_v<Options, Play>;
    auto sim = ENGINE_TRY(scene_simulation(o.scene, o.mods));
    RunSetup setup;
    if constexpr (PLAY)
        setup.game = ENGINE_TRY(play_game(sim, game));
    else
        ENGINE_TRY(demo_run_of(sim));  // refuses a scene of a game
    // The target is a variant, and the generic lambda compiles only if each alternative has a
    // `name`.
    setup.scenario = std::visit([](const auto& t) { return t.name; }, sim.target);
    // Presence decides, not the value: with a scene seed of 7, an override of 0 gives 0. The rate
    // below follows the same rule.
    setup.seed = o.seed.value_or(sim.seed);
    setup.tick_rate_hz = o.tick_rate_hz.value_or(sim.rate_hz);
    if constexpr (PLAY) setup.snapshots = ENGINE_TRY(cmd_play::parse_snapshots(o.snapshot));
    return setup;
}

}  // namespace

// The JSON flag is left unnamed because it has no effect on this command.
Result<Outcome> state(const State& o, bool) {
    auto setup = ENGINE_TRY(run_setup(o, nullptr));
    return outcome(cmd_state::run(o, setup, std::cout));
}

Result<Outcome> play(const Play& o, bool json, Game* game) {
    auto setup = ENGINE_TRY(run_setup(o, game));
    return outcome(cmd_play::run(o, setup, json, std::cout, std::cerr));
}

Result<Outcome> replay(const Replay& o, bool json) {
    return outcome(cmd_replay::run(o, json, std::cout));
}

Result<Outcome> save(const Save& o, bool json) {
    // Both forms of saving start from the same setup, so the scene and override rules cannot
    // differ between them.
    auto setup = ENGINE_TRY(run_setup(o, nullptr));
    return outcome(o.full ? cmd_save::run_full(o, setup, json, std::cout)
                          : cmd_save::run(o, setup, json, std::cout));
}

Result<Outcome> load(const Load& o, bool json) {
    return outcome(o.full ? cmd_load::run_full(o, json, std::cout) : cmd_load::run(o, json, std::cout));
}

Result<Outcome> match(const Match& o, const std::vector<PlayerId>& computer,
                      const std::vector<std::uint8_t>& levels, bool json, Game& game) {
    return outcome(cmd_match::run(o, {computer, levels}, game, json, std::cout));
}

Result<Outcome> szenario(const Szenario& o, bool json, Game& game) {
    return outcome(cmd_szenario::run(o, game, json, std::cout));
}

}  // namespace engine_cli::run_commands
