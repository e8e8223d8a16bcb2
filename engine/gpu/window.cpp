/*
 * Connects a window to the GPU: picks a surface format, present mode and size the device can take,
 * configures the surface and hands out one frame at a time. The chosen settings stay in config_,
 * which resize updates and acquire reuses when the surface has gone stale. A caller acquires a
 * frame, draws into its view, submits, then presents it; an empty acquire means that this frame is
 * skipped.
 */
#include "engine/gpu/window.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace engine_gpu {

using engine_core::EngineError;
using engine_core::ErrorCode;
namespace gpu = platform_gpu;

const char* vsync_mode_name(VsyncMode mode) {
    switch (mode) {
        case VsyncMode::Fifo:
            return "Fifo";
        case VsyncMode::Mailbox:
            return "Mailbox";
        case VsyncMode::Immediate:
            return "Immediate";
    }
    // Reached just for a value outside the enumerators, which a cast can produce.
    return "Fifo";
}

std::optional<gpu::TextureFormat> choose_surface_format(std::span<const gpu::TextureFormat> formats) {
    if (formats.empty()) return std::nullopt;
    // Takes the first format that is not sRGB, in the surface's own order, because an sRGB one
    // would encode shader output again on write. If the list holds nothing but sRGB formats, its
    // first entry is used.
    for (gpu::TextureFormat f : formats)
        if (!gpu::is_srgb(f)) return f;
    return formats.front();
}

gpu::PresentMode choose_present_mode(VsyncMode vsync, std::span<const gpu::PresentMode> modes) {
    gpu::PresentMode preferred = vsync == VsyncMode::Mailbox     ? gpu::PresentMode::Mailbox
                                 : vsync == VsyncMode::Immediate ? gpu::PresentMode::Immediate
                                                                 : gpu::PresentMode::Fifo;
    auto listed = [&](gpu::PresentMode m) { return std::find(modes.begin(), modes.end(), m) != modes.end(); };
    if (listed(preferred)) return preferred;
    // Fifo comes before the surface's own first choice: asking for Immediate from {Mailbox, Fifo}
    // gives Fifo, and from {Mailbox} gives Mailbox. An empty list gives Fifo as well.
    if (listed(gpu::PresentMode::Fifo)) return gpu::PresentMode::Fifo;
    if (!modes.empty()) return modes.front();
    return gpu::PresentMode::Fifo;
}

std::pair<std::uint32_t, std::uint32_t> clamped_surface_extent(std::uint32_t width, std::uint32_t height,
                                                               std::uint32_t max_dimension) {
    // The floor of 1 is applied before the ceiling: with a limit of 4096, 0 becomes 1 and 5000
    // becomes 4096.
    auto side = [&](std::uint32_t v) { return std::min(std::max<std::uint32_t>(v, 1), max_dimension); };
    return {side(width), side(height)};
}

engine_core::Result<WindowTarget> WindowTarget::new_with_vsync(const GpuContext& ctx, SDL_Window* window,
                                                               std::uint32_t width, std::uint32_t height,
                                                               VsyncMode vsync) {
    // Zero is refused before the clamp, which would otherwise quietly turn it into a one-pixel
    // surface.
    if (width == 0 || height == 0)
        return engine_core::fail(
            ErrorCode::INVALID_DIMENSIONS,
            fmt::format("a window surface needs at least one pixel in each direction, got {}x{}", width,
                        height));
    auto [w, h] = clamped_surface_extent(width, height, ctx.device().limits().max_texture_dimension_2d);
    auto surface = ctx.instance().create_surface(window);
    if (!surface)
        return engine_core::fail(
            EngineError(ErrorCode::GPU_DEVICE_FAILED, "cannot create a surface: " + surface.error().message)
                .with_hint("the window was created, but this adapter cannot draw into it"));
    gpu::SurfaceCapabilities caps = surface->capabilities(ctx.adapter());
    auto format = choose_surface_format(caps.formats);
    if (!format)
        return engine_core::fail(
            EngineError(ErrorCode::GPU_DEVICE_FAILED, "the surface reports no supported texture format")
                .with_hint("this adapter and this window cannot be paired; try another backend"));
    WindowTarget t;
    t.surface_ = *surface;
    t.config_.usage = gpu::TextureUsage::RENDER_ATTACHMENT;
    t.config_.format = *format;
    t.config_.width = w;
    t.config_.height = h;
    t.config_.present_mode = choose_present_mode(vsync, caps.present_modes);
    t.config_.desired_maximum_frame_latency = 2;
    t.config_.alpha_mode =
        caps.alpha_modes.empty() ? gpu::CompositeAlphaMode::Auto : caps.alpha_modes.front();
    // The surface needs this before its first frame, so the whole of config_ must be filled in by
    // now.
    t.surface_.configure(ctx.device(), t.config_);
    return t;
}

void WindowTarget::resize(const GpuContext& ctx, std::uint32_t width, std::uint32_t height) {
    // A minimised window can report a zero size; the last configuration is then left as it was.
    if (width == 0 || height == 0) return;
    std::uint32_t max = ctx.device().limits().max_texture_dimension_2d;
    config_.width = std::min(width, max);
    config_.height = std::min(height, max);
    surface_.configure(ctx.device(), config_);
}

std::optional<SurfaceFrame> WindowTarget::acquire(const GpuContext& ctx) {
    gpu::SurfaceTexture st = surface_.get_current_texture();
    switch (st.status) {
        case gpu::SurfaceStatus::Good:
        // A suboptimal surface can still be drawn into and presented, so its frame is handed out
        // like a good one.
        case gpu::SurfaceStatus::Suboptimal: {
            SurfaceFrame f;
            f.surface_ = surface_;
            f.texture_ = st.texture;
            f.view_ = st.texture.create_view();
            // Format and size are copied from config_, so a later resize does not change what this
            // frame reports.
            f.format_ = config_.format;
            f.width_ = config_.width;
            f.height_ = config_.height;
            return f;
        }
        case gpu::SurfaceStatus::Outdated:
        case gpu::SurfaceStatus::Lost:
            // Configures again with the stored settings and gives up this frame; the next acquire
            // gets a texture from the renewed surface. The size stays the old one until resize is
            // called.
            surface_.configure(ctx.device(), config_);
            return std::nullopt;
        default:
            return std::nullopt;
    }
}

// Callable on an rvalue only, as in std::move(frame).present(ctx), because it uses the frame up.
// The drawing must have been submitted before.
void SurfaceFrame::present(const GpuContext&) && {
    surface_.present();
    // The handles are dropped after presenting, so a spent frame does not hold on to the surface
    // or its texture.
    view_ = {};
    texture_ = {};
    surface_ = {};
}

}  // namespace engine_gpu
