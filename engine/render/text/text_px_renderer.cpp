/*
 * Draws smooth UI text by turning overlay items into textured quads and submitting them in one
 * render pass. Setup uploads one atlas per font and size, first the three 2x sheets with mip
 * levels and then the per-size sheets with a single level, and keeps them as a list of runs beside
 * one pipeline and one camera. A draw asks the layout functions for the quads of one run after
 * another, expands them to six vertices apiece in a common buffer, and issues one draw call per
 * run that has quads. Painting order therefore follows the runs, not the item list.
 */
#include "engine/render/text/text_px_renderer.hpp"

#include <algorithm>
#include <cmath>

#include "engine/render/2d/gpu_util.hpp"
#include "engine/render/2d/sprite_renderer.hpp"

namespace engine_render {

namespace gpu = platform_gpu;
using engine_core::Rgba8Image;

namespace {

// Rounds to the nearest byte by adding a half before the cast truncates: 0.25 gives 63.75 + 0.5 =
// 64.25, so 64. The clamp comes before the cast because converting a float outside the byte range
// is undefined.
std::uint8_t to_byte(float v) {
    return static_cast<std::uint8_t>(std::clamp(v * 255.0f + 0.5f, 0.0f, 255.0f));
}

// Averages 2 x 2 blocks with the colour weighted by alpha, so the hidden colour of transparent
// texels does not bleed into glyph edges. The result is not premultiplied, which is what the
// SrcAlpha blend factor of the pipeline needs.
Rgba8Image half(const Rgba8Image& src) {
    // A side of 1 stays 1, so a 1 x 2 image still yields a 1 x 1 level and not an empty one.
    const std::uint32_t w = std::max<std::uint32_t>(1, src.width / 2),
                        h = std::max<std::uint32_t>(1, src.height / 2);
    std::vector<std::uint8_t> px(std::size_t{w} * h * 4);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            // The clamp matters for a side of 1, where 2 * 0 + 1 would lie outside the image:
            // texel 0 is then read twice, and the divisor of four samples stays right.
            const std::uint32_t xs[2] = {2 * x, std::min(2 * x + 1, src.width - 1)};
            const std::uint32_t ys[2] = {2 * y, std::min(2 * y + 1, src.height - 1)};
            float sum_alpha = 0.0f, sum[3] = {0, 0, 0};
            for (std::uint32_t sy : ys)
                for (std::uint32_t sx : xs) {
                    const std::uint8_t* p = &src.pixels[src.offset(sx, sy)];
                    const float a = static_cast<float>(p[3]) / 255.0f;
                    sum_alpha += a;
                    for (int c = 0; c < 3; ++c) sum[c] += static_cast<float>(p[c]) / 255.0f * a;
                }
            std::uint8_t* out = &px[(std::size_t{y} * w + x) * 4];
            // Dividing by the alpha sum undoes the weighting. A fully transparent block has sum 0
            // and gets black in place of a division by zero.
            for (int c = 0; c < 3; ++c) out[c] = sum_alpha > 0.0f ? to_byte(sum[c] / sum_alpha) : 0;
            out[3] = to_byte(sum_alpha * 0.25f);
        }
    return Rgba8Image(w, h, std::move(px));
}

TextAtlas upload_atlas(const engine_gpu::GpuContext& ctx, const gpu::BindGroupLayout& layout,
                       const Rgba8Image& image, std::uint32_t columns, std::uint32_t pitch_x,
                       std::uint32_t pitch_y, std::uint32_t glyph_w, std::uint32_t glyph_h,
                       std::uint32_t margin, float inset, bool mips) {
    const std::vector<Rgba8Image> levels = mips ? text_mip_chain(image) : std::vector<Rgba8Image>{};
    gpu::TextureDescriptor d;
    d.label = "smooth text atlas";
    d.size = {image.width, image.height, 1};
    // Has to match the number of levels written below: a 544 x 1216 sheet has 10 smaller levels,
    // so 11 in all. Without mips the chain is empty and the count is 1.
    d.mip_level_count = 1 + static_cast<std::uint32_t>(levels.size());
    d.format = gpu::TextureFormat::Rgba8Unorm;
    d.usage = gpu::TextureUsage::TEXTURE_BINDING | gpu::TextureUsage::COPY_DST;
    gpu::Texture texture = ctx.device().create_texture(d);
    auto write = [&](const Rgba8Image& level, std::uint32_t mip) {
        gpu::TexelCopyBufferLayout l;
        // Rows are tightly packed, so the stride comes from the level's own width and shrinks with
        // it.
        l.bytes_per_row = 4 * level.width;
        l.rows_per_image = level.height;
        ctx.queue().write_texture({texture, mip}, std::as_bytes(std::span(level.pixels)), l,
                                  {level.width, level.height, 1});
    };
    write(image, 0);
    for (std::size_t i = 0; i < levels.size(); ++i) write(levels[i], static_cast<std::uint32_t>(i + 1));
    gpu::SamplerDescriptor s;
    s.label = "smooth text sampler";
    s.mag_filter = s.min_filter = s.mipmap_filter = gpu::FilterMode::Linear;
    s.lod_min_clamp = 0.0f;
    // No 32-bit size can be halved 32 times before it reaches 1, so this bound does not cut a mip
    // chain short.
    s.lod_max_clamp = 32.0f;
    gpu::Sampler sampler = ctx.device().create_sampler(s);
    TextAtlas atlas;
    atlas.bind_group =
        ctx.device().create_bind_group({"smooth text atlas",
                                        layout,
                                        {gpu::BindGroupEntry::of_view(0, texture.create_view()),
                                         gpu::BindGroupEntry::of_sampler(1, sampler)}});
    atlas.width = static_cast<float>(image.width);
    atlas.height = static_cast<float>(image.height);
    atlas.pitch_x = pitch_x;
    atlas.pitch_y = pitch_y;
    atlas.glyph_w = glyph_w;
    atlas.glyph_h = glyph_h;
    atlas.margin = margin;
    atlas.inset = inset;
    atlas.columns = columns;
    return atlas;
}

}  // namespace

