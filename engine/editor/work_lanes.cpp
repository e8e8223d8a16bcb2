/*
 * Runs queued jobs on fixed groups of threads, one group and one queue for each lane. submit()
 * puts a job at the back of its lane's queue, and that lane's threads in work() take jobs from the
 * front. One mutex guards the queues and the closed flag, and one condition variable wakes the
 * threads of every lane.
 */
#include "engine/editor/work_lanes.hpp"

#include "engine/core/fault.hpp"
#include "engine/editor/claude.hpp"

namespace engine_editor {

namespace {

// Threads per lane, in the order of `Lane` after Lane::Request. The preview lane needs three for
// its supersede rule to go on: one render, the newest waiter and a newer request that replaces it.
constexpr std::array<std::size_t, 5> LANE_THREADS = {4, 2, 2, claude::MAX_TURNS, 2};

std::size_t index_of(Lane lane) {
    if (lane == Lane::Request) engine_core::fault("work for the request workers was queued on a lane");
    return static_cast<std::size_t>(lane) - 1;
}

}  // namespace

WorkLanes::WorkLanes(Refuse refusal) : refusal_(std::move(refusal)) {
    static_assert(LANE_THREADS.size() == std::tuple_size_v<decltype(queues_)>);
    for (std::size_t q = 0; q < queues_.size(); ++q)
        for (std::size_t i = 0; i < LANE_THREADS[q]; ++i) threads_.emplace_back([this, q] { work(q); });
}

WorkLanes::~WorkLanes() {
    join();
}

void WorkLanes::submit(Lane lane, http::Exchange exchange, Job job) {
    Queue& queue = queues_[index_of(lane)];
    bool closed = false;
    {
        std::lock_guard lock(lock_);
        closed = closed_;
        if (!closed && queue.waiting.size() < MAX_WAITING) {
            queue.waiting.push_back(Queued{std::move(exchange), std::move(job)});
            // The lanes share one condition variable, so waking a single thread could pick one of
            // another lane, which would sleep again and leave this job waiting.
            wake_.notify_all();
            return;
        }
    }
    refusal_(exchange, closed);
}

void WorkLanes::close() {
    std::vector<Queued> refused;
    {
        std::lock_guard lock(lock_);
        closed_ = true;
        for (Queue& queue : queues_) {
            for (Queued& q : queue.waiting) refused.push_back(std::move(q));
            queue.waiting.clear();
        }
    }
    wake_.notify_all();
    // Called without the lock, so a slow answer holds up no worker.
    for (Queued& q : refused) refusal_(q.exchange, true);
}

void WorkLanes::join() {
    close();
    for (std::thread& t : threads_)
        if (t.joinable()) t.join();
}

void WorkLanes::work(std::size_t index) {
    Queue& queue = queues_[index];
    for (;;) {
        std::optional<Queued> next;
        {
            std::unique_lock lock(lock_);
            wake_.wait(lock, [&] { return closed_ || !queue.waiting.empty(); });
            // The wait ends with an empty queue only after close(), which empties it under the
            // same lock.
            if (queue.waiting.empty()) return;  // closed
            next.emplace(std::move(queue.waiting.front()));
            queue.waiting.pop_front();
        }
        next->job(next->exchange);
    }
}

}  // namespace engine_editor
