#pragma once
// Smooth UI text on the GPU: the TextPx and TextBlockPx items of the five UI pixel fonts drawn
// with alpha-blended glyphs. Text at a UI size comes from that size's sheet at one texel per
// pixel; larger text in UiSans, Manrope and Mono scales the font's 2x sheet with mip levels.
//
//     auto text = ENGINE_TRY(OverlayTextPxRenderer::new_(ctx, target));
//     text.draw_overlay(ctx, target, pixel_space_matrix(w, h), items);

#include <cstdint>
#include <span>
#include <vector>

#include "engine/core/error.hpp"
#include "engine/core/image.hpp"
#include "engine/core/math.hpp"
#include "engine/gpu/context.hpp"
#include "engine/gpu/window.hpp"
#include "engine/render/2d/overlay.hpp"
#include "engine/render/2d/sprite_batch.hpp"
#include "engine/render/text/font_sheets.hpp"
#include "engine/render/text/ui_px_fonts.hpp"
#include "platform/gpu/gpu.hpp"

namespace engine_render {

enum class RunKind : std::uint8_t { Large, Sized };

// One uploaded sheet and where its glyph boxes lie.
struct TextAtlas {
    platform_gpu::BindGroup bind_group;
    float width = 0.0f, height = 0.0f;
    std::uint32_t pitch_x = 0, pitch_y = 0;
    std::uint32_t glyph_w = 0, glyph_h = 0;
    std::uint32_t margin = 0;
    float inset = 0.0f;
    std::uint32_t columns = 16;
};

// One font at one size with its atlas.
struct TextRun {
    RunKind kind = RunKind::Sized;
    std::uint32_t px = 0;
    SansFont sans_font;
    TextAtlas atlas;
    OverlayFont overlay_font = OverlayFont::UiSans;
};

// The levels below `image` down to 1 x 1, each texel the alpha-weighted mean of its four parents.
std::vector<engine_core::Rgba8Image> text_mip_chain(const engine_core::Rgba8Image& image);

// Appends the six vertices of one glyph quad sampled from its cell in `atlas`.
void push_glyph_vertices(const TextAtlas& atlas, const TextPxQuad& quad, std::vector<SpriteVertex>& out);

class OverlayTextPxRenderer {
public:
    // Fails with the error of a 2x sheet that does not load; the pipeline draws into targets of
    // `target`'s format only.
    static engine_core::Result<OverlayTextPxRenderer> new_(const engine_gpu::GpuContext& ctx,
                                                           const engine_gpu::TargetFormat& target);

    // All covered items in one pass and one submission, runs in their fixed order; with nothing to
    // draw only the camera is written.
    void draw_overlay(const engine_gpu::GpuContext& ctx, const engine_gpu::ColorTarget& target,
                      const engine_core::Mat4& view_projection, std::span<const Overlay> items);

    const std::vector<TextRun>& runs() const { return runs_; }
    std::uint64_t vertex_capacity() const { return vertex_capacity_; }

private:
    std::vector<TextRun> runs_;
    platform_gpu::RenderPipeline pipeline_;
    platform_gpu::Buffer camera_buffer_;
    platform_gpu::BindGroup camera_bind_group_;
    platform_gpu::Buffer vertex_buffer_;
    std::uint64_t vertex_capacity_ = 0;
};

}  // namespace engine_render
