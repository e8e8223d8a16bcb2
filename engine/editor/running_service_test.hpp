/*
 * Lets a test start the real service in its own process, talk to it over HTTP and wait for effects
 * that arrive later. options_for builds the options, RunningService starts the service and stops
 * it on destruction, and eventually polls a condition.
 */
#pragma once
// A started editor service on a system-chosen loopback port, run on its own thread for one test.

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "engine/editor/service.hpp"
#include "engine/test_support/http_client.hpp"

namespace engine_editor::testing {

// Waits for a condition with a generous limit, so that a loaded machine only makes it slower.
template <class F>
bool eventually(F&& holds, std::chrono::seconds limit = std::chrono::seconds(30)) {
    // A steady clock keeps the limit right when the system time is changed.
    const auto until = std::chrono::steady_clock::now() + limit;
    // The condition is tested before the deadline, so it is tried at least once even with a zero
    // limit, and once more after the last sleep.
    while (!holds()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

inline EditorOptions options_for(const std::filesystem::path& root, std::optional<std::string> token,
                                 std::string_view bind = "127.0.0.1:0") {
    // The bind text must parse as a socket address, since the result is used without a test.
    EditorOptions o;
    o.project = root;
    o.token = std::move(token);
    auto address = http::parse_socket_address(bind);
    o.bind = address->first;
    o.bind_length = address->second;
    return o;
}

class RunningService {
public:
    // `prepare` may change the shared context before the workers start.
    template <class Prepare>
    RunningService(EditorOptions options, Prepare prepare) {
        auto started = EditorService::start(std::move(options));
        if (!started) throw std::runtime_error(started.error().to_text());
        // Everything the test needs later is taken here, because the service object itself is
        // moved into the thread below.
        port_ = started->port();
        server_ = started->server();
        served_ = started->served();
        // Runs while no service thread exists yet, so it can change the context without a lock; an
        // exception here leaves no thread to join.
        prepare(*served_);
        thread_ = std::thread(
            [service = std::move(*started)]() mutable { (void)EditorService::run(std::move(service)); });
    }
    explicit RunningService(EditorOptions options) : RunningService(std::move(options), [](Served&) {}) {}
    ~RunningService() {
        // Stop has to come before join, which waits until EditorService::run returns.
        server_->stop();
        thread_.join();
    }
    std::uint16_t port() const { return port_; }
    const Served& served() const { return *served_; }
    std::string host() const { return "127.0.0.1:" + std::to_string(port_); }

    engine_test_support::HttpReply get(std::string_view target,
                                       const engine_test_support::Headers& headers = {}) const {
        return engine_test_support::request(port_, "GET", target, headers);
    }
    engine_test_support::HttpReply post(std::string_view target, std::string_view body,
                                        const engine_test_support::Headers& headers = {}) const {
        return engine_test_support::request(port_, "POST", target, headers, body);
    }

private:
    std::uint16_t port_ = 0;
    std::shared_ptr<http::Server> server_;
    std::shared_ptr<Served> served_;
    std::thread thread_;
};

}  // namespace engine_editor::testing
