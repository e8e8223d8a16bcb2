/*
 * Answers a preview request by parsing it, building its theme, letting the UI model emit overlay
 * items, drawing them on the GPU and encoding the pixels as PNG. `ui_preview` does all parsing
 * before it takes the slot's lock, so a bad request, theme or document is refused without a GPU
 * context. `render_overlays` then draws in a fixed sequence, and the lock is dropped before the
 * PNG is encoded. Failures travel as ready replies with their own status and code, so the first
 * one ends the request.
 */
#include "engine/editor/ui_preview.hpp"

#include <algorithm>
#include <mutex>
#include <optional>
#include <utility>

#include "engine/editor/project_api.hpp"
#include "engine/editor/scene_preview.hpp"
#include "engine/editor/theme_form.hpp"
#include "engine/gpu/context.hpp"
#include "engine/gpu/target.hpp"
#include "engine/render/2d/camera.hpp"
#include "engine/render/2d/sprite_renderer.hpp"
#include "engine/render/text/bitmap_font.hpp"
#include "engine/render/text/bitmap_pass.hpp"
#include "engine/render/text/font_sheets.hpp"
#include "engine/ui/ui.hpp"
#include "platform/gpu/current.hpp"
#include "platform/json/fields.hpp"
#include "platform/json/reader.hpp"

