#pragma once
// An X server of the test's own, for tests that open real windows.
//
//     engine_test_support::Xvfb server;
//     ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
//     engine_test_support::ScopedEnv display("DISPLAY", server.display().c_str());

#include <sys/types.h>

#include <string>

#include "engine/test_support/scoped_env.hpp"

namespace engine_test_support {

class Xvfb {
public:
    // Starts Xvfb with one screen of the given size; the server picks a free display number
    // itself, so tests running at the same time never share one. The server also ends when the
    // thread that started it ends, so a test starts it on its own thread.
    explicit Xvfb(const char* screen = "320x240x24");
    ~Xvfb();
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;

    // ":N", or empty when the server did not start.
    const std::string& display() const { return display_; }

private:
    pid_t pid_ = 0;
    std::string display_;
};

// An X server of the test's own that SDL's windows open on, for the scope: SDL's X11 driver, the
// default GPU backend and no audio device.
//
//     engine_test_support::WindowServer server{"256x192x24"};
//     ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
class WindowServer {
public:
    explicit WindowServer(const char* screen) : server_(screen) {}
    const std::string& display() const { return server_.display(); }

private:
    Xvfb server_;
    ScopedEnv display_{"DISPLAY", server_.display().c_str()};
    ScopedEnv driver_{"SDL_VIDEODRIVER", "x11"};
    ScopedEnv backend_{"TALVEX_BACKEND", nullptr};
    ScopedEnv audio_{"SDL_AUDIODRIVER", "dummy"};
};

}  // namespace engine_test_support
