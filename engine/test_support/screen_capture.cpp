/*
 * Copies a rectangle of an X display's root window into an RGBA8 image, over a connection opened
 * and closed within the call. A zero size, a display that does not open and a null XImage each
 * give the empty image.
 */
#include "engine/test_support/screen_capture.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace engine_test_support {

engine_core::Rgba8Image screen_capture(const std::string& display, std::int32_t x, std::int32_t y,
                                       std::uint32_t width, std::uint32_t height) {
    engine_core::Rgba8Image out;
    if (width == 0 || height == 0) return out;
    Display* d = XOpenDisplay(display.c_str());
    if (d == nullptr) return out;
    XImage* image = XGetImage(d, DefaultRootWindow(d), x, y, width, height, AllPlanes, ZPixmap);
    if (image != nullptr) {
        out.width = width;
        out.height = height;
        // Widened first, so that the product is not formed in 32 bits.
        out.pixels.resize(std::size_t{width} * height * 4);
        for (std::uint32_t py = 0; py < height; ++py)
            for (std::uint32_t px = 0; px < width; ++px) {
                const unsigned long p = XGetPixel(image, static_cast<int>(px), static_cast<int>(py));
                std::uint8_t* o = &out.pixels[(std::size_t{py} * width + px) * 4];
                // These shifts fit masks of 0xFF0000, 0xFF00 and 0xFF: pixel 0x0A141E becomes 10,
                // 20, 30.
                o[0] = static_cast<std::uint8_t>((p & image->red_mask) >> 16);
                o[1] = static_cast<std::uint8_t>((p & image->green_mask) >> 8);
                o[2] = static_cast<std::uint8_t>(p & image->blue_mask);
                o[3] = 255;
            }
        XDestroyImage(image);
    }
    XCloseDisplay(d);
    return out;
}

}  // namespace engine_test_support
