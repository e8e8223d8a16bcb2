// The launcher in a real window under a test X server, driven by scripted SDL input.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <variant>

#include "engine/app/clipboard.hpp"
#include "engine/test_support/temp_dir.hpp"
#include "engine/test_support/xvfb.hpp"
#include "launcher/app.hpp"
#include "launcher/localization.hpp"
#include "launcher/offline_clients_test.hpp"
#include "launcher/pages.hpp"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace launcher {
namespace {

namespace ov = engine_render::overlay;
using engine_test_support::TempDir;
using engine_test_support::WindowServer;
using home::HomeAction;
using namespace std::chrono_literals;

void push_motion(std::int32_t x, std::int32_t y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    SDL_PushEvent(&e);
}

SDL_Event button_event(Uint32 type, std::int32_t x, std::int32_t y) {
    SDL_Event b{};
    b.type = type;
    b.button.button = SDL_BUTTON_LEFT;
    b.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    b.button.x = x;
    b.button.y = y;
    return b;
}

void push_button(Uint32 type, std::int32_t x, std::int32_t y) {
    SDL_Event b = button_event(type, x, y);
    SDL_PushEvent(&b);
}

// Forwards to the launcher and keeps what the last frame drew, for the script to aim at.
class Observed final : public engine_app::UiApp {
public:
    explicit Observed(LauncherApp& a) : app(a) {}
    std::vector<engine_render::Overlay> frame(const engine_input::InputState& input,
                                              const engine_render::UiFrame& ui, std::uint32_t w,
                                              std::uint32_t h, float scale) override {
        auto items = app.frame(input, ui, w, h, scale);
        std::lock_guard lock(mutex);
        last = items;
        tab = app.active_tab();
        feedback_text = std::string(app.ui().text("feedback"));
        key_of_feedback = app.ui().state.u32_for("feedback");
        key_of_send = app.ui().state.u32_for("feedback_senden");
        pointer = input.pointer;
        drawn.clear();
        for (const auto& item : items)
            std::visit(
                [&](const auto& i) {
                    using T = std::decay_t<decltype(i)>;
                    if constexpr (std::is_same_v<T, ov::HitRect>) {
                        if (i.id < app.ui().state.ids.size())
                            drawn.push_back({app.ui().state.ids[i.id],
                                             {i.x + static_cast<std::int32_t>(i.width / 2),
                                              i.y + static_cast<std::int32_t>(i.height / 2)}});
                    } else if constexpr (requires { std::string_view(i.text); }) {
                        drawn.push_back({std::string(i.text), {0, 0}});
                    }
                },
                item);
        for (const engine_input::InputEvent& e : input.events)
            if (std::holds_alternative<engine_input::event::MouseUp>(e)) ++releases;
        closing = app.should_close();
        ++frames;
        return items;
    }
    bool should_close() override { return app.should_close(); }
    bool title_bar_hit(std::int32_t x, std::int32_t y) override { return app.title_bar_hit(x, y); }
    void set_waker(engine_app::UiWaker w) override { app.set_waker(std::move(w)); }

    LauncherApp& app;
    std::mutex mutex;
    std::vector<engine_render::Overlay> last;
    std::string tab;
    std::string feedback_text;
    std::optional<std::uint32_t> key_of_feedback, key_of_send;
    std::pair<std::int32_t, std::int32_t> pointer{0, 0};
    // The last frame's hit regions by id (with their centres) and its texts.
    std::vector<std::pair<std::string, std::pair<std::int32_t, std::int32_t>>> drawn;
    int frames = 0;
    int releases = 0;  // mouse button releases the frames have seen
    bool closing = false;

    // Waits until a frame shows what `seen` asks for, up to ten seconds: on a loaded machine a
    // frame of the software renderer can take longer than any fixed pause, and a script that read
    // the state after one would read it before the frame that changes it.
    template <class Seen>
    void wait_until(Seen seen) {
        for (int i = 0; i < 500; ++i) {
            {
                std::lock_guard lock(mutex);
                if (seen()) return;
            }
            std::this_thread::sleep_for(20ms);
        }
    }

