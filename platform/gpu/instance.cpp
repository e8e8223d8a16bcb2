// Instances, adapters and devices: EGL surfaceless contexts for offscreen work, SDL GL contexts
// for windows, and the per-device GL state every other object relies on.
#include <SDL.h>

#include <cstdio>
#include <cstring>

#include <fmt/format.h>

#include "platform/gpu/current.hpp"
#include "platform/gpu/gl_library.hpp"
#include "platform/gpu/internal.hpp"

namespace platform_gpu {

using namespace detail;

namespace {

// Opens GL contexts and tracks which one is bound. request_adapter makes a short-lived context,
// reads its limits and features into a fresh InstanceState and destroys it; request_device checks
// a request against those values, then opens the lasting context that a Device and its Queue
// share. current_device caches, per thread, the device whose context is bound, so make_current can
// return early. Code that binds or unbinds a context by another route has to reset this cache, or
// later GL calls would land in the wrong context. Device::poll reports a lost context and
// completes buffer read-backs.
thread_local DeviceState* current_device = nullptr;

// The context's strings and limits, read while it is current.
void probe_current(InstanceState& s) {
    // glGetString returns null on failure, and building a std::string from null is undefined, so
    // null becomes empty text.
    auto text = [](GLenum name) {
        const auto* p = reinterpret_cast<const char*>(glGetString(name));
        return std::string(p ? p : "");
    };
    auto integer = [](GLenum name) {
        // The zero stands if GL rejects the query and leaves v alone. Negative answers become 0 as
        // well, since casting -1 would otherwise yield a limit of 4294967295.
        GLint v = 0;
        glGetIntegerv(name, &v);
        return static_cast<std::uint32_t>(v < 0 ? 0 : v);
    };
    s.info.name = text(GL_RENDERER);
    s.info.driver = text(GL_VENDOR);
    s.info.driver_info = text(GL_VERSION);
    s.info.backend = Backend::Gl;
    // Mesa's software rasterisers run on the CPU; say so rather than pretend to be a GPU.
    const std::string& n = s.info.name;
    s.info.device_type = (n.find("llvmpipe") != std::string::npos || n.find("softpipe") != std::string::npos)
                             ? DeviceType::Cpu
                             : DeviceType::Other;

    Limits l;
    l.max_texture_dimension_1d = integer(GL_MAX_TEXTURE_SIZE);
    l.max_texture_dimension_2d = integer(GL_MAX_TEXTURE_SIZE);
    l.max_texture_dimension_3d = integer(GL_MAX_3D_TEXTURE_SIZE);
    l.max_texture_array_layers = integer(GL_MAX_ARRAY_TEXTURE_LAYERS);
    l.max_sampled_textures_per_shader_stage = integer(GL_MAX_TEXTURE_IMAGE_UNITS);
    l.max_samplers_per_shader_stage = integer(GL_MAX_TEXTURE_IMAGE_UNITS);
    l.max_storage_buffers_per_shader_stage = integer(GL_MAX_FRAGMENT_SHADER_STORAGE_BLOCKS);
    l.max_storage_textures_per_shader_stage = integer(GL_MAX_FRAGMENT_IMAGE_UNIFORMS);
    l.max_uniform_buffers_per_shader_stage = integer(GL_MAX_FRAGMENT_UNIFORM_BLOCKS);
    l.max_uniform_buffer_binding_size = integer(GL_MAX_UNIFORM_BLOCK_SIZE);
    // Storage blocks may be larger than a 32-bit GLint can express, hence the 64-bit query.
    GLint64 ssbo = 0;
    glGetInteger64v(GL_MAX_SHADER_STORAGE_BLOCK_SIZE, &ssbo);
    l.max_storage_buffer_binding_size = static_cast<std::uint64_t>(ssbo);
    // GL has no query for a largest buffer, so this is a fixed 1 GiB (1073741824 bytes).
    l.max_buffer_size = std::uint64_t{1} << 30;
    l.max_vertex_buffers = integer(GL_MAX_VERTEX_ATTRIB_BINDINGS);
    l.max_vertex_attributes = integer(GL_MAX_VERTEX_ATTRIBS);
    l.max_vertex_buffer_array_stride = integer(GL_MAX_VERTEX_ATTRIB_STRIDE);
    l.max_inter_stage_shader_variables = integer(GL_MAX_VARYING_VECTORS);
    l.min_uniform_buffer_offset_alignment = integer(GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT);
    l.min_storage_buffer_offset_alignment = integer(GL_SHADER_STORAGE_BUFFER_OFFSET_ALIGNMENT);
    l.max_color_attachments = integer(GL_MAX_COLOR_ATTACHMENTS);
    // 16 bytes is the widest colour texel in gl_format, Rgba32Float with four 4-byte channels.
    // With 8 attachments the limit is 128 bytes.
    l.max_color_attachment_bytes_per_sample = 16 * l.max_color_attachments;
    l.max_compute_workgroup_storage_size = integer(GL_MAX_COMPUTE_SHARED_MEMORY_SIZE);
    l.max_compute_invocations_per_workgroup = integer(GL_MAX_COMPUTE_WORK_GROUP_INVOCATIONS);
    // Work group limits are indexed by axis: 0, 1 and 2 are x, y and z. The count of axis 0 is
    // used for the single per-dimension limit.
    GLint v = 0;
    glGetIntegeri_v(GL_MAX_COMPUTE_WORK_GROUP_SIZE, 0, &v);
    l.max_compute_workgroup_size_x = static_cast<std::uint32_t>(v);
    glGetIntegeri_v(GL_MAX_COMPUTE_WORK_GROUP_SIZE, 1, &v);
    l.max_compute_workgroup_size_y = static_cast<std::uint32_t>(v);
    glGetIntegeri_v(GL_MAX_COMPUTE_WORK_GROUP_SIZE, 2, &v);
    l.max_compute_workgroup_size_z = static_cast<std::uint32_t>(v);
    glGetIntegeri_v(GL_MAX_COMPUTE_WORK_GROUP_COUNT, 0, &v);
    l.max_compute_workgroups_per_dimension = static_cast<std::uint32_t>(v);
    // max_bind_groups, bindings per group, dynamic-offset counts, bind groups plus vertex
    // buffers, non-sampler bindings: GL has no such bound; the object model's defaults stand.
    s.limits = l;

    Features f;
    f.insert(Feature::TimestampQuery);         // GL_TIMESTAMP queries are core in 3.3
    f.insert(Feature::IndirectFirstInstance);  // base instance in indirect draws is core in 4.2
    f.insert(Feature::Float32Filterable);      // float textures filter in core GL
    // Unlike the features above, this one is not guaranteed by a 4.5 context and depends on the
    // driver's extension list.
    if (epoxy_has_gl_extension("GL_ARB_indirect_parameters")) f.insert(Feature::MultiDrawIndirectCount);
    s.features = f;
}

// eglGetError also resets the thread's error to EGL_SUCCESS, so call this once, straight after the
// failing EGL call. An EGL_BAD_MATCH reads "EGL error 0x3009".
std::string egl_error_text() {
    return fmt::format("EGL error 0x{:04X}", static_cast<unsigned>(eglGetError()));
}

// Tries a robust 4.5 core debug context first and a plain one if the driver refuses it. When both
// fail, the result is EGL_NO_CONTEXT and the pending EGL error is that of the second attempt. The
// new context is not made current. The calling thread needs EGL_OPENGL_API bound, as
// request_adapter does.
EGLContext create_egl_context(EGLDisplay display, bool& robust) {
    const EGLint robust_attrs[] = {EGL_CONTEXT_MAJOR_VERSION,
                                   4,
                                   EGL_CONTEXT_MINOR_VERSION,
                                   5,
                                   EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                   EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                   EGL_CONTEXT_OPENGL_DEBUG,
                                   EGL_TRUE,
                                   EGL_CONTEXT_OPENGL_ROBUST_ACCESS,
                                   EGL_TRUE,
                                   EGL_CONTEXT_OPENGL_RESET_NOTIFICATION_STRATEGY,
                                   EGL_LOSE_CONTEXT_ON_RESET,
                                   EGL_NONE};
    EGLContext c = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, robust_attrs);
    // Records which attempt succeeded; lost() asks GL for a reset status only when this is true.
    robust = c != EGL_NO_CONTEXT;
    if (c != EGL_NO_CONTEXT) return c;
    const EGLint plain_attrs[] = {EGL_CONTEXT_MAJOR_VERSION,
                                  4,
                                  EGL_CONTEXT_MINOR_VERSION,
                                  5,
                                  EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                  EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                  EGL_CONTEXT_OPENGL_DEBUG,
                                  EGL_TRUE,
                                  EGL_NONE};
    return eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, plain_attrs);
}