std::vector<Rgba8Image> text_mip_chain(const Rgba8Image& image) {
    std::vector<Rgba8Image> levels;
    if (image.width <= 1 && image.height <= 1) return levels;
    const Rgba8Image* above = &image;
    do {
        // half() returns a finished image before push_back can move the vector's storage, and the
        // pointer is set anew right after, so it is not read once it has gone stale.
        levels.push_back(half(*above));
        above = &levels.back();
    } while (above->width > 1 || above->height > 1);
    return levels;
}

void push_glyph_vertices(const TextAtlas& a, const TextPxQuad& q, std::vector<SpriteVertex>& out) {
    const std::uint32_t column = q.glyph % a.columns, row = q.glyph / a.columns;
    const float cell_x = static_cast<float>(a.pitch_x * column + a.margin);
    const float cell_y = static_cast<float>(a.pitch_y * row + a.margin);
    // An inset of 0.5 puts the edges on the centres of the border texels, where linear filtering
    // of the full-size level takes nothing from outside the glyph box.
    const float left = (cell_x + a.inset) / a.width;
    const float right = (cell_x + static_cast<float>(a.glyph_w) - a.inset) / a.width;
    const float top = (cell_y + a.inset) / a.height;
    const float bottom = (cell_y + static_cast<float>(a.glyph_h) - a.inset) / a.height;
    const float x0 = static_cast<float>(q.x), y0 = static_cast<float>(q.y);
    // Added in 64 bits, because a quad near the largest x would overflow a 32-bit sum.
    const float x1 = static_cast<float>(std::int64_t{q.x} + q.width);
    const float y1 = static_cast<float>(std::int64_t{q.y} + q.height);
    const float r = q.color[0] / 255.0f, g = q.color[1] / 255.0f, b = q.color[2] / 255.0f,
                al = q.color[3] / 255.0f;
    auto v = [&](float x, float y, float u, float vv) {
        out.push_back({{x, y, 0.0f}, {r, g, b, al}, {u, vv}});
    };
    // Two triangles share the diagonal from top left to bottom right; there is no index buffer, so
    // those two corners are pushed twice.
    v(x0, y0, left, top);
    v(x1, y0, right, top);
    v(x1, y1, right, bottom);
    v(x0, y0, left, top);
    v(x1, y1, right, bottom);
    v(x0, y1, left, bottom);
}

