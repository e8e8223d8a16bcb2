/*
 * Builds a GPU context in one fixed order: the process-wide lock, then instance, adapter, and
 * finally device and queue. The public constructors differ only in the back ends, timestamp wish,
 * power preference and window system they hand to create. Devices are asked for through an
 * injectable request function, first with the adapter's full limits, then with a fixed
 * conservative table, and recovery after a loss runs the same two steps again. The adapter and the
 * timestamp decision are settled once and reused by recovery, while the capability queries answer
 * from the current device.
 */
#include "engine/gpu/context.hpp"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fmt/format.h>

#include "engine/core/text.hpp"

namespace engine_gpu {

using engine_core::EngineError;
using engine_core::ErrorCode;
namespace gpu = platform_gpu;

namespace {

constexpr const char* LOST_HINT =
    "the graphics driver reset or the device was removed; restart the application";

// Only ASCII spaces and letters are touched, whatever the locale, so bytes of multi-byte
// characters pass through unchanged. The emptiness test must come before front() and back(), which
// are undefined on an empty view; text made only of spaces ends as an empty string.
std::string trimmed_lower(std::string_view text) {
    auto space = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    };
    while (!text.empty() && space(text.front())) text.remove_prefix(1);
    while (!text.empty() && space(text.back())) text.remove_suffix(1);
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

}  // namespace

// Text that is unset or not valid UTF-8 leaves before any trimming. " Vulkan " becomes "vulkan"
// and gives Vulkan plus OpenGL, while "metal" or an empty value matches no branch and falls
// through to the default set without an error.
BackendSet window_backends(std::optional<std::string_view> talvex_backend) {
    if (!talvex_backend || !engine_core::is_valid_utf8(*talvex_backend)) return DEFAULT_WINDOW_BACKENDS;
    std::string v = trimmed_lower(*talvex_backend);
    if (v == "gl") return BackendSet::of({Backend::Gl});
    if (v == "vulkan") return BackendSet::of({Backend::Vulkan, Backend::Gl});
    if (v == "primary") return BackendSet::all();
    return DEFAULT_WINDOW_BACKENDS;
}

// These numbers do not depend on the adapter. They are passed whole as the required limits of the
// second device request, and there is no third profile behind them: if that request fails too, its
// error goes to the caller.
gpu::Limits downlevel_limits() {
    gpu::Limits l;
    l.max_texture_dimension_1d = 2048;
    l.max_texture_dimension_2d = 2048;
    l.max_texture_dimension_3d = 256;
    l.max_texture_array_layers = 256;
    l.max_bind_groups = 4;
    l.max_bind_groups_plus_vertex_buffers = 24;
    l.max_bindings_per_bind_group = 1000;
    l.max_dynamic_uniform_buffers_per_pipeline_layout = 8;
    l.max_dynamic_storage_buffers_per_pipeline_layout = 4;
    l.max_sampled_textures_per_shader_stage = 16;
    l.max_samplers_per_shader_stage = 16;
    l.max_storage_buffers_per_shader_stage = 4;
    l.max_storage_textures_per_shader_stage = 4;
    l.max_uniform_buffers_per_shader_stage = 12;
    l.max_binding_array_elements_per_shader_stage = 0;
    l.max_binding_array_sampler_elements_per_shader_stage = 0;
    l.max_binding_array_acceleration_structure_elements_per_shader_stage = 0;
    // Sizes are in bytes: 16 KiB for a uniform binding, 128 MiB for a storage binding, 256 MiB for
    // a buffer. A buffer of the largest size therefore cannot be bound whole as storage.
    l.max_uniform_buffer_binding_size = 16384;
    l.max_storage_buffer_binding_size = 134217728;
    l.max_buffer_size = 268435456;
    l.max_vertex_buffers = 8;
    l.max_vertex_attributes = 16;
    l.max_vertex_buffer_array_stride = 2048;
    l.max_inter_stage_shader_variables = 15;
    // Alignments run the other way from the maxima: a larger number is the weaker demand on the
    // hardware. With 256, data that would start at offset 300 has to move up to 512.
    l.min_uniform_buffer_offset_alignment = 256;
    l.min_storage_buffer_offset_alignment = 256;
    l.max_color_attachments = 4;
    l.max_color_attachment_bytes_per_sample = 32;
    l.max_compute_workgroup_storage_size = 16352;
    l.max_compute_invocations_per_workgroup = 256;
    l.max_compute_workgroup_size_x = 256;
    l.max_compute_workgroup_size_y = 256;
    l.max_compute_workgroup_size_z = 64;
    l.max_compute_workgroups_per_dimension = 65535;
    l.max_immediate_size = 0;
    l.max_non_sampler_bindings = 1000000;
    l.max_buffers_and_acceleration_structures_per_shader_stage = 24;
    l.max_task_mesh_ray_multiview = 0;
    return l;
}

GpuContext::~GpuContext() = default;

Result<GpuContext> GpuContext::new_for_window() {
    const char* text = std::getenv("TALVEX_BACKEND");
    // getenv returns null for an unset variable, and a string_view must not be built from null, so
    // that case becomes nullopt.
    return create(window_backends(text ? std::optional<std::string_view>(text) : std::nullopt), false, true,
                  gpu::WindowSystem::Sdl);
}

Result<GpuContext> GpuContext::new_headless() {
    return create(HEADLESS_BACKENDS, false, false, gpu::WindowSystem::Offscreen);
}

Result<GpuContext> GpuContext::new_headless_profiling(bool timestamps) {
    return create(HEADLESS_BACKENDS, timestamps, false, gpu::WindowSystem::Offscreen);
}

Result<GpuContext> GpuContext::new_with_backends(BackendSet backends) {
    return create(backends, false, false, gpu::WindowSystem::Offscreen);
}

Result<GpuContext> GpuContext::new_with_backends_and_timestamps(BackendSet backends, bool timestamps,
                                                                bool high_performance) {
    return create(backends, timestamps, high_performance, gpu::WindowSystem::Offscreen);
}

// The lock is taken before the first graphics call and moved into ctx at once, so each early
// return below destroys ctx and frees the lock with it. A busy lock fails here before an instance
// exists.
Result<GpuContext> GpuContext::create(BackendSet backends, bool timestamps, bool high_performance,
                                      gpu::WindowSystem window_system) {
    auto lock = ENGINE_TRY(gpu_lock());
    GpuContext ctx(std::move(lock));
    ctx.instance_ = gpu::Instance::create({backends, window_system});
    gpu::RequestAdapterOptions options;
    options.power_preference =
        high_performance ? gpu::PowerPreference::HighPerformance : gpu::PowerPreference::None;
    auto adapter = ctx.instance_.request_adapter(options);
    if (!adapter)
        return engine_core::fail(
            EngineError(ErrorCode::GPU_NO_ADAPTER, "no graphics adapter found: " + adapter.error().message)
                .with_hint("install mesa-vulkan-drivers for the llvmpipe software rasteriser"));
    ctx.adapter_ = *adapter;
    ctx.adapter_info_ = ctx.adapter_.info();
    // Asking for timestamps on an adapter without them is not an error: the flag just turns false.
    // Callers must read timestamps() to learn what they got.
    ctx.timestamps_ = timestamps && ctx.adapter_.features().contains(gpu::Feature::TimestampQuery);
    auto dq = ENGINE_TRY(create_device(ctx.adapter_, ctx.timestamps_));
    ctx.device_ = dq.device;
    ctx.queue_ = dq.queue;
    return ctx;
}

Result<DeviceAndQueue> GpuContext::request_device(const gpu::Adapter& adapter, const gpu::Limits& limits,
                                                  gpu::Features features) {
    gpu::DeviceDescriptor desc;
    desc.label = "engine";
    desc.required_features = features;
    desc.required_limits = limits;
    auto dq = adapter.request_device(desc);
    if (!dq)
        return engine_core::fail(ErrorCode::GPU_DEVICE_FAILED, "cannot create device: " + dq.error().message);
    return DeviceAndQueue{dq->first, dq->second};
}

Result<DeviceAndQueue> GpuContext::create_device(const gpu::Adapter& adapter, bool timestamps) {
    return create_device_using(adapter, timestamps, request_device);
}

// The raised request takes the adapter's own limits and just those optional features it offers, so
// a missing one does not cause a refusal. The timestamp feature is added without such a check; the
// caller must pass true only if the adapter offers it, as create ensures.
Result<DeviceAndQueue> GpuContext::create_device_using(const gpu::Adapter& adapter, bool timestamps,
                                                       const DeviceRequest& request) {
    gpu::Features offered = adapter.features();
    gpu::Features raised;
    for (gpu::Feature f : {gpu::Feature::MultiDrawIndirectCount, gpu::Feature::IndirectFirstInstance,
                           gpu::Feature::Float32Filterable})
        if (offered.contains(f)) raised.insert(f);
    if (timestamps) raised.insert(gpu::Feature::TimestampQuery);
    auto first = request(adapter, adapter.limits(), raised);
    if (first) return first;
    std::fprintf(
        stderr,
        "warning: the raised GPU profile was refused (%s); falling back to the conservative downlevel "
        "profile so a device is still created\n",
        first.error().message.c_str());
    // The optional drawing and filtering features are dropped here, but timestamps are kept,
    // because the context's timestamp flag is already set and is not revised after a fallback.
    gpu::Features downlevel;
    if (timestamps) downlevel.insert(gpu::Feature::TimestampQuery);
    return request(adapter, downlevel_limits(), downlevel);
}

Result<void> GpuContext::recover() {
    return recover_using(request_device);
}

// Each attempt may make two requests, raised then downlevel, so total failure costs six requests
// and three warning lines. Device and queue are replaced together and only on success; after a
// failure the context still holds the old pair.
Result<void> GpuContext::recover_using(const DeviceRequest& request) {
    constexpr int ATTEMPTS = 3;
    std::string last;
    for (int i = 0; i < ATTEMPTS; ++i) {
        auto dq = create_device_using(adapter_, timestamps_, request);
        if (dq) {
            device_ = dq->device;
            queue_ = dq->queue;
            return {};
        }
        // Keeps the error of the latest attempt, which is that of its downlevel request; the
        // raised refusal appears only in the warning.
        last = dq.error().message;
    }
    return engine_core::fail(
        EngineError(ErrorCode::GPU_DEVICE_LOST,
                    fmt::format("the GPU device was lost and could not be recreated in {} attempts: {}",
                                ATTEMPTS, last))
            .with_hint(LOST_HINT));
}

// Reads the device's limits rather than the adapter's, so after a fallback this reports 2048 even
// on an adapter that can do more.
std::string GpuContext::limits_summary() const {
    return fmt::format("max_texture_dimension_2d {}", device_.limits().max_texture_dimension_2d);
}

std::string GpuContext::adapter_description() const {
    const auto& i = adapter_info_;
    return fmt::format("{} | {} {} | {} | {}", i.name, i.driver, i.driver_info,
                       gpu::device_type_name(i.device_type), gpu::backend_name(i.backend));
}

float GpuContext::timestamp_period_ns() const {
    return queue_.timestamp_period();
}

bool GpuContext::supports_native_multi_draw() const {
    return device_.features().contains(gpu::Feature::MultiDrawIndirectCount);
}

bool GpuContext::supports_indirect_first_instance() const {
    return device_.features().contains(gpu::Feature::IndirectFirstInstance);
}

// Status stays empty until the mapping callback runs, and an empty optional compares unequal to
// Success, so a callback that has not run counts as a failure. Both the wait and the mapping must
// succeed before bytes are read.
Result<std::vector<std::uint8_t>> GpuContext::read_mappable_buffer(const gpu::Buffer& buffer) const {
    std::optional<gpu::MapStatus> status;
    buffer.map_read_async([&](gpu::MapStatus s) { status = s; });
    gpu::PollStatus poll = device_.poll(true);
    if (poll != gpu::PollStatus::Ok || status != gpu::MapStatus::Success) {
        // The mapping may have succeeded although the wait failed; it is undone so the buffer is
        // not left mapped.
        if (status == gpu::MapStatus::Success) buffer.unmap();
        // The order matters: a failed wait outranks the mapping's own status, and the empty case
        // is ruled out before status is dereferenced. All of these causes share one error code,
        // and only the message tells them apart.
        const char* why = poll != gpu::PollStatus::Ok              ? "the device was lost while waiting"
                          : !status                                ? "the mapping did not complete"
                          : *status == gpu::MapStatus::Pending     ? "a mapping of it was already pending"
                          : *status == gpu::MapStatus::NotMappable ? "it was not made for mapped reading"
                                                                   : "the device was lost";
        return engine_core::fail(
            EngineError(ErrorCode::GPU_DEVICE_LOST, fmt::format("cannot read a GPU buffer back: {}", why))
                .with_hint(LOST_HINT));
    }
    auto bytes = buffer.mapped_range();
    std::vector<std::uint8_t> out(bytes.size());
    if (!bytes.empty()) std::memcpy(out.data(), bytes.data(), bytes.size());
    // The bytes are already copied, so the mapping can end here; the buffer can then be read
    // again.
    buffer.unmap();
    return out;
}

}  // namespace engine_gpu
