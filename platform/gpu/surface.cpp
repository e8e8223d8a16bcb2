// Window surfaces over SDL: a frame is drawn into a texture of the configured size, and present()
// blits it to the window's back buffer and swaps.
#include <SDL.h>

#include <fmt/format.h>

#include "platform/gpu/internal.hpp"

namespace platform_gpu {

using namespace detail;

SurfaceState::~SurfaceState() {
    current = Texture();
    // The window may go right after its surface; the device must not keep drawing through it.
    if (device && device->bound_window == window) {
        device->bound_window = nullptr;
        SDL_GL_MakeCurrent(device->instance->hidden_window, device->sdl_context);
    }
}

std::expected<Surface, GpuError> Instance::create_surface(SDL_Window* window) const {
    if (!s_) return unavailable(std::string("the instance was never created"));
    if (s_->descriptor.window_system != WindowSystem::Sdl)
        return unavailable(std::string("this instance draws offscreen and has no window system"));
    if (!window) return unavailable(std::string("there is no window"));
    if (!(SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL))
        return unavailable(std::string("the window was not created for OpenGL drawing"));
    auto s = std::make_shared<SurfaceState>();
    s->instance = s_;
    s->window = window;
    return Access::make<Surface>(std::move(s));
}

SurfaceCapabilities Surface::capabilities(const Adapter& adapter) const {
    SurfaceCapabilities c;
    if (!adapter || !s_) return c;
    // The frame is a texture of our own, so every 8-bit colour format serves; the swap interval
    // offers waiting for vertical blank, not waiting, and adaptive waiting.
    c.formats = {TextureFormat::Bgra8UnormSrgb, TextureFormat::Bgra8Unorm, TextureFormat::Rgba8UnormSrgb,
                 TextureFormat::Rgba8Unorm};
    c.present_modes = {PresentMode::Fifo, PresentMode::Immediate, PresentMode::FifoRelaxed};
    c.alpha_modes = {CompositeAlphaMode::Opaque};
    return c;
}

void Surface::configure(const Device& device, const SurfaceConfiguration& configuration) const {
    s_->device = Access::state(device);
    DeviceState& d = use(s_->device);
    if (configuration.width == 0 || configuration.height == 0) {
        d.error(GpuErrorKind::Validation, "a surface cannot be configured with a zero size");
        return;
    }
    s_->config = configuration;
    s_->configured = true;
    s_->acquired = false;
    s_->current = device.create_texture({"surface frame",
                                         {configuration.width, configuration.height, 1},
                                         1,
                                         1,
                                         TextureDimension::D2,
                                         configuration.format,
                                         configuration.usage | TextureUsage::RENDER_ATTACHMENT |
                                             TextureUsage::COPY_SRC | TextureUsage::TEXTURE_BINDING});
    d.bound_window = s_->window;
    SDL_GL_MakeCurrent(s_->window, d.sdl_context);
    int interval = 1;
    switch (configuration.present_mode) {
        case PresentMode::Immediate:
        case PresentMode::AutoNoVsync:
            interval = 0;
            break;
        case PresentMode::FifoRelaxed:
            interval = -1;
            break;
        default:
            interval = 1;
            break;
    }
    if (SDL_GL_SetSwapInterval(interval) != 0 && interval == -1) SDL_GL_SetSwapInterval(1);
}

SurfaceTexture Surface::get_current_texture() const {
    SurfaceTexture t;
    if (!s_->configured || !s_->device) {
        t.status = SurfaceStatus::Outdated;
        return t;
    }
    if (s_->device->lost()) {
        t.status = SurfaceStatus::Lost;
        return t;
    }
    if (SDL_GetWindowFlags(s_->window) & SDL_WINDOW_MINIMIZED) {
        t.status = SurfaceStatus::Occluded;
        return t;
    }
    s_->acquired = true;
    t.texture = s_->current;
    t.status = SurfaceStatus::Good;
    return t;
}

void Surface::present() const {
    if (!s_->acquired || !s_->device) return;
    s_->acquired = false;
    DeviceState& d = use(s_->device);
    if (d.bound_window != s_->window) {
        d.bound_window = s_->window;
        SDL_GL_MakeCurrent(s_->window, d.sdl_context);
    }
    const auto& t = Access::state(s_->current);
    int dw = 0, dh = 0;
    SDL_GL_GetDrawableSize(s_->window, &dw, &dh);
    GLuint fbo = 0;
    glCreateFramebuffers(1, &fbo);
    glNamedFramebufferTexture(fbo, GL_COLOR_ATTACHMENT0, t->name, 0);
    glNamedFramebufferReadBuffer(fbo, GL_COLOR_ATTACHMENT0);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_FRAMEBUFFER_SRGB);
    glColorMaski(0, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // The one flip of the system: frames keep their top row first, GL windows count rows from the
    // bottom. A window of another size is filled by stretching.
    auto w = static_cast<GLint>(s_->config.width), h = static_cast<GLint>(s_->config.height);
    glBlitNamedFramebuffer(fbo, 0, 0, 0, w, h, 0, dh, dw, 0, GL_COLOR_BUFFER_BIT,
                           (w == dw && h == dh) ? GL_NEAREST : GL_LINEAR);
    glEnable(GL_FRAMEBUFFER_SRGB);
    glDeleteFramebuffers(1, &fbo);
    SDL_GL_SwapWindow(s_->window);
}

}  // namespace platform_gpu
