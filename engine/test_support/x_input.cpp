#include "engine/test_support/x_input.hpp"

#include <X11/Xlib.h>

#include <chrono>
#include <thread>

namespace engine_test_support {

namespace {

// Xlib's default handler ends the process on any X error; a window that closes under the click
// is an outcome of the click, not a fault of the test program.
thread_local bool x_error_seen = false;
int note_x_error(Display*, XErrorEvent*) {
    x_error_seen = true;
    return 0;
}

}  // namespace

bool x_click(const std::string& display, std::int32_t x, std::int32_t y) {
    Display* d = XOpenDisplay(display.c_str());
    if (d == nullptr) return false;
    x_error_seen = false;
    const XErrorHandler before = XSetErrorHandler(note_x_error);
    const Window root = DefaultRootWindow(d);
    XWarpPointer(d, None, root, 0, 0, 0, 0, x, y);
    XSync(d, False);
    // The motion reaches the program before the press, as a hand's would.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Window root_back = 0, child = 0;
    int root_x = 0, root_y = 0, local_x = 0, local_y = 0;
    unsigned int mask = 0;
    XQueryPointer(d, root, &root_back, &child, &root_x, &root_y, &local_x, &local_y, &mask);
    bool sent = false;
    if (child != 0) {
        Window inner = 0;
        XTranslateCoordinates(d, root, child, x, y, &local_x, &local_y, &inner);
        for (const int type : {ButtonPress, ButtonRelease}) {
            XEvent e{};
            e.xbutton.type = type;
            e.xbutton.display = d;
            e.xbutton.window = child;
            e.xbutton.root = root;
            e.xbutton.time = CurrentTime;
            e.xbutton.x = local_x;
            e.xbutton.y = local_y;
            e.xbutton.x_root = x;
            e.xbutton.y_root = y;
            e.xbutton.state = type == ButtonRelease ? Button1Mask : 0;
            e.xbutton.button = Button1;
            e.xbutton.same_screen = True;
            sent = XSendEvent(d, child, True, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask,
                              &e) != 0;
            XSync(d, False);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    XCloseDisplay(d);
    XSetErrorHandler(before);
    return sent && !x_error_seen;
}

}  // namespace engine_test_support
