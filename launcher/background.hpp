#pragma once
// The launcher's background threads and what they share with the window: the state behind one
// mutex and the slot that holds the window's waker once the shell handed it over. No code holds
// both locks: a change releases the state lock before it wakes the window.
//
//     auto shared = std::make_shared<SharedState>();
//     auto slot = std::make_shared<WakerSlot>();
//     BackgroundThreads threads;
//     start_update(threads, shared, slot, job);  // Checking at once, then one thread
//     ...
//     threads.finish(limit);  // before main returns: nothing may run on into the static teardown
//
// Every thread is started through a `BackgroundThreads` and ended by it; none runs after `main`.

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/app/ui_shell.hpp"
#include "launcher/clients.hpp"
#include "launcher/config.hpp"
#include "launcher/restart.hpp"
#include "launcher/state.hpp"
#include "launcher/update.hpp"
#include "launcher/updater.hpp"

namespace launcher {

struct SharedState {
    std::mutex mutex;
    state::LauncherState state;
};

struct WakerSlot {
    std::mutex mutex;
    std::optional<engine_app::UiWaker> waker;
};

using SharedStatePtr = std::shared_ptr<SharedState>;
using WakerSlotPtr = std::shared_ptr<WakerSlot>;

// The launcher's background threads, started and ended from the UI thread. A thread still
// running when `main` ends would read tables that the static teardown is destroying, so the
// program ends them all through `finish` before it returns.
class BackgroundThreads {
public:
    BackgroundThreads() = default;
    BackgroundThreads(const BackgroundThreads&) = delete;
    BackgroundThreads& operator=(const BackgroundThreads&) = delete;
    // Waits for every thread still running.
    ~BackgroundThreads();

    // Runs `body` on a new thread; `what` names it in the answer of `finish`. Threads that have
    // ended are joined here, so a long session keeps no list of them.
    void start(std::string what, std::function<void()> body);

    // Waits until every thread has ended or `limit` has passed, and joins those that ended. The
    // names of the threads still running, in start order; empty when none is.
    std::vector<std::string> finish(std::chrono::milliseconds limit);

private:
    struct Ended {
        std::mutex mutex;
        std::condition_variable changed;
        std::vector<bool> done;  // by start index
    };
    struct Running {
        std::string what;
        std::size_t index;
        std::thread thread;
    };
    void join_ended();

    std::shared_ptr<Ended> ended_ = std::make_shared<Ended>();
    std::vector<Running> running_;
};

// Asks the window for a new frame; nothing before the shell handed over its waker.
void wake(const WakerSlotPtr& slot);

// Everything one update run needs.
struct UpdateJob {
    std::filesystem::path game_dir;
    std::string update_source;
    std::vector<config::ComponentSpec> specs;
    update::SubprocessUpdateClient client{"", ""};
    restart::RestartFacts restart;
    // The real release key and the system's CAs unless a test trusts its own.
    updater::InProcessOptions in_process;
};

// The in-process updater first; when it defers, the game program's run.
clients::UpdateResult run_update(SharedState& shared, const WakerSlotPtr& slot, const UpdateJob& job,
                                 const clients::UpdateClient& fallback);

// One whole run as the update thread makes it. True when a new launcher was started: the
// caller then ends the process.
bool update_thread_body(const SharedStatePtr& shared, const WakerSlotPtr& slot, const UpdateJob& job,
                        const clients::UpdateClient& fallback, const restart::ProcessStarter& starter);

// Moves the status to Checking under the lock and only then starts the thread, so that a second
// request while a run is under way starts nothing. False when the status allowed no new run.
bool start_update(BackgroundThreads& threads, const SharedStatePtr& shared, const WakerSlotPtr& slot,
                  UpdateJob job);

void news_thread_body(const clients::NewsClient& client, const SharedStatePtr& shared,
                      const WakerSlotPtr& slot);
void spawn_news_thread(BackgroundThreads& threads, std::shared_ptr<const clients::NewsClient> client,
                       SharedStatePtr shared, WakerSlotPtr slot);

void feedback_thread_body(const clients::FeedbackClient& client, const std::string& text,
                          const SharedStatePtr& shared, const WakerSlotPtr& slot);
void spawn_feedback_thread(BackgroundThreads& threads, std::shared_ptr<const clients::FeedbackClient> client,
                           std::string text, SharedStatePtr shared, WakerSlotPtr slot);

}  // namespace launcher
