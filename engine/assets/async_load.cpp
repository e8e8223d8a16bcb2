/*
 * Workers share one mutex-guarded deque. queue() appends a job and wakes one worker, which pops it
 * through next() and runs it with the lock released. The destructor closes the queue, and its
 * joins return once the workers have drained it.
 */
#include "engine/assets/async_load.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <system_error>

#include "engine/core/fault.hpp"

namespace engine_assets {

struct AsyncLoader::Queue {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<Job> jobs;
    bool closed = false;

    // The next job, or none once the queue is closed and empty.
    Job next() {
        std::unique_lock lock(mutex);
        ready.wait(lock, [&] { return closed || !jobs.empty(); });
        // Empty here implies closed, so a close with two jobs left still hands out both before the
        // null Job ends each worker's loop.
        if (jobs.empty()) return nullptr;
        Job job = std::move(jobs.front());
        jobs.pop_front();
        return job;
    }
};

AsyncLoader::AsyncLoader(std::size_t threads) : queue_(std::make_shared<Queue>()) {
    const std::size_t n = threads == 0 ? 1 : threads;
    workers_.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        try {
            workers_.emplace_back([queue = queue_] {
                while (Job job = queue->next()) {
                    // A failing job must not take its worker with it; its result was its own to deliver.
                    try {
                        job();
                    } catch (...) {
                    }
                }
            });
        } catch (const std::system_error& e) {
            engine_core::fault(std::string("the system refused to start an asset worker thread: ") +
                               e.what());
        }
    }
}

AsyncLoader::~AsyncLoader() {
    {
        // Without the lock, closed could change between a worker's predicate check and its sleep;
        // that worker would miss the notify and join() would hang.
        std::lock_guard lock(queue_->mutex);
        queue_->closed = true;
    }
    queue_->ready.notify_all();
    for (std::thread& t : workers_) t.join();
}

void AsyncLoader::queue(Job job) {
    {
        std::lock_guard lock(queue_->mutex);
        // An empty Job would read as the stop signal in the worker loop, so job must hold a
        // callable.
        queue_->jobs.push_back(std::move(job));
    }
    queue_->ready.notify_one();
}

}  // namespace engine_assets