// SDL holds these as global settings that are read when a GL window or context is created, so they
// are set again before each creation step in case other code changed them.
void sdl_context_attributes() {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_DEBUG_FLAG);
}

// Output is synchronous, so this runs inside the GL call that raised the message, on that call's
// thread. The error handler is reached from here and therefore must not call GL, which is
// undefined within a debug callback.
void GLAPIENTRY on_debug_message(GLenum source, GLenum type, GLuint, GLenum severity, GLsizei,
                                 const GLchar* message, const void* user) {
    auto* device = static_cast<DeviceState*>(const_cast<void*>(user));
    // Compile and link failures are reported with their log by the pipeline that met them.
    if (source == GL_DEBUG_SOURCE_SHADER_COMPILER) return;
    // Errors pass at any severity, undefined behaviour only at high severity; the remaining types,
    // such as performance hints, are dropped.
    if (type == GL_DEBUG_TYPE_ERROR) {
        device->error(GpuErrorKind::Validation, fmt::format("GL: {}", message));
    } else if (severity == GL_DEBUG_SEVERITY_HIGH && type == GL_DEBUG_TYPE_UNDEFINED_BEHAVIOR) {
        device->error(GpuErrorKind::Validation, fmt::format("GL: {}", message));
    }
}

// The GL state every device starts from; see binding.hpp for why.
void set_conventions(DeviceState& d) {
    if (epoxy_has_gl_extension("GL_KHR_debug") || epoxy_gl_version() >= 43) {
        glEnable(GL_DEBUG_OUTPUT);
        glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
        // GL keeps the bare address of d. It stays valid because ~DeviceState destroys the context
        // along with the device.
        glDebugMessageCallback(on_debug_message, &d);
    }
    // With GL_ZERO_TO_ONE a clip-space depth of 0 is stored as 0, where GL's default mapping from
    // -1..1 would store 0.5.
    glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
    // Encoding happens only when the attachment has an sRGB format, so writes to plain Rgba8Unorm
    // targets are unchanged.
    glEnable(GL_FRAMEBUFFER_SRGB);
    glEnable(GL_TEXTURE_CUBE_MAP_SEAMLESS);
    // Pixel rows are tightly packed: a row of three R8 texels takes 3 bytes, where GL's default
    // alignment would pad it to 4.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glCreateVertexArrays(1, &d.empty_vao);
}

}  // namespace