engine_core::Result<OverlayTextPxRenderer> OverlayTextPxRenderer::new_(
    const engine_gpu::GpuContext& ctx, const engine_gpu::TargetFormat& target) {
    const gpu::Device& device = ctx.device();
    const gpu::TextureFormat format = target.format();
    OverlayTextPxRenderer r;
    gpu::BindGroupLayout camera_layout = device.create_bind_group_layout(
        {"smooth text camera layout", {gpu_util::uniform_entry(0, gpu::ShaderStage::VERTEX)}});
    // Room for one 4 x 4 matrix of floats, which draw_overlay writes at the start of a call.
    r.camera_buffer_ = gpu_util::uniform_buffer(ctx, "smooth text camera", 64);
    r.camera_bind_group_ = device.create_bind_group(
        {"smooth text camera", camera_layout, {gpu::BindGroupEntry::of_buffer(0, r.camera_buffer_)}});
    gpu::BindGroupLayout atlas_layout = device.create_bind_group_layout(
        {"smooth text atlas layout", {gpu_util::texture_entry(0), gpu_util::sampler_entry(1)}});

    // A sheet that does not load returns its error here, before any atlas is uploaded.
    const SpriteSheet plex = ENGINE_TRY(plex_sans_2x_font_sheet());
    const SpriteSheet manrope = ENGINE_TRY(manrope_2x_font_sheet());
    const SpriteSheet mono = ENGINE_TRY(jetbrains_mono_2x_font_sheet());
    const std::pair<OverlayFont, const SpriteSheet*> large[] = {
        {OverlayFont::UiSans, &plex}, {OverlayFont::Manrope, &manrope}, {OverlayFont::Mono, &mono}};
    for (const auto& [font, sheet] : large) {
        const Rgba8Image image(sheet->sheet_width(), sheet->sheet_height(), sheet->pixels);
        // The size is 0 because a Large run serves many sizes. Dereferencing the font relies on
        // ui_px_font having a value for the three fonts listed above; a font added to that list
        // needs a case there too.
        r.runs_.push_back(
            {RunKind::Large, 0, *ui_px_font(font),
             upload_atlas(ctx, atlas_layout, image, sheet->columns, 34, 38, 32, 36, 1, 0.5f, true), font});
    }
    for (OverlayFont font : {OverlayFont::UiSans, OverlayFont::Manrope, OverlayFont::Mono,
                             OverlayFont::ManropeBold, OverlayFont::ManropeRegular}) {
        const auto* sheets = sheets_for(font);
        if (!sheets) continue;
        for (const engine_assets::UiPxSheet& s : *sheets) {
            // These glyphs are drawn at one texel per pixel, so samples fall on texel centres.
            // That is why the cells need no margin, inset or mip levels, and why the quads must be
            // exactly one cell in size.
            TextAtlas atlas = upload_atlas(ctx, atlas_layout, s.image, 16, s.cell_w, s.cell_h, s.cell_w,
                                           s.cell_h, 0, 0.0f, false);
            r.runs_.push_back(
                {RunKind::Sized, s.px, sans_px_font(s.cell_w, s.cell_h, s.advances), std::move(atlas), font});
        }
    }

    gpu::ShaderModule module = device.create_shader_module({"smooth text", SPRITE_SHADER});
    gpu::PipelineLayout layout =
        device.create_pipeline_layout({"smooth text", {camera_layout, atlas_layout}});
    gpu_util::PipelineSpec spec;
    spec.label = "smooth text";
    spec.layout = layout;
    spec.module = module;
    spec.vertex_entry = "vs_sprite";
    spec.fragment_entry = "fs_sprite_smooth";
    gpu::VertexBufferLayout vertices;
    vertices.array_stride = sizeof(SpriteVertex);
    // The offsets follow the members of SpriteVertex: position takes 12 bytes, tint 16 and uv 8,
    // 36 in all. A change to that struct has to be repeated here.
    vertices.attributes = {{gpu::VertexFormat::Float32x3, 0, 0},
                           {gpu::VertexFormat::Float32x4, 12, 1},
                           {gpu::VertexFormat::Float32x2, 28, 2}};
    spec.buffers = {vertices};
    spec.format = format;
    gpu::BlendState blend;
    blend.color = {gpu::BlendFactor::SrcAlpha, gpu::BlendFactor::OneMinusSrcAlpha, gpu::BlendOperation::Add};
    // Source alpha enters with factor One so that coverage adds up: 0.5 over 0.5 gives 0.5 + 0.5 *
    // 0.5 = 0.75, where SrcAlpha would give 0.5.
    blend.alpha = {gpu::BlendFactor::One, gpu::BlendFactor::OneMinusSrcAlpha, gpu::BlendOperation::Add};
    spec.blend = blend;
    spec.write_mask = gpu::ColorWrites::ALL;
    r.pipeline_ = gpu_util::pipeline(ctx, spec);
    return r;
}

