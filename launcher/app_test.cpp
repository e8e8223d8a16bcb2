/*
 * Drives the launcher without a window: the tests feed frame() pointer positions and events, or
 * call activate() and start_game(), and then look at the draw list, the shared state, the settings
 * file and the traces of the started program. The fixture keeps its own pointer to the shared
 * state, which lets a test set up a status and read the outcome under the same mutex the launcher
 * uses. Work that ends in another thread or process is polled with an upper bound, so a failure
 * ends the test instead of hanging it.
 */
#include "launcher/app.hpp"
#include "launcher/offline_clients_test.hpp"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "build_paths.hpp"
#include "engine/test_support/scoped_env.hpp"
#include "engine/test_support/temp_dir.hpp"
#include "engine/ui/layout.hpp"
#include "launcher/localization.hpp"
#include "launcher/pages.hpp"
#include "launcher/talvex.hpp"
#include "update_core/journal.hpp"
#include "update_core/lock.hpp"
#include "update_core/road.hpp"

namespace launcher {
namespace {

namespace ev = engine_input::event;
namespace st = state::status;
using engine_input::InputState;
using engine_input::MouseButton;
using engine_test_support::ScopedEnv;
using engine_test_support::TempDir;
using home::HomeAction;

class LauncherAppTest : public ::testing::Test {
protected:
    // Builds an app over the fixture's directory with a new shared state. The state member then
    // points to that new state, so after a second call status() and centre_of() speak of the
    // second app.
    std::unique_ptr<LauncherApp> make(std::filesystem::path game_exe, bool keep_open = false) {
        auto shared = std::make_shared<SharedState>();
        shared->state.version = "1.0";
        shared->state.status = st::Ready{};
        state = shared;
        engine_core::Localization loc = localization::embedded_localization();
        config::LauncherConfig config;
        config.title = "Kalmor";
        config.update_source = "http://localhost";  // refused at once: updates fall back to the game program
        settings::Settings s;
        s.nach_start_offen = keep_open;
        engine_ui::Ui ui(ui::build_root(shared->state, config.title, loc, std::nullopt),
                         engine_ui::Theme::dark());
        // The launcher compares these boxes with the settings in each page frame and saves on a
        // difference. Without the same start values the first page frame would write a settings
        // file no test asked for.
        ui.set_checked("opt_auto_update", s.auto_update);
        ui.set_checked("opt_nach_start_offen", s.nach_start_offen);
        // The values follow the field order of LauncherParts; threads is left out and keeps its
        // default. The update client names a program "fehlt" that is not in the directory, so a
        // run that falls back to it ends in an error.
        return std::make_unique<LauncherApp>(
            LauncherParts{{std::nullopt, std::nullopt, true},
                          std::move(ui),
                          config,
                          game_exe,
                          std::make_shared<clients::OfflineFeedbackClient>(),
                          s,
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

    // The centre of the first home target of that action in the app's current view.
    std::pair<std::int32_t, std::int32_t> centre_of(const HomeAction& action) {
        // Composes the home screen a second time rather than asking the app for its targets.
        // Title, version and the size 1100 by 680 repeat what make() and frame() use; if one side
        // changes alone, the computed points may miss the targets.
        config::LauncherConfig config;
        config.title = "Kalmor";
        talvex::TalvexConfig view;
        {
            std::lock_guard lock(state->mutex);
            view = talvex::build_talvex_config(config, state->state, "0.2.0", "home");
        }
        for (const home::HomeHit& h : home::compose_home(view, {}, true, 1100, 680).hits)
            if (h.action == action)
                return {h.x + static_cast<std::int32_t>(h.w / 2), h.y + static_cast<std::int32_t>(h.h / 2)};
        ADD_FAILURE() << "no such target";
        // ADD_FAILURE marks the test as failed but lets it run on, so a point is still needed.
        return {0, 0};
    }

    std::vector<engine_render::Overlay> frame(LauncherApp& app, std::pair<std::int32_t, std::int32_t> at,
                                              std::vector<engine_input::InputEvent> events) {
        InputState input;
        input.pointer = at;
        input.events = std::move(events);
        return app.frame(input, {}, 1100, 680, 1.0f);
    }

    // Press and release come in two frames, as the app keeps the pressed target between them. The
    // action runs within the second frame, and a switched view is drawn from the next one on.
    void click(LauncherApp& app, const HomeAction& action) {
        const auto at = centre_of(action);
        frame(app, at, {ev::MouseDown{MouseButton::Left}});
        frame(app, at, {ev::MouseUp{MouseButton::Left}});
    }

    // The app after an update run through a game program without the update plug-in, which fails
    // with the launcher's own text.
    std::unique_ptr<LauncherApp> after_failed_run() {
        // Both variables hold just for this helper; the run below happens in this thread and is
        // over before they are restored.
        ScopedEnv no_report("TEST_GAME_REPORT", nullptr);
        ScopedEnv status_two("TEST_GAME_STATUS", "2");
        auto app = make(TEST_GAME_PROGRAM);
        std::lock_guard lock(state->mutex);
        clients::run_update_into(state->state,
                                 update::SubprocessUpdateClient(TEST_GAME_PROGRAM, dir.path().string()));
        return app;
    }

    // Returns a copy made under the lock, so a test can inspect it while a background run goes on.
    // Call it without holding the mutex.
    state::UpdateStatus status() {
        std::lock_guard lock(state->mutex);
        return state->state.status;
    }

    TempDir dir{"launcher-app", ENGINE_BINARY_DIR};
    // Uses dir in its initialiser, so dir has to be declared before it. The game program writes
    // its record to this file, which the start tests read.
    ScopedEnv record{"TEST_GAME_RECORD", (dir / "ran.txt").c_str()};
    SharedStatePtr state;
};

// The reason of a failed check reaches the home card in the chosen language.
TEST_F(LauncherAppTest, TheHomeScreenWordsAFailedCheckInTheChosenLanguage) {
    auto app = make(TEST_GAME_PROGRAM);
    {
        std::lock_guard lock(state->mutex);
        // Takes the state through a check that ends in an error, which leaves the failure the home
        // screen words.
        state->state.begin_check();
        state->state.finish_update(std::unexpected(clients::LauncherError{"keine Verbindung"}));
    }
    // Draws a new frame at each call, so a language chosen in between is seen. The text must match
    // one drawn item exactly.
    auto shown = [&](std::string_view wanted) {
        for (const engine_render::Overlay& o : frame(*app, {0, 0}, {}))
            if (const auto* t = std::get_if<engine_render::overlay::TextPx>(&o); t && t->text == wanted)
                return true;
        return false;
    };
    EXPECT_TRUE(shown("Error: keine Verbindung"));
    EXPECT_TRUE(shown("Update state unknown"));
    EXPECT_FALSE(shown("Everything is up to date"));
    app->activate("lang_de", true);
    EXPECT_TRUE(shown("Fehler: keine Verbindung"));
}

// With an update source but a game program without the update plug-in, the run through the game
// program fails with the launcher's own text, and the card words it in the interface's language.
TEST_F(LauncherAppTest, TheCardWordsTheGameProgramsFailureInTheChosenLanguage) {
    auto app = after_failed_run();
    auto shown = [&](std::string_view wanted) {
        for (const engine_render::Overlay& o : frame(*app, {0, 0}, {}))
            if (const auto* t = std::get_if<engine_render::overlay::TextPx>(&o); t && t->text == wanted)
                return true;
        return false;
    };
    // The card wraps the reason into lines of its width; these are the lines' first words.
    std::string english, german;
    // Collects the texts at x 48 with y from 386 to 547, where the card draws its reason at this
    // window size, and joins the wrapped lines with one blank. A changed card layout needs new
    // bounds here.
    const auto reason = [&] {
        std::string all;
        for (const engine_render::Overlay& o : frame(*app, {0, 0}, {}))
            if (const auto* t = std::get_if<engine_render::overlay::TextPx>(&o);
                t && t->x == 48 && t->y >= 386 && t->y < 548)
                all += (all.empty() ? "" : " ") + t->text;
        return all;
    };
    EXPECT_TRUE(shown("Update state unknown"));
    english = reason();
    app->activate("lang_de", true);
    german = reason();
    // Whole sentences are compared, so a lost or doubled line would show. The part after the last
    // colon is the same in both languages.
    EXPECT_EQ(english,
              "Error: the game program's answer to 'launch --json' is not valid JSON: noise on the error "
              "stream");
    EXPECT_EQ(german,
              "Fehler: Antwort des Spiel-Programms auf 'launch --json' ist kein gültiges JSON: noise on the "
              "error stream");
}

// The pages word the same failure in the interface's language too, in a banner whose box holds
// every line the text is drawn in, above the header.
TEST_F(LauncherAppTest, EveryPageWordsTheGameProgramsFailureInTheChosenLanguageInsideItsBanner) {
    auto app = after_failed_run();
    const std::pair<const char*, const char*> wanted[] = {
        {"en",
         "Error: the game program's answer to 'launch --json' is not valid JSON: noise on the error "
         "stream"},
        {"de",
         "Fehler: Antwort des Spiel-Programms auf 'launch --json' ist kein gültiges JSON: noise on the "
         "error stream"},
    };
    for (const char* tab : {"news", "options", "feedback", "guide"}) {
        // Tabs are clicked on the home screen, so each round must begin there; the Escape at the
        // end of the loop body provides that.
        click(*app, {HomeAction::Tab{tab}});
        ASSERT_EQ(app->active_tab(), tab);
        for (const auto& [language, text] : wanted) {
            // No extra frame is needed: the page frame rebuilds its tree before it draws, so the
            // next one is already in this language.
            app->activate(std::string("lang_") + language, true);
            const auto items = frame(*app, {0, 0}, {});
            // The banner's lines, each a text of its own, and the last fill before them.
            std::vector<const engine_render::overlay::Text*> lines;
            const engine_render::overlay::Rect* box = nullptr;
            std::optional<std::int32_t> header_y;
            std::string joined;
            for (const engine_render::Overlay& o : items) {
                const auto* line = std::get_if<engine_render::overlay::Text>(&o);
                // A text counts as the next line if the sentence so far, a blank and the text
                // still begin the wanted sentence. With "Error: the game" collected, "program's
                // answer" would go on and "Version" would not. Once the sentence is complete,
                // nothing more is added.
                if (joined != text && line != nullptr &&
                    std::string_view(text).starts_with(joined + (joined.empty() ? "" : " ") + line->text)) {
                    joined += (joined.empty() ? "" : " ") + line->text;
                    lines.push_back(line);
                } else if (joined != text) {
                    // Another item in between breaks the run, so lines count only when drawn one
                    // after the other. The last rectangle before the full run stays in box, as
                    // this branch is not entered afterwards.
                    joined.clear();
                    lines.clear();
                    if (const auto* r = std::get_if<engine_render::overlay::Rect>(&o)) box = r;
                }
                std::visit(
                    [&](const auto& i) {
                        // Takes each kind of overlay that has a text and a y, so the header is
                        // found whichever text type draws it.
                        if constexpr (requires { std::string_view(i.text), i.y; })
                            if (std::string_view(i.text).starts_with("Version")) header_y = i.y;
                    },
                    o);
            }
            // The wanted text is not empty, so passing this also guarantees at least one line for
            // the front and back reads below.
            ASSERT_EQ(joined, text) << tab << " " << language;
            ASSERT_NE(box, nullptr);
            ASSERT_TRUE(header_y) << tab;
            // With a single line the checks on spacing would prove nothing; the sentence has to
            // wrap.
            EXPECT_GE(lines.size(), 2u);
            const engine_ui::Theme& theme = app->ui().theme;
            const auto line_height = static_cast<std::int32_t>(engine_ui::line_height(theme));
            for (std::size_t i = 0; i < lines.size(); ++i) {
                EXPECT_EQ(lines[i]->font, theme.font);  // not the bitmap font of a wrapped label
                if (i > 0) {
                    // Strictly more than a line height: with height 20 and a line at y 100, the
                    // next must start at 121 or lower.
                    EXPECT_GT(lines[i]->y, lines[i - 1]->y + line_height);  // apart
                }
            }
            // The last line's y is its top, so one line height is added before it is compared with
            // the box's lower edge.
            const std::int32_t text_end = lines.back()->y + line_height;
            const std::int32_t box_end = box->y + static_cast<std::int32_t>(box->height);
            EXPECT_LE(box->y, lines[0]->y);
            EXPECT_LE(text_end, box_end) << tab << " " << language;
            EXPECT_LT(box_end, *header_y) << tab << " " << language;
        }
        // Back to English and to the home screen, so that the next tab starts from the same view
        // as the first.
        app->activate("lang_en", true);
        frame(*app, {0, 0}, {ev::KeyDown{engine_input::Key::Kind::Escape}});
    }
}

TEST_F(LauncherAppTest, AClickNeedsPressAndReleaseOnTheSameTarget) {
    auto app = make(TEST_GAME_PROGRAM);
    frame(*app, centre_of({HomeAction::Quit{}}), {ev::MouseDown{MouseButton::Left}});
    // The release lands on a different target than the press, so neither Quit nor the tab may act.
    // It also clears the stored press, and the full click below starts afresh.
    frame(*app, centre_of({HomeAction::Tab{"news"}}), {ev::MouseUp{MouseButton::Left}});
    EXPECT_FALSE(app->should_close());
    EXPECT_EQ(app->active_tab(), "home");
    click(*app, {HomeAction::Quit{}});
    EXPECT_TRUE(app->should_close());
}

TEST_F(LauncherAppTest, TabsSwitchViewAndPageAndEscapeLeadsHome) {
    auto app = make(TEST_GAME_PROGRAM);
    click(*app, {HomeAction::Tab{"options"}});
    EXPECT_EQ(app->active_tab(), "options");
    EXPECT_EQ(state->state.page, state::Page::Options);
    // The page view now; Escape leads home again, and on home it does nothing.
    const auto items = frame(*app, {0, 0}, {});
    EXPECT_FALSE(items.empty());
    frame(*app, {0, 0}, {ev::KeyDown{engine_input::Key::Kind::Escape}});
    EXPECT_EQ(app->active_tab(), "home");
    frame(*app, {0, 0}, {ev::KeyDown{engine_input::Key::Kind::Escape}});
    EXPECT_EQ(app->active_tab(), "home");

    // Navigation inside the page tree sets the shared page even though the active tab is "home" at
    // this point.
    app->activate("nav_feedback", true);
    std::lock_guard lock(state->mutex);
    EXPECT_EQ(state->state.page, state::Page::Feedback);
}

TEST_F(LauncherAppTest, UpdateClicksStartARunOnlyFromAQuietStatus) {
    auto app = make(TEST_GAME_PROGRAM);
    {
        std::lock_guard lock(state->mutex);
        state->state.status = st::Checking{};
    }
    click(*app, {HomeAction::UpdateAll{}});
    EXPECT_EQ(status(), state::UpdateStatus{st::Checking{}});  // nothing started: it would end in Error

    {
        std::lock_guard lock(state->mutex);
        // The old message "alt" lets the loop below tell the error of the new run from the one set
        // here.
        state->state.status = st::Error{"alt"};
    }
    click(*app, {HomeAction::UpdateAll{}});
    state::UpdateStatus seen = status();
    // Waits at most 500 times 10 ms, five seconds, for the background run to replace the old
    // error. In between the status may pass through other values, which the loop skips.
    for (int i = 0;
         i < 500 && !(std::holds_alternative<st::Error>(seen) && std::get<st::Error>(seen).message != "alt");
         ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        seen = status();
    }
    ASSERT_TRUE(std::holds_alternative<st::Error>(seen));
    // Nothing answers at the update source, so the run falls back to the program "fehlt", which
    // does not exist. The rest of the message is left open.
    EXPECT_THAT(std::get<st::Error>(seen).message, testing::StartsWith("Spiel-Programm nicht gefunden"));
}

TEST_F(LauncherAppTest, StartingTheGameClosesTheWindowUnlessItStaysOpen) {
    auto app = make(TEST_GAME_PROGRAM);
    click(*app, {HomeAction::Start{}});
    EXPECT_TRUE(app->should_close());
    EXPECT_EQ(status(), state::UpdateStatus{st::Starting{}});

    // A second app with its own state; from here on status() reads that one.
    auto open = make(TEST_GAME_PROGRAM, /*keep_open=*/true);
    open->start_game();
    EXPECT_FALSE(open->should_close());
    EXPECT_EQ(status(), state::UpdateStatus{st::Ready{}});  // not left in Starting

    // Up to half a minute: two programs start, and on a loaded machine a start can take seconds.
    std::string ran;
    // Each start records three lines, cwd, restarted and args, so six line ends mean that both
    // programs have written theirs.
    for (int i = 0; i < 3000 && std::count(ran.begin(), ran.end(), '\n') < 6; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ran = dir.read("ran.txt");
    }
    // The launcher starts the game in the folder of its program, not in the fixture's directory.
    const std::string game_dir = std::filesystem::path(TEST_GAME_PROGRAM).parent_path().string();
    EXPECT_EQ(ran, "cwd=" + game_dir + "\nrestarted=(unset)\nargs=\n" + "cwd=" + game_dir +
                       "\nrestarted=(unset)\nargs=\n");
}

// Before the game starts, a swap that a killed update left is finished: the game never runs on
// a mix of two releases, and not at all while the swap cannot be finished.
TEST_F(LauncherAppTest, StartingTheGameFinishesAKilledUpdateFirst) {
    update_core::Journal journal;
    // Two changes stopped halfway: a.txt is already new with its old file kept beside it, while
    // b.txt is still old with its download waiting.
    journal.changes = {{"a.txt", "a.txt.update-download", "a.txt.old-update", false},
                       {"b.txt", "b.txt.update-download", "b.txt.old-update", false}};
    dir.write("a.txt", "new a");  // swapped in, the old one kept beside it
    dir.write("a.txt.old-update", "old a");
    dir.write("b.txt", "old b");  // killed before its rename
    dir.write("b.txt.update-download", "new b");
    ASSERT_TRUE(update_core::OpenJournal::write(dir.path(), journal));  // left as the process died

    // The program lies outside dir, but the launcher holds and repairs the directory given as
    // game_dir, which is dir.
    auto app = make(TEST_GAME_PROGRAM, /*keep_open=*/true);
    app->start_game();
    EXPECT_EQ(status(), state::UpdateStatus{st::Ready{}});
    // The swap is ended by going back: a.txt gets its kept file again and b.txt stays as it was,
    // so both belong to the old release.
    EXPECT_EQ(dir.read("a.txt"), "old a");
    EXPECT_EQ(dir.read("b.txt"), "old b");
    for (const char* gone : {"a.txt.old-update", "b.txt.update-download", ".update-journal.ron"})
        EXPECT_FALSE(std::filesystem::exists(dir / gone)) << gone;

    // The game started holds the installation until it ends.
    bool ended = false;
    for (int i = 0; i < 6000 && !ended; ++i) {
        // The lock taken here is a temporary and is released at the end of the statement, so the
        // next start does not run into it. The loop waits up to a minute for the first game to
        // end.
        ended = update_core::InstallationLock::take(dir.path()).has_value();
        if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(ended);
    // A journal whose target "../x" leads out of the installation cannot be finished, so this
    // start must be refused.
    dir.write(".update-journal.ron", "(changes: [(target: \"../x\")], made: [])");
    app->start_game();
    // Read before the mutex is locked below, because status() locks it too.
    const auto s = status();
    ASSERT_TRUE(std::holds_alternative<st::Error>(s));
    EXPECT_THAT(std::get<st::Error>(s).message, testing::HasSubstr("cannot finish the interrupted update"));
    // The home screen, where START was pressed, shows why and what to do.
    std::lock_guard lock(state->mutex);
    const auto view = talvex::build_talvex_config(config::LauncherConfig{}, state->state, "0.9", "home");
    // A refused start is stored as the check failure, which is what makes the home view show a
    // reason at all.
    ASSERT_TRUE(view.check_failed);
    EXPECT_THAT(*view.check_failed, testing::HasSubstr("remove that file and update again"));
}

// While an update of the installation runs, START starts nothing and says why: not even a
// journal it left is touched.
TEST_F(LauncherAppTest, StartingTheGameWaitsForNoUpdateAndStartsNoneWhileOneRuns) {
    update_core::Journal journal;
    journal.changes = {{"a.txt", "a.txt.update-download", "a.txt.old-update", false}};
    dir.write("a.txt", "new a");
    dir.write("a.txt.old-update", "old a");
    ASSERT_TRUE(update_core::OpenJournal::write(dir.path(), journal));
    // The test itself plays the running update and keeps the lock to its end, which is why the
    // expected message names this process.
    auto update = update_core::InstallationLock::take(dir.path());
    ASSERT_TRUE(update);
    // Taken after the journal and the lock are in place, so any later difference comes from the
    // start attempt.
    const auto tree = engine_test_support::tree_snapshot(dir.path());

    auto app = make(TEST_GAME_PROGRAM, /*keep_open=*/true);
    app->start_game();
    const auto s = status();
    ASSERT_TRUE(std::holds_alternative<st::Error>(s));
    EXPECT_THAT(std::get<st::Error>(s).message,
                testing::HasSubstr("another update of this installation is running (process " +
                                   std::to_string(::getpid()) + "); nothing was changed"));
    EXPECT_FALSE(app->should_close());
    EXPECT_EQ(engine_test_support::tree_snapshot(dir.path()), tree);
    EXPECT_FALSE(std::filesystem::exists(dir / "ran.txt"));
}

// The game START started keeps the installation held for its life, beyond the launcher's: an
// update of it is refused until the game ends, not swapped in under it.
TEST_F(LauncherAppTest, AnUpdateIsRefusedWhileTheGameStartStartedRuns) {
    ASSERT_EQ(::mkfifo((dir / "gate").c_str(), 0600), 0);
    // The script creates "started" in its working directory, which is dir, and then waits at the
    // pipe until a line arrives. That gives a game that runs exactly as long as the test wants.
    dir.write("game.sh", "#!/bin/sh\n: > started\nread line < gate\n");
    std::filesystem::permissions(dir / "game.sh", std::filesystem::perms::owner_all);
    // A failed check still lets the game end.
    struct EndsTheGame {
        std::filesystem::path gate;
        ~EndsTheGame() {
            // With O_NONBLOCK the open fails at once if nobody reads the pipe, instead of
            // blocking. That matters when the game did not start, and at the end of the test, when
            // this runs a second time after the game is gone.
            const int fd = ::open(gate.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                (void)::write(fd, "end\n", 4);
                ::close(fd);
            }
        }
    } ends{dir / "gate"};
    {
        // The app lives only in this block, so the hold checked below can no longer come from the
        // launcher.
        auto app = make(dir / "game.sh");
        app->start_game();
        EXPECT_TRUE(app->should_close());
    }
    for (int i = 0; i < 6000 && !std::filesystem::exists(dir / "started"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Without this the refusal below would not be known to come from a running game.
    ASSERT_TRUE(std::filesystem::exists(dir / "started")) << "the game never started";

    const auto update = update_core::hold_installation(dir.path());
    ASSERT_FALSE(update);
    EXPECT_EQ(update.error().message,
              "the game is running from this installation; end it first; nothing was changed");

    // The game ends; its hold goes with it.
    { const EndsTheGame now{dir / "gate"}; }
    // The script needs a moment to end after its line, so the hold is tried again for up to a
    // minute. Each successful try is released at once.
    bool held = false;
    for (int i = 0; i < 6000 && !held; ++i) {
        held = update_core::hold_installation(dir.path()).has_value();
        if (!held) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(held);
}

TEST_F(LauncherAppTest, AMissingGameShowsTheLocalisedErrorAndStaysOpen) {
    // The directory has no interrupted update, so the hold succeeds and the failure comes from
    // starting the missing program. keep_open is off, so the window stays open just because the
    // start failed.
    auto app = make(dir / "kein-spiel");
    app->start_game();
    EXPECT_FALSE(app->should_close());
    const auto s = status();
    ASSERT_TRUE(std::holds_alternative<st::Error>(s));
    // The reason after the colon comes from the system, so the comparison ends before it.
    EXPECT_THAT(std::get<st::Error>(s).message, testing::StartsWith("the game could not be started (" +
                                                                    (dir / "kein-spiel").string() + "): "));
}

TEST_F(LauncherAppTest, PageIdsPickNotesLanguagesAndPlayOnlyWhenAllowed) {
    auto app = make(TEST_GAME_PROGRAM);
    {
        std::lock_guard lock(state->mutex);
        // Five notes, so the valid indexes are 0 to 4.
        for (int i = 0; i < 5; ++i) state->state.patch_notes.push_back({std::to_string(i), "d", "t"});
    }
    struct Case {
        std::string id;
        std::uint64_t selected;
    };
    // The order matters, as a rejected id must keep the selection before it. After 2 is picked, 12
    // is out of range, and an empty or non-numeric index is refused; after 4, a number too large
    // for 64 bits leaves 4.
    for (const Case& c : {Case{"note_+2", 2}, Case{"note_12", 2}, Case{"note_", 2}, Case{"note_x1", 2},
                          Case{"note_4", 4}, Case{"note_99999999999999999999", 4}}) {
        app->activate(c.id, true);
        EXPECT_EQ(state->state.selected_note, c.selected) << c.id;
    }

    app->activate("lang_de", true);
    EXPECT_EQ(app->localization().current_language(), "de");
    EXPECT_EQ(dir.read("launcher-einstellungen.ron"),
              R"((auto_update:true,nach_start_offen:false,language:"de"))");
    // The file is removed first, so that a second save would be noticed by its return.
    std::filesystem::remove(dir / "launcher-einstellungen.ron");
    app->activate("lang_de", true);  // unchanged: nothing written
    EXPECT_FALSE(std::filesystem::exists(dir / "launcher-einstellungen.ron"));

    // A started game would close this window, as keep_open is off, so an open window shows that
    // the id was refused. Quitting does not depend on play being allowed.
    app->activate("spielen", false);
    EXPECT_FALSE(app->should_close());
    app->activate("beenden", false);
    EXPECT_TRUE(app->should_close());
}

TEST_F(LauncherAppTest, ChangedOptionsAreSavedAndTheTopRowsDragTheWindow) {
    auto app = make(TEST_GAME_PROGRAM);
    // Options are compared and saved in page frames only, so the app has to leave the home screen
    // first.
    click(*app, {HomeAction::Tab{"options"}});
    app->ui().set_checked("opt_nach_start_offen", true);
    // One frame without events is enough to notice the changed box and write the file.
    frame(*app, {0, 0}, {});
    EXPECT_TRUE(app->settings().nach_start_offen);
    EXPECT_EQ(dir.read("launcher-einstellungen.ron"),
              R"((auto_update:true,nach_start_offen:true,language:"en"))");
    // Row 51 is the last that drags and row 52 the first that does not, whatever the x.
    EXPECT_TRUE(app->title_bar_hit(900, 51));
    EXPECT_FALSE(app->title_bar_hit(0, 52));
}

}  // namespace
}  // namespace launcher
