#pragma once
// What `state`, `save` and `play` work out from their scene before they run. Their handlers take
// it beside the parsed record, which keeps everything the command line gave as it was given; the
// run command that opens the scene (`run_commands.cpp`) builds it once, so each value has one
// writer.
//
//     cmd_play::run(options, {"skirmish", 42, 60, nullptr, {}}, json, std::cout, std::cerr);

#include <cstdint>
#include <string>
#include <vector>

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

}  // namespace engine_cli
