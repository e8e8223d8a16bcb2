#pragma once
// The process-wide GPU lock: holding it means that the holder's GPU context is the live one. It is
// not re-entrant, so a second context on the same thread waits out its time-out and fails with
// GPU_CONTEXT_BUSY instead of deadlocking.

#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/core/error.hpp"

namespace engine_gpu {

inline constexpr std::uint64_t DEFAULT_GPU_LOCK_TIMEOUT_SECS = 120;

// ENGINE_GPU_LOCK_TIMEOUT_SECS as text (absent when unset): an optional "+" and decimal digits,
// nothing else; anything unreadable gives the default. 0 means do not wait.
std::uint64_t parse_lock_timeout(std::optional<std::string_view> text);

// Holds the lock until destroyed; moved, never copied.
class GpuLockGuard {
public:
    GpuLockGuard(GpuLockGuard&& other) noexcept : held_(other.held_) { other.held_ = false; }
    GpuLockGuard& operator=(GpuLockGuard&& other) noexcept;
    GpuLockGuard(const GpuLockGuard&) = delete;
    GpuLockGuard& operator=(const GpuLockGuard&) = delete;
    ~GpuLockGuard();

private:
    friend engine_core::Result<GpuLockGuard> gpu_lock_with_timeout(std::uint64_t seconds);
    GpuLockGuard() : held_(true) {}
    void release();
    bool held_;
};

// Takes the lock with the time-out from ENGINE_GPU_LOCK_TIMEOUT_SECS.
engine_core::Result<GpuLockGuard> gpu_lock();
engine_core::Result<GpuLockGuard> gpu_lock_with_timeout(std::uint64_t seconds);

}  // namespace engine_gpu
