#pragma once
// The cheat switch: `cheat.config.ron` in the game's package directory, read at every service
// call. Anything short of a readable record that says (enabled: false) leaves the cheats on.

#include <string_view>

#include "engine/plugin_api/plugin.hpp"

namespace cheatbox {

inline constexpr std::string_view CONFIG_FILE = "cheat.config.ron";

struct CheatConfig {
    bool enabled = true;
};

// True unless the package directory holds a config file that reads and switches them off.
bool cheats_enabled(const engine_plugin_api::GameHostHandle& host);

}  // namespace cheatbox
