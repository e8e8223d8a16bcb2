#pragma once
// The window of an application made only of UI (the launcher): `run_ui_app` owns one window,
// its GPU surface and renderers, turns window events into the input state and draws on demand,
// only when an event, a wake-up from another thread or a plug-in's gamepad input asks for it.
//
//     struct Launcher final : engine_app::UiApp { ... };
//     Launcher app;
//     ENGINE_TRY(engine_app::run_ui_app(app, options, nullptr));
//
// With a UI zoom other than 1 the application sees the pointer and the pointer events of the
// frame in UI pixels (window pixels divided by the zoom), and its list is drawn at UI size and
// stretched onto the window.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/app/window_shell.hpp"
#include "engine/core/error.hpp"
#include "engine/core/image.hpp"
#include "engine/gpu/context.hpp"
#include "engine/gpu/window.hpp"
#include "engine/input/state.hpp"
#include "engine/render/2d/overlay.hpp"
#include "engine/render/2d/sprite_renderer.hpp"
#include "engine/render/2d/sprite_sheet.hpp"
#include "engine/render/2d/ui_frame.hpp"
#include "engine/render/text/text_px_renderer.hpp"

namespace engine_app {

namespace detail {
struct WakeChannel;
}

// Wakes the UI window from any thread; after the window's loop has ended a wake does nothing.
class UiWaker {
public:
    UiWaker() = default;
    explicit UiWaker(std::shared_ptr<detail::WakeChannel> channel) : channel_(std::move(channel)) {}
    void wake() const;

private:
    std::shared_ptr<detail::WakeChannel> channel_;
};

class UiApp {
public:
    virtual ~UiApp() = default;
    // The whole UI of this frame, in UI pixels of a ui_width x ui_height area.
    virtual std::vector<engine_render::Overlay> frame(const engine_input::InputState& input,
                                                      const engine_render::UiFrame& ui,
                                                      std::uint32_t ui_width, std::uint32_t ui_height,
                                                      float scale_factor) = 0;
    // Drawn on top of the main list, in order.
    virtual std::vector<std::vector<engine_render::Overlay>> overlay_layers() { return {}; }
    virtual bool should_close() = 0;
    // Whether the point (window pixels) lies in the application's own title bar.
    virtual bool title_bar_hit(std::int32_t x, std::int32_t y) = 0;
    // Called once, before the loop runs.
    virtual void set_waker(UiWaker waker) = 0;
    virtual float ui_zoom() { return 1.0f; }
};

struct UiWindowOptions {
    std::optional<engine_core::Rgba8Image> logo;
    std::string title;
    std::uint32_t width = 1100, height = 680;
    std::optional<std::uint32_t> frame_cap;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> size_override;
    bool fullscreen = false;
    engine_gpu::VsyncMode vsync = engine_gpu::VsyncMode::Fifo;
    bool decorations = false;
    bool resizable = false;
    std::array<std::uint8_t, 3> clear_colour{0, 0, 0};
};

// Runs on the main thread until the window closes or the application asks to.
engine_core::Result<void> run_ui_app(UiApp& app, const UiWindowOptions& options, ShellPlugins* plugins);

namespace shell {
// Applies the system clipboard's text as typed characters, control characters (line breaks and
// tabs too) left out; a clipboard without text changes nothing. The UI-only window does this on
// Ctrl+V; the game window never pastes.
void paste_clipboard_into(engine_input::InputState& input);
}  // namespace shell

// The stored zoom for an application's answer: 1 for a negative, infinite or NaN answer, else at
// least 0.1.
float sanitized_ui_zoom(float zoom);

// The window's scale factor as the sizes below use it: 1 unless it is a normal positive number.
double sanitized_scale_factor(double scale);
// Each side times the sanitized scale, rounded half away from zero, saturated, at least 1: the
// logical size of a physical one (with 1 / scale) and the surface of a logical one after the
// scale factor changed.
std::pair<std::uint32_t, std::uint32_t> scaled_window_size(std::pair<std::uint32_t, std::uint32_t> size,
                                                           double scale);

// The six sheet fonts in the order Bitmap, Ttf, Sans, UiSans, Mono, Manrope.
struct OverlayGroupRenderers {
    std::span<engine_render::SpriteRenderer> fonts;
    engine_render::OverlayTextPxRenderer* text_px = nullptr;
    std::span<const engine_render::SpriteSheet> sheets;
};

// Draws one overlay list onto the target: bitmap texts and boxes, pictures, then each sheet font,
// then the per-size pixel fonts. With `clear` the target is cleared first (and the background
// picture, if any, stretched over it); without, the list goes over what is there.
void draw_overlay_group(const engine_gpu::GpuContext& ctx, const engine_gpu::ColorTarget& target,
                        OverlayGroupRenderers renderers, std::span<const engine_render::Overlay> items,
                        std::uint32_t width, std::uint32_t height, std::array<std::uint8_t, 3> clear_colour,
                        const engine_core::Rgba8Image* background, bool clear);

}  // namespace engine_app
