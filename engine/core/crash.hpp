#pragma once
// Crash reports: a fault hook that writes "{stem}-absturz-{secs}.txt" beside the executable
// (else in the current folder, else on standard error) and then hands the fault on.

#include <cstdint>
#include <string>
#include <string_view>

namespace engine_core {

inline constexpr std::string_view ENGINE_VERSION = "0.1.0";

struct CrashReport {
    std::string message;
    std::string location;  // "{file}:{line}:{column}"
    std::string thread;    // name, "main" or "<unnamed>"
    std::string version;
    std::string backtrace;
    std::uint64_t unix_seconds = 0;
};

// Installs the crash-report fault hook the first time it is called in a process (later calls do
// nothing) and routes uncaught exceptions and fatal signals through the fault hook.
void install_crash_report();

// "{stem}-absturz-{unix_seconds}.txt".
std::string crash_file_name(std::string_view stem, std::uint64_t unix_seconds);
std::string format_crash_report(const CrashReport& report);

// "2025-03-07 09:05:02 UTC": the proleptic Gregorian UTC date and time.
std::string format_utc(std::uint64_t unix_seconds);
// "main" on the main thread, a thread's own name, else "<unnamed>".
std::string current_thread_name();
// The calling thread's stack, one frame per line.
std::string capture_backtrace();

}  // namespace engine_core
