#pragma once
// The service's long work runs on lanes of its own instead of on the four request workers, so that
// scene previews, playthrough runs, game program calls and assistant turns wait only for work of
// their own kind, and the tree, file, validation and health routes stay answered meanwhile.
//
//     lanes.submit(Lane::Preview, std::move(exchange), [&](http::Exchange& e) { ... respond ... });
//
// Each lane has a fixed number of threads and a bounded queue. A job that finds its queue full is
// answered 503 at once; once the lanes are closed (the service is stopping), every queued job and
// every new one is answered 503 and never started, and the running ones are let finish.

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "engine/editor/http_server.hpp"

namespace engine_editor {

enum class Lane : std::uint8_t {
    Request,    // short work: answered on the request worker that received it
    Preview,    // scene and UI previews
    Run,        // playthrough runs
    Game,       // calls of the game program: catalog, schema, manifest, plug-in fields
    Assistant,  // the assistant's streamed turns
    Tool,       // the assistant's one-shot calls: login, status, translation
};

class WorkLanes {
public:
    using Job = std::function<void(http::Exchange&)>;

    // Jobs that may wait in each lane's queue behind its running ones.
    static constexpr std::size_t MAX_WAITING = 8;

    // `refusal` answers a job that is not run: (exchange, whether the lanes are closed).
    using Refuse = std::function<void(http::Exchange&, bool closed)>;
    explicit WorkLanes(Refuse refusal);
    ~WorkLanes();
    WorkLanes(const WorkLanes&) = delete;
    WorkLanes& operator=(const WorkLanes&) = delete;

    // Queues the job on `lane` (never Lane::Request), or refuses it at once.
    void submit(Lane lane, http::Exchange exchange, Job job);

    // Refuses everything queued and all that comes later; the running jobs go on.
    void close();
    // close(), then waits for the running jobs to end.
    void join();

private:
    struct Queued {
        http::Exchange exchange;
        Job job;
    };
    struct Queue {
        std::deque<Queued> waiting;
    };

    void work(std::size_t queue);

    Refuse refusal_;
    std::mutex lock_;
    std::condition_variable wake_;
    bool closed_ = false;
    std::array<Queue, 5> queues_;  // one per lane after Lane::Request
    std::vector<std::thread> threads_;
};

}  // namespace engine_editor
