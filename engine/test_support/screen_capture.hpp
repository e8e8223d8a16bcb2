#pragma once
// What an X screen shows, for window tests that compare pictures with golden images.
//
//     engine_test_support::Xvfb server;
//     ...
//     engine_core::Rgba8Image shot = engine_test_support::screen_capture(server.display(), x, y, w, h);

#include <cstdint>
#include <string>

#include "engine/core/image.hpp"

namespace engine_test_support {

// The rectangle of the display's root window as opaque RGBA8 pixels; empty when the display
// cannot be opened or the rectangle cannot be read.
engine_core::Rgba8Image screen_capture(const std::string& display, std::int32_t x, std::int32_t y,
                                       std::uint32_t width, std::uint32_t height);

}  // namespace engine_test_support
