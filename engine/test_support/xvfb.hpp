#pragma once
// An X server of the test's own, for tests that open real windows.
//
//     engine_test_support::Xvfb server;
//     ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
//     engine_test_support::ScopedEnv display("DISPLAY", server.display().c_str());

#include <sys/types.h>

#include <string>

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

}  // namespace engine_test_support
