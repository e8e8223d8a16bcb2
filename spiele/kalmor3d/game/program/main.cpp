// The game's program: the catalog forms first, then the engine's command line with the game.
#include <iostream>
#include <string>
#include <vector>

#include "engine/core/entry_guard.hpp"
#include "spiele/kalmor3d/game/program/entry.hpp"

int main(int argc, char** argv) {
    return engine_core::run_entry([&] {
        return kalmor3d::game::kalmor_main(std::vector<std::string>(argv, argv + argc), std::cin, std::cout,
                                           std::cerr);
    });
}
