#pragma once
// The launcher's background threads and what they share with the window: the state behind one
// mutex and the slot that holds the window's waker once the shell handed it over. No code holds
// both locks: a change releases the state lock before it wakes the window.
//
//     auto shared = std::make_shared<SharedState>();
//     auto slot = std::make_shared<WakerSlot>();
//     start_update(shared, slot, job);  // Checking at once, then one detached thread
//
// Every thread is detached; none is joined, and none keeps the process alive at its end.

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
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
bool start_update(const SharedStatePtr& shared, const WakerSlotPtr& slot, UpdateJob job);

void news_thread_body(const clients::NewsClient& client, const SharedStatePtr& shared,
                      const WakerSlotPtr& slot);
void spawn_news_thread(std::shared_ptr<const clients::NewsClient> client, SharedStatePtr shared,
                       WakerSlotPtr slot);

void feedback_thread_body(const clients::FeedbackClient& client, const std::string& text,
                          const SharedStatePtr& shared, const WakerSlotPtr& slot);
void spawn_feedback_thread(std::shared_ptr<const clients::FeedbackClient> client, std::string text,
                           SharedStatePtr shared, WakerSlotPtr slot);

}  // namespace launcher
