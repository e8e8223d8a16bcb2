/*
 * Runs the launcher's slow work (updating, fetching news, sending feedback) on threads of its own
 * and stores what comes back in the shared state. The update path tries the in-process updater,
 * falls back to another client when that one defers, and may then start a fresh launcher. Thread
 * bodies change the state under its mutex, release it and then call `wake`. `BackgroundThreads`
 * pairs each started thread with a done flag, which lets it join the ended ones without blocking
 * on the rest.
 */
#include "launcher/background.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "launcher/updater.hpp"

namespace launcher {

// Joins without a time limit, so a body that never returns blocks here. The join cannot be left
// out: destroying a `std::thread` that is still joinable terminates the program.
BackgroundThreads::~BackgroundThreads() {
    for (Running& r : running_) r.thread.join();
}

void BackgroundThreads::start(std::string what, std::function<void()> body) {
    join_ended();
    std::size_t index = 0;
    {
        // `done` only grows, so an index stays valid after earlier threads were joined. The lock
        // is needed even for different indices, because `std::vector<bool>` may pack neighbouring
        // flags into one word.
        std::lock_guard lock(ended_->mutex);
        index = ended_->done.size();
        ended_->done.push_back(false);
    }
    std::thread thread([ended = ended_, index, body = std::move(body)] {
        // An exception that leaves `body` would terminate the program, so bodies have to handle
        // their own failures.
        body();
        {
            std::lock_guard lock(ended->mutex);
            ended->done[index] = true;
        }
        ended->changed.notify_all();
    });
    // `running_` has no lock of its own, so `start`, `finish` and the destructor must not run at
    // the same time on different threads.
    running_.push_back({std::move(what), index, std::move(thread)});
}

// Splits `running_` by the done flags and keeps the order. With indices 0, 1, 2 running and only 1
// done, thread 1 is joined and 0 and 2 stay.
void BackgroundThreads::join_ended() {
    std::vector<Running> still;
    for (Running& r : running_) {
        bool done = false;
        {
            std::lock_guard lock(ended_->mutex);
            done = ended_->done[r.index];
        }
        // The flag is set after `body` has returned, so this join waits only for the last few
        // steps of the thread.
        if (done)
            r.thread.join();
        else
            still.push_back(std::move(r));
    }
    running_ = std::move(still);
}

std::vector<std::string> BackgroundThreads::finish(std::chrono::milliseconds limit) {
    {
        std::unique_lock lock(ended_->mutex);
        // The predicate runs with the mutex held, as the flags require. With nothing running
        // `all_of` is true at once and the wait returns without sleeping.
        ended_->changed.wait_for(lock, limit, [&] {
            return std::all_of(running_.begin(), running_.end(),
                               [&](const Running& r) { return ended_->done[r.index]; });
        });
    }
    // Must come after the block above has released the mutex: `join_ended` locks the same one, and
    // so does a thread that is just setting its flag.
    join_ended();
    std::vector<std::string> names;
    for (const Running& r : running_) names.push_back(r.what);
    return names;
}

void wake(const WakerSlotPtr& slot) {
    std::lock_guard lock(slot->mutex);
    if (slot->waker) slot->waker->wake();
}

// The caller must not hold `shared.mutex`, since it is locked in here and is not recursive. Blocks
// until the run is over.
clients::UpdateResult run_update(SharedState& shared, const WakerSlotPtr& slot, const UpdateJob& job,
                                 const clients::UpdateClient& fallback) {
    const auto outcome = updater::try_in_process_update(
        job.game_dir, job.update_source, job.specs,
        [&](const updater::UpdateSummaryData& summary) {
            {
                std::lock_guard lock(shared.mutex);
                shared.state.set_update_summary(summary);
            }
            wake(slot);
        },
        [&](const updater::UpdateProgressData& progress) {
            {
                std::lock_guard lock(shared.mutex);
                shared.state.set_byte_progress(progress.done_bytes, progress.total_bytes);
                shared.state.set_update_progress(progress);
            }
            wake(slot);
        },
        job.in_process);
    if (const auto* handled = std::get_if<updater::InProcessOutcome::Handled>(&outcome.value))
        return handled->applied;
    const auto& deferred = std::get<updater::InProcessOutcome::Deferred>(outcome.value);
    std::fprintf(stderr, "Launcher: in-process update deferred to the subprocess updater: %s\n",
                 updater::defer_text(deferred.reason).c_str());
    {
        // Clears the state before the fallback starts reporting, so the steps it counts do not mix
        // with what the first attempt stored.
        std::lock_guard lock(shared.mutex);
        shared.state.reset_for_fallback();
    }
    wake(slot);
    return fallback.run_update([&](std::uint32_t done, std::uint32_t total) {
        {
            std::lock_guard lock(shared.mutex);
            shared.state.set_progress(done, total);
        }
        wake(slot);
    });
}

// Hashes the executable after the run and compares it with the hash in the job. A new launcher is
// started only if the run succeeded and updated something, both hashes exist and differ, and this
// process is not itself a restarted one, which prevents an endless chain of restarts.
bool update_thread_body(const SharedStatePtr& shared, const WakerSlotPtr& slot, const UpdateJob& job,
                        const clients::UpdateClient& fallback, const restart::ProcessStarter& starter) {
    {
        std::lock_guard lock(shared->mutex);
        // `start_update` has already done this for its own thread; a direct caller of this
        // function relies on it here.
        shared->state.begin_check();
    }
    wake(slot);
    const clients::UpdateResult result = run_update(*shared, slot, job, fallback);
    if (job.restart.own_exe) {
        const auto now = restart::self_hash(*job.restart.own_exe);
        // Two questions in one: the run did not fail, and its value says that something was
        // updated.
        const bool updated = result && *result;
        if (!job.restart.restarted && job.restart.start_hash && now && *now != *job.restart.start_hash &&
            updated) {
            std::filesystem::path dir = job.restart.own_exe->parent_path();
            // A bare file name such as `launcher` has an empty parent path, so the current
            // directory is passed instead.
            if (dir.empty()) dir = ".";
            auto restarted = restart::try_restart(starter, *job.restart.own_exe, dir);
            // Leaves without `finish_update`, so the state still shows a run under way; the caller
            // is expected to end the process.
            if (restarted) return true;
            std::fprintf(stderr, "Launcher: %s\n", restarted.error().message.c_str());
            std::lock_guard lock(shared->mutex);
            shared->state.restart_needed = true;
        }
    }
    {
        std::lock_guard lock(shared->mutex);
        shared->state.finish_update(result);
        shared->state.mark_ready();
    }
    wake(slot);
    return false;
}

bool start_update(BackgroundThreads& threads, const SharedStatePtr& shared, const WakerSlotPtr& slot,
                  UpdateJob job) {
    {
        std::lock_guard lock(shared->mutex);
        // Check and change share one lock, so of two simultaneous requests only one can get past
        // this line.
        if (!shared->state.may_begin_check()) return false;
        shared->state.begin_check();
    }
    wake(slot);
    // The closure owns the job, so `job.client`, passed on by reference, lives as long as the run.
    threads.start("Update", [shared, slot, job = std::move(job)] {
        if (update_thread_body(shared, slot, job, job.client, restart::RealStarter{})) {
            // A fresh launcher runs now; this one ends at once, without tearing down the window
            // that the main thread still owns.
            std::fflush(nullptr);
            // `_Exit` runs no destructors or `atexit` handlers and need not flush buffered output,
            // hence the flush just before it.
            std::_Exit(0);
        }
    });
    return true;
}

// A failed fetch returns early, so the notes already in the state stay and the window is not
// woken.
void news_thread_body(const clients::NewsClient& client, const SharedStatePtr& shared,
                      const WakerSlotPtr& slot) {
    auto notes = client.fetch();
    if (!notes) return;
    {
        std::lock_guard lock(shared->mutex);
        shared->state.set_patch_notes(std::move(*notes));
    }
    wake(slot);
}

void spawn_news_thread(BackgroundThreads& threads, std::shared_ptr<const clients::NewsClient> client,
                       SharedStatePtr shared, WakerSlotPtr slot) {
    threads.start("News-Abruf", [client = std::move(client), shared = std::move(shared),
                                 slot = std::move(slot)] { news_thread_body(*client, shared, slot); });
}

void feedback_thread_body(const clients::FeedbackClient& client, const std::string& text,
                          const SharedStatePtr& shared, const WakerSlotPtr& slot) {
    // Sends before taking the lock, so a slow request does not block others that need the state.
    // Success and failure are both stored.
    const auto sent = client.send(text);
    {
        std::lock_guard lock(shared->mutex);
        shared->state.set_feedback_status(sent);
    }
    wake(slot);
}

void spawn_feedback_thread(BackgroundThreads& threads, std::shared_ptr<const clients::FeedbackClient> client,
                           std::string text, SharedStatePtr shared, WakerSlotPtr slot) {
    threads.start("Feedback-Versand",
                  [client = std::move(client), text = std::move(text), shared = std::move(shared),
                   slot = std::move(slot)] { feedback_thread_body(*client, text, shared, slot); });
}

}  // namespace launcher
