#include "engine/core/fault.hpp"

#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <string>

namespace engine_core {
namespace {

std::atomic<FaultHook> g_hook{default_fault_hook};
thread_local bool t_in_fault = false;

constexpr std::array<int, 5> FATAL_SIGNALS = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

void print_fault(const FaultInfo& f) {
    const std::string_view text = f.message ? *f.message : std::string_view("<non-string panic payload>");
    std::fprintf(stderr, "fault at %.*s:%u:%u: %.*s\n", static_cast<int>(f.file.size()), f.file.data(),
                 static_cast<unsigned>(f.line), static_cast<unsigned>(f.column),
                 static_cast<int>(text.size()), text.data());
    std::fflush(stderr);
}

// abort() itself raises SIGABRT; once a fault has been handled it must not be reported again.
[[noreturn]] void stop() {
    std::signal(SIGABRT, SIG_DFL);
    std::abort();
}

void on_terminate() {
    std::string text;
    bool has_text = true;
    if (std::exception_ptr current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const std::exception& e) {
            text = e.what();
        } catch (const std::string& s) {
            text = s;
        } catch (const char* s) {
            text = s != nullptr ? s : "";
        } catch (...) {
            has_text = false;
        }
    } else {
        text = "std::terminate called without an active exception";
    }
    FaultInfo info;
    if (has_text) info.message = text;
    run_fault_hook(info);
    stop();
}

void on_fatal_signal(int sig, siginfo_t* si, void*) {
    char text[160];
    const char* abbrev = sigabbrev_np(sig);
    const char* desc = sigdescr_np(sig);
    // Only a fault raised by the kernel (si_code > 0) has a meaningful address.
    if (si == nullptr || si->si_code <= 0)
        std::snprintf(text, sizeof text, "fatal signal SIG%s (%s)", abbrev ? abbrev : "?", desc ? desc : "?");
    else
        std::snprintf(text, sizeof text, "fatal signal SIG%s (%s) at address %p", abbrev ? abbrev : "?",
                      desc ? desc : "?", si->si_addr);
    FaultInfo info;
    info.message = std::string_view(text);
    run_fault_hook(info);
    // SA_RESETHAND restored the default action: end the way the signal would have.
    signal(sig, SIG_DFL);
    raise(sig);
}

}  // namespace

FaultHook set_fault_hook(FaultHook hook) {
    return g_hook.exchange(hook);
}
FaultHook fault_hook() {
    return g_hook.load();
}

void default_fault_hook(const FaultInfo& f) {
    print_fault(f);
}

void run_fault_hook(const FaultInfo& f) {
    if (t_in_fault) {
        print_fault(f);
        return;
    }
    t_in_fault = true;
    if (FaultHook hook = g_hook.load()) hook(f);
    t_in_fault = false;
}

void fault(std::string_view text, std::source_location where) {
    FaultInfo info;
    info.message = text;
    info.file = where.file_name();
    info.line = static_cast<std::uint32_t>(where.line());
    info.column = static_cast<std::uint32_t>(where.column());
    run_fault_hook(info);
    stop();
}

void route_fatal_events_to_fault_hook() {
    static std::once_flag once;
    std::call_once(once, [] {
        std::set_terminate(on_terminate);
        // A stack overflow can only be reported from a stack of its own (this thread's).
        static std::array<char, 65536> alt_stack;
        stack_t ss{};
        ss.ss_sp = alt_stack.data();
        ss.ss_size = alt_stack.size();
        sigaltstack(&ss, nullptr);
        struct sigaction sa {};
        sa.sa_sigaction = on_fatal_signal;
        sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
        sigemptyset(&sa.sa_mask);
        for (int sig : FATAL_SIGNALS) sigaction(sig, &sa, nullptr);
    });
}

}  // namespace engine_core
