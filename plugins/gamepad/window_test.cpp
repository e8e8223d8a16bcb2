// A running UI window fed by the gamepad plug-in through the host, as the program wires it: a
// virtual pad's presses and stick moves arrive in the frames the window draws.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <utility>

#include "engine/app/ui_shell.hpp"
#include "engine/plugin_host/window_plugins.hpp"
#include "engine/test_support/xvfb.hpp"
#include "plugins/gamepad/pad_test.hpp"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace gamepad {
namespace {

namespace ev = engine_input::event;
using Clock = std::chrono::steady_clock;

// Keeps every gamepad event its frames saw.
class PadScreen final : public engine_app::UiApp {
public:
    std::vector<engine_render::Overlay> frame(const engine_input::InputState& input,
                                              const engine_render::UiFrame&, std::uint32_t width,
                                              std::uint32_t height, float) override {
        std::lock_guard lock(mutex);
        if (unplug != nullptr) std::exchange(unplug, nullptr)->detach();
        ++frames;
        for (const auto& e : input.events)
            if (std::holds_alternative<ev::GamepadButton>(e) || std::holds_alternative<ev::GamepadAxis>(e))
                seen.push_back(e);
        south_down = input.is_gamepad_button_down(engine_input::GamepadButton::South);
        left_x = input.gamepad_axis(engine_input::GamepadAxis::LeftX);
        return {engine_render::overlay::Rect{0, 0, width, height, {20, 30, 40, 255}}};
    }
    bool should_close() override { return close.load(); }
    bool title_bar_hit(std::int32_t, std::int32_t) override { return false; }
    void set_waker(engine_app::UiWaker w) override {
        std::lock_guard lock(mutex);
        waker = w;
    }
    // The window looks at should_close only when it draws.
    void finish() {
        close.store(true);
        std::lock_guard lock(mutex);
        waker.wake();
    }

    std::mutex mutex;
    std::size_t frames = 0;
    std::vector<engine_input::InputEvent> seen;
    // The held state as the last frame saw it.
    bool south_down = false;
    float left_x = 0.0f;
    std::atomic<bool> close{false};
    engine_app::UiWaker waker;
    // Pulled out by the next frame, on the window's thread: there SDL finds a real pad gone, in the
    // joystick update that also puts its recentred inputs and its removal in the provider's inbox
    // at once. Pulled out from another thread, the pad's inputs would arrive a step at a time, and
    // the window could take them before the removal that tells them apart from input.
    VirtualPad* unplug = nullptr;
};

// Generous: a sanitized build on a loaded machine has taken more than 20 s to its first frame.
bool wait_for(PadScreen& app, std::size_t events) {
    const auto until = Clock::now() + std::chrono::seconds(120);
    while (Clock::now() < until) {
        {
            std::lock_guard lock(app.mutex);
            if (app.frames > 0 && app.seen.size() >= events) return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Until the window's provider has opened the pad: a press before that is the state the pad is
// opened with, not an event.
bool wait_opened(const VirtualPad& pad) {
    const auto until = Clock::now() + std::chrono::seconds(120);
    while (Clock::now() < until) {
        if (pad.opened()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST(GamepadWindow, PadEventsReachTheFramesOfARunningUi) {
    engine_test_support::WindowServer server{"256x192x24"};
    ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";

    const PadPackage package;
    auto host = package.host();
    engine_plugin_host::HostWindowPlugins plugins(host);
    PadScreen app;
    std::atomic<bool> attached{false};
    std::optional<VirtualPad> pad;
    std::thread script([&] {
        const SdlThreadState sdl_state;
        if (!wait_for(app, 0)) return app.finish();
        pad.emplace();
        attached.store(true);
        if (!wait_opened(*pad)) return app.finish();
        pad->button(SDL_CONTROLLER_BUTTON_A, true);
        if (wait_for(app, 1)) {
            pad->button(SDL_CONTROLLER_BUTTON_A, false);
            if (wait_for(app, 2)) {
                pad->axis(SDL_CONTROLLER_AXIS_LEFTX, 32767);
                wait_for(app, 3);
            }
        }
        app.finish();
    });
    engine_app::UiWindowOptions options;
    options.title = "Pad";
    options.width = 160;
    options.height = 120;
    options.vsync = engine_gpu::VsyncMode::Immediate;
#if defined(__SANITIZE_ADDRESS__)
    __lsan_disable();
#endif
    const auto ran = engine_app::run_ui_app(app, options, &plugins);
#if defined(__SANITIZE_ADDRESS__)
    __lsan_enable();
#endif
    script.join();
    ASSERT_TRUE(ran) << ran.error().to_text();
    ASSERT_TRUE(attached.load());
    EXPECT_EQ(app.seen, (std::vector<engine_input::InputEvent>{
                            ev::GamepadButton{engine_input::GamepadButton::South, true},
                            ev::GamepadButton{engine_input::GamepadButton::South, false},
                            ev::GamepadAxis{engine_input::GamepadAxis::LeftX, 1.0f}}));
}

// Pulled out with the south button down and the stick pushed, the pad leaves nothing held in
// the input state the window's frames see.
TEST(GamepadWindow, AnUnpluggedPadLeavesNothingHeld) {
    engine_test_support::WindowServer server{"256x192x24"};
    ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";

    const PadPackage package;
    auto host = package.host();
    engine_plugin_host::HostWindowPlugins plugins(host);
    PadScreen app;
    bool held = false;
    std::optional<VirtualPad> pad;
    std::thread script([&] {
        const SdlThreadState sdl_state;
        if (!wait_for(app, 0)) return app.finish();
        pad.emplace();
        if (!wait_opened(*pad)) return app.finish();
        pad->button(SDL_CONTROLLER_BUTTON_A, true);
        if (wait_for(app, 1)) pad->axis(SDL_CONTROLLER_AXIS_LEFTX, 32767);
        if (wait_for(app, 2)) {
            {
                std::lock_guard lock(app.mutex);
                held = app.south_down && app.left_x == 1.0f;
            }
            {
                std::lock_guard lock(app.mutex);
                app.unplug = &*pad;
                app.waker.wake();
            }
            wait_for(app, 4);
        }
        app.finish();
    });
    engine_app::UiWindowOptions options;
    options.title = "Pad";
    options.width = 160;
    options.height = 120;
    options.vsync = engine_gpu::VsyncMode::Immediate;
#if defined(__SANITIZE_ADDRESS__)
    __lsan_disable();
#endif
    const auto ran = engine_app::run_ui_app(app, options, &plugins);
#if defined(__SANITIZE_ADDRESS__)
    __lsan_enable();
#endif
    script.join();
    ASSERT_TRUE(ran) << ran.error().to_text();
    EXPECT_TRUE(held);
    EXPECT_EQ(app.seen, (std::vector<engine_input::InputEvent>{
                            ev::GamepadButton{engine_input::GamepadButton::South, true},
                            ev::GamepadAxis{engine_input::GamepadAxis::LeftX, 1.0f},
                            ev::GamepadButton{engine_input::GamepadButton::South, false},
                            ev::GamepadAxis{engine_input::GamepadAxis::LeftX, 0.0f}}));
    EXPECT_FALSE(app.south_down);
    EXPECT_EQ(app.left_x, 0.0f);
}

}  // namespace
}  // namespace gamepad
