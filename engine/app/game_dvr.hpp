#pragma once
// The switch-off of the system's game-capture overlay before the UI-only window opens. The
// overlay it works around hooks the swap chain of one other system's windows and crashes them
// on resize; this system has no such overlay, and the shell does not change a user's settings
// behind their back, so both operations change nothing and say so.

#include <string_view>

namespace engine_app {

// Would write the 32-bit value 0 under the current user's key; writes nothing and answers false.
bool set_dword(std::string_view key_path, std::string_view value_name);

// Prints on standard error that nothing was switched off. Called at every start of the UI-only
// shell.
void disable_game_dvr();

}  // namespace engine_app
