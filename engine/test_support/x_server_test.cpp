#include <X11/Xlib.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "engine/test_support/x_input.hpp"
#include "engine/test_support/xvfb.hpp"

namespace engine_test_support {
namespace {

// A test program that dies without unwinding must not leave its server behind: a server that
// lives on keeps the test runner's output pipe open, and the runner waits for it for ever.
TEST(Xvfb, EndsWithTheProcessThatStartedIt) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(fds[0]);
        Xvfb server;
        const std::string display = server.display() + "\n";
        if (write(fds[1], display.data(), display.size()) < 0) _exit(2);
        _exit(1);  // no destructors, as a crash or Xlib's exit on an X error
    }
    close(fds[1]);
    std::string display;
    char c = 0;
    while (read(fds[0], &c, 1) == 1 && c != '\n') display += c;
    close(fds[0]);
    waitpid(child, nullptr, 0);
    ASSERT_FALSE(display.empty()) << "Xvfb did not start";
    Display* d = nullptr;
    for (int i = 0; i < 250; ++i) {
        d = XOpenDisplay(display.c_str());
        if (d == nullptr) break;
        XCloseDisplay(d);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(d, nullptr) << "the server of " << display << " outlived its process";
}

// A window that closes as it is pressed, as a program quits on a click: the release then has no
// window to go to, which is an X error that Xlib's default handler answers by ending the process.
TEST(XClick, AWindowThatClosesUnderTheClickEndsNothing) {
    XInitThreads();  // the window's connection is served by a thread of its own
    Xvfb server;
    ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
    Display* d = XOpenDisplay(server.display().c_str());
    ASSERT_NE(d, nullptr);
    const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 320, 240, 0, 0, 0);
    XSelectInput(d, w, ButtonPressMask | StructureNotifyMask);
    XMapWindow(d, w);
    for (XEvent e; XNextEvent(d, &e), e.type != MapNotify;) {
    }
    std::thread window([&] {
        for (XEvent e; XNextEvent(d, &e), e.type != ButtonPress;) {
        }
        XDestroyWindow(d, w);
        XSync(d, False);
    });
    EXPECT_FALSE(x_click(server.display(), 100, 100));
    window.join();
    XCloseDisplay(d);
}

}  // namespace
}  // namespace engine_test_support
