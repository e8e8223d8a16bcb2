#pragma once
// The gamepad plug-in's type: an engine plug-in with one input provider.

#include <cstdint>
#include <vector>

#include "engine/plugin_api/plugin.hpp"

namespace gamepad {

class GamepadPlugin final : public engine_plugin_api::EnginePlugin {
public:
    std::int32_t on_load(engine_plugin_api::HostHandle host) override;
};

// This frame's button and axis records of every connected pad, merged in the layer's order.
std::vector<GamepadInputEvent> engine_plugin_input_0(engine_plugin_api::HostHandle host);

}  // namespace gamepad
