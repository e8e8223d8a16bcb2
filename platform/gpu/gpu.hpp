#pragma once
// The GPU layer's objects: instance, adapter, device and queue, buffers, textures and views,
// samplers, bind group layouts and bind groups, pipeline layouts, shader modules, render and
// compute pipelines, command encoders with their passes, query sets and surfaces, over OpenGL 4.5
// core. Objects are shared handles (copying one names the same GPU object), because bind groups,
// views and pipelines keep what they refer to alive, as the object model expects.
//
// Errors the caller can act on come back as values; errors of the GPU itself (GL debug errors,
// shader compile failures, misuse found by the layer, a lost device) go to the device's error
// handler. See binding.hpp for how groups and bindings reach GL.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/error.hpp"
#include "platform/gpu/types.hpp"

struct SDL_Window;

namespace platform_gpu {

namespace detail {
struct InstanceState;
struct DeviceState;
struct BufferState;
struct TextureState;
struct ViewState;
struct SamplerState;
struct BindGroupLayoutState;
struct BindGroupState;
struct PipelineLayoutState;
struct ShaderModuleState;
struct RenderPipelineState;
struct ComputePipelineState;
struct QuerySetState;
struct SurfaceState;
struct Recording;
struct Access;
}  // namespace detail

using engine_core::Result;

class Buffer;
class Texture;
class TextureView;
class Sampler;
class BindGroupLayout;
class BindGroup;
class PipelineLayout;
class ShaderModule;
class RenderPipeline;
class ComputePipeline;
class CommandEncoder;
class CommandBuffer;
class QuerySet;
class Queue;
class Device;
class Surface;

// Where an instance gets its GL contexts: EGL with no surface (offscreen, no display needed), or
// SDL's GL context, which can draw into SDL windows.
enum class WindowSystem : std::uint8_t { Offscreen, Sdl };

struct InstanceDescriptor {
    BackendSet backends = BackendSet::of({Backend::Gl});
    WindowSystem window_system = WindowSystem::Offscreen;
};

struct RequestAdapterOptions {
    PowerPreference power_preference = PowerPreference::None;
    bool force_fallback_adapter = false;
};

struct DeviceDescriptor {
    std::string label;
    Features required_features;
    Limits required_limits;
};

class Adapter {
public:
    Adapter() = default;
    AdapterInfo info() const;
    Features features() const;
    Limits limits() const;
    // Refuses features or limits beyond what the adapter offers: the text says which.
    std::expected<std::pair<Device, Queue>, GpuError> request_device(
        const DeviceDescriptor& descriptor) const;
    explicit operator bool() const { return static_cast<bool>(s_); }

private:
    friend struct detail::Access;
    std::shared_ptr<detail::InstanceState> s_;
};

class Instance {
public:
    Instance() = default;
    static Instance create(const InstanceDescriptor& descriptor);
    // The adapter, or the reason there is none ("this build has no Vulkan back end", "EGL ...").
    std::expected<Adapter, GpuError> request_adapter(const RequestAdapterOptions& options) const;
    // A drawing surface over an SDL window made with SDL_WINDOW_OPENGL; only an Sdl instance has one.
    std::expected<Surface, GpuError> create_surface(SDL_Window* window) const;
    // The back ends this build can offer at all (OpenGL).
    static BackendSet available_backends();

private:
    friend struct detail::Access;
    std::shared_ptr<detail::InstanceState> s_;
};

enum class MapStatus : std::uint8_t { Success, Pending, NotMappable, DeviceLost };
using MapCallback = std::function<void(MapStatus)>;

class Buffer {
public:
    Buffer() = default;
    std::uint64_t size() const;
    std::uint32_t usage() const;
    // Asks for a read mapping; the callback runs inside the next Device::poll (or at once with
    // Pending when a mapping is already asked for, NotMappable without MAP_READ).
    void map_read_async(MapCallback callback) const;
    // The mapped bytes after a successful mapping, or those written since creation when the
    // buffer was mapped at creation; empty otherwise.
    std::span<std::byte> mapped_range() const;
    void unmap() const;
    explicit operator bool() const { return static_cast<bool>(s_); }
    bool operator==(const Buffer& other) const { return s_ == other.s_; }

private:
    friend struct detail::Access;
    std::shared_ptr<detail::BufferState> s_;
};

class TextureView {
public:
    TextureView() = default;
    TextureFormat format() const;
    Extent3d size() const;  // of the viewed mip level
    std::uint32_t sample_count() const;
    explicit operator bool() const { return static_cast<bool>(s_); }
    bool operator==(const TextureView& other) const { return s_ == other.s_; }

private:
    friend struct detail::Access;
    std::shared_ptr<detail::ViewState> s_;
};

class Texture {
public:
    Texture() = default;
    TextureView create_view(const TextureViewDescriptor& descriptor = {}) const;
    Extent3d size() const;
    TextureFormat format() const;
    std::uint32_t mip_level_count() const;
    std::uint32_t sample_count() const;
    std::uint32_t usage() const;
    TextureDimension dimension() const;
    explicit operator bool() const { return static_cast<bool>(s_); }

private:
    friend struct detail::Access;
    std::shared_ptr<detail::TextureState> s_;
};

class Sampler {
public:
    Sampler() = default;
    explicit operator bool() const { return static_cast<bool>(s_); }

private:
    friend struct detail::Access;
    std::shared_ptr<detail::SamplerState> s_;
};

class BindGroupLayout {
public:
    BindGroupLayout() = default;
    const std::vector<BindGroupLayoutEntry>& entries() const;
    explicit operator bool() const { return static_cast<bool>(s_); }
    bool operator==(const BindGroupLayout& other) const { return s_ == other.s_; }

private:
    friend struct detail::Access;
    std::shared_ptr<detail::BindGroupLayoutState> s_;
};

struct BufferBinding {
    Buffer buffer;
    std::uint64_t offset = 0;
    std::optional<std::uint64_t> size;  // the rest of the buffer when absent
};

struct BindGroupEntry {
    std::uint32_t binding = 0;
    std::optional<BufferBinding> buffer;
    TextureView texture_view;
    Sampler sampler;

