#pragma once
// What `state`, `save` and `play` work out from their scene before they run. Their handlers take
// it beside the parsed record, which keeps everything the command line gave as it was given;
// `run_setup` builds it once, so each value has one writer.
//
//     cmd_play::run(options, {"skirmish", 42, 60, nullptr, {}}, json, std::cout, std::cerr);

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/error.hpp"

namespace engine_app {
class Game;
}  // namespace engine_app

namespace engine_cli {

struct RunSetup {
    std::string scenario;                  // the built-in demo, or the game the scene names
    std::uint64_t seed = 0;                // --seed, else the scene's
    std::uint32_t tick_rate_hz = 60;       // --rate, else the scene's
    engine_app::Game* game = nullptr;      // `play`: set exactly when the scene names the carried game
    std::vector<std::uint64_t> snapshots;  // `play --snapshot`: rising, no repeats
};

// What a run names of its scene and the overrides it gives.
struct RunScene {
    const std::filesystem::path& scene;
    const std::vector<std::filesystem::path>& mods;
    std::optional<std::uint64_t> seed;
    std::optional<std::uint32_t> tick_rate_hz;
};

// The one place a run's values come from its scene and the overrides. Without `plays` the run
// takes built-in demos only and refuses a scene of a game; with it (`play`) a scene of the
// carried game (`*plays`, null in a build without one) plays it. The snapshot steps stay empty.
engine_core::Result<RunSetup> run_setup(const RunScene& run, std::optional<engine_app::Game*> plays);

}  // namespace engine_cli
