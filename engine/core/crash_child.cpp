// Test helper: installs the crash report and then dies in the way its first argument names.
#include <pthread.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "engine/core/crash.hpp"
#include "engine/core/entry_guard.hpp"
#include "engine/core/fault.hpp"

int main(int argc, char** argv) {
    const std::string_view mode = argc > 1 ? argv[1] : "";
    if (mode != "no-report") engine_core::install_crash_report();
    if (mode == "twice") engine_core::install_crash_report();

    if (mode == "fault" || mode == "twice" || mode == "no-report") engine_core::fault("boom");
    if (mode == "thread") std::thread([] { engine_core::fault("boom on a thread"); }).join();
    if (mode == "named-thread")
        std::thread([] {
            pthread_setname_np(pthread_self(), "worker-7");
            engine_core::fault("boom on a named thread");
        }).join();
    if (mode == "throw") throw std::runtime_error("kaputt");
    if (mode == "throw-int") throw 42;
    if (mode == "entry-throw")
        return engine_core::run_entry([]() -> int { throw std::runtime_error("kaputt at the entry"); });
    if (mode == "entry-throw-int") return engine_core::run_entry([]() -> int { throw 42; });
    if (mode == "segv") std::raise(SIGSEGV);
    if (mode == "segv-in-malloc") {
        // The signal lands while the heap is busy (and, with a second thread, locked): a report
        // that allocates would hang here; the alarm ends such a hang.
        ::alarm(5);
        const pthread_t main_thread = pthread_self();
        std::thread([main_thread] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            pthread_kill(main_thread, SIGSEGV);
        }).detach();
        static void* volatile sink[8];
        for (std::size_t i = 0;; ++i) {
            std::free(sink[i % 8]);
            sink[i % 8] = std::malloc(2000 + (i * 7919) % 60000);
        }
    }
    return 3;
}
