#pragma once
// The operations of the engine/game contract that the command line calls. The application
// shell owns the full contract; until it lands, a game implements this part of it, and the
// shell's contract takes its place without changing a caller here.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/error.hpp"
#include "engine/core/ids.hpp"
#include "engine/core/time.hpp"
#include "engine/sim/command.hpp"
#include "engine/sim/schedule.hpp"
#include "engine/sim/world.hpp"

namespace engine_assets {
class Terrain;
}

namespace engine_cli {

using engine_core::PlayerId;

// What a game builds its match world from.
struct MatchSetup {
    const engine_assets::Terrain& terrain;
    std::vector<PlayerId> computer_players;
    // Parallel to computer_players; empty gives each the game's default level.
    std::vector<std::uint8_t> difficulty_levels;
    std::uint64_t seed = 0;
    engine_core::TickRate tick_rate;
    // Hand the map's start positions out rotated by one.
    bool swap_starts = false;
};

// The role of a game that can be shown in a window.
class GamePresentation {
public:
    virtual ~GamePresentation() = default;
    // The text map the window opens when no scene names one.
    virtual std::string default_map_text() const = 0;
};

class Game {
public:
    virtual ~Game() = default;
    virtual std::string name() const = 0;
    virtual std::uint32_t player_count() const = 0;
    virtual engine_core::Result<engine_sim::World> build(const MatchSetup& setup) = 0;
    virtual engine_core::Result<engine_sim::Schedule> schedule() = 0;
    // Appends the computer-controlled players' commands for the coming tick.
    virtual void computer_commands(const engine_sim::World& world,
                                   std::vector<engine_sim::PlayerCommand>& out) = 0;
    virtual GamePresentation* as_presentation() { return nullptr; }
};

}  // namespace engine_cli
