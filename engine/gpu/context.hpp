#pragma once
// The one object through which the engine reaches the graphics hardware: instance, adapter,
// device, queue, the adapter's description, whether timestamps are on, and the GPU lock, held for
// the context's whole life.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/error.hpp"
#include "engine/gpu/lock.hpp"
#include "platform/gpu/gpu.hpp"

namespace engine_gpu {

using engine_core::Result;
using platform_gpu::Backend;
using platform_gpu::BackendSet;

// Back ends of window contexts when TALVEX_BACKEND names no other set.
inline constexpr BackendSet DEFAULT_WINDOW_BACKENDS = BackendSet::of({Backend::Dx12, Backend::Gl});
// Headless and profiling contexts: OpenGL, the only back end of this build that draws offscreen.
inline constexpr BackendSet HEADLESS_BACKENDS = BackendSet::of({Backend::Gl});

// The window back-end set for a TALVEX_BACKEND text (absent when unset or not Unicode): trimmed,
// ASCII case ignored; "gl" OpenGL alone, "vulkan" Vulkan and OpenGL, "primary" every back end,
// anything else the default set. Every set holds OpenGL, so every value finds this build's adapter.
BackendSet window_backends(std::optional<std::string_view> talvex_backend);

// The conservative limits used when the adapter's own limits are refused.
platform_gpu::Limits downlevel_limits();

struct DeviceAndQueue {
    platform_gpu::Device device;
    platform_gpu::Queue queue;
};

using DeviceRequest = std::function<Result<DeviceAndQueue>(
    const platform_gpu::Adapter&, const platform_gpu::Limits&, platform_gpu::Features)>;

class GpuContext {
public:
    GpuContext(GpuContext&&) noexcept = default;
    // Assigning over a live context would hand its lock on before its device is gone.
    GpuContext& operator=(GpuContext&&) = delete;
    GpuContext(const GpuContext&) = delete;
    GpuContext& operator=(const GpuContext&) = delete;
    ~GpuContext();

    static Result<GpuContext> new_for_window();
    static Result<GpuContext> new_headless();
    static Result<GpuContext> new_headless_profiling(bool timestamps);
    static Result<GpuContext> new_with_backends(BackendSet backends);
    static Result<GpuContext> new_with_backends_and_timestamps(BackendSet backends, bool timestamps,
                                                               bool high_performance);

    // The raised profile, then the downlevel fallback (with one warning line on standard error).
    static Result<DeviceAndQueue> create_device(const platform_gpu::Adapter& adapter, bool timestamps);
    // The same with the device request given, so the fallback can be driven.
    static Result<DeviceAndQueue> create_device_using(const platform_gpu::Adapter& adapter, bool timestamps,
                                                      const DeviceRequest& request);
    static Result<DeviceAndQueue> request_device(const platform_gpu::Adapter& adapter,
                                                 const platform_gpu::Limits& limits,
                                                 platform_gpu::Features features);

    // Replaces a lost device and queue by new ones on the same adapter (three attempts).
    Result<void> recover();
    Result<void> recover_using(const DeviceRequest& request);

    std::string limits_summary() const;
    std::string adapter_description() const;
    float timestamp_period_ns() const;
    bool supports_native_multi_draw() const;
    bool supports_indirect_first_instance() const;
    // The whole contents of a buffer made for mapped reading. A mapping that cannot complete (the
    // device was lost while waiting) is GPU_DEVICE_LOST, never a list of stale bytes.
    Result<std::vector<std::uint8_t>> read_mappable_buffer(const platform_gpu::Buffer& buffer) const;

    const platform_gpu::Device& device() const { return device_; }
    const platform_gpu::Queue& queue() const { return queue_; }
    const platform_gpu::Instance& instance() const { return instance_; }
    const platform_gpu::Adapter& adapter() const { return adapter_; }
    const platform_gpu::AdapterInfo& adapter_info() const { return adapter_info_; }
    bool timestamps() const { return timestamps_; }

private:
    explicit GpuContext(GpuLockGuard lock) : lock_(std::move(lock)) {}
    static Result<GpuContext> create(BackendSet backends, bool timestamps, bool high_performance,
                                     platform_gpu::WindowSystem window_system);

    // Members are released bottom up: device first, the lock last.
    std::optional<GpuLockGuard> lock_;
    bool timestamps_ = false;
    platform_gpu::AdapterInfo adapter_info_;
    platform_gpu::Adapter adapter_;
    platform_gpu::Instance instance_;
    platform_gpu::Queue queue_;
    platform_gpu::Device device_;
};

}  // namespace engine_gpu