    // Where the last frame drew `what`, once one did: the centre of a hit region of that id, or
    // (0, 0) for a text. Nothing when no frame shows it within ten seconds.
    std::optional<std::pair<std::int32_t, std::int32_t>> wait_drawn(std::string_view what) {
        for (int i = 0; i < 500; ++i) {
            {
                std::lock_guard lock(mutex);
                for (const auto& [name, centre] : drawn)
                    if (name == what) return centre;
            }
            std::this_thread::sleep_for(20ms);
        }
        return std::nullopt;
    }

    // A left click at (x, y), pressed only once a frame saw the pointer there: the X server's own
    // pointer report from the window's mapping may arrive after a scripted move.
    void click(std::int32_t x, std::int32_t y) {
        point_at(x, y);
        int released = 0;
        {
            std::lock_guard lock(mutex);
            released = releases;
        }
        push_button(SDL_MOUSEBUTTONDOWN, x, y);
        std::this_thread::sleep_for(60ms);
        push_button(SDL_MOUSEBUTTONUP, x, y);
        // Done once a frame has handled the release, so that what the script sends next comes after
        // the click.
        wait_until([&] { return releases > released || closing; });
    }

    // Press and release queued at once, so that one frame sees both and no later input follows:
    // a quick click on a slow machine.
    void quick_click(std::int32_t x, std::int32_t y) {
        point_at(x, y);
        SDL_Event both[] = {button_event(SDL_MOUSEBUTTONDOWN, x, y), button_event(SDL_MOUSEBUTTONUP, x, y)};
        SDL_PeepEvents(both, 2, SDL_ADDEVENT, 0, 0);
    }

    void point_at(std::int32_t x, std::int32_t y) {
        for (int i = 0; i < 100; ++i) {
            push_motion(x, y);
            std::this_thread::sleep_for(50ms);
            std::lock_guard lock(mutex);
            if (pointer == std::pair{x, y}) break;
        }
    }
};

void push_key(SDL_Keycode key, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = key;
    SDL_PushEvent(&e);
    std::this_thread::sleep_for(60ms);
}

void push_text(const char* text) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::strncpy(e.text.text, text, sizeof e.text.text - 1);
    SDL_PushEvent(&e);
    std::this_thread::sleep_for(100ms);
}

class LauncherWindow : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(server.display().empty()) << "Xvfb did not start"; }

    std::unique_ptr<LauncherApp> make() {
        shared->state.version = "1.0";
        shared->state.status = state::status::Ready{};
        engine_core::Localization loc = localization::embedded_localization();
        config.title = "Kalmor";
        engine_ui::Ui ui(ui::build_root(shared->state, config.title, loc, std::nullopt),
                         branding::theme_from_config(config));
        return std::make_unique<LauncherApp>(
            LauncherParts{{std::nullopt, std::nullopt, true},
                          std::move(ui),
                          config,
                          dir / "kein-spiel",
                          std::make_shared<clients::OfflineFeedbackClient>(),
                          settings::Settings{},
                          dir / "launcher-einstellungen.ron",
                          std::move(loc),
                          "0.2.0",
                          update::SubprocessUpdateClient((dir / "fehlt").string(), dir.path().string()),
                          dir.path(),
                          {},
                          std::nullopt,
                          shared,
                          std::make_shared<WakerSlot>()});
    }

    // The centre of a home target in the launcher's current view.
    std::pair<std::int32_t, std::int32_t> home_target(const HomeAction& action) {
        talvex::TalvexConfig view;
        {
            std::lock_guard lock(shared->mutex);
            view = talvex::build_talvex_config(config, shared->state, "0.2.0", "home");
        }
        for (const home::HomeHit& h : home::compose_home(view, {}, true, 1100, 680).hits)
            if (h.action == action)
                return {h.x + static_cast<std::int32_t>(h.w / 2), h.y + static_cast<std::int32_t>(h.h / 2)};
        ADD_FAILURE() << "no home target";
        return {0, 0};
    }

    // The centre of the page node with that key, once a frame drew it.
    static std::pair<std::int32_t, std::int32_t> page_target(Observed& o,
                                                             std::optional<std::uint32_t> Observed::*key) {
        for (int i = 0; i < 100; ++i) {
            {
                std::lock_guard lock(o.mutex);
                for (const auto& item : o.last)
                    if (const auto* hit = std::get_if<ov::HitRect>(&item);
                        hit && o.*key && hit->id == *(o.*key))
                        return {hit->x + static_cast<std::int32_t>(hit->width / 2),
                                hit->y + static_cast<std::int32_t>(hit->height / 2)};
            }
            std::this_thread::sleep_for(20ms);
        }
        ADD_FAILURE() << "no page target";
        return {0, 0};
    }

    engine_core::Result<void> run(Observed& app, const std::function<void()>& script) {
        engine_app::UiWindowOptions options;
        options.title = "Kalmor";
        options.vsync = engine_gpu::VsyncMode::Immediate;
        // Set once the window has ended, so a window that ends before its first frame lets the
        // script thread go and the test reports the error instead of waiting forever.
        std::atomic<bool> ended{false};
        std::thread script_thread([&] {
            for (;;) {
                if (ended.load()) return;
                {
                    std::lock_guard lock(app.mutex);
                    if (app.frames > 0) break;
                }
                std::this_thread::sleep_for(5ms);
            }
            std::this_thread::sleep_for(400ms);
            script();
        });
#if defined(__SANITIZE_ADDRESS__)
        __lsan_disable();
#endif
        auto result = engine_app::run_ui_app(app, options, nullptr);
#if defined(__SANITIZE_ADDRESS__)
        __lsan_enable();
#endif
        ended.store(true);
        script_thread.join();
        return result;
    }

    WindowServer server{"1100x680x24"};
    TempDir dir{"launcher-window"};
    SharedStatePtr shared = std::make_shared<SharedState>();
    config::LauncherConfig config;
};

