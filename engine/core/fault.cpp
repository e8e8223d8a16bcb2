#include "engine/core/fault.hpp"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <string>
#include <utility>

#include "engine/core/entry_guard.hpp"

namespace engine_core {
namespace {

std::atomic<FaultHook> g_hook{default_fault_hook};
thread_local FaultHook t_hook = nullptr;  // none: the process's hook
thread_local bool t_in_fault = false;

constexpr std::array<int, 5> FATAL_SIGNALS = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// Plain writes to the descriptor: this also runs inside signal handlers.
void put(std::string_view s) {
    for (std::size_t done = 0; done < s.size();) {
        const ssize_t n = ::write(STDERR_FILENO, s.data() + done, s.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

// `v` in decimal, or in hex after "0x", into the end of `buf`; gives the digits written.
std::string_view digits(std::array<char, 24>& buf, std::uint64_t v, unsigned base = 10) {
    std::size_t at = buf.size();
    do {
        buf[--at] = "0123456789abcdef"[v % base];
        v /= base;
    } while (v != 0);
    return {buf.data() + at, buf.size() - at};
}

void print_fault(const FaultInfo& f) {
    std::array<char, 24> buf;
    put("fault at ");
    put(f.file);
    put(":");
    put(digits(buf, f.line));
    put(":");
    put(digits(buf, f.column));
    put(": ");
    put(f.message ? *f.message : std::string_view("<non-string panic payload>"));
    put("\n");
}

// abort() itself raises SIGABRT; once a fault has been handled it must not be reported again.
[[noreturn]] void stop() {
    std::signal(SIGABRT, SIG_DFL);
    std::abort();
}

// Set while a hook runs on this thread, cleared however it ends: a hook may throw.
struct InFault {
    InFault() { t_in_fault = true; }
    ~InFault() { t_in_fault = false; }
    InFault(const InFault&) = delete;
    InFault& operator=(const InFault&) = delete;
};

void run_hook(const FaultInfo& f, FaultHook hook) {
    if (t_in_fault) {
        print_fault(f);
        return;
    }
    const InFault in_fault;
    if (hook) hook(f);
}

// The process's hook only: a thread's hook may throw, and nothing unwinds out of these.
void run_process_hook(const FaultInfo& f) {
    run_hook(f, g_hook.load());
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
    run_process_hook(info);
    stop();
}

void on_fatal_signal(int sig, siginfo_t* si, void*) {
    // Built by hand: snprintf is not async-signal-safe.
    char text[160];
    std::size_t size = 0;
    const auto add = [&](std::string_view s) {
        const std::size_t n = std::min(s.size(), sizeof text - size);
        std::memcpy(text + size, s.data(), n);
        size += n;
    };
    const char* abbrev = sigabbrev_np(sig);
    const char* desc = sigdescr_np(sig);
    add("fatal signal SIG");
    add(abbrev ? abbrev : "?");
    add(" (");
    add(desc ? desc : "?");
    add(")");
    // Only a fault raised by the kernel (si_code > 0) has a meaningful address.
    if (si != nullptr && si->si_code > 0) {
        std::array<char, 24> buf;
        add(" at address ");
        if (si->si_addr == nullptr) {
            add("(nil)");
        } else {
            add("0x");
            add(digits(buf, reinterpret_cast<std::uintptr_t>(si->si_addr), 16));
        }
    }
    FaultInfo info;
    info.message = std::string_view(text, size);
    info.signal = sig;
    run_process_hook(info);
    // SA_RESETHAND restored the default action: end the way the signal would have.
    signal(sig, SIG_DFL);
    raise(sig);
}

}  // namespace

FaultHook set_fault_hook(FaultHook hook) {
    return g_hook.exchange(hook);
}

void default_fault_hook(const FaultInfo& f) {
    print_fault(f);
}

void run_fault_hook(const FaultInfo& f) {
    run_hook(f, t_hook != nullptr ? t_hook : g_hook.load());
}

ThreadFaultHook::ThreadFaultHook(FaultHook hook) : previous_(std::exchange(t_hook, hook)) {}

ThreadFaultHook::~ThreadFaultHook() {
    t_hook = previous_;
}

void unwind_fault(const FaultInfo&) {
    throw FaultUnwound{};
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

void fault_uncaught(std::optional<std::string_view> what, std::source_location where) {
    constexpr std::string_view HEAD = "internal error: uncaught exception";
    if (!what) fault("internal error: uncaught exception of an unknown type", where);
    std::string text;
    try {
        text = std::string(HEAD) + ": " + std::string(*what);
    } catch (...) {
        fault(HEAD, where);
    }
    fault(text, where);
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
