#pragma once
// A small fixed pool of worker threads that runs one-shot jobs from a queue, so a game or tool
// can load or decode assets off its main thread. It knows nothing about assets: a job delivers
// its own result, through whatever it captured.
//
//     AsyncLoader pool(4);
//     std::promise<Result<Rgba8Image>> done;
//     auto image = done.get_future();
//     pool.queue([&done, path] { done.set_value(Rgba8Image::load(path)); });
//
// Dropping the pool closes the queue, lets every queued job run and joins the workers.

#include <cstddef>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace engine_assets {

class AsyncLoader {
public:
    using Job = std::move_only_function<void()>;

    // max(threads, 1) workers. A worker the system refuses to start is a fault: the pool has no
    // error to report it with.
    explicit AsyncLoader(std::size_t threads);
    ~AsyncLoader();
    AsyncLoader(const AsyncLoader&) = delete;
    AsyncLoader& operator=(const AsyncLoader&) = delete;

    // Jobs start in queue order. A job that throws is caught and dropped, and its worker goes on.
    void queue(Job job);

    std::size_t workers() const { return workers_.size(); }

private:
    struct Queue;
    std::shared_ptr<Queue> queue_;
    std::vector<std::thread> workers_;
};

}  // namespace engine_assets
