#pragma once
// The gamepad plug-in's side of the platform: the gamepad input layer over SDL's game controller
// API, and the per-thread poll that turns what the layer has pending into the event records of
// the plug-in interface.
//
// SDL's events belong to the program's own loop, so the layer never polls SDL's queue: an event
// watch copies the controller events aside as SDL produces them, and taking the next event
// drains that copy, letting SDL update its controllers once when the copy runs dry.
//
//     for (const GamepadInputEvent& e : gamepad::backend::poll()) ...

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "engine/plugin_api/plugin_api.h"

namespace gamepad::backend {

// What the layer reports: SDL's controller button and axis numbers, axis values in -1..1.
struct LayerEvent {
    enum class Kind : std::uint8_t { ButtonPressed, ButtonReleased, AxisChanged, Other };
    Kind kind = Kind::Other;
    int input = 0;  // SDL_GameControllerButton or SDL_GameControllerAxis
    float value = 0.0f;
};

class Layer {
public:
    // None when the platform offers no game controller support here.
    static std::unique_ptr<Layer> create();
    virtual ~Layer() = default;
    // The next pending event; none when nothing is pending. Never blocks.
    virtual std::optional<LayerEvent> next() = 0;
};

// The record of a layer event the engine knows; none for everything else.
std::optional<GamepadInputEvent> map_event(const LayerEvent& event);

// Drains this thread's layer, creating it on the first call (once: a failed attempt is not
// repeated on the thread).
std::vector<GamepadInputEvent> poll();

}  // namespace gamepad::backend
