#pragma once
// The GL side of the layer's objects. Only the layer's own sources include this.

// epoxy's GL header first, then its EGL header; never the system <EGL/egl.h>, whose Khronos
// typedefs clash with epoxy's.
#include <epoxy/gl.h>
// clang-format off
#include <epoxy/egl.h>
// clang-format on

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gpu/gpu.hpp"

namespace platform_gpu::detail {

struct InstanceState {
    InstanceDescriptor descriptor;
    // Filled by request_adapter.
    AdapterInfo info;
    Features features;
    Limits limits;
    EGLDisplay egl_display = EGL_NO_DISPLAY;
    SDL_Window* hidden_window = nullptr;  // the drawable of SDL devices between presents
    bool sdl_video = false;
    ~InstanceState();
};

struct BufferState;

struct DeviceState {
    std::shared_ptr<InstanceState> instance;
    Features features;
    Limits limits;
    EGLContext egl_context = EGL_NO_CONTEXT;
    void* sdl_context = nullptr;
    SDL_Window* bound_window = nullptr;
    bool robust = false;
    bool simulated_loss = false;
    bool lost_reported = false;
    ErrorHandler handler;
    std::vector<std::weak_ptr<BufferState>> pending_maps;
    std::uint64_t submissions = 0;
    GLuint empty_vao = 0;

    void make_current();
    void error(GpuErrorKind kind, std::string message);
    bool lost();
    ~DeviceState();
};

struct BufferState {
    std::shared_ptr<DeviceState> device;
    std::string label;
    GLuint name = 0;
    std::uint64_t size = 0;
    std::uint32_t usage = 0;
    bool map_pending = false;
    bool mapped = false;
    bool mapped_at_creation = false;
    MapCallback callback;
    // Allocated on the first mapping and kept, so repeated read-backs allocate nothing.
    std::unique_ptr<std::byte[]> mapped_bytes;
    ~BufferState();
};

struct TextureState {
    std::shared_ptr<DeviceState> device;
    TextureDescriptor desc;
    GLenum target = GL_TEXTURE_2D;
    GLuint name = 0;
    bool owned = true;
    ~TextureState();
};

struct ViewState {
    std::shared_ptr<TextureState> texture;
    TextureFormat format = TextureFormat::Rgba8Unorm;
    TextureViewDimension dimension = TextureViewDimension::D2;
    std::uint32_t base_mip = 0, mip_count = 1, base_layer = 0, layer_count = 1;
    GLuint name = 0;  // the texture's own name, or a GL texture view
    bool own_name = false;
    ~ViewState();
};

struct SamplerState {
    std::shared_ptr<DeviceState> device;
    SamplerDescriptor desc;
    GLuint name = 0;
    ~SamplerState();
};

struct BindGroupLayoutState {
    std::shared_ptr<DeviceState> device;
    BindGroupLayoutDescriptor desc;
};

// One GL binding made by a bind group.
struct GlBinding {
    enum class Kind : std::uint8_t { Uniform, Storage, Texture, Image } kind = Kind::Uniform;
    std::uint32_t binding = 0;  // the layout binding
    GLuint point = 0;           // binding point within the group (group offset added at draw)
    GLuint name = 0;
    GLuint sampler = 0;
    std::uint64_t offset = 0, size = 0;
    bool dynamic = false;
    GLint level = 0;
    GLboolean layered = GL_FALSE;
    GLint layer = 0;
    GLenum access = GL_READ_WRITE;
    GLenum format = GL_RGBA8;
};

struct BindGroupState {
    std::shared_ptr<DeviceState> device;
    std::shared_ptr<BindGroupLayoutState> layout;
    std::string label;
    std::vector<GlBinding> bindings;
    std::vector<std::shared_ptr<void>> keep;  // the resources it refers to
    bool writes_storage = false;
};

struct PipelineLayoutState {
    std::shared_ptr<DeviceState> device;
    std::string label;
    std::vector<std::shared_ptr<BindGroupLayoutState>> groups;
};

struct ShaderModuleState {
    std::shared_ptr<DeviceState> device;
    ShaderModuleDescriptor desc;
};

struct RenderPipelineState {
    std::shared_ptr<DeviceState> device;
    RenderPipelineDescriptor desc;
    std::shared_ptr<PipelineLayoutState> layout;
    GLuint program = 0;
    GLuint vao = 0;
    ~RenderPipelineState();
};

struct ComputePipelineState {
    std::shared_ptr<DeviceState> device;
    ComputePipelineDescriptor desc;
    std::shared_ptr<PipelineLayoutState> layout;
    GLuint program = 0;
    ~ComputePipelineState();
};

struct QuerySetState {
    std::shared_ptr<DeviceState> device;
    QuerySetDescriptor desc;
    std::vector<GLuint> names;
    std::vector<bool> written;
    ~QuerySetState();
};

struct SurfaceState {
    std::shared_ptr<InstanceState> instance;
    SDL_Window* window = nullptr;
    std::shared_ptr<DeviceState> device;
    SurfaceConfiguration config;
    bool configured = false;
    Texture current;
    bool acquired = false;
    ~SurfaceState();
};

// What a submission runs: each command sees the execution state of its encoder.
struct ExecState;
using Command = std::function<void(ExecState&)>;

struct Recording {
    std::shared_ptr<DeviceState> device;
    std::string label;
    std::vector<Command> commands;
    bool in_pass = false;
    bool finished = false;
};

struct Access {
    template <class T>
    static auto& state(T& object) {
        return object.s_;
    }
    template <class T>
    static const auto& state(const T& object) {
        return object.s_;
    }
    template <class T, class S>
    static T make(std::shared_ptr<S> s) {
        T object;
        object.s_ = std::move(s);
        return object;
    }
};

// GL names of formats.
struct GlFormat {
    GLenum internal;
    GLenum format;  // pixel transfer format
    GLenum type;    // pixel transfer type
};
GlFormat gl_format(TextureFormat format);
GLenum gl_compare(CompareFunction function);
void label_object(GLenum kind, GLuint name, const std::string& label);

// Makes sure the device's context is current on this thread, then runs the body.
inline DeviceState& use(const std::shared_ptr<DeviceState>& device) {
    device->make_current();
    return *device;
}

}  // namespace platform_gpu::detail
