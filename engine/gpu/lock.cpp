/*
 * Hands out one process-wide GPU lock as a movable guard, with a wait limit read from the
 * environment at each call. Ownership is a flag guarded by a mutex: the mutex is held only
 * briefly, while the flag stays set for the guard's life. Releasing a guard clears the flag and
 * wakes one waiter.
 */
#include "engine/gpu/lock.hpp"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <limits>
#include <mutex>

#include <fmt/format.h>

namespace engine_gpu {

using engine_core::EngineError;
using engine_core::ErrorCode;

namespace {

// A mutex with an owner flag rather than a std::timed_mutex: waiting on the same thread that holds
// it must time out, and the lock guards no data, so a holder that faults poisons nothing.
struct LockState {
    std::mutex mutex;
    std::condition_variable handed_over;
    bool held = false;
};

LockState& lock_state() {
    static LockState state;
    return state;
}

constexpr const char* BUSY_HINT =
    "the GPU is most likely simply busy with other serialised work that has not finished yet, especially "
    "under "
    "heavy concurrent load; less likely, another GpuContext is still alive on this or another thread and was "
    "never dropped. This lock is not reentrant, so two GpuContexts cannot coexist on the same thread either. "
    "Override the wait with the ENGINE_GPU_LOCK_TIMEOUT_SECS environment variable if legitimate load "
    "routinely "
    "needs longer than this.";

}  // namespace

// One leading plus is accepted, so "+5" gives 5; "-5", " 5", "5s" and a lone "+" give the default.
// "0" is valid and means no waiting.
std::uint64_t parse_lock_timeout(std::optional<std::string_view> text) {
    if (!text) return DEFAULT_GPU_LOCK_TIMEOUT_SECS;
    std::string_view t = *text;
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    if (t.empty()) return DEFAULT_GPU_LOCK_TIMEOUT_SECS;
    std::uint64_t value = 0;
    for (char c : t) {
        if (c < '0' || c > '9') return DEFAULT_GPU_LOCK_TIMEOUT_SECS;
        auto digit = static_cast<std::uint64_t>(c - '0');
        // Tested before multiplying, since unsigned overflow would wrap silently.
        // 18446744073709551615 still fits; with a last digit of 6 the default is used.
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10)
            return DEFAULT_GPU_LOCK_TIMEOUT_SECS;
        value = value * 10 + digit;
    }
    return value;
}

engine_core::Result<GpuLockGuard> gpu_lock() {
    const char* text = std::getenv("ENGINE_GPU_LOCK_TIMEOUT_SECS");
    return gpu_lock_with_timeout(
        parse_lock_timeout(text ? std::optional<std::string_view>(text) : std::nullopt));
}

engine_core::Result<GpuLockGuard> gpu_lock_with_timeout(std::uint64_t seconds) {
    LockState& s = lock_state();
    std::unique_lock lock(s.mutex);
    if (!s.held) {
        s.held = true;
        return GpuLockGuard();
    }
    using Clock = std::chrono::steady_clock;
    auto now = Clock::now();
    // Whole seconds left before the clock's range ends. A longer timeout would overflow the
    // deadline, so it waits without one.
    auto room = std::chrono::duration_cast<std::chrono::seconds>(Clock::time_point::max() - now).count();
    bool bounded = seconds <= static_cast<std::uint64_t>(room);
    auto free = [&] { return !s.held; };
    if (bounded) {
        auto deadline = now + std::chrono::seconds(static_cast<std::int64_t>(seconds));
        // The predicate absorbs spurious wakeups and is checked once more at the deadline.
        if (!s.handed_over.wait_until(lock, deadline, free))
            return engine_core::fail(
                EngineError(
                    ErrorCode::GPU_CONTEXT_BUSY,
                    fmt::format("could not acquire the process wide GPU lock within {} seconds", seconds))
                    .with_hint(BUSY_HINT));
    } else {
        s.handed_over.wait(lock, free);
    }
    // The mutex is held again after the wait, so no other thread can claim the flag first.
    s.held = true;
    return GpuLockGuard();
}

GpuLockGuard& GpuLockGuard::operator=(GpuLockGuard&& other) noexcept {
    if (this != &other) {
        // Frees the lock this guard already holds before taking over the other's.
        release();
        held_ = other.held_;
        other.held_ = false;
    }
    return *this;
}

GpuLockGuard::~GpuLockGuard() {
    release();
}

void GpuLockGuard::release() {
    if (!held_) return;
    held_ = false;
    LockState& s = lock_state();
    {
        std::lock_guard lock(s.mutex);
        s.held = false;
    }
    // Notified after the mutex is freed, so the woken thread need not block on it.
    s.handed_over.notify_one();
}

}  // namespace engine_gpu