TEST_F(LauncherWindow, ScriptedInputWritesFeedbackSendsItAndQuitsFromHome) {
    auto launcher = make();
    Observed app(*launcher);
    std::string tab_after_click, text_after_typing, tab_after_escape;
    auto result = run(app, [&] {
        const auto [fx, fy] = home_target({HomeAction::Tab{"feedback"}});
        app.click(fx, fy);
        app.wait_until([&] { return app.tab == "feedback"; });
        {
            std::lock_guard lock(app.mutex);
            tab_after_click = app.tab;
        }
        const auto [tx, ty] = page_target(app, &Observed::key_of_feedback);
        app.click(tx, ty);
        push_text("Absturz ");
        push_text(
            "\xC3\xBC"
            "ber Karte");
        app.wait_until([&] { return app.feedback_text.ends_with("Karte"); });
        {
            std::lock_guard lock(app.mutex);
            text_after_typing = app.feedback_text;
        }
        const auto [sx, sy] = page_target(app, &Observed::key_of_send);
        app.click(sx, sy);
        std::this_thread::sleep_for(200ms);
        push_key(SDLK_ESCAPE, true);
        push_key(SDLK_ESCAPE, false);
        app.wait_until([&] { return app.tab == "home"; });
        {
            std::lock_guard lock(app.mutex);
            tab_after_escape = app.tab;
        }
        const auto [qx, qy] = home_target({HomeAction::Quit{}});
        app.click(qx, qy);
    });
    ASSERT_TRUE(result) << result.error().to_text();
    EXPECT_EQ(tab_after_click, "feedback");
    EXPECT_EQ(text_after_typing,
              "Absturz \xC3\xBC"
              "ber Karte");
    EXPECT_EQ(tab_after_escape, "home");
    EXPECT_TRUE(launcher->should_close());
    std::lock_guard lock(shared->mutex);
    EXPECT_EQ(shared->state.page, state::Page::Feedback);
    EXPECT_EQ(shared->state.feedback, state::FeedbackStatus{state::FeedbackStatus::Failed{"offline"}});
}

