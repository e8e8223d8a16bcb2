/*
 * Draws launcher pictures offscreen and saves them as image files. run_shot_if_requested reads the
 * command line and picks the home tab or the font sheet; both end in render, which draws a list of
 * overlays in two passes, reads the pixels back and writes them in one step. Failures travel up as
 * results and become a message on stderr with status 1.
 */
#include "launcher/shot.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "engine/core/image.hpp"
#include "engine/gpu/context.hpp"
#include "engine/gpu/target.hpp"
#include "engine/render/2d/camera.hpp"
#include "engine/render/2d/sprite_renderer.hpp"
#include "engine/render/text/bitmap_font.hpp"
#include "engine/render/text/bitmap_pass.hpp"
#include "engine/render/text/text_px_renderer.hpp"
#include "launcher/home.hpp"

namespace launcher::shot {
namespace {

namespace ov = engine_render::overlay;
using engine_render::OverlayFont;

// The bitmap pass over a cleared target, then the pixel-font text; the launcher's pictures hold
// nothing for the sheet fonts.
engine_core::Result<void> render(std::span<const engine_render::Overlay> items, std::uint32_t width,
                                 std::uint32_t height, engine_render::Rgb8 clear, const std::string& path) {
    auto ctx = ENGINE_TRY(engine_gpu::GpuContext::new_headless());
    const engine_gpu::RenderTarget target = engine_gpu::RenderTarget(ctx, width, height);
    const engine_core::Mat4 m = engine_render::pixel_space_matrix(width, height);
    const engine_render::SpriteSheet sheet = engine_render::font_sheet();
    auto sprites = ENGINE_TRY(engine_render::SpriteRenderer::new_(ctx, sheet, target));
    std::vector<engine_render::SpriteQuad> quads;
    engine_render::layout_overlay(items, 0, quads);
    // This pass clears the target, so it must run before the pixel-font text, which is drawn over
    // what is already there.
    sprites.draw(ctx, target, m,
                 engine_render::SpriteBatch::build(std::move(quads), sheet, width, height, true), clear);
    auto text = ENGINE_TRY(engine_render::OverlayTextPxRenderer::new_(ctx, target));
    text.draw_overlay(ctx, target, m, items);
    auto rgba = ENGINE_TRY(target.read_rgba8(ctx));
    // Written whole: the path never names a half-written picture.
    return engine_core::Rgba8Image::save_atomically(engine_core::Rgba8Image(width, height, std::move(rgba)),
                                                    path);
}

}  // namespace

engine_core::Result<void> render_overlays_to_png(std::span<const engine_render::Overlay> items,
                                                 std::uint32_t width, std::uint32_t height,
                                                 talvex::Rgba clear, const std::string& path) {
    // The fourth component of the colour is dropped; the target is cleared with three.
    return render(items, width, height, {clear[0], clear[1], clear[2]}, path);
}

engine_core::Result<void> render_home_to_png(const talvex::TalvexConfig& view, const std::string& path,
                                             std::uint32_t width, std::uint32_t height) {
    const talvex::Palette palette;
    // START is enabled exactly when the view is not updating. A caller that needs another
    // combination composes the tab itself and uses render_overlays_to_png.
    const auto home = home::compose_home(view, palette, !view.updating, width, height);
    // The clear colour is fixed here and does not follow the palette, which reaches only the
    // overlays.
    return render(home.overlays, width, height, {0x0A, 0x0C, 0x0F}, path);
}

// Three columns start at x 40, 340 and 640, under the headings of their fonts; x 8 holds the size
// label. A new column needs the same x in its heading and its samples, and room within the 920
// pixels of the picture.
std::vector<engine_render::Overlay> fractional_text_sheet() {
    const engine_render::Rgba bright{0xE6, 0xE8, 0xEE, 255}, grey{0x96, 0x9E, 0xAA, 255};
    std::vector<engine_render::Overlay> items;
    items.push_back(
        ov::Text{OverlayFont::Bitmap, 40, 18, 2, bright, "Fractional UI text at 11 / 13 / 16 / 20 / 26 px"});
    items.push_back(ov::Text{OverlayFont::Bitmap, 40, 56, 1, grey, "UiSans (Plex)"});
    items.push_back(ov::Text{OverlayFont::Bitmap, 340, 56, 1, grey, "Manrope"});
    items.push_back(ov::Text{OverlayFont::Bitmap, 640, 56, 1, grey, "Mono (JetBrains)"});
    // Each row moves down by its own size plus 56: 90, then 90 + 11 + 56 = 157, then 226, 298 and
    // 374. The last row is 26 px high, so it ends well inside the picture's 520.
    std::int32_t y = 90;
    for (const float s : {11.0f, 13.0f, 16.0f, 20.0f, 26.0f}) {
        char size[8];
        std::snprintf(size, sizeof size, "%2.0f", static_cast<double>(s));
        items.push_back(ov::Text{OverlayFont::Bitmap, 8, y, 1, grey, size});
        const std::string sample = "Agfi Wj 0123 äöü";
        items.push_back(ov::TextPx{OverlayFont::UiSans, 40, y, s, bright, 0.0f, sample});
        items.push_back(ov::TextPx{OverlayFont::Manrope, 340, y, s, bright, 0.0f, sample});
        items.push_back(ov::TextPx{OverlayFont::Mono, 640, y, s, bright, 0.0f, sample});
        y += static_cast<std::int32_t>(std::lround(s)) + 56;
    }
    return items;
}

engine_core::Result<void> render_fractional_text_to_png(const std::string& path) {
    return render(fractional_text_sheet(), 920, 520, {0x12, 0x14, 0x1A}, path);
}

std::uint32_t option_value(std::span<const std::string> args, std::string_view name, std::uint32_t fallback) {
    const auto at = std::find(args.begin(), args.end(), name);
    if (at == args.end() || at + 1 == args.end()) return fallback;
    std::string_view text = *(at + 1);
    // std::from_chars does not take a plus sign. One is removed, so "+640" gives 640 while "++640"
    // fails the digit test and gives the fallback.
    if (text.starts_with('+')) text.remove_prefix(1);
    // Checked over the whole text because from_chars stops at the first foreign character: "12px"
    // would otherwise pass as 12.
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return fallback;
    std::uint32_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Catches overflow: 4294967295 still fits, 4294967296 is out of range and gives the fallback.
    if (ec != std::errc{} || end != text.data() + text.size()) return fallback;
    return value;
}

}  // namespace launcher::shot

