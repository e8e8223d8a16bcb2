#pragma once
// Pointer input for the windows on an X screen, as a person gives it: the pointer really moves
// (the server reports the motion to the window under it), and the button goes to that window.
//
//     engine_test_support::Xvfb server;
//     ... start a program that opens a window on server.display() ...
//     engine_test_support::x_click(server.display(), 640, 360);

#include <cstdint>
#include <string>

namespace engine_test_support {

// Moves the pointer to a pixel of the root window, then presses and releases the left button
// over the window there. False when the display cannot be opened, no window lies there or the
// window went away during the click (a program that closes on the press).
bool x_click(const std::string& display, std::int32_t x, std::int32_t y);

}  // namespace engine_test_support
