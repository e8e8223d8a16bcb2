/*
 * Checks the UI window by running the real loop on a virtual X display and looking at what each
 * frame received. The `UiShellWindow` fixture keeps `run_ui_app` on the test's thread while a
 * script on a second thread pushes SDL events or wakes the window. A `Recorder` plays the
 * application and stores every frame's input under a mutex that both threads use. Scripts wait for
 * a frame count or for a marker event instead of trusting a fixed time, with a limit of 20
 * seconds. The size helpers, the clipboard and a waker without a loop are tested without a window.
 */
#include "engine/app/ui_shell.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "engine/test_support/xvfb.hpp"
#include "platform/gpu/gpu.hpp"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace engine_app {
namespace {

namespace ov = engine_render::overlay;
namespace ev = engine_input::event;
using engine_test_support::WindowServer;
using Clock = std::chrono::steady_clock;

// Zero is raised to the smallest zoom, while negative, infinite and NaN answers fall back to 1.
// 1.00005 must come back unchanged: treating it as 1 is left to `draw`.
TEST(UiZoom, OddAnswersDrawAtAUsableZoom) {
    struct Case {
        float answer, zoom;
    };
    const Case cases[] = {{0.0f, 0.1f},     {std::nanf(""), 1.0f}, {-2.0f, 1.0f},
                          {INFINITY, 1.0f}, {1.00005f, 1.00005f},  {2.0f, 2.0f}};
    for (const Case& c : cases) EXPECT_EQ(sanitized_ui_zoom(c.answer), c.zoom) << c.answer;
}

// Covers rounding, the minimum of 1, unusable scales and saturation. In the last row 4000000000
// doubled exceeds 32 bits and stops at 4294967295, while the other side is still scaled normally
// to 2.
TEST(UiScale, TheSurfaceFollowsTheLogicalSizeAtTheNewScale) {
    using Size = std::pair<std::uint32_t, std::uint32_t>;
    struct Case {
        Size logical;
        double scale;
        Size surface;
    };
    const Case cases[] = {
        {{1100, 680}, 2.0, {2200, 1360}},
        {{1100, 680}, 1.25, {1375, 850}},
        {{3, 5}, 1.5, {5, 8}},  // halves away from zero
        {{1100, 680}, 0.0001, {1, 1}},
        {{1100, 680}, 0.0, {1100, 680}},  // no usable scale counts as 1
        {{1100, 680}, -2.0, {1100, 680}},
        {{1100, 680}, std::nan(""), {1100, 680}},
        {{1100, 680}, INFINITY, {1100, 680}},
        {{1100, 680}, 4e-320, {1100, 680}},  // subnormal
        {{4000000000u, 1}, 2.0, {4294967295u, 2}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(scaled_window_size(c.logical, c.scale), c.surface) << c.logical.first << " " << c.scale;
}

// A screen with one button that records what each drawn frame saw.
class Recorder final : public UiApp {
public:
    std::vector<engine_render::Overlay> frame(const engine_input::InputState& input,
                                              const engine_render::UiFrame& ui, std::uint32_t width,
                                              std::uint32_t height, float) override {
        // This runs on the window's thread while the script thread reads `frames`, so the lock
        // covers the whole recording.
        std::lock_guard lock(mutex);
        // `exchange` makes the request work once. The index is stored only if a device was really
        // lost, and it is the index this frame gets when it is pushed below.
        if (lose_device.exchange(false) && platform_gpu::Device::simulate_loss_of_current())
            lost_in_frame = frames.size();
        // The window layer's own event queue goes away under the loop.
        if (stop_events.exchange(false))
            while (SDL_WasInit(SDL_INIT_EVENTS) != 0) SDL_QuitSubSystem(SDL_INIT_EVENTS);
        // The events are copied, because the shell empties its list after each frame.
        frames.push_back({Clock::now(), input.pointer, input.events, ui, {width, height}});
        // The button has id 3 and covers x 40 to 79 and y 20 to 39; the zoom test points at it.
        return {ov::Rect{0, 0, width, 20, {40, 40, 90, 255}}, ov::Button{3, 40, 20, 40, 20, "OK", {}}};
    }
    // Asked only while a frame is drawn, so setting `close` must be followed by a wake.
    bool should_close() override { return close.load(); }
    bool title_bar_hit(std::int32_t, std::int32_t y) override { return y < 10; }
    void set_waker(UiWaker w) override {
        // The waker is set on the window's thread and used by the script thread, hence the same
        // lock as for the frames.
        std::lock_guard lock(mutex);
        waker = w;
    }
    float ui_zoom() override { return zoom; }

    // What one call of `frame` received, already in UI pixels.
    struct Seen {
        Clock::time_point at;
        std::pair<std::int32_t, std::int32_t> pointer;
        std::vector<engine_input::InputEvent> events;
        engine_render::UiFrame ui;
        std::pair<std::uint32_t, std::uint32_t> size;
    };
    std::mutex mutex;
    std::vector<Seen> frames;
    UiWaker waker;
    std::atomic<bool> close{false};
    std::atomic<bool> lose_device{false};  // in the next frame
    std::atomic<bool> stop_events{false};  // in the next frame
    // Atomic, so a script can watch for the end of the loop without taking the mutex.
    std::atomic<bool> ended{false};        // set once the window has returned
    std::optional<std::size_t> lost_in_frame;
    // Not guarded: set it before `run` starts the script thread and leave it alone afterwards.
    float zoom = 1.0f;
};

// Gives each test a display of its own, so windows and clipboard contents do not carry over from
// one test to the next.
class UiShellWindow : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(server.display().empty()) << "Xvfb did not start"; }

    // Runs the app while `script` drives it from another thread, as the launcher's threads do.
    Result<void> run(Recorder& app, const std::function<void(Recorder&)>& script) {
        // `width` and `height` are the base of the numbers expected in the tests: 200 x 120 window
        // pixels, or 100 x 60 UI pixels at zoom 2.
        UiWindowOptions options;
        options.title = "Oberflaeche";
        options.width = 200;
        options.height = 120;
        // Presenting does not wait for a display refresh, which keeps the frame counts and waits
        // short.
        options.vsync = engine_gpu::VsyncMode::Immediate;
        // Set once the window has ended, so a window that ends before its first frame lets the
        // script thread go and the test reports the error instead of waiting forever.
        std::atomic<bool>& ended = app.ended;
        std::thread script_thread([&] {
            // The first frame comes once the window and its renderers exist; then the window's own
            // start-up events settle.
            for (;;) {
                // Checked before the frames in each round, as a window that failed to start never
                // records one.
                if (ended.load()) return;
                {
                    std::lock_guard lock(app.mutex);
                    if (!app.frames.empty()) break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            script(app);
            // The flag comes first and the wake second: the wake brings one more frame, and that
            // frame asks `should_close`. In the other order the frame could miss the flag and the
            // loop would sleep on.
            app.close.store(true);
            wake(app);
        });
#if defined(__SANITIZE_ADDRESS__)
        // The leak check ignores what this thread allocates up to the matching call below, which
        // covers the window and its GPU objects.
        __lsan_disable();
#endif
        auto result = run_ui_app(app, options, nullptr);
#if defined(__SANITIZE_ADDRESS__)
        __lsan_enable();
#endif
        // Must come before the join, because the script thread may still be waiting for a first
        // frame and leaves only on this flag.
        ended.store(true);
        script_thread.join();
        return result;
    }

    // Takes the channel's lock inside the recorder's. The window's thread never holds the two in
    // the opposite order, so they cannot block each other.
    static void wake(Recorder& app) {
        std::lock_guard lock(app.mutex);
        app.waker.wake();
    }

    // Waits until the app has drawn more than `count` frames; a loaded machine may take a while.
    static bool frames_beyond(Recorder& app, std::size_t count) {
        // A limit on a steady clock, so a window that stops drawing makes the wait return false
        // instead of hanging the test.
        const auto until = Clock::now() + std::chrono::seconds(20);
        while (Clock::now() < until) {
            {
                std::lock_guard lock(app.mutex);
                if (app.frames.size() > count) return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    // Waits until a drawn frame has seen `marker`; a loaded machine may take a while.
    static bool seen(Recorder& app, const engine_input::InputEvent& marker) {
        // Compares whole events, so a pointer marker must be given in UI pixels, as the
        // application sees it.
        const auto until = Clock::now() + std::chrono::seconds(20);
        while (Clock::now() < until) {
            {
                std::lock_guard lock(app.mutex);
                for (const auto& f : app.frames)
                    if (std::find(f.events.begin(), f.events.end(), marker) != f.events.end()) return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    // Joins the events of all frames in order. A test should not depend on how the loop happened
    // to spread them over frames.
    static std::vector<engine_input::InputEvent> all_events(Recorder& app) {
        std::lock_guard lock(app.mutex);
        std::vector<engine_input::InputEvent> all;
        for (const auto& f : app.frames) all.insert(all.end(), f.events.begin(), f.events.end());
        return all;
    }

    static std::size_t frame_count(Recorder& app) {
        std::lock_guard lock(app.mutex);
        return app.frames.size();
    }

    WindowServer server{"256x192x24"};
};

// Each wake must add exactly one frame. The 150 ms pause gives an unwanted second frame time to
// appear before the count is taken.
TEST_F(UiShellWindow, DrawsOneFrameForEachWakeAndNoneWhileIdle) {
    Recorder app;
    std::vector<std::size_t> after_wake;
    auto result = run(app, [&](Recorder& a) {
        for (int i = 0; i < 3; ++i) {
            // Counted before the wake; afterwards the new frame might already be included.
            const std::size_t before = frame_count(a);
            wake(a);
            // Stops when no frame came in time. The shorter list then fails the comparison below.
            if (!frames_beyond(a, before)) break;
            // Idle: nothing may draw until the next wake.
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            after_wake.push_back(frame_count(a) - before);
        }
    });
    ASSERT_TRUE(result) << result.error().to_text();
    EXPECT_EQ(after_wake, (std::vector<std::size_t>{1, 1, 1}));
    ASSERT_FALSE(app.frames.empty());
    EXPECT_EQ(app.frames.back().size, (std::pair<std::uint32_t, std::uint32_t>{200, 120}));
}

// At zoom 2 the window position 100, 60 must arrive as 50, 30, both as the pointer and in the
// event, and the application must be offered 100 x 60 for its UI.
TEST_F(UiShellWindow, AZoomedFrameSeesPointerAndPointerEventsInUiPixels) {
    Recorder app;
    app.zoom = 2.0f;
    auto result = run(app, [&](Recorder& a) {
        SDL_Event motion{};
        motion.type = SDL_MOUSEMOTION;
        motion.motion.x = 100;
        motion.motion.y = 60;
        // A pushed SDL event ends the loop's wait by itself, so no `wake` is needed here.
        SDL_PushEvent(&motion);
        seen(a, ev::PointerMoved{50, 30});
    });
    ASSERT_TRUE(result) << result.error().to_text();
    // Looks for the first frame with a pointer event, since frames from the window's start come
    // before it.
    auto moved = std::find_if(app.frames.begin(), app.frames.end(), [](const Recorder::Seen& s) {
        return std::any_of(s.events.begin(), s.events.end(),
                           [](const auto& e) { return std::holds_alternative<ev::PointerMoved>(e); });
    });
    ASSERT_NE(moved, app.frames.end());
    EXPECT_EQ(moved->pointer, (std::pair<std::int32_t, std::int32_t>{50, 30}));
    EXPECT_EQ(moved->events.back(), (engine_input::InputEvent{ev::PointerMoved{50, 30}}));
    // The button at UI x 40..79, y 20..39 lies under the pointer.
    EXPECT_EQ(moved->ui.hovered, 3u);
    EXPECT_EQ(moved->size, (std::pair<std::uint32_t, std::uint32_t>{100, 60}));
}

// The modifier field stays zero, so a test of Ctrl+V has to push the Ctrl press first.
SDL_Event key(Uint32 type, SDL_Keycode code) {
    SDL_Event e{};
    e.type = type;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = code;
    return e;
}

// Collects only the typed characters, in order; key and pointer events are skipped.
std::u32string typed(const std::vector<engine_input::InputEvent>& events) {
    std::u32string out;
    for (const auto& e : events)
        if (const auto* t = std::get_if<ev::Text>(&e)) out.push_back(t->character);
    return out;
}

// The pushed events, then F5 as the mark that the window has taken all of them.
void push_then_mark(std::span<const SDL_Event> events) {
    // Each event is copied, because `SDL_PushEvent` takes a pointer to a non-const event.
    for (SDL_Event e : events) SDL_PushEvent(&e);
    // The queue keeps its order, so once a frame has seen F5, all events pushed before it have
    // been handled as well.
    SDL_Event mark = key(SDL_KEYDOWN, SDLK_F5);
    SDL_PushEvent(&mark);
}

const engine_input::InputEvent F5_DOWN = ev::KeyDown{engine_input::Key::f(5)};

// The line break is left out of the pasted text, and no extra "v" is typed. The press of V itself
// must still reach the application as a key.
TEST_F(UiShellWindow, CtrlVPastesTheClipboardInsteadOfTypingV) {
    // Held over the run, so the clipboard set here is still the window's.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    ASSERT_EQ(SDL_SetClipboardText("zwei\nZeilen"), 0) << SDL_GetError();
    Recorder app;
    auto result = run(app, [&](Recorder& a) {
        push_then_mark(std::vector<SDL_Event>{key(SDL_KEYDOWN, SDLK_LCTRL), key(SDL_KEYDOWN, SDLK_v),
                                              key(SDL_KEYUP, SDLK_v), key(SDL_KEYUP, SDLK_LCTRL)});
        seen(a, F5_DOWN);
    });
    // Balances the init above and comes before the assertions, since a failed one leaves the test
    // at once.
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    ASSERT_TRUE(result) << result.error().to_text();
    std::vector<engine_input::InputEvent> all;
    for (const auto& f : app.frames) all.insert(all.end(), f.events.begin(), f.events.end());
    EXPECT_EQ(typed(all), U"zweiZeilen");
    EXPECT_NE(std::find(all.begin(), all.end(),
                        engine_input::InputEvent{ev::KeyDown{engine_input::Key::letter('v')}}),
              all.end());
}

SDL_Event text_input(const char* utf8) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    // The text field has a fixed size; `snprintf` cuts a longer text and still ends it with a
    // zero.
    std::snprintf(e.text.text, sizeof e.text.text, "%s", utf8);
    return e;
}

// An input method commits its text as an event of its own, which may come right after an edit key
// or Ctrl+V; only the "v" that Ctrl+V itself would type is dropped.
TEST_F(UiShellWindow, AnInputMethodsTextAfterAnEditKeyOrCtrlVIsTyped) {
    // Each case gives the pushed events and the characters the application should have received.
    // The cases with Ctrl+V also paste, so their expected text relies on a clipboard without text.
    struct Case {
        const char* name;
        std::vector<SDL_Event> events;
        std::u32string typed;
    };
    const Case cases[] = {
        {"backspace, its release, then the commit",
         {key(SDL_KEYDOWN, SDLK_BACKSPACE), key(SDL_KEYUP, SDLK_BACKSPACE), text_input("\xC3\xA9")},
         U"\u00E9"},
        {"the commit straight after backspace",
         {key(SDL_KEYDOWN, SDLK_BACKSPACE), text_input("\xC3\xA9")},
         U"\u00E9"},
        {"enter, then the commit", {key(SDL_KEYDOWN, SDLK_RETURN), text_input("\xC3\xA9")}, U"\u00E9"},
        {"ctrl+v's own v, then the commit",
         {key(SDL_KEYDOWN, SDLK_LCTRL), key(SDL_KEYDOWN, SDLK_v), text_input("v"), text_input("\xC3\xA9")},
         U"\u00E9"},
        {"ctrl+v released, then a v from the input method",
         {key(SDL_KEYDOWN, SDLK_LCTRL), key(SDL_KEYDOWN, SDLK_v), key(SDL_KEYUP, SDLK_v),
          key(SDL_KEYUP, SDLK_LCTRL), text_input("v")},
         U"v"},
    };
    for (const Case& c : cases) {
        // A new recorder and a new window for each case, so no held key or typed text leaks into
        // the next one.
        Recorder app;
        auto result = run(app, [&](Recorder& a) {
            push_then_mark(c.events);
            seen(a, F5_DOWN);
        });
        ASSERT_TRUE(result) << result.error().to_text();
        EXPECT_EQ(typed(all_events(app)), c.typed) << c.name;
    }
}

// SDL gives fractions of the window: 0.25 and 0.5 of 200 x 120 are 50 and 60, and 0.5 and 0.75 are
// 100 and 90. The zoom is 1, so these values reach the application unchanged.
TEST_F(UiShellWindow, TouchesReachTheInputInWindowPixels) {
    Recorder app;
    auto finger = [](Uint32 type, float x, float y) {
        SDL_Event e{};
        e.type = type;
        // The expected touches carry the same id, which ties the three phases to one finger.
        e.tfinger.fingerId = 7;
        e.tfinger.x = x;
        e.tfinger.y = y;
        return e;
    };
    auto result = run(app, [&](Recorder& a) {
        const SDL_Event fingers[] = {finger(SDL_FINGERDOWN, 0.25f, 0.5f),
                                     finger(SDL_FINGERMOTION, 0.5f, 0.75f),
                                     finger(SDL_FINGERUP, 0.5f, 0.75f)};
        push_then_mark(fingers);
        seen(a, F5_DOWN);
    });
    ASSERT_TRUE(result) << result.error().to_text();
    std::vector<ev::Touch> touches;
    for (const auto& e : all_events(app))
        if (const auto* t = std::get_if<ev::Touch>(&e)) touches.push_back(*t);
    using engine_input::TouchPhase;
    EXPECT_EQ(touches, (std::vector<ev::Touch>{{7, TouchPhase::Started, 50, 60},
                                               {7, TouchPhase::Moved, 100, 90},
                                               {7, TouchPhase::Ended, 100, 90}}));
}

// The next frame shuts down SDL's event subsystem, so the following wait returns 0 with an error.
// The loop must end with that error and not take it for a quiet moment.
TEST_F(UiShellWindow, AnEventLoopThatFailsEndsTheWindowWithTheReport) {
    Recorder app;
    // Started before the window runs, because the notice about the written report goes to stderr
    // before `run` returns.
    testing::internal::CaptureStderr();
    auto result = run(app, [&](Recorder& a) {
        a.stop_events.store(true);
        wake(a);
        // A loop that took the failure for "no event" would never end: its events come back and
        // it is told to quit, so the test reports instead of waiting forever.
        const auto until = Clock::now() + std::chrono::seconds(20);
        while (!a.ended.load() && Clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // Only reached when the loop did not stop by itself. The subsystem has to be started again
        // first, or the quit event could not be queued.
        if (!a.ended.load()) {
            SDL_InitSubSystem(SDL_INIT_EVENTS);
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            SDL_PushEvent(&quit);
        }
    });
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, engine_core::ErrorCode::WINDOW_UNAVAILABLE);
    EXPECT_THAT(result.error().message, testing::StartsWith("the UI event loop ended badly: "));
    EXPECT_NE(result.error().message, "the UI event loop ended badly: ");  // with the reason
    EXPECT_TRUE(result.error().hint);
    EXPECT_NE(err.find("written to "), std::string::npos) << err;
}

// Only needs SDL's video subsystem, which owns the clipboard, and a small display. No window or
// loop is involved.
class Clipboard : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    }
    // Pairs with the init in `SetUp`.
    void TearDown() override { SDL_QuitSubSystem(SDL_INIT_VIDEO); }

    WindowServer server{"64x64x24"};
};

// Control characters are dropped wherever they stand, and a character above U+FFFF must arrive as
// one typed character and not as two halves.
TEST_F(Clipboard, PastesEveryCharacterButControlCharacters) {
    struct Case {
        const char* clipboard;
        std::u32string typed;
    };
    const Case cases[] = {
        {"zwei\nZeilen", U"zweiZeilen"},
        {"\tTab\r\n", U"Tab"},
        {"a\xF0\x9F\x98\x80"
         "b",
         U"a\U0001F600b"},                      // one character above U+FFFF
        {"\x7F\xC2\x85\xC2\xA0x", U"\u00A0x"},  // DEL and NEL go, a no-break space stays
        {"", U""},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(SDL_SetClipboardText(c.clipboard), 0) << SDL_GetError();
        engine_input::InputState input;
        // Holds Control down, as during a real Ctrl+V, to show that the pasted characters are
        // typed all the same. This press is the one extra event in the count below.
        input.apply(ev::KeyDown{engine_input::Key::Kind::Control});
        shell::paste_clipboard_into(input);
        EXPECT_EQ(typed(input.events), c.typed) << c.clipboard;
        EXPECT_EQ(input.events.size(), 1 + c.typed.size()) << c.clipboard;  // only the texts were added
    }
}

// The frame that loses the device is still recorded; `draw` then notices the loss and stops the
// loop. One more recorded frame would mean the window kept drawing on a dead device.
TEST_F(UiShellWindow, ALostGpuDeviceEndsTheWindowWithTheReport) {
    Recorder app;
    testing::internal::CaptureStderr();
    auto result = run(app, [&](Recorder& a) {
        a.lose_device.store(true);
        const std::size_t before = frame_count(a);
        wake(a);
        frames_beyond(a, before);
        // Later wakes find the loop ended, or would keep a window that ignored the loss drawing.
        for (int i = 0; i < 5; ++i) {
            wake(a);
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
        }
    });
    const std::string err = testing::internal::GetCapturedStderr();
    // Fails first if the loss could not be simulated, as the checks after it would then mean
    // nothing.
    ASSERT_TRUE(app.lost_in_frame);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, engine_core::ErrorCode::GPU_DEVICE_LOST);
    EXPECT_EQ(app.frames.size(), *app.lost_in_frame + 1);  // the frame that lost it was the last
    EXPECT_NE(err.find("written to "), std::string::npos) << err;
}

// A default-made waker has no channel. An application may call it before it has been given a real
// one.
TEST(UiWakerAlone, AWakeWithoutALoopDoesNothing) {
    UiWaker unset;
    unset.wake();
}

}  // namespace
}  // namespace engine_app
