#pragma once
// What the window tests share: their view of a small map, the SDL events they push for the next
// frame to deliver, and the window's picture.

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "engine/app/window_shell.hpp"
#include "engine/core/image.hpp"
#include "engine/scene/format.hpp"
#include "engine/test_support/screen_capture.hpp"
#include "engine/test_support/xvfb.hpp"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace engine_app::window_script {

// An orthogonal 256 x 192 view of 32-pixel tiles centred on tile (4, 3) of an 8 x 6 map.
inline engine_scene::TerrainViewSpec test_view() {
    engine_scene::TerrainViewSpec v;
    v.grid_kind = engine_core::GridKind::Ortho;
    v.tile_size = {32, 32};
    v.center_tile = {4, 3};
    v.size = {256, 192};
    v.layers = {engine_core::TerrainLayer::Ground};
    v.background = {20, 24, 40};
    return v;
}

// A private X server and the environment the window's frames run under; a window test's fixture
// derives from it.
struct WindowEnv {
    engine_test_support::WindowServer server{"256x192x24"};
};

// `run_windowed` with the given frame limit and no vsync.
inline engine_core::Result<void> run_test_window(Game& game, WindowConfig config,
                                                 std::optional<std::uint32_t> frame_limit = 30,
                                                 ShellPlugins* plugins = nullptr) {
#if defined(__SANITIZE_ADDRESS__)
    // SDL's input-method and Mesa's swap keep state to the process's end: not ours to free.
    __lsan_disable();
#endif
    config.frame_limit = frame_limit;
    config.vsync = engine_gpu::VsyncMode::Immediate;
    auto result = run_windowed(game, config, plugins);
#if defined(__SANITIZE_ADDRESS__)
    __lsan_enable();
#endif
    return result;
}

inline void push(SDL_Event e) {
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

inline SDL_Event key(Uint32 type, SDL_Keycode k) {
    SDL_Event e{};
    e.type = type;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = k;
    return e;
}

inline SDL_Event motion(std::int32_t x, std::int32_t y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    return e;
}

// A button press or release (SDL_MOUSEBUTTONDOWN / UP) at a window pixel.
inline SDL_Event button(Uint32 type, std::int32_t x, std::int32_t y, Uint8 which = SDL_BUTTON_LEFT) {
    SDL_Event e{};
    e.type = type;
    e.button.button = which;
    e.button.x = x;
    e.button.y = y;
    return e;
}

inline SDL_Event wheel(std::int32_t steps) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = steps;
    return e;
}

// The current GL window's pixels as the X screen shows them; empty without a window.
inline engine_core::Rgba8Image capture_window(const std::string& display) {
    SDL_Window* window = SDL_GL_GetCurrentWindow();
    if (window == nullptr) return {};
    int x = 0, y = 0, w = 0, h = 0;
    SDL_GetWindowPosition(window, &x, &y);
    SDL_GetWindowSize(window, &w, &h);
    if (w <= 0 || h <= 0) return {};
    return engine_test_support::screen_capture(display, x, y, static_cast<std::uint32_t>(w),
                                               static_cast<std::uint32_t>(h));
}

}  // namespace engine_app::window_script