    static BindGroupEntry of_buffer(std::uint32_t binding, Buffer buffer, std::uint64_t offset = 0,
                                    std::optional<std::uint64_t> size = std::nullopt);
    static BindGroupEntry of_view(std::uint32_t binding, TextureView view);
    static BindGroupEntry of_sampler(std::uint32_t binding, Sampler sampler);
};

struct BindGroupDescriptor {
    std::string label;
    BindGroupLayout layout;
    std::vector<BindGroupEntry> entries;
};

class BindGroup {
public:
    BindGroup() = default;
    explicit operator bool() const { return static_cast<bool>(s_); }

private:
    friend struct detail::Access;
    std::shared_ptr<detail::BindGroupState> s_;
};

struct PipelineLayoutDescriptor {
    std::string label;
    // Index is the group number; an empty layout leaves its group unused.
    std::vector<BindGroupLayout> bind_group_layouts;
};

class PipelineLayout {
public:
    PipelineLayout() = default;
    std::size_t group_count() const;
    // The layout of a group, empty for an unused group.
    BindGroupLayout group(std::size_t index) const;
    explicit operator bool() const { return static_cast<bool>(s_); }

private:
    friend struct detail::Access;
    std::shared_ptr<detail::PipelineLayoutState> s_;
};

struct ShaderModuleDescriptor {
    std::string label;
    std::string glsl;  // GLSL 4.50 core, all entry points, no #version line (binding.hpp)
};

class ShaderModule {
public:
    ShaderModule() = default;
    const std::string& source() const;
    explicit operator bool() const { return static_cast<bool>(s_); }

private:
    friend struct detail::Access;
    std::shared_ptr<detail::ShaderModuleState> s_;
};

struct VertexState {
    ShaderModule module;
    std::string entry_point;
    std::vector<VertexBufferLayout> buffers;
};
struct FragmentState {
    ShaderModule module;
    std::string entry_point;
    std::vector<std::optional<ColorTargetState>> targets;
};

struct RenderPipelineDescriptor {
    std::string label;
    PipelineLayout layout;
    VertexState vertex;
    PrimitiveState primitive;
    std::optional<DepthStencilState> depth_stencil;
    MultisampleState multisample;
    std::optional<FragmentState> fragment;
};

class RenderPipeline {
public:
    RenderPipeline() = default;
    // False when compiling or linking failed (the error went to the device's handler).
    bool is_valid() const;
    explicit operator bool() const { return static_cast<bool>(s_); }

private:
    friend struct detail::Access;
    std::shared_ptr<detail::RenderPipelineState> s_;
};

struct ComputePipelineDescriptor {
    std::string label;
    PipelineLayout layout;
    ShaderModule module;
    std::string entry_point;
};

class ComputePipeline {
public:
    ComputePipeline() = default;
    bool is_valid() const;
    explicit operator bool() const { return static_cast<bool>(s_); }

private:
    friend struct detail::Access;
    std::shared_ptr<detail::ComputePipelineState> s_;
};

class QuerySet {
public:
    QuerySet() = default;
    QueryType type() const;
    std::uint32_t count() const;
    explicit operator bool() const { return static_cast<bool>(s_); }

private:
    friend struct detail::Access;
    std::shared_ptr<detail::QuerySetState> s_;
};

struct RenderPassColorAttachment {
    TextureView view;
    TextureView resolve_target;  // empty: none
    LoadOp load = LoadOp::Clear;
    Color clear_value;
    StoreOp store = StoreOp::Store;
};
struct RenderPassDepthStencilAttachment {
    TextureView view;
    LoadOp depth_load = LoadOp::Clear;
    float depth_clear_value = 1.0f;
    StoreOp depth_store = StoreOp::Store;
};
struct PassTimestampWrites {
    QuerySet query_set;
    std::optional<std::uint32_t> beginning_of_pass_write_index;
    std::optional<std::uint32_t> end_of_pass_write_index;
};
struct RenderPassDescriptor {
    std::string label;
    std::vector<std::optional<RenderPassColorAttachment>> color_attachments;
    std::optional<RenderPassDepthStencilAttachment> depth_stencil_attachment;
    std::optional<PassTimestampWrites> timestamp_writes;
};
struct ComputePassDescriptor {
    std::string label;
    std::optional<PassTimestampWrites> timestamp_writes;
};

// A render pass records into its encoder until end(); calls after end() are refused.
class RenderPassEncoder {
public:
    void set_pipeline(const RenderPipeline& pipeline);
    void set_bind_group(std::uint32_t index, const BindGroup& group,
                        std::span<const std::uint32_t> dynamic_offsets = {});
    void set_vertex_buffer(std::uint32_t slot, const Buffer& buffer, std::uint64_t offset = 0);
    void set_index_buffer(const Buffer& buffer, IndexFormat format, std::uint64_t offset = 0);
    // Pixels from the top-left corner of the attachments.
    void set_viewport(float x, float y, float width, float height, float min_depth, float max_depth);
    void set_scissor_rect(std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height);
    void draw(std::uint32_t vertex_count, std::uint32_t instance_count = 1, std::uint32_t first_vertex = 0,
              std::uint32_t first_instance = 0);
    void draw_indexed(std::uint32_t index_count, std::uint32_t instance_count = 1,
                      std::uint32_t first_index = 0, std::int32_t base_vertex = 0,
                      std::uint32_t first_instance = 0);
    // Arguments as four u32 (vertex count, instance count, first vertex, first instance).
    void draw_indirect(const Buffer& buffer, std::uint64_t offset);
    // Arguments as five values (index count, instance count, first index, base vertex, first instance).
    void draw_indexed_indirect(const Buffer& buffer, std::uint64_t offset);
    void multi_draw_indexed_indirect(const Buffer& buffer, std::uint64_t offset, std::uint32_t count);
    // The draw count is the u32 at count_offset of count_buffer, at most max_count.
    void multi_draw_indexed_indirect_count(const Buffer& buffer, std::uint64_t offset,
                                           const Buffer& count_buffer, std::uint64_t count_offset,
                                           std::uint32_t max_count);
    void end();

private:
    friend class CommandEncoder;
    friend struct detail::Access;
    explicit RenderPassEncoder(std::shared_ptr<detail::Recording> recording) : rec_(std::move(recording)) {}
    std::shared_ptr<detail::Recording> rec_;
    bool ended_ = false;
};

class ComputePassEncoder {
public:
    void set_pipeline(const ComputePipeline& pipeline);
    void set_bind_group(std::uint32_t index, const BindGroup& group,
                        std::span<const std::uint32_t> dynamic_offsets = {});
    void dispatch_workgroups(std::uint32_t x, std::uint32_t y = 1, std::uint32_t z = 1);
    void end();

private:
    friend class CommandEncoder;
    explicit ComputePassEncoder(std::shared_ptr<detail::Recording> recording) : rec_(std::move(recording)) {}
    std::shared_ptr<detail::Recording> rec_;
    bool ended_ = false;
};

struct TexelCopyTextureInfo {
    Texture texture;
    std::uint32_t mip_level = 0;
    std::uint32_t x = 0, y = 0, z = 0;
};
struct TexelCopyBufferLayout {
    std::uint64_t offset = 0;
    std::optional<std::uint32_t> bytes_per_row;
    std::optional<std::uint32_t> rows_per_image;
};
struct TexelCopyBufferInfo {
    Buffer buffer;
    TexelCopyBufferLayout layout;
};

class CommandBuffer {
public:
    CommandBuffer() = default;

private:
    friend class CommandEncoder;
    friend class Queue;
    std::shared_ptr<detail::Recording> rec_;
};

// Records commands; nothing reaches GL before the finished buffer is submitted.
class CommandEncoder {
public:
    RenderPassEncoder begin_render_pass(const RenderPassDescriptor& descriptor);
    ComputePassEncoder begin_compute_pass(const ComputePassDescriptor& descriptor = {});
    void copy_buffer_to_buffer(const Buffer& source, std::uint64_t source_offset, const Buffer& destination,
                               std::uint64_t destination_offset, std::uint64_t size);
    // Rows of the copy run from the top of the texture.
    void copy_texture_to_buffer(const TexelCopyTextureInfo& source, const TexelCopyBufferInfo& destination,
                                Extent3d size);
    void resolve_query_set(const QuerySet& set, std::uint32_t first, std::uint32_t count,
                           const Buffer& destination, std::uint64_t destination_offset);
    CommandBuffer finish();

private:
    friend class Device;
    std::shared_ptr<detail::Recording> rec_;
};

class Queue {
public:
    Queue() = default;
    // Takes effect before the next submission.
    void write_buffer(const Buffer& buffer, std::uint64_t offset, std::span<const std::byte> data) const;
    void write_texture(const TexelCopyTextureInfo& destination, std::span<const std::byte> data,
                       const TexelCopyBufferLayout& layout, Extent3d size) const;
    // Runs the recorded commands in order; returns the submission's index.
    std::uint64_t submit(CommandBuffer buffer) const;
    // Nanoseconds per timestamp tick.
    float timestamp_period() const;

private:
    friend struct detail::Access;
    std::shared_ptr<detail::DeviceState> s_;
};

using ErrorHandler = std::function<void(const GpuError&)>;

enum class PollStatus : std::uint8_t { Ok, Lost };

class Device {
public:
    Device() = default;
    Buffer create_buffer(const BufferDescriptor& descriptor) const;
    // A buffer holding `contents`, padded with zeros to a multiple of 4 bytes.
    Buffer create_buffer_init(const std::string& label, std::span<const std::byte> contents,
                              std::uint32_t usage) const;
    Texture create_texture(const TextureDescriptor& descriptor) const;
    Sampler create_sampler(const SamplerDescriptor& descriptor) const;
    BindGroupLayout create_bind_group_layout(const BindGroupLayoutDescriptor& descriptor) const;
    BindGroup create_bind_group(const BindGroupDescriptor& descriptor) const;
    PipelineLayout create_pipeline_layout(const PipelineLayoutDescriptor& descriptor) const;
    ShaderModule create_shader_module(const ShaderModuleDescriptor& descriptor) const;
    RenderPipeline create_render_pipeline(const RenderPipelineDescriptor& descriptor) const;
    ComputePipeline create_compute_pipeline(const ComputePipelineDescriptor& descriptor) const;
    QuerySet create_query_set(const QuerySetDescriptor& descriptor) const;
    CommandEncoder create_command_encoder(const std::string& label = {}) const;

