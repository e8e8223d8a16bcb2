#include "engine/cli/runs/run_commands.hpp"

#include <iostream>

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
using engine_offscreen::play_game;
using engine_offscreen::scene_simulation;
using engine_offscreen::simulation_from_scene;

namespace {

Result<Outcome> outcome(Result<bool> r) {
    if (!r) return std::unexpected(std::move(r.error()));
    return *r ? Outcome::Success : Outcome::Problems;
}

}  // namespace

Result<Outcome> state(const State& o, bool) {
    auto demo = ENGINE_TRY(simulation_from_scene(o.scene, o.mods));
    return outcome(cmd_state::run({demo.name, o.tick, o.seed.value_or(demo.seed),
                                   o.tick_rate_hz.value_or(demo.rate_hz), o.input, o.out},
                                  std::cout));
}

Result<Outcome> play(const Play& o, bool json, Game* game) {
    auto sim = ENGINE_TRY(scene_simulation(o.scene, o.mods));
    auto carried = ENGINE_TRY(play_game(sim, game));
    auto snapshots = ENGINE_TRY(cmd_play::parse_snapshots(o.snapshot));
    cmd_play::Args args;
    args.scenario = std::visit([](const auto& t) { return t.name; }, sim.target);
    args.scene = o.scene;
    args.mods = o.mods;
    args.snapshots = std::move(snapshots);
    args.snapshot_dir = o.snapshot_dir;
    args.game = carried;
    args.ticks = o.ticks;
    args.seed = o.seed.value_or(sim.seed);
    args.input = o.input;
    args.record = o.record;
    args.checkpoint_every = o.checkpoint_every;
    args.tick_rate_hz = o.tick_rate_hz.value_or(sim.rate_hz);
    args.json = json;
    return outcome(cmd_play::run(args, std::cout, std::cerr));
}

Result<Outcome> replay(const Replay& o, bool json) {
    return outcome(cmd_replay::run(o, json, std::cout));
}

Result<Outcome> save(const Save& o, bool json) {
    auto demo = ENGINE_TRY(simulation_from_scene(o.scene, o.mods));
    const cmd_save::Args args{
        demo.name, o.out, o.tick, o.seed.value_or(demo.seed), o.tick_rate_hz.value_or(demo.rate_hz),
        o.input,   json};
    return outcome(o.full ? cmd_save::run_full(args, std::cout) : cmd_save::run(args, std::cout));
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
