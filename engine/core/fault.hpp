#pragma once
// Faults: broken internal bookkeeping that ordinary input cannot reach. A fault hands its fixed
// text to the installed fault hook and stops the program; it is never an error value.
//
// Uncaught exceptions and fatal signals can be routed through the same hook, so one hook (the
// crash report, or a shell's own) sees every way the program dies.

#include <cstdint>
#include <optional>
#include <source_location>
#include <string_view>

namespace engine_core {

struct FaultInfo {
    // The fault's text; none when what stopped the program carried no text (an uncaught
    // exception of a non-text type).
    std::optional<std::string_view> message;
    // Where it was raised; "<unknown>" and 0 when nothing says (signals, uncaught exceptions).
    std::string_view file = "<unknown>";
    std::uint32_t line = 0;
    std::uint32_t column = 0;
    // The fatal signal being handled, else 0. A hook called for a signal runs inside its handler
    // and may use only async-signal-safe calls: no heap, no stdio, no locks.
    int signal = 0;
};

// Receives each fault on the faulting thread before the program stops. set_fault_hook returns the
// hook it replaced, so a new hook can chain to it. The initial hook is default_fault_hook.
using FaultHook = void (*)(const FaultInfo& fault);
FaultHook set_fault_hook(FaultHook hook);

// Writes "fault at {file}:{line}:{column}: {message}" to standard error.
void default_fault_hook(const FaultInfo& fault);

[[noreturn]] void fault(std::string_view text, std::source_location where = std::source_location::current());

// Runs this thread's hook, else the process's, once; a fault raised inside a hook skips the hooks
// and only prints. A hook that throws leaves the next fault on this thread to the hooks again.
void run_fault_hook(const FaultInfo& fault);

// While it lives, the faults `fault` raises on this thread go to `hook` instead of the process's
// hook, and other threads keep theirs. Such a hook may throw to unwind to the boundary that set
// it; fatal signals and std::terminate still go to the process's hook, since nothing may unwind
// out of them. Nests: the destructor puts back what this thread had before.
class ThreadFaultHook {
public:
    explicit ThreadFaultHook(FaultHook hook);
    ~ThreadFaultHook();
    ThreadFaultHook(const ThreadFaultHook&) = delete;
    ThreadFaultHook& operator=(const ThreadFaultHook&) = delete;

private:
    FaultHook previous_;
};

// Thrown by the hook of `at_boundary`.
struct FaultUnwound {};
[[noreturn]] void unwind_fault(const FaultInfo& fault);

// `call()`, or `fallback` when it throws or faults on this thread: for a C entry that neither an
// exception nor a fault may cross. The program goes on after such a fault.
template <class R, class F>
R at_boundary(R fallback, F&& call) noexcept {
    const ThreadFaultHook unwind(unwind_fault);
    try {
        return call();
    } catch (...) {
        return fallback;
    }
}

// From now on std::terminate (uncaught exceptions) and the fatal signals SIGSEGV, SIGBUS, SIGFPE,
// SIGILL and SIGABRT run the fault hook before the program ends as it would have. Once per process;
// later calls do nothing.
void route_fatal_events_to_fault_hook();

}  // namespace engine_core