    // Waits for all submitted work (when `wait`), then completes pending mappings. Lost when the
    // GL context reports a reset; pending mappings then complete with DeviceLost.
    PollStatus poll(bool wait) const;
    // Reads the GL reset status: true once the context was lost.
    bool is_lost() const;
    // From now on the device behaves as lost; for tests of the paths that handle a lost device.
    void simulate_loss() const;
    // The same for the device whose context is current on this thread, for tests that cannot
    // reach the device itself (one inside a window run); false when no device is current.
    static bool simulate_loss_of_current();

    Features features() const;
    Limits limits() const;
    // Replaces the handler; the default prints "gpu: <message>" on standard error.
    void set_error_handler(ErrorHandler handler) const;
    // Reports an error through the handler (used for misuse found above the layer, too).
    void report_error(GpuErrorKind kind, std::string message) const;

    explicit operator bool() const { return static_cast<bool>(s_); }
    bool operator==(const Device& other) const { return s_ == other.s_; }

private:
    friend struct detail::Access;
    friend class Adapter;
    std::shared_ptr<detail::DeviceState> s_;
};

enum class SurfaceStatus : std::uint8_t { Good, Suboptimal, Timeout, Outdated, Lost, Occluded, Other };

struct SurfaceTexture {
    Texture texture;
    SurfaceStatus status = SurfaceStatus::Other;
};

// A window's drawing surface: frames are drawn into a texture of the configured size, and
// present() brings it to the window (the one place that turns top-first rows into GL's window
// rows).
class Surface {
public:
    Surface() = default;
    SurfaceCapabilities capabilities(const Adapter& adapter) const;
    void configure(const Device& device, const SurfaceConfiguration& configuration) const;
    SurfaceTexture get_current_texture() const;
    void present() const;
    explicit operator bool() const { return static_cast<bool>(s_); }

private:
    friend struct detail::Access;
    std::shared_ptr<detail::SurfaceState> s_;
};

}  // namespace platform_gpu
