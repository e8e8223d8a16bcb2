/*
 * Tests the choosers of surface format, present mode and extent on small tables, then what
 * creating a WindowTarget refuses on a headless context, then the whole path from window to screen
 * under an Xvfb server. The Xvfb tests set the display and driver variables before SDL's video
 * start, which reads them. The drawing test acquires a frame, clears it, overwrites its top rows,
 * presents it and reads the X screen back, so colour, byte order and row order are judged by what
 * is shown.
 */
#include "engine/gpu/window.hpp"

#include <gtest/gtest.h>

#include <SDL.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "engine/test_support/error_matchers.hpp"
#include "engine/test_support/gpu.hpp"
#include "engine/test_support/scoped_env.hpp"
#include "engine/test_support/screen_capture.hpp"
#include "engine/test_support/xvfb.hpp"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace engine_gpu {
namespace {

using engine_test_support::FailsWith;
using engine_test_support::HasHint;
using engine_test_support::HeadlessTest;
using engine_test_support::MessageThat;
using engine_test_support::ScopedEnv;
using engine_test_support::Xvfb;
using ::testing::AllOf;
using ::testing::StartsWith;

namespace gpu = platform_gpu;
using engine_core::ErrorCode;
using F = gpu::TextureFormat;
using M = gpu::PresentMode;

TEST(SurfaceChoice, FirstFormatWithoutSrgbElseTheFirst) {
    struct Case {
        std::vector<F> formats;
        std::optional<F> chosen;
    };
    // The third row has two formats that both qualify, so it pins list order as the tie-break:
    // Rgba8Unorm wins because it is listed first.
    const Case cases[] = {
        {{F::Bgra8UnormSrgb, F::Bgra8Unorm}, F::Bgra8Unorm},
        {{F::Rgba8UnormSrgb}, F::Rgba8UnormSrgb},
        {{F::Rgba8Unorm, F::Bgra8Unorm}, F::Rgba8Unorm},
        {{}, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(choose_surface_format(c.formats), c.chosen);
}

TEST(SurfaceChoice, PresentModeFromVsyncThenFifoThenFirstListed) {
    struct Case {
        VsyncMode vsync;
        std::vector<M> modes;
        M chosen;
    };
    // In the first row Mailbox is not listed, so Fifo is taken although Immediate is there too. In
    // the second FifoRelaxed does not count as Fifo, which leaves the first entry, Mailbox.
    const Case cases[] = {
        {VsyncMode::Mailbox, {M::Fifo, M::Immediate}, M::Fifo},
        {VsyncMode::Immediate, {M::Mailbox, M::FifoRelaxed}, M::Mailbox},
        {VsyncMode::Immediate, {M::Fifo, M::Immediate}, M::Immediate},
        {VsyncMode::Fifo, {}, M::Fifo},
        {VsyncMode::Mailbox, {}, M::Fifo},
    };
    for (const Case& c : cases)
        EXPECT_EQ(choose_present_mode(c.vsync, c.modes), c.chosen) << vsync_mode_name(c.vsync);
}

TEST(SurfaceChoice, ExtentIsAtLeastOneAndAtMostTheLimit) {
    // The two sides are handled apart: 0 rises to 1 while 600 passes unchanged, and below 5000 is
    // cut to 2048 while its zero side still becomes 1.
    EXPECT_EQ(clamped_surface_extent(0, 600, 2048), (std::pair<std::uint32_t, std::uint32_t>{1, 600}));
    EXPECT_EQ(clamped_surface_extent(5000, 0, 2048), (std::pair<std::uint32_t, std::uint32_t>{2048, 1}));
}

TEST_F(HeadlessTest, WindowTargetRefusesAZeroSideAndAnOffscreenContext) {
    // Size and context are both unfit here, so the expected code also pins that the size is judged
    // before a surface is attempted.
    auto zero = WindowTarget::new_with_vsync(ctx(), nullptr, 0, 600, VsyncMode::Fifo);
    EXPECT_THAT(zero, FailsWith(ErrorCode::INVALID_DIMENSIONS,
                                "a window surface needs at least one pixel in each direction, got 0x600"));
    // A valid size gets past that check, and the failure now comes from making the surface. Only
    // the start of its message is matched.
    auto offscreen = WindowTarget::new_with_vsync(ctx(), nullptr, 64, 48, VsyncMode::Fifo);
    EXPECT_THAT(offscreen, AllOf(FailsWith(ErrorCode::GPU_DEVICE_FAILED),
                                 MessageThat(StartsWith("cannot create a surface: ")),
                                 HasHint("the window was created, but this adapter cannot draw into it")));
}

// The colour of one pixel of the X screen, as a screenshot sees it.
std::optional<std::array<int, 3>> screen_pixel(const std::string& display, int x, int y) {
    // The capture is one pixel in size, so its first three values are that pixel's red, green and
    // blue. An empty capture becomes nullopt, which lets a caller try again.
    const engine_core::Rgba8Image shot = engine_test_support::screen_capture(display, x, y, 1, 1);
    if (shot.pixels.empty()) return std::nullopt;
    return std::array<int, 3>{shot.pixels[0], shot.pixels[1], shot.pixels[2]};
}

TEST(WindowUnderXvfb, EveryBackendValueOpensAWindowContextOnOpenGL) {
    // Declared first and so destroyed last: the server outlives the environment overrides that
    // name its display.
    Xvfb server;
    ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
    ScopedEnv display("DISPLAY", server.display().c_str());
    ScopedEnv driver("SDL_VIDEODRIVER", "x11");
#if defined(__SANITIZE_ADDRESS__)
    __lsan_disable();
#endif
    int video = SDL_InitSubSystem(SDL_INIT_VIDEO);
#if defined(__SANITIZE_ADDRESS__)
    // Switched back on before the assertion, which may return from the test and would otherwise
    // leave leak tracking off for the tests after it.
    __lsan_enable();
#endif
    ASSERT_EQ(video, 0) << SDL_GetError();
    // Whatever the variable holds, the window context must be OpenGL. The cast gives the null
    // pointer the same type as the literals, without which the list's element type could not be
    // deduced.
    for (const char* value :
         {"gl", " Vulkan ", "primary", "dx12", "metal", "", static_cast<const char*>(nullptr)}) {
        ScopedEnv backend("TALVEX_BACKEND", value);
        // The quotes make the blanks in a padded value visible in a failure message, and the null
        // case never reaches the std::string constructor.
        std::string shown = value ? "\"" + std::string(value) + "\"" : "unset";
        auto ctx = GpuContext::new_for_window();
        ASSERT_TRUE(ctx) << shown << ": " << ctx.error().to_text();
        EXPECT_EQ(ctx->adapter_info().backend, Backend::Gl) << shown;
        EXPECT_TRUE(ctx->adapter_description().ends_with(" | Gl"))
            << shown << ": " << ctx->adapter_description();
    }
    SDL_Quit();
}

TEST(WindowUnderXvfb, PresentsAClearedFrameThatAScreenshotShows) {
    Xvfb server;
    ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
    ScopedEnv display("DISPLAY", server.display().c_str());
    ScopedEnv driver("SDL_VIDEODRIVER", "x11");
    ScopedEnv backend("TALVEX_BACKEND", nullptr);
#if defined(__SANITIZE_ADDRESS__)
    // SDL's input-method start-up keeps libdbus state to the process's end: not ours to free.
    __lsan_disable();
#endif
    int video = SDL_InitSubSystem(SDL_INIT_VIDEO);
    // With no border, the offsets sampled below count from the corner of the drawn area itself.
    SDL_Window* window = SDL_CreateWindow("gpu test", 16, 24, 64, 48,
                                          SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN | SDL_WINDOW_BORDERLESS);
#if defined(__SANITIZE_ADDRESS__)
    __lsan_enable();
#endif
    ASSERT_EQ(video, 0) << SDL_GetError();
    ASSERT_NE(window, nullptr) << SDL_GetError();
    {
        // Context, target and frames end with this block, before SDL_DestroyWindow, because the
        // window has to outlive its target.
        auto ctx = GpuContext::new_for_window();
        ASSERT_TRUE(ctx) << ctx.error().to_text();
        // Errors reported through the device's handler are gathered here, and each one fails the
        // test at the end of the block.
        std::vector<std::string> errors;
        ctx->device().set_error_handler([&](const gpu::GpuError& e) { errors.push_back(e.message); });
        auto target = WindowTarget::new_with_vsync(*ctx, window, 64, 48, VsyncMode::Immediate);
        ASSERT_TRUE(target) << target.error().to_text();
        EXPECT_EQ(target->format(), F::Bgra8Unorm);
        EXPECT_EQ(target->configuration().present_mode, M::Immediate);
        target->resize(*ctx, 0, 0);
        EXPECT_EQ(target->configuration().width, 64u);
        target->resize(*ctx, 100000, 48);
        EXPECT_EQ(target->configuration().width, ctx->device().limits().max_texture_dimension_2d);
        // Back to the window's own size, since the loop expects frames of 64 by 48 and samples at
        // offsets inside them.
        target->resize(*ctx, 64, 48);

        int wx = 0, wy = 0;
        // The window may not sit at the requested 16, 24, so the screen samples start from the
        // position SDL reports.
        SDL_GetWindowPosition(window, &wx, &wy);
        std::optional<std::array<int, 3>> seen, top_seen;
        // A presented frame may reach the screen with a delay, so up to 40 frames are drawn with
        // 50 ms between them, about two seconds of waiting in all.
        for (int attempt = 0; attempt < 40; ++attempt) {
            SDL_Event event;
            while (SDL_PollEvent(&event)) {
            }
            auto frame = target->acquire(*ctx);
            ASSERT_TRUE(frame);
            EXPECT_EQ(frame->size(), (std::pair<std::uint32_t, std::uint32_t>{64, 48}));
            gpu::RenderPassColorAttachment color;
            color.view = frame->color_view();
            color.clear_value = {1.0, 0.5, 0.0, 1.0};
            gpu::RenderPassDescriptor rp;
            rp.label = "clear";
            rp.color_attachments.push_back(color);
            gpu::CommandEncoder e = ctx->device().create_command_encoder();
            // The pass draws nothing: beginning and ending it is what applies the clear colour.
            e.begin_render_pass(rp).end();
            // Submitted before write_texture, so that the blue rows land on top of the clear. In
            // the other order the clear would wipe them out.
            ctx->queue().submit(e.finish());
            // The first 8 rows of the frame in blue, written as BGRA bytes: they must show at the
            // top of the window.
            std::vector<std::uint8_t> blue(64 * 8 * 4);
            // Each step is one texel: byte 0 is blue and byte 3 alpha, while green and red stay 0.
            for (std::size_t i = 0; i < blue.size(); i += 4) {
                blue[i] = 255;
                blue[i + 3] = 255;
            }
            gpu::TexelCopyTextureInfo top;
            top.texture = frame->texture();
            ctx->queue().write_texture(top, std::as_bytes(std::span(blue)), {}, {64, 8, 1});
#if defined(__SANITIZE_ADDRESS__)
            // Mesa's software swap keeps per-window image data to the process's end.
            __lsan_disable();
#endif
            std::move(*frame).present(*ctx);
#if defined(__SANITIZE_ADDRESS__)
            __lsan_enable();
#endif
            // Row 24 lies in the cleared part and row 2 within the 8 blue rows. A picture shown
            // upside down would have its blue in rows 40 to 47 and fail the second sample.
            seen = screen_pixel(server.display(), wx + 32, wy + 24);
            top_seen = screen_pixel(server.display(), wx + 32, wy + 2);
            // Full red without blue is enough to recognise the cleared frame; green is judged
            // after the loop.
            if (seen && (*seen)[0] == 255 && (*seen)[2] == 0) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ASSERT_TRUE(seen);
        EXPECT_EQ((*seen)[0], 255);
        // 0.5 of 255 is 127.5, which may be stored as 127 or 128.
        EXPECT_NEAR((*seen)[1], 128, 1);
        EXPECT_EQ((*seen)[2], 0);
        ASSERT_TRUE(top_seen);
        EXPECT_EQ(*top_seen, (std::array<int, 3>{0, 0, 255}));
        for (const auto& e : errors) ADD_FAILURE() << "GPU error: " << e;
    }
    SDL_DestroyWindow(window);
    SDL_Quit();
}

}  // namespace
}  // namespace engine_gpu
