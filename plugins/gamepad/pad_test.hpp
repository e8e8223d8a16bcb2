#pragma once
// A package folder holding the built gamepad plug-in, the engine host made from it, and a virtual
// pad with every controller button and axis, for tests that need no hardware.

#include <SDL.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "build_paths.hpp"
#include "engine/plugin_api/plugin_api.h"
#include "engine/plugin_host/host.hpp"
#include "engine/test_support/temp_dir.hpp"

namespace gamepad {

class PadPackage {
public:
    PadPackage() {
        std::filesystem::create_directories(dir_ / "plugins");
        std::filesystem::copy_file(GAMEPAD_PLUGIN, dir_ / "plugins" / "engine_plugin_gamepad.so");
        dir_.write("plugins/plugins.ron",
                   "(plugins: [(id: \"gamepad\", kind: 0, version: \"0.1.0\", "
                   "build_compat_hash: " +
                       std::to_string(ENGINE_BUILD_COMPAT_HASH) + ")])\n");
    }

    engine_plugin_host::PluginHost host() const {
        auto host = engine_plugin_host::PluginHost::discover_in(dir_.path(), true);
        if (!host) throw std::runtime_error(host.error().to_text());
        return std::move(*host);
    }

private:
    engine_test_support::TempDir dir_{"pad-package", ENGINE_BINARY_DIR};
};

// SDL frees what it keeps per thread (the error text of SDL_GetError) only on threads it started
// itself; a test's own thread that calls SDL holds one of these, so that state goes with it.
class SdlThreadState {
public:
    SdlThreadState() = default;
    ~SdlThreadState() { SDL_TLSCleanup(); }
    SdlThreadState(const SdlThreadState&) = delete;
    SdlThreadState& operator=(const SdlThreadState&) = delete;
};

// Joystick button i is controller button i, axis i controller axis i; one hat besides.
class VirtualPad {
public:
    VirtualPad() {
        if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) throw std::runtime_error(SDL_GetError());
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.nhats = 1;
        desc.name = "Testpad";
        device_ = SDL_JoystickAttachVirtualEx(&desc);
        if (device_ < 0) throw std::runtime_error(SDL_GetError());
        joystick_ = SDL_JoystickOpen(device_);
        if (joystick_ == nullptr) throw std::runtime_error(SDL_GetError());
        // Triggers at rest; a centred trigger axis would read half pressed.
        axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, -32768);
        axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -32768);
    }
    ~VirtualPad() { detach(); }
    VirtualPad(const VirtualPad&) = delete;
    VirtualPad& operator=(const VirtualPad&) = delete;

    void button(SDL_GameControllerButton b, bool down) const {
        SDL_JoystickSetVirtualButton(joystick_, b, down ? SDL_PRESSED : SDL_RELEASED);
    }
    void axis(SDL_GameControllerAxis a, Sint16 value) const {
        SDL_JoystickSetVirtualAxis(joystick_, a, value);
    }
    void hat(Uint8 value) const { SDL_JoystickSetVirtualHat(joystick_, 0, value); }
    // Whether a game controller of this pad is open in the process (the provider opens it when it
    // sees the pad arrive); what the pad does before that reaches no controller event.
    bool opened() const {
        return SDL_GameControllerFromInstanceID(SDL_JoystickInstanceID(joystick_)) != nullptr;
    }
    // What SDL's controller layer makes of the axis now, as the provider reports it.
    float reported(SDL_GameControllerAxis a) const {
        SDL_GameController* pad = SDL_GameControllerFromInstanceID(SDL_JoystickInstanceID(joystick_));
        const Sint16 v = pad != nullptr ? SDL_GameControllerGetAxis(pad, a) : 0;
        return v < -32767 ? -1.0f : static_cast<float>(v) / 32767.0f;
    }

    void detach() {
        if (joystick_ == nullptr) return;
        const SDL_JoystickID id = SDL_JoystickInstanceID(joystick_);
        SDL_JoystickClose(joystick_);
        joystick_ = nullptr;
        for (int i = 0; i < SDL_NumJoysticks(); ++i)
            if (SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    }

private:
    int device_ = -1;
    SDL_Joystick* joystick_ = nullptr;
};

}  // namespace gamepad
