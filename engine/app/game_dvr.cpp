/*
 * Leaves the system's settings untouched: one function answers false, the other prints a notice
 * and flushes it.
 */
#include "engine/app/game_dvr.hpp"

#include <cstdio>

namespace engine_app {

bool set_dword(std::string_view, std::string_view) {
    return false;
}

void disable_game_dvr() {
    std::fputs("gamedvr: this system has no game-capture overlay to switch off; nothing was changed\n",
               stderr);
    std::fflush(stderr);
}

}  // namespace engine_app