void OverlayTextPxRenderer::draw_overlay(const engine_gpu::GpuContext& ctx,
                                         const engine_gpu::ColorTarget& target,
                                         const engine_core::Mat4& view_projection,
                                         std::span<const Overlay> items) {
    gpu_util::write_matrix(ctx, camera_buffer_, view_projection);
    std::vector<SpriteVertex> vertices;
    // The pointers refer to elements of runs_, which must not change until the pass is recorded.
    std::vector<std::pair<std::uint32_t, const TextRun*>> ranges;  // first vertex of each drawn run
    std::vector<TextPxQuad> quads;
    // An item reaches at most one run: the Large run of its font if it is above the baked sizes,
    // otherwise the Sized run of its nearest size.
    for (const TextRun& run : runs_) {
        quads.clear();
        if (run.kind == RunKind::Sized)
            layout_overlay_text_px_sized(items, run.overlay_font, run.px, run.sans_font, quads);
        else
            layout_overlay_text_px_large(items, run.overlay_font, run.sans_font, quads);
        if (quads.empty()) continue;
        ranges.emplace_back(static_cast<std::uint32_t>(vertices.size()), &run);
        for (const TextPxQuad& q : quads) push_glyph_vertices(run.atlas, q, vertices);
    }
    if (vertices.empty()) return;
    const auto bytes = std::as_bytes(std::span(vertices));
    // The buffer grows to exactly what this call needs and is kept for later calls, which may fill
    // just its front part.
    if (!vertex_buffer_ || vertex_capacity_ < bytes.size()) {
        gpu::BufferDescriptor d;
        d.label = "smooth text vertices";
        d.size = bytes.size();
        d.usage = gpu::BufferUsage::VERTEX | gpu::BufferUsage::COPY_DST;
        vertex_buffer_ = ctx.device().create_buffer(d);
        vertex_capacity_ = d.size;
    }
    ctx.queue().write_buffer(vertex_buffer_, 0, bytes);
    gpu::CommandEncoder encoder = ctx.device().create_command_encoder("smooth text");
    gpu::RenderPassDescriptor rp;
    rp.label = "smooth text";
    // No clear colour is passed, since the glyphs are to blend with the picture already in the
    // target.
    rp.color_attachments.push_back(gpu_util::color_attachment(target.color_view(), std::nullopt));
    gpu::RenderPassEncoder pass = encoder.begin_render_pass(rp);
    pass.set_pipeline(pipeline_);
    pass.set_bind_group(0, camera_bind_group_);
    pass.set_vertex_buffer(0, vertex_buffer_);
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        const std::uint32_t first = ranges[i].first;
        // A range ends where the next one starts, and the last ends with the vertices. Runs of 10
        // and 3 glyphs start at 0 and 60 and end at 60 and 78.
        const std::uint32_t end =
            i + 1 < ranges.size() ? ranges[i + 1].first : static_cast<std::uint32_t>(vertices.size());
        pass.set_bind_group(1, ranges[i].second->atlas.bind_group);
        pass.draw(end - first, 1, first);
    }
    pass.end();
    ctx.queue().submit(encoder.finish());
}

}  // namespace engine_render