// The window goes before the video subsystem that made it. Both fields are tested because
// request_adapter may return early with only part of the setup done. The EGL display is left
// initialised: EGL hands out the same display for the same arguments, so terminating it could
// break other holders.
InstanceState::~InstanceState() {
    if (hidden_window) SDL_DestroyWindow(hidden_window);
    if (sdl_video) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// Cheap when this device is already current on the thread. A context can be current on one thread
// at a time, so before using the device elsewhere, call release_current on the old thread.
void DeviceState::make_current() {
    if (current_device == this) return;
    if (egl_context != EGL_NO_CONTEXT) {
        eglMakeCurrent(instance->egl_display, EGL_NO_SURFACE, EGL_NO_SURFACE, egl_context);
    } else if (sdl_context) {
        // SDL needs a drawable to bind a context, so the hidden window stands in when no window is
        // bound. A change of bound_window has no effect here while the cache still names this
        // device.
        SDL_GL_MakeCurrent(bound_window ? bound_window : instance->hidden_window, sdl_context);
    }
    current_device = this;
}

// Reports and returns; nothing is thrown, so callers carry on after an error and must leave their
// object in a usable state.
void DeviceState::error(GpuErrorKind kind, std::string message) {
    GpuError e{kind, std::move(message)};
    if (handler) {
        handler(e);
    } else {
        std::fprintf(stderr, "gpu: %s\n", e.message.c_str());
    }
}

// A context without reset notification cannot report a reset, so it counts as not lost unless loss
// is simulated. The status belongs to the current context, hence the make_current.
bool DeviceState::lost() {
    if (simulated_loss) return true;
    if (!robust) return false;
    make_current();
    return glGetGraphicsResetStatus() != GL_NO_ERROR;
}

DeviceState::~DeviceState() {
    // The vertex array can only be deleted with its own context current. The context is then
    // unbound before it is destroyed, because EGL merely defers the destruction of a current
    // context.
    make_current();
    if (empty_vao) glDeleteVertexArrays(1, &empty_vao);
    if (egl_context != EGL_NO_CONTEXT) {
        eglMakeCurrent(instance->egl_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(instance->egl_display, egl_context);
    } else if (sdl_context) {
        SDL_GL_MakeCurrent(nullptr, nullptr);
        SDL_GL_DeleteContext(static_cast<SDL_GLContext>(sdl_context));
    }
    // A stale pointer here could match a later DeviceState allocated at the same address, and
    // make_current would then skip the bind.
    current_device = nullptr;
}

BackendSet Instance::available_backends() {
    return BackendSet::of({Backend::Gl});
}

// Only stores the descriptor; no driver is touched, so an unsupported back end or a missing GL
// shows up in request_adapter.
Instance Instance::create(const InstanceDescriptor& descriptor) {
    auto s = std::make_shared<InstanceState>();
    s->descriptor = descriptor;
    return Access::make<Instance>(std::move(s));
}

std::expected<Adapter, GpuError> Instance::request_adapter(const RequestAdapterOptions& options) const {
    if (!s_) return unavailable(std::string("the instance was never created"));
    if (!s_->descriptor.backends.contains(Backend::Gl)) {
        std::string names;
        // Lists the back ends that were asked for, to name them in the message. An empty list
        // means the descriptor asked for none of them.
        for (Backend b : {Backend::Vulkan, Backend::Metal, Backend::Dx12, Backend::BrowserWebGpu}) {
            if (!s_->descriptor.backends.contains(b)) continue;
            if (!names.empty()) names += ", ";
            names += backend_name(b);
        }
        if (names.empty()) return unavailable(std::string("no back end was asked for"));
        return unavailable(fmt::format("this build has no {} back end", names));
    }
    if (options.force_fallback_adapter) return unavailable(std::string("no fallback adapter is offered"));
    if (auto loaded = load_gl(); !loaded) return std::unexpected(loaded.error());
    // Adapter state lives in the instance: one GL driver serves one adapter.
    auto s = std::make_shared<InstanceState>();
    s->descriptor = s_->descriptor;
    if (s->descriptor.window_system == WindowSystem::Offscreen) {
        EGLDisplay display =
            eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (display == EGL_NO_DISPLAY) return unavailable("no surfaceless EGL display: " + egl_error_text());
        EGLint major = 0, minor = 0;
        if (!eglInitialize(display, &major, &minor))
            return unavailable("EGL cannot be initialised: " + egl_error_text());
        // EGL's default API is OpenGL ES, and the choice is per thread; without this call the
        // context request would not mean desktop GL.
        if (!eglBindAPI(EGL_OPENGL_API))
            return unavailable("EGL offers no desktop OpenGL: " + egl_error_text());
        bool robust = false;
        EGLContext probe = create_egl_context(display, robust);
        if (probe == EGL_NO_CONTEXT)
            return unavailable("EGL cannot create an OpenGL 4.5 core context: " + egl_error_text());
        // Binding the probe displaces whatever device was current on this thread. Clearing the
        // cache makes that device bind again on its next use.
        current_device = nullptr;
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, probe);
        probe_current(*s);
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(display, probe);
        s->egl_display = display;
    } else {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
            return unavailable(fmt::format("SDL video is unavailable: {}", SDL_GetError()));
        // Set right after the init succeeds, so that an early return below lets ~InstanceState
        // quit the subsystem again.
        s->sdl_video = true;
        sdl_context_attributes();
        s->hidden_window = SDL_CreateWindow("gpu", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!s->hidden_window)
            return unavailable(fmt::format("SDL cannot make a GL window: {}", SDL_GetError()));
        // SDL_GL_CreateContext also makes the new context current, which is why probe_current can
        // follow without an explicit bind.
        SDL_GLContext probe = SDL_GL_CreateContext(s->hidden_window);
        if (!probe)
            return unavailable(
                fmt::format("SDL cannot create an OpenGL 4.5 core context: {}", SDL_GetError()));
        current_device = nullptr;
        probe_current(*s);
        SDL_GL_MakeCurrent(nullptr, nullptr);
        SDL_GL_DeleteContext(probe);
    }
    return Access::make<Adapter>(std::move(s));
}

AdapterInfo Adapter::info() const {
    return s_->info;
}
Features Adapter::features() const {
    return s_->features;
}
Limits Adapter::limits() const {
    return s_->limits;
}

std::expected<std::pair<Device, Queue>, GpuError> Adapter::request_device(
    const DeviceDescriptor& descriptor) const {
    if (!s_->features.contains_all(descriptor.required_features))
        return unavailable(std::string("a required feature is not offered by the adapter"));
    if (std::string misfit = descriptor.required_limits.first_misfit(s_->limits); !misfit.empty())
        return unavailable("the limit " + misfit);
    auto d = std::make_shared<DeviceState>();
    d->instance = s_;
    // The device keeps what was requested, not what the adapter could do. If 8192 was requested on
    // an adapter offering 16384, a texture 10000 wide is reported as an error.
    d->features = descriptor.required_features;
    d->limits = descriptor.required_limits;
    // Creating an SDL context changes the current one behind the cache, and the make_current below
    // has to perform a real bind.
    current_device = nullptr;
    if (s_->descriptor.window_system == WindowSystem::Offscreen) {
        d->egl_context = create_egl_context(s_->egl_display, d->robust);
        if (d->egl_context == EGL_NO_CONTEXT)
            return unavailable("EGL refused the context: " + egl_error_text());
    } else {
        sdl_context_attributes();
        SDL_GLContext c = SDL_GL_CreateContext(s_->hidden_window);
        if (!c) return unavailable(fmt::format("SDL refused the context: {}", SDL_GetError()));
        d->sdl_context = c;
        // No reset strategy was requested through SDL, so the context just made current is asked
        // which one it has. Only GL_LOSE_CONTEXT_ON_RESET makes lost() query it.
        GLint flags = 0;
        glGetIntegerv(GL_RESET_NOTIFICATION_STRATEGY, &flags);
        d->robust = flags == GL_LOSE_CONTEXT_ON_RESET;
    }
    d->make_current();
    set_conventions(*d);
    Device device = Access::make<Device>(d);
    Queue queue = Access::make<Queue>(d);
    return std::pair{std::move(device), std::move(queue)};
}

Features Device::features() const {
    return s_->features;
}
Limits Device::limits() const {
    return s_->limits;
}
// The handler lives in the shared state, so it applies to every handle of this device and its
// queue. An empty handler brings back the stderr output.
void Device::set_error_handler(ErrorHandler handler) const {
    s_->handler = std::move(handler);
}
void Device::report_error(GpuErrorKind kind, std::string message) const {
    s_->error(kind, std::move(message));
}

bool Device::is_lost() const {
    return s_->lost();
}

void Device::simulate_loss() const {
    s_->simulated_loss = true;
}

// Acts on the device current on the calling thread and returns false if there is none.
bool Device::simulate_loss_of_current() {
    if (current_device == nullptr) return false;
    current_device->simulated_loss = true;
    return true;
}

// Frees the context so that another thread can bind it. Does nothing if the device is not current
// on this thread.
void release_current(const Device& device) {
    const auto& s = detail::Access::state(device);
    if (!s || current_device != s.get()) return;
    if (s->egl_context != EGL_NO_CONTEXT)
        eglMakeCurrent(s->instance->egl_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    else if (s->sdl_context)
        SDL_GL_MakeCurrent(nullptr, nullptr);
    current_device = nullptr;
}

// Runs map callbacks on the calling thread, before it returns. Requests complete even when wait is
// false, because the buffer read below blocks until earlier GL writes to that buffer are done.
PollStatus Device::poll(bool wait) const {
    DeviceState& d = use(s_);
    // GL finishes work in order; a wait is a finish, a non-waiting poll a flush.
    if (wait) {
        glFinish();
    } else {
        glFlush();
    }
    bool lost = d.lost();
    // The error handler hears of a loss once per device; later polls just return Lost.
    if (lost && !d.lost_reported) {
        d.lost_reported = true;
        d.error(GpuErrorKind::Lost, "the GL context was lost (graphics reset)");
    }
    // The list is taken out first because a callback may call map_read_async and append to it,
    // which would invalidate the iteration. Such new requests wait for the next poll.
    auto pending = std::move(d.pending_maps);
    d.pending_maps.clear();
    for (auto& weak : pending) {
        // The list holds weak references: a buffer released before the poll is skipped and its
        // callback does not run.
        auto b = weak.lock();
        if (!b || !b->map_pending) continue;
        b->map_pending = false;
        // The callback is detached, and below the mapped state is set, before it runs, so it can
        // read mapped_range, unmap and request another mapping.
        MapCallback cb = std::move(b->callback);
        b->callback = nullptr;
        if (lost) {
            if (cb) cb(MapStatus::DeviceLost);
            continue;
        }
        // The copy below overwrites these bytes, so they are not zeroed first.
        if (!b->mapped_bytes) b->mapped_bytes = std::make_unique_for_overwrite<std::byte[]>(b->size);
        if (b->size)
            glGetNamedBufferSubData(b->name, 0, static_cast<GLsizeiptr>(b->size), b->mapped_bytes.get());
        b->mapped = true;
        if (cb) cb(MapStatus::Success);
    }
    return lost ? PollStatus::Lost : PollStatus::Ok;
}

float Queue::timestamp_period() const {
    // GL timestamps already count nanoseconds, so one tick is 1 ns.
    return 1.0f;
}

}  // namespace platform_gpu
