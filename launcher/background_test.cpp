/*
 * Runs the thread bodies directly with scripted clients, and real threads only where starting or
 * joining is the point. The update fixture gives its jobs a source that the in-process updater
 * refuses, so runs reach the fallback client without a network. A small text file stands in for
 * the launcher's executable: rewriting it changes its hash, which is what decides about a restart.
 * The waker slot stays empty throughout, so `wake` does nothing here.
 */
#include "launcher/background.hpp"
#include "launcher/offline_clients_test.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

#include "engine/test_support/temp_dir.hpp"

namespace launcher {
namespace {

namespace st = state::status;
using clients::LauncherError;
using clients::UpdateResult;
using engine_test_support::TempDir;

// Rewrites the "own executable" during its run, as an update of the launcher itself would.
class ScriptedUpdate final : public clients::UpdateClient {
public:
    ScriptedUpdate(UpdateResult r, std::filesystem::path touch = {})
        : result(std::move(r)), touch_(std::move(touch)) {}
    UpdateResult run_update(const clients::StepProgress& progress) const override {
        progress(0, 1);
        // Opening the stream truncates the file, and the temporary closes it at the end of the
        // statement, so the hash taken after the run already sees the new bytes.
        if (!touch_.empty()) std::ofstream(touch_) << "neu";
        progress(1, 1);
        return result;
    }
    UpdateResult result;

private:
    std::filesystem::path touch_;
};

// Records the path and working directory of each start attempt, also of those it reports as
// failed, and launches nothing. `starts` is mutable because `start` is const in the interface.
class CountingStarter final : public restart::ProcessStarter {
public:
    explicit CountingStarter(bool ok = true) : ok_(ok) {}
    std::expected<void, std::error_code> start(const std::filesystem::path& exe,
                                               const std::filesystem::path& cwd) const override {
        starts.push_back({exe, cwd});
        if (ok_) return {};
        return std::unexpected(std::make_error_code(std::errc::no_such_file_or_directory));
    }
    mutable std::vector<std::pair<std::filesystem::path, std::filesystem::path>> starts;

private:
    bool ok_;
};

// GoogleTest builds a new fixture for each test, so every test begins with its own directory, an
// executable that reads `alt` and a fresh state.
class UpdateThread : public ::testing::Test {
protected:
    UpdateJob job(bool restarted) {
        UpdateJob j;
        j.game_dir = dir.path();
        j.update_source = "http://localhost";  // refused at once: the run falls back to the game program
        // The start hash is taken when the job is built, so the job has to exist before the run
        // rewrites the file.
        j.restart = {restart::self_hash(exe), exe, restarted};
        return j;
    }

