#pragma once
// A window's drawing surface: format and present-mode choice, configuration to the window's
// size, and one frame per redraw. TargetFormat and ColorTarget are how every renderer learns what
// it draws into, a window frame and an offscreen target alike.

#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "engine/core/error.hpp"
#include "engine/gpu/context.hpp"
#include "platform/gpu/gpu.hpp"

struct SDL_Window;

namespace engine_gpu {

enum class VsyncMode : std::uint8_t { Fifo, Mailbox, Immediate };
const char* vsync_mode_name(VsyncMode mode);  // "Fifo", "Mailbox", "Immediate"

class TargetFormat {
public:
    virtual ~TargetFormat() = default;
    virtual platform_gpu::TextureFormat format() const = 0;
};

class ColorTarget : public TargetFormat {
public:
    virtual platform_gpu::TextureView color_view() const = 0;
    virtual std::pair<std::uint32_t, std::uint32_t> size() const = 0;
};

// The first format that is not sRGB-encoding, else the first listed; none for an empty list.
std::optional<platform_gpu::TextureFormat> choose_surface_format(
    std::span<const platform_gpu::TextureFormat> formats);
// The mode mapped from `vsync` when listed, else fifo when listed, else the first listed; fifo
// for an empty list.
platform_gpu::PresentMode choose_present_mode(VsyncMode vsync,
                                              std::span<const platform_gpu::PresentMode> modes);
// Each side: 0 becomes 1, then at most `max_dimension`.
std::pair<std::uint32_t, std::uint32_t> clamped_surface_extent(std::uint32_t width, std::uint32_t height,
                                                               std::uint32_t max_dimension);

// One acquired frame; present() consumes it.
class SurfaceFrame : public ColorTarget {
public:
    platform_gpu::TextureFormat format() const override { return format_; }
    platform_gpu::TextureView color_view() const override { return view_; }
    std::pair<std::uint32_t, std::uint32_t> size() const override { return {width_, height_}; }
    const platform_gpu::Texture& texture() const { return texture_; }
    void present(const GpuContext& ctx) &&;

private:
    friend class WindowTarget;
    platform_gpu::Surface surface_;
    platform_gpu::Texture texture_;
    platform_gpu::TextureView view_;
    platform_gpu::TextureFormat format_ = platform_gpu::TextureFormat::Bgra8Unorm;
    std::uint32_t width_ = 0, height_ = 0;
};

class WindowTarget : public TargetFormat {
public:
    // The window must be made with SDL_WINDOW_OPENGL and outlive the target.
    static engine_core::Result<WindowTarget> new_with_vsync(const GpuContext& ctx, SDL_Window* window,
                                                            std::uint32_t width, std::uint32_t height,
                                                            VsyncMode vsync);
    // A zero side (a minimised window) changes nothing.
    void resize(const GpuContext& ctx, std::uint32_t width, std::uint32_t height);
    // None: skip this frame (the surface was reconfigured if it was outdated or lost).
    std::optional<SurfaceFrame> acquire(const GpuContext& ctx);

    platform_gpu::TextureFormat format() const override { return config_.format; }
    const platform_gpu::SurfaceConfiguration& configuration() const { return config_; }

private:
    platform_gpu::Surface surface_;
    platform_gpu::SurfaceConfiguration config_;
};

}  // namespace engine_gpu
