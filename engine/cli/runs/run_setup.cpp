/*
 * Resolves a scene and its overrides into a run's starting values, stopping at the first step that
 * fails.
 */
#include "engine/cli/runs/run_setup.hpp"

#include <variant>

#include "engine/offscreen/headless.hpp"

namespace engine_cli {

engine_core::Result<RunSetup> run_setup(const RunScene& run, std::optional<engine_app::Game*> plays) {
    auto sim = ENGINE_TRY(engine_offscreen::scene_simulation(run.scene, run.mods));
    RunSetup setup;
    // Tests the optional, not the pointer in it: a null game still takes this branch.
    if (plays)
        setup.game = ENGINE_TRY(engine_offscreen::play_game(sim, *plays));
    else
        ENGINE_TRY(engine_offscreen::demo_run_of(sim));  // refuses a scene of a game
    setup.scenario = std::visit([](const auto& t) { return t.name; }, sim.target);
    setup.seed = run.seed.value_or(sim.seed);
    setup.tick_rate_hz = run.tick_rate_hz.value_or(sim.rate_hz);
    return setup;
}

}  // namespace engine_cli