namespace launcher {

std::optional<int> run_shot_if_requested(std::span<const std::string> args) {
    // The two optionals tell three cases apart: outer empty when the flag is absent, inner empty
    // when it is the last argument, otherwise the argument after it, even if that looks like an
    // option.
    auto path_after = [&](std::string_view flag) -> std::optional<std::optional<std::string>> {
        const auto at = std::find(args.begin(), args.end(), flag);
        if (at == args.end()) return std::nullopt;
        if (at + 1 == args.end()) return std::optional<std::string>{};
        return std::optional<std::string>{*(at + 1)};
    };
    // Looked at first and returns on every path, so with both flags given the font sheet is not
    // made, even when this shot fails.
    if (const auto shot = path_after("--shot")) {
        if (!*shot) {
            std::fputs("Launcher: --shot needs a file path\n", stderr);
            return 1;
        }
        const std::uint32_t width = shot::option_value(args, "--width", 1100);
        const std::uint32_t height = shot::option_value(args, "--height", 680);
        // Searches all arguments, the path included: in "--shot --updating" the one word is both
        // the file name and the switch.
        const bool updating = std::find(args.begin(), args.end(), "--updating") != args.end();
        const auto view = updating ? talvex::TalvexConfig::demo_updating() : talvex::TalvexConfig::demo();
        // The first star opens the outer optional, the second the path, which the test above has
        // shown to be present.
        if (auto done = shot::render_home_to_png(view, **shot, width, height); !done) {
            std::fprintf(stderr, "Launcher: the Home screen shot failed: %s\n",
                         done.error().to_text().c_str());
            return 1;
        }
        std::fprintf(stdout, "Launcher: wrote Home screen shot to %s (%ux%u)\n", (*shot)->c_str(), width,
                     height);
        return 0;
    }
    if (const auto sheet = path_after("--fractional-shot")) {
        if (!*sheet) {
            std::fputs("Launcher: --fractional-shot needs a file path\n", stderr);
            return 1;
        }
        // The sheet has a fixed size, so --width and --height have no effect here.
        if (auto done = shot::render_fractional_text_to_png(**sheet); !done) {
            std::fprintf(stderr, "Launcher: the fractional-text shot failed: %s\n",
                         done.error().to_text().c_str());
            return 1;
        }
        std::fprintf(stdout, "Launcher: wrote fractional-text shot to %s\n", (*sheet)->c_str());
        return 0;
    }
    return std::nullopt;
}

}  // namespace launcher