    // Declared before `exe`, whose initialiser writes into this directory; members are initialised
    // in the order of declaration.
    TempDir dir{"launcher-thread"};
    std::filesystem::path exe = dir.write("launcher", "alt");
    SharedStatePtr shared = std::make_shared<SharedState>();
    WakerSlotPtr slot = std::make_shared<WakerSlot>();
};

TEST_F(UpdateThread, AnUpdateThatReplacedTheLauncherStartsANewOne) {
    CountingStarter starter;
    EXPECT_TRUE(update_thread_body(shared, slot, job(false), ScriptedUpdate(true, exe), starter));
    ASSERT_EQ(starter.starts.size(), 1u);
    // The new launcher gets the executable's own directory as its working directory.
    EXPECT_EQ(starter.starts[0], (std::pair{exe, dir.path()}));
}

// The file is rewritten in all three cases, so a changed hash alone must not lead to a restart.
// Each case breaks exactly one other condition: the process was already restarted, the run updated
// nothing, or it failed.
TEST_F(UpdateThread, NoRestartWithoutAnUpdatedRunOrAsARestartedLauncher) {
    struct Case {
        const char* what;
        bool restarted;
        UpdateResult result;
    };
    const std::vector<Case> cases = {
        {"restarted launcher", true, true},
        {"nothing updated", false, false},
        {"failed run", false, std::unexpected(LauncherError{"x"})},
    };
    for (const Case& c : cases) {
        // Puts the old content back. Without it the second case would take its start hash from
        // `neu`, the rewrite would change nothing, and the test would pass for the wrong reason.
        dir.write("launcher", "alt");
        CountingStarter starter;
        // The state is shared by the cases, so the status left by the previous one is replaced.
        shared->state.status = st::Idle{};
        EXPECT_FALSE(
            update_thread_body(shared, slot, job(c.restarted), ScriptedUpdate(c.result, exe), starter))
            << c.what;
        EXPECT_TRUE(starter.starts.empty()) << c.what;
        EXPECT_FALSE(shared->state.restart_needed) << c.what;
    }
    // Left by the last case: the error of a failed run is still the status after `mark_ready`.
    EXPECT_EQ(shared->state.status, state::UpdateStatus{st::Error{"x"}});
}

TEST_F(UpdateThread, AFailedRestartIsShownAndTheRunStillFinishes) {
    CountingStarter starter(false);
    // Capturing has to begin before the run, because both messages go to stderr while it is under
    // way.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(update_thread_body(shared, slot, job(false), ScriptedUpdate(true, exe), starter));
    const std::string err = testing::internal::GetCapturedStderr();
    // The source is plain http, which the in-process updater refuses, so this line shows that the
    // run really took the fallback.
    EXPECT_THAT(err,
                testing::HasSubstr(
                    "Launcher: in-process update deferred to the subprocess updater: the "
                    "remote manifest could not be fetched ([IO_READ_FAILED] nur https wird unterstützt"));
    EXPECT_THAT(err,
                testing::HasSubstr("Launcher: der Launcher ließ sich nicht neu starten (" + exe.string()));
    // The update itself succeeded, so the status is Ready and only the flag tells that a restart
    // is still due.
    EXPECT_TRUE(shared->state.restart_needed);
    EXPECT_EQ(shared->state.status, state::UpdateStatus{st::Ready{}});
}

TEST_F(UpdateThread, OnlyOneRunStartsWhileTheFirstIsUnderWay) {
    UpdateJob j = job(true);
    // Points the fallback at a program that does not exist, so the run ends in an error on its
    // own.
    j.client = update::SubprocessUpdateClient((dir / "fehlt").string(), dir.path().string());
    shared->state.status = st::Ready{};
    BackgroundThreads threads;
    ASSERT_TRUE(start_update(threads, shared, slot, j));
    EXPECT_FALSE(
        start_update(threads, shared, slot, j));  // the status moved to Checking before the thread ran
    state::UpdateStatus seen;
    // Polls for at most 500 rounds of 10 ms, about five seconds, and copies the status under the
    // lock because the update thread writes it.
    for (int i = 0; i < 500; ++i) {
        {
            std::lock_guard lock(shared->mutex);
            seen = shared->state.status;
        }
        if (std::holds_alternative<st::Error>(seen)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(std::holds_alternative<st::Error>(seen));
    EXPECT_THAT(std::get<st::Error>(seen).message, testing::StartsWith("Spiel-Programm nicht gefunden"));
    // This starts a second real run. `threads` is destroyed before the fixture, so that run is
    // joined before its directory goes away.
    EXPECT_TRUE(start_update(threads, shared, slot, j));  // an error allows a new run
}

class ListNews final : public clients::NewsClient {
public:
    std::expected<std::vector<clients::PatchNote>, LauncherError> fetch() const override {
        return std::vector<clients::PatchNote>{{"1.1", "Mai", "neu"}};
    }
};

TEST(NewsAndFeedbackThreads, StoreWhatTheyGotAndKeepTheOldOnAFailedFetch) {
    auto shared = std::make_shared<SharedState>();
    auto slot = std::make_shared<WakerSlot>();
    news_thread_body(ListNews{}, shared, slot);
    ASSERT_EQ(shared->state.patch_notes.size(), 1u);
    // The offline client's fetch fails, and the one note from the first call must survive it.
    news_thread_body(clients::OfflineNewsClient{}, shared, slot);
    EXPECT_EQ(shared->state.patch_notes.size(), 1u);
    feedback_thread_body(clients::OfflineFeedbackClient{}, "hallo", shared, slot);
    EXPECT_EQ(shared->state.feedback, state::FeedbackStatus{state::FeedbackStatus::Failed{"offline"}});
}

// A thread that does not end within the limit is named, and the others are joined; once it has
// ended it is joined too.
TEST(BackgroundThreadsEnd, NamesWhatStillRunsAndJoinsWhatEnded) {
    // Declared before `threads` because the blocked body refers to these three by reference: they
    // are destroyed later, after the destructor of `threads` has joined it.
    std::mutex mutex;
    std::condition_variable changed;
    bool release = false;
    BackgroundThreads threads;
    threads.start("schnell", [] {});
    // Waits until `release` is set, so this thread cannot end before the test allows it.
    threads.start("haengt", [&] {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return release; });
    });
    // The quick thread may not have run yet on a loaded machine; each wait that ends at its limit
    // must name the stuck one, and within two minutes the quick one has ended and is joined.
    std::vector<std::string> still = threads.finish(std::chrono::milliseconds(50));
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
         still != std::vector<std::string>{"haengt"} && std::chrono::steady_clock::now() < until;) {
        // Checks only for the stuck name, since the answer may still be `schnell` and `haengt`
        // together.
        EXPECT_THAT(still, testing::Contains("haengt"));
        still = threads.finish(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(still, std::vector<std::string>{"haengt"});
    {
        std::lock_guard lock(mutex);
        // Set under the mutex, so the waiting body cannot miss the change between testing the flag
        // and going to sleep.
        release = true;
    }
    changed.notify_all();
    // Two minutes is only the upper bound; `finish` returns as soon as the last flag is set.
    EXPECT_EQ(threads.finish(std::chrono::minutes(2)), std::vector<std::string>{});
}

}  // namespace
}  // namespace launcher