TEST_F(LauncherWindow, CtrlVPastesTheClipboardIntoTheFeedbackField) {
    // Held over the run, so the clipboard set here is still the window's.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    engine_app::clipboard::set_text("Kalmor\nstürzt ab");
    auto launcher = make();
    Observed app(*launcher);
    std::string text_after_paste;
    auto result = run(app, [&] {
        const auto [fx, fy] = home_target({HomeAction::Tab{"feedback"}});
        app.click(fx, fy);
        const auto [tx, ty] = page_target(app, &Observed::key_of_feedback);
        app.click(tx, ty);
        push_key(SDLK_LCTRL, true);
        push_key(SDLK_v, true);
        push_key(SDLK_v, false);
        push_key(SDLK_LCTRL, false);
        app.wait_until([&] { return app.feedback_text.ends_with("ab"); });
        {
            std::lock_guard lock(app.mutex);
            text_after_paste = app.feedback_text;
        }
        const auto [qx, qy] = home_target({HomeAction::Quit{}});
        push_key(SDLK_ESCAPE, true);
        push_key(SDLK_ESCAPE, false);
        app.wait_until([&] { return app.tab == "home"; });
        app.click(qx, qy);
    });
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    ASSERT_TRUE(result) << result.error().to_text();
    EXPECT_EQ(text_after_paste, "Kalmorstürzt ab");  // the line break is dropped, no "v" typed
}

// The shell draws on demand, so a click that changes the page must ask for its own frames: each
// step's result has to show with no input after the click.
// Without an update source nothing was checked: neither the card nor a row may claim that all is
// current.
TEST_F(LauncherWindow, TheUpdateCardSaysWhenNoUpdateSourceIsConfigured) {
    struct Case {
        const char* source;
        const char* headline;
        const char* not_drawn;
        const char* row;
        const char* not_row;
    };
    for (const Case& c :
         {Case{" ", "Updates not configured", "Everything is up to date", "Not checked", "Current"},
          Case{"https://updates.example/rel", "Everything is up to date", "Updates not configured", "Current",
               "Not checked"}}) {
        SCOPED_TRACE(c.source);
        config.update_source = c.source;
        auto launcher = make();
        Observed app(*launcher);
        bool headline = false, other = true, row = false, other_row = true;
        auto result = run(app, [&] {
            headline = app.wait_drawn(c.headline).has_value();
            row = app.wait_drawn(c.row).has_value();
            {
                std::lock_guard lock(app.mutex);
                const auto drawn = [&](std::string_view what) {
                    return std::any_of(app.drawn.begin(), app.drawn.end(),
                                       [&](const auto& d) { return d.first == what; });
                };
                other = drawn(c.not_drawn);
                other_row = drawn(c.not_row);
            }
            const auto [qx, qy] = home_target({HomeAction::Quit{}});
            app.click(qx, qy);
        });
        ASSERT_TRUE(result) << result.error().to_text();
        EXPECT_TRUE(headline);
        EXPECT_FALSE(other);
        EXPECT_TRUE(row);
        EXPECT_FALSE(other_row);
    }
}

TEST_F(LauncherWindow, EveryClickOnAPageShowsItsResultWithoutFurtherInput) {
    shared->state.patch_notes = {{"1.1", "2026-01-02", "Erste Notiz"}, {"1.2", "2026-02-03", "Zweite Notiz"}};
    auto launcher = make();
    Observed app(*launcher);
    struct Step {
        std::string click, then_drawn;
    };
    const std::vector<Step> steps = {
        {"note_1", "Zweite Notiz"},     {"nav_optionen", "lang_de"},  {"lang_de", "Sprache"},
        {"nav_anleitung", "Steuerung"}, {"nav_feedback", "feedback"}, {"nav_neuigkeiten", "note_0"},
    };
    std::vector<std::string> missing;
    auto result = run(app, [&] {
        const auto [nx, ny] = home_target({HomeAction::Tab{"news"}});
        app.click(nx, ny);
        for (const Step& step : steps) {
            const auto at = app.wait_drawn(step.click);
            if (!at) {
                missing.push_back(step.click);
                break;
            }
            app.quick_click(at->first, at->second);
            if (!app.wait_drawn(step.then_drawn)) {
                missing.push_back(step.then_drawn + " after " + step.click);
                break;
            }
        }
        if (const auto quit = app.wait_drawn("beenden")) app.click(quit->first, quit->second);
    });
    ASSERT_TRUE(result) << result.error().to_text();
    EXPECT_THAT(missing, ::testing::IsEmpty());
    EXPECT_TRUE(launcher->should_close());
}

}  // namespace
}  // namespace launcher
