#pragma once
// The cheat plug-in's type: a game plug-in whose load hook says so in the host's log.

#include <cstdint>

#include "engine/plugin_api/plugin.hpp"

namespace cheatbox {

class CheatPlugin final : public engine_plugin_api::EnginePlugin {
public:
    std::int32_t on_load(engine_plugin_api::HostHandle host) override;
};

}  // namespace cheatbox