namespace engine_editor::preview {

namespace {

namespace ov = engine_render::overlay;
using engine_render::OverlayFont;
using engine_render::SpriteQuad;
using project::plain_error;

// Only `ron` is required. The theme's colours are still unchecked text here, which is why a
// malformed colour is found later and answered with 422, while a missing one already fails the
// read with 400.
struct UiPreviewRequest {
    std::string ron;
    std::optional<std::uint32_t> width;
    std::optional<std::uint32_t> height;
    std::optional<ThemeInput> theme;
};

// Built on the first call and shared afterwards; initialisation of a function-local static is
// thread-safe, so request workers may arrive here together.
const platform_json::Record<UiPreviewRequest>& ui_preview_request_record() {
    static const platform_json::Record<UiPreviewRequest> record{
        "UiPreviewRequest",
        {
            platform_json::required("ron", &UiPreviewRequest::ron),
            platform_json::field("width", &UiPreviewRequest::width),
            platform_json::field("height", &UiPreviewRequest::height),
            platform_json::field("theme", &UiPreviewRequest::theme,
                                 platform_json::optional_of<ThemeInput>(platform_json::codec<ThemeInput>(
                                     [](platform_json::JsonReader& r, ThemeInput& out)
                                         -> platform_json::Result<void, platform_json::JsonError> {
                                         // Goes through `read_theme_input` and not the field table
                                         // directly, so that a nested theme given as an array is
                                         // refused like a top-level one.
                                         out = ENGINE_TRY(read_theme_input(r));
                                         return {};
                                     },
                                     [](platform_json::JsonWriter& w, const ThemeInput& v) {
                                         theme_input_fields().write(w, v);
                                     }))),
        },
        {.skip_unknown_fields = true}};
    return record;
}

engine_core::Result<UiPreviewRequest, platform_json::JsonError> read_request(std::string_view body) {
    platform_json::JsonReader reader(body);
    // The record reader would also take the array form; the request is an object only.
    if (reader.peek() == '[')
        return std::unexpected(platform_json::wrong_type(reader, "struct UiPreviewRequest"));
    UiPreviewRequest request = ENGINE_TRY(ui_preview_request_record().read(reader));
    // Without this, anything after the closing brace would pass unnoticed; `{"ron":"..."} {}`
    // fails here with trailing characters.
    ENGINE_TRY(reader.finish());
    return request;
}

// Only a given side is clamped: 0 becomes 16, 100000 becomes 4096, and an absent or null side
// takes the fallback. At the upper bound on both sides the read-back is 4096 x 4096 x 4 bytes, or
// 64 MiB.
std::uint32_t side(std::optional<std::uint32_t> given, std::uint32_t fallback) {
    return given ? std::clamp(*given, UI_PREVIEW_MIN_SIDE, UI_PREVIEW_MAX_SIDE) : fallback;
}

// Red goes into the lowest byte and alpha into the highest, so {230, 40, 40, 255} becomes
// 0xff2828e6. The channels are widened to an unsigned type before the shift; a plain uint8_t would
// be promoted to a signed int and 255 << 24 does not fit there.
std::vector<std::uint32_t> packed(const std::vector<engine_render::Rgba>& pixels) {
    std::vector<std::uint32_t> out(pixels.size());
    for (std::size_t i = 0; i < pixels.size(); ++i)
        out[i] = std::uint32_t{pixels[i][0]} | std::uint32_t{pixels[i][1]} << 8 |
                 std::uint32_t{pixels[i][2]} << 16 | std::uint32_t{pixels[i][3]} << 24;
    return out;
}

// One sheet-font pass: which items it lays out, how, from which sheet, and what a sheet that
// cannot be loaded is called.
struct TextPass {
    OverlayFont font;
    // A plain function pointer, which the captureless lambdas below convert to, so the whole table
    // can be constexpr.
    void (*layout)(std::span<const engine_render::Overlay>, std::vector<SpriteQuad>&);
    engine_core::Result<engine_render::SpriteSheet> (*sheet)();
    // Prefix for the error text, used both when the sheet fails to load and when no renderer can
    // be made for it.
    const char* failure;
};

// Rows are drawn in this order, so where texts overlap, a later font covers an earlier one. Within
// a row the font filter, the metrics and the sheet belong together. ManropeBold and ManropeRegular
// have no row, so text in them does not appear in a preview.
constexpr TextPass TEXT_PASSES[] = {
    {OverlayFont::Ttf,
     [](std::span<const engine_render::Overlay> items, std::vector<SpriteQuad>& out) {
         engine_render::layout_overlay_ttf(items, OverlayFont::Ttf, engine_render::TTF_FONT, 0, out);
     },
     engine_render::ttf_font_sheet, "das TTF-Blatt konnte nicht geladen werden: "},
    {OverlayFont::Sans,
     [](std::span<const engine_render::Overlay> items, std::vector<SpriteQuad>& out) {
         engine_render::layout_overlay_sans(items, OverlayFont::Sans, engine_render::SANS_FONT, 0, out);
     },
     engine_render::sans_font_sheet, "das Sans-Blatt konnte nicht geladen werden: "},
    {OverlayFont::UiSans,
     [](std::span<const engine_render::Overlay> items, std::vector<SpriteQuad>& out) {
         engine_render::layout_overlay_sans(items, OverlayFont::UiSans, engine_render::PLEX_SANS_FONT, 0,
                                            out);
     },
     engine_render::plex_sans_font_sheet, "das Plex-Blatt konnte nicht geladen werden: "},
    {OverlayFont::Mono,
     [](std::span<const engine_render::Overlay> items, std::vector<SpriteQuad>& out) {
         engine_render::layout_overlay_ttf(items, OverlayFont::Mono, engine_render::MONO_FONT, 0, out);
     },
     engine_render::jetbrains_mono_font_sheet, "das JetBrains-Blatt konnte nicht geladen werden: "},
    {OverlayFont::Manrope,
     [](std::span<const engine_render::Overlay> items, std::vector<SpriteQuad>& out) {
         engine_render::layout_overlay_sans(items, OverlayFont::Manrope, engine_render::MANROPE_FONT, 0, out);
     },
     engine_render::manrope_font_sheet, "das Manrope-Blatt konnte nicht geladen werden: "},
};

// The quads must have been laid out for this same sheet. Alpha blending lets glyph edges and
// translucent shapes mix with what is already in the target.
engine_render::SpriteBatch batch_of(std::vector<SpriteQuad> quads, const engine_render::SpriteSheet& sheet,
                                    std::uint32_t width, std::uint32_t height) {
    engine_render::SpriteBatch batch =
        engine_render::SpriteBatch::build(std::move(quads), sheet, width, height, false);
    batch.blend = engine_render::BlendMode::Alpha;
    return batch;
}

// A GL context is current on one thread at a time, and the request workers take turns with it:
// whatever happens while a preview draws, the context is let go before the slot is.
struct ReleaseCurrent {
    // A reference, so the context has to outlive this guard.
    const engine_gpu::GpuContext& ctx;
    ~ReleaseCurrent() { platform_gpu::release_current(ctx.device()); }
};

}  // namespace

// The caller must hold the slot's lock and let the context go afterwards. An error in one pass
// discards the whole picture; a partly drawn one is never returned.
engine_core::Result<std::vector<std::uint8_t>, Reply> render_overlays(
    const engine_gpu::GpuContext& ctx, std::span<const engine_render::Overlay> items, std::uint32_t width,
    std::uint32_t height, std::array<std::uint8_t, 3> clear) {
    // A new target for each call, so nothing of an earlier preview can show through. It is
    // destroyed on return, before the caller's guard releases the context.
    const engine_gpu::RenderTarget target = engine_gpu::RenderTarget(ctx, width, height);
    const engine_core::Mat4 matrix = engine_render::pixel_space_matrix(width, height);

    // The input is read-only, so icons are replaced in a copy. Each square takes its icon's
    // position in the list, which keeps the order in which items are laid out.
    std::vector<engine_render::Overlay> working;
    working.reserve(items.size());
    for (const engine_render::Overlay& item : items) {
        if (const auto* icon = std::get_if<ov::Icon>(&item))
            working.emplace_back(ov::Rect{icon->x, icon->y, icon->size, icon->size, {120, 120, 130, 255}});
        else
            working.push_back(item);
    }

    {
        // The block ends the lifetime of the bitmap sheet and its renderer before the passes below
        // create their own.
        const engine_render::SpriteSheet sheet = engine_render::font_sheet();
        auto renderer = engine_render::SpriteRenderer::new_(ctx, sheet, target);
        if (!renderer)
            return std::unexpected(plain_error(500, "UI_PREVIEW_RENDER_FAILED", renderer.error().to_text()));
        std::vector<SpriteQuad> quads;
        engine_render::layout_overlay(working, 0, quads);
        // Runs even with no quads, because this draw also clears the target: an empty screen must
        // still come out in the background colour.
        renderer->draw(ctx, target, matrix, batch_of(std::move(quads), sheet, width, height),
                       {clear[0], clear[1], clear[2]});
        // Images come after all rectangles and bitmap text, whatever their place in the list, and
        // under the sheet-font text. The source size describes the pixel array and width and
        // height the drawn area, so a 2 x 2 picture can fill 32 x 32.
        for (const engine_render::Overlay& item : working)
            if (const auto* image = std::get_if<ov::Image>(&item))
                renderer->draw_image(ctx, target, matrix, image->x, image->y,
                                     static_cast<std::int32_t>(image->width),
                                     static_cast<std::int32_t>(image->height), image->source_width,
                                     image->source_height, packed(image->pixels));
    }

    for (const TextPass& pass : TEXT_PASSES) {
        std::vector<SpriteQuad> quads;
        // Each pass gets the full list and picks out the text in its own font.
        pass.layout(working, quads);
        if (quads.empty()) continue;  // the sheet is loaded only for text in its font
        auto sheet = pass.sheet();
        if (!sheet)
            return std::unexpected(
                plain_error(500, "UI_PREVIEW_RENDER_FAILED", pass.failure + sheet.error().to_text()));
        auto renderer = engine_render::SpriteRenderer::new_(ctx, *sheet, target);
        if (!renderer)
            return std::unexpected(
                plain_error(500, "UI_PREVIEW_RENDER_FAILED", pass.failure + renderer.error().to_text()));
        // Takes no clear colour, unlike the first draw, so the earlier passes stay visible
        // underneath.
        renderer->draw_overlay(ctx, target, matrix, batch_of(std::move(quads), *sheet, width, height));
    }

    auto rgba = target.read_rgba8(ctx);
    if (!rgba) return std::unexpected(plain_error(500, "UI_PREVIEW_RENDER_FAILED", rgba.error().to_text()));
    // The move matters: the return type differs from the vector, and a dereferenced result is not
    // moved implicitly, so the pixels would be copied.
    return std::move(*rgba);
}

Reply ui_preview(std::string_view body, PreviewState& state) {
    auto request = read_request(body);
    if (!request)
        return plain_error(400, "BAD_REQUEST",
                           "the body is not a UI preview request: " + request.error().to_text());

    engine_ui::Theme theme = engine_ui::Theme::dark();
    // The theme is checked before the document, so a body with both wrong gets the theme error.
    // Without a theme the dark one above stays.
    if (request->theme) {
        auto built = build_theme(*request->theme);
        if (!built) return plain_error(422, "UI_PREVIEW_THEME_INVALID", built.error());
        theme = *built;
    }
    // The UI model draws a tree whose repeat blocks would pass its expansion bound unexpanded, so
    // a short document cannot ask for unbounded work here.
    auto ui = engine_ui::Ui::from_ron(request->ron, theme);
    if (!ui) return plain_error(422, "UI_PREVIEW_INVALID", "UI-RON ungültig: " + ui.error().message);

    const std::uint32_t width = side(request->width, UI_PREVIEW_WIDTH);
    const std::uint32_t height = side(request->height, UI_PREVIEW_HEIGHT);
    // Set before `emit`, which lays the tree out for this size; the target and the reply headers
    // use the same two numbers.
    ui->viewport = {0, 0, width, height};
    std::vector<engine_render::Overlay> items;
    ui->emit(items);
    // The background is the theme's bg without its alpha.
    const std::array<std::uint8_t, 3> clear{theme.bg[0], theme.bg[1], theme.bg[2]};

    // Declared outside the block so that the pixels outlive the lock. The empty error is only a
    // starting value: every path that leaves the block normally has overwritten it.
    engine_core::Result<std::vector<std::uint8_t>, Reply> pixels = std::unexpected(Reply{});
    {
        std::lock_guard lock(state.gpu_lock);
        // Checked under the lock, so two first previews cannot both create a context.
        if (!state.gpu) {
            auto created = engine_gpu::GpuContext::new_headless();
            if (!created)
                return plain_error(
                    503, "UI_PREVIEW_GPU_UNAVAILABLE",
                    "kein Renderkontext für die Vorschau verfügbar: " + created.error().to_text());
            state.gpu = std::make_shared<engine_gpu::GpuContext>(std::move(*created));
        }
        // Declared after the lock and therefore destroyed before it: the context is released while
        // no other worker can yet take it.
        const ReleaseCurrent release{*state.gpu};
        pixels = render_overlays(*state.gpu, items, width, height, clear);
    }
    if (!pixels) return std::move(pixels.error());

    // Encoding needs only the pixels in memory, so it runs without the lock and does not hold up
    // the next preview.
    auto png = RenderedImage{std::move(*pixels), std::nullopt, width, height}.to_png();
    if (!png) return std::move(png.error());
    Reply reply;
    reply.status = 200;
    reply.content_type = "image/png";
    reply.body = std::move(*png);
    // The sizes are those after clamping, so a page that asked for a width of 0 learns that it got
    // 16.
    reply.headers = {{"X-Preview-Width", std::to_string(width)},
                     {"X-Preview-Height", std::to_string(height)},
                     {"Cache-Control", "no-store"}};
    return reply;
}

}  // namespace engine_editor::preview
