// Test helper: reports a fatal error or faults in the way its first argument names.
#include <csignal>
#include <cstdio>
#include <string_view>
#include <thread>

#include "engine/app/fatal_report.hpp"
#include "engine/core/fault.hpp"

// Runs one way of failing per process, picked by the first argument. The candidates and fatal
// modes return 0 before a hook is installed; the others go on with it in place.
int main(int argc, char** argv) {
    const std::string_view mode = argc > 1 ? argv[1] : "";
    if (mode == "candidates") {
        for (const auto& path : engine_app::error_file_candidates()) std::printf("%s\n", path.c_str());
        return 0;
    }
    if (mode == "fatal") {
        engine_app::report_fatal(
            engine_core::EngineError(engine_core::ErrorCode::GPU_DEVICE_LOST, "the GPU device was lost")
                .with_hint("update the graphics driver"));
        return 0;
    }
    engine_app::install_panic_hook();
    if (mode == "twice") engine_app::install_panic_hook();
    if (mode == "fault" || mode == "twice") engine_core::fault("boom");
    // The join keeps main from returning before the thread has faulted.
    if (mode == "thread") std::thread([] { engine_core::fault("boom on a thread"); }).join();
    if (mode == "segv") std::raise(SIGSEGV);
    // Reached by a mode that matched nothing above, so 3 stands apart from the normal 0.
    return 3;
}
