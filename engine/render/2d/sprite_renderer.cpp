/*
 * Turns batches of sprite vertices, and single pictures, into GPU render passes. Construction
 * checks the sheet sizes, builds the layouts, camera buffer and pipelines, then loads the sheets
 * through the same path a later reload takes. The batched draw methods are thin fronts for
 * draw_pass, which writes the camera matrix and the vertices and then issues one draw per
 * non-empty run with that run's sheet bound as group 1. The per-sprite and picture draws record
 * passes of their own but write the same camera buffer, so they take the same guard. A run's sheet
 * number is an index into the list loaded last.
 */
#include "engine/render/2d/sprite_renderer.hpp"

#include <fmt/format.h>

#include "engine/core/fault.hpp"
#include "engine/render/2d/gpu_util.hpp"

namespace engine_render {

namespace gpu = platform_gpu;
using engine_gpu::ColorTarget;
using engine_gpu::GpuContext;

// One source holds both stages, split by STAGE_VERTEX and STAGE_FRAGMENT; the pipelines built here
// use vs_sprite with fs_sprite. In fs_sprite the texel's alpha decides only whether the pixel is
// kept: a texel alpha of 128 (0.502) passes and 127 (0.498) is discarded, and the alpha written is
// the tint's. Colour is not multiplied by alpha here, so the blend state has to do it.
const char* const SPRITE_SHADER = R"(
#ifdef STAGE_VERTEX
layout(std140, binding = 0) uniform Camera { mat4 view_projection; };
layout(location = 0) in vec3 position;
layout(location = 1) in vec4 tint;
layout(location = 2) in vec2 uv;
layout(location = 0) out vec4 v_tint;
layout(location = 1) out vec2 v_uv;
void vs_sprite() {
    gl_Position = view_projection * vec4(position, 1.0);
    v_tint = tint;
    v_uv = uv;
}
#endif
#ifdef STAGE_FRAGMENT
layout(binding = 16) uniform sampler2D atlas_texture;
layout(location = 0) in vec4 v_tint;
layout(location = 1) in vec2 v_uv;
layout(location = 0) out vec4 out_color;
void fs_sprite() {
    vec4 sampled = texture(atlas_texture, v_uv);
    if (sampled.a < 0.5) discard;
    out_color = vec4(sampled.rgb * v_tint.rgb, v_tint.a);
}
void fs_sprite_smooth() {
    vec4 sampled = texture(atlas_texture, v_uv);
    out_color = vec4(sampled.rgb * v_tint.rgb, sampled.a * v_tint.a);
}
#endif
)";

// Keeps draws from nesting: the vertex pool and camera are shared by every draw of the renderer.
class DrawGuard {
public:
    // Tests the flag before setting it, so a nested draw faults before it can overwrite the camera
    // or vertices the outer draw is using.
    explicit DrawGuard(bool& flag) : flag_(flag) {
        if (flag_) engine_core::fault("sprite renderer: a draw started inside another draw");
        flag_ = true;
    }
    // Clears the flag on every way out of the draw, early returns included.
    ~DrawGuard() { flag_ = false; }
    // A copy would clear the flag when it died, while the first guard's draw was still running.
    DrawGuard(const DrawGuard&) = delete;
    DrawGuard& operator=(const DrawGuard&) = delete;

private:
    // Refers to the renderer's own drawing_ flag, so a guard must not outlive the renderer.
    bool& flag_;
};

namespace {

// The offsets are written by hand and must follow the field order of SpriteVertex: position takes
// 12 bytes, tint 16 (12 to 28) and uv 8 (28 to 36). The last number of each entry is the shader
// location, so a change here needs the same change in SPRITE_SHADER.
gpu::VertexBufferLayout sprite_vertex_layout() {
    gpu::VertexBufferLayout l;
    l.array_stride = sizeof(SpriteVertex);
    l.attributes = {{gpu::VertexFormat::Float32x3, 0, 0},
                    {gpu::VertexFormat::Float32x4, 12, 1},
                    {gpu::VertexFormat::Float32x2, 28, 2}};
    return l;
}

// Both blended modes scale the source colour by its alpha and differ only in how much of the
// target they keep. The alpha channel uses a source factor of One, as scaling it too would square
// the source alpha.
gpu::BlendState blend_of(gpu::BlendFactor color_dst, gpu::BlendFactor alpha_dst) {
    gpu::BlendState b;
    b.color = {gpu::BlendFactor::SrcAlpha, color_dst, gpu::BlendOperation::Add};
    b.alpha = {gpu::BlendFactor::One, alpha_dst, gpu::BlendOperation::Add};
    return b;
}

// A view into the batch's own storage, valid only while the batch lives and its vertices are not
// resized.
std::span<const std::byte> vertex_bytes(const SpriteBatch& batch) {
    return std::as_bytes(std::span(batch.vertices));
}

}  // namespace

// Splits the width by integer division and gives the last column whatever is left: 1000 over 3
// gives 333, 333 and 1000 - 2 * 333 = 334. With fewer pixels than columns, w is 0 and the last
// column takes the full width. A count of 0 returns an empty list before the division.
std::vector<Viewport> side_by_side_viewports(std::uint32_t width, std::uint32_t height, std::uint32_t count) {
    std::vector<Viewport> out;
    if (count == 0) return out;
    std::uint32_t w = width / count;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t vw = i + 1 == count ? width - (count - 1) * w : w;
        out.push_back({i * w, 0, vw, height});
    }
    return out;
}

void VertexPool::upload(const GpuContext& ctx, std::span<const std::byte> bytes) {
    std::uint64_t n = bytes.size();
    if (!buffer_ || capacity_ < n) {
        gpu::BufferDescriptor d;
        d.label = "sprite vertices";
        // capacity_ is below n here or still 0, so the size comes out as the larger of the two and
        // the capacity cannot go down.
        d.size = std::max(capacity_, n);
        d.usage = gpu::BufferUsage::VERTEX | gpu::BufferUsage::COPY_DST;
        buffer_ = ctx.device().create_buffer(d);
        capacity_ = d.size;
    }
    // A smaller upload overwrites just the front of the buffer; older bytes stay behind it, so a
    // draw must keep to the vertex range it has just uploaded.
    ctx.queue().write_buffer(buffer_, 0, bytes);
}

namespace {

// A sheet is one texture, so neither side may pass the device's largest one.
engine_core::Result<void> check_sheet_sizes(const GpuContext& ctx, std::span<const SpriteSheet> sheets) {
    const std::uint32_t limit = ctx.device().limits().max_texture_dimension_2d;
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        const std::uint32_t w = sheets[i].sheet_width(), h = sheets[i].sheet_height();
        // A side equal to the limit passes; only a larger one is refused. The first sheet that is
        // too large ends the check, and the message gives its index in the list.
        if (w > limit || h > limit)
            return engine_core::fail(
                engine_core::EngineError(
                    engine_core::ErrorCode::INVALID_DIMENSIONS,
                    fmt::format(
                        "sprite sheet {} is {}x{} pixels, larger than the device's largest texture of {} "
                        "pixels a side",
                        i, w, h, limit))
                    .with_hint("split the sheet into sheets that fit, or use fewer columns or rows"));
    }
    return {};
}

}  // namespace

// A single sheet is a list of one, so runs drawn with this renderer must name sheet 0.
engine_core::Result<SpriteRenderer> SpriteRenderer::new_(const GpuContext& ctx, const SpriteSheet& sheet,
                                                         const engine_gpu::TargetFormat& target) {
    return new_multi(ctx, std::span(&sheet, 1), target);
}

engine_core::Result<SpriteRenderer> SpriteRenderer::new_multi(const GpuContext& ctx,
                                                              std::span<const SpriteSheet> sheets,
                                                              const engine_gpu::TargetFormat& target) {
    // Comes before any GPU object is created. reload_sheets repeats the check below because it can
    // also be called on its own.
    ENGINE_TRY(check_sheet_sizes(ctx, sheets));
    const gpu::Device& device = ctx.device();
    SpriteRenderer r;
    gpu::BindGroupLayout camera_layout = device.create_bind_group_layout(
        {"sprite camera layout", {gpu_util::uniform_entry(0, gpu::ShaderStage::VERTEX)}});
    // Kept as a member because later sheet loads and draw_image build their bind groups against
    // it; it must exist before reload_sheets runs.
    r.atlas_layout_ = device.create_bind_group_layout(
        {"atlas layout", {gpu_util::texture_entry(0), gpu_util::sampler_entry(1)}});
    // 64 bytes hold the shader's one mat4: 16 floats of 4 bytes.
    r.camera_buffer_ = gpu_util::uniform_buffer(ctx, "sprite camera", 64);
    r.camera_group_ = device.create_bind_group(
        {"sprite camera", camera_layout, {gpu::BindGroupEntry::of_buffer(0, r.camera_buffer_)}});
    gpu::PipelineLayout layout = device.create_pipeline_layout({"sprite", {camera_layout, r.atlas_layout_}});
    gpu::ShaderModule module = device.create_shader_module({"sprite", SPRITE_SHADER});
    // One spec is changed step by step between the three pipelines, so a field set for one carries
    // over to the next. The push order must match the values of BlendMode, which the draws use as
    // an index into pipelines_.
    gpu_util::PipelineSpec spec;
    spec.label = "sprite";
    spec.layout = layout;
    spec.module = module;
    spec.vertex_entry = "vs_sprite";
    spec.fragment_entry = "fs_sprite";
    spec.buffers = {sprite_vertex_layout()};
    spec.format = target.format();
    // The opaque pipeline leaves the target's alpha alone, so a half-transparent tint does not
    // make the target see-through.
    spec.write_mask = gpu::ColorWrites::RED | gpu::ColorWrites::GREEN | gpu::ColorWrites::BLUE;
    r.pipelines_.push_back(gpu_util::pipeline(ctx, spec));
    spec.write_mask = gpu::ColorWrites::ALL;
    // Alpha mode: source times its alpha plus target times the rest. A channel of 220 at alpha 128
    // over 0 gives about 110.
    spec.blend = blend_of(gpu::BlendFactor::OneMinusSrcAlpha, gpu::BlendFactor::OneMinusSrcAlpha);
    r.pipelines_.push_back(gpu_util::pipeline(ctx, spec));
    // Additive mode keeps the whole target and adds the scaled source. The write mask is still ALL
    // from the step above.
    spec.blend = blend_of(gpu::BlendFactor::One, gpu::BlendFactor::One);
    r.pipelines_.push_back(gpu_util::pipeline(ctx, spec));
    ENGINE_TRY(r.reload_sheets(ctx, sheets));
    return r;
}

// Makes one sheet's texture and sampler and ties them into a bind group that fits group 1 of the
// pipelines. Changes no member, so the caller decides when the new sheet takes effect.
gpu::BindGroup SpriteRenderer::upload_sheet(const GpuContext& ctx, const SpriteSheet& sheet) const {
    gpu::Texture texture =
        gpu_util::rgba8_texture(ctx, "tile atlas", sheet.sheet_width(), sheet.sheet_height(), sheet.pixels);
    gpu::Sampler sampler = gpu_util::clamp_sampler(ctx, "tile atlas sampler", false);
    return ctx.device().create_bind_group({"tile atlas",
                                           atlas_layout_,
                                           {gpu::BindGroupEntry::of_view(0, texture.create_view()),
                                            gpu::BindGroupEntry::of_sampler(1, sampler)}});
}

// Replaces the whole list, so the number of sheets may change and batches built for the old list
// may then name the wrong sheet or one out of range. The new groups are collected in a local list
// and moved in at the end; a refused size returns before that and leaves the current sheets in
// use.
engine_core::Result<void> SpriteRenderer::reload_sheets(const GpuContext& ctx,
                                                        std::span<const SpriteSheet> sheets) {
    ENGINE_TRY(check_sheet_sizes(ctx, sheets));
    std::vector<gpu::BindGroup> groups;
    for (const SpriteSheet& s : sheets) groups.push_back(upload_sheet(ctx, s));
    sheet_groups_ = std::move(groups);
    return {};
}

// Replaces all loaded sheets with this one, not just one entry: a renderer with two sheets holds
// one afterwards.
engine_core::Result<void> SpriteRenderer::reload_sheet(const GpuContext& ctx, const SpriteSheet& sheet) {
    return reload_sheets(ctx, std::span(&sheet, 1));
}

// Faults on an index past the list. The reference points into sheet_groups_ and is no longer valid
// after a reload.
const gpu::BindGroup& SpriteRenderer::sheet_group(std::uint8_t sheet) const {
    if (sheet >= sheet_groups_.size())
        engine_core::fault(
            fmt::format("sprite renderer: a run names sheet {}, but the renderer holds {} sheets", sheet,
                        sheet_groups_.size()));
    return sheet_groups_[sheet];
}

void SpriteRenderer::draw_pass(const GpuContext& ctx, const ColorTarget& target, const char* label,
                               const Mat4& view_projection, const SpriteBatch& batch,
                               std::optional<Rgb8> clear, std::optional<Viewport> viewport) {
    DrawGuard guard(drawing_);
    // Checked before anything is written so a bad batch stops with nothing half-submitted.
    for (const SpriteRun& run : batch.runs) sheet_group(run.sheet);
    gpu_util::write_matrix(ctx, camera_buffer_, view_projection);
    // An empty batch skips the upload and the draw calls but still runs the pass below, since that
    // pass is what clears the target.
    bool has_vertices = !batch.vertices.empty();
    if (has_vertices) vertex_pool_.upload(ctx, vertex_bytes(batch));
    gpu::CommandEncoder encoder = ctx.device().create_command_encoder(label);
    std::optional<gpu::Color> clear_colour;
    // Scales 0..255 to 0..1 and makes the cleared target fully opaque. Without a clear colour the
    // attachment keeps what the target holds.
    if (clear) clear_colour = gpu::Color{clear->r / 255.0, clear->g / 255.0, clear->b / 255.0, 1.0};
    gpu::RenderPassDescriptor rp;
    rp.label = label;
    rp.color_attachments.push_back(gpu_util::color_attachment(target.color_view(), clear_colour));
    gpu::RenderPassEncoder pass = encoder.begin_render_pass(rp);
    if (has_vertices) {
        pass.set_pipeline(pipelines_[static_cast<std::size_t>(batch.blend)]);
        pass.set_bind_group(0, camera_group_);
        if (viewport) {
            // The viewport maps the projection onto the rectangle but does not by itself cut off
            // everything outside it; the scissor on the next line does. Neither limits the clear,
            // which covers the whole attachment.
            pass.set_viewport(float(viewport->x), float(viewport->y), float(viewport->width),
                              float(viewport->height), 0.0f, 1.0f);
            pass.set_scissor_rect(viewport->x, viewport->y, viewport->width, viewport->height);
        }
        if (!vertex_pool_.buffer()) engine_core::fault("a draw with vertices uploads them before binding");
        pass.set_vertex_buffer(0, vertex_pool_.buffer());
        for (const SpriteRun& run : batch.runs) {
            // Both ends are unsigned, so a reversed run would wrap to a huge vertex count in the
            // subtraction below.
            if (run.end <= run.start) continue;
            pass.set_bind_group(1, sheet_group(run.sheet));
            pass.draw(run.end - run.start, 1, run.start);
        }
    }
    pass.end();
    // Submitted before returning, because the next draw overwrites the same camera buffer and
    // vertex pool.
    ctx.queue().submit(encoder.finish());
}

void SpriteRenderer::draw(const GpuContext& ctx, const ColorTarget& target, const Mat4& view_projection,
                          const SpriteBatch& batch, Rgb8 clear) {
    draw_pass(ctx, target, "terrain", view_projection, batch, clear, std::nullopt);
}

void SpriteRenderer::draw_in_viewport(const GpuContext& ctx, const ColorTarget& target, Viewport viewport,
                                      const Mat4& view_projection, const SpriteBatch& batch,
                                      std::optional<Rgb8> clear) {
    draw_pass(ctx, target, "viewport", view_projection, batch, clear, viewport);
}

void SpriteRenderer::draw_overlay(const GpuContext& ctx, const ColorTarget& target,
                                  const Mat4& view_projection, const SpriteBatch& batch) {
    draw_pass(ctx, target, "overlay", view_projection, batch, std::nullopt, std::nullopt);
}

std::uint32_t SpriteRenderer::draw_per_sprite(const GpuContext& ctx, const ColorTarget& target,
                                              const Mat4& view_projection, const SpriteBatch& batch,
                                              Rgb8 clear) {
    // The vertices have their own buffer here, but the camera buffer is still the shared one.
    DrawGuard guard(drawing_);
    gpu_util::write_matrix(ctx, camera_buffer_, view_projection);
    // Returns before any pass is recorded, so unlike draw, an empty batch leaves the target
    // uncleared.
    if (batch.vertices.empty()) return 0;
    for (const SpriteRun& run : batch.runs) sheet_group(run.sheet);
    gpu::Buffer vertices =
        ctx.device().create_buffer_init("sprite vertices", vertex_bytes(batch), gpu::BufferUsage::VERTEX);
    gpu::CommandEncoder encoder = ctx.device().create_command_encoder("terrain per sprite");
    gpu::RenderPassDescriptor rp;
    rp.label = "terrain per sprite";
    rp.color_attachments.push_back(gpu_util::color_attachment(
        target.color_view(), gpu::Color{clear.r / 255.0, clear.g / 255.0, clear.b / 255.0, 1.0}));
    gpu::RenderPassEncoder pass = encoder.begin_render_pass(rp);
    pass.set_pipeline(pipelines_[static_cast<std::size_t>(batch.blend)]);
    pass.set_bind_group(0, camera_group_);
    pass.set_vertex_buffer(0, vertices);
    std::uint32_t draws = 0;
    for (const SpriteRun& run : batch.runs) {
        pass.set_bind_group(1, sheet_group(run.sheet));
        // Steps one quad, two triangles of 3 vertices, at a time. The test on i + 6 drops an
        // incomplete tail: a run from 0 to 14 draws at 0 and 6 and leaves out the last two
        // vertices.
        for (std::uint32_t i = run.start; i + 6 <= run.end; i += 6) {
            pass.draw(6, 1, i);
            ++draws;
        }
    }
    pass.end();
    ctx.queue().submit(encoder.finish());
    return draws;
}

void SpriteRenderer::draw_image(const GpuContext& ctx, const ColorTarget& target, const Mat4& view_projection,
                                std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                                std::uint32_t picture_width, std::uint32_t picture_height,
                                std::span<const std::uint32_t> pixels) {
    // The product is taken in 64 bits, so 65536 x 65536 cannot wrap to 0 and match an empty span.
    // The zero tests on the picture are needed as well, because a 0 x 5 picture with no pixels
    // would pass the size test.
    if (pixels.size() != std::uint64_t{picture_width} * picture_height || width == 0 || height == 0 ||
        picture_width == 0 || picture_height == 0)
        return;
    DrawGuard guard(drawing_);
    gpu_util::write_matrix(ctx, camera_buffer_, view_projection);
    std::vector<std::uint8_t> rgba(pixels.size() * 4);
    // Takes the bytes out by shifting, lowest first, so the result does not depend on the
    // machine's byte order: 0xFF0000FF becomes 255, 0, 0, 255, which is opaque red.
    for (std::size_t i = 0; i < pixels.size(); ++i)
        for (int c = 0; c < 4; ++c) rgba[4 * i + c] = static_cast<std::uint8_t>(pixels[i] >> (8 * c));
    gpu::Texture texture = gpu_util::rgba8_texture(ctx, "overlay image", picture_width, picture_height, rgba);
    gpu::Sampler sampler = gpu_util::clamp_sampler(ctx, "overlay image sampler", false);
    gpu::BindGroup group =
        ctx.device().create_bind_group({"overlay image",
                                        atlas_layout_,
                                        {gpu::BindGroupEntry::of_view(0, texture.create_view()),
                                         gpu::BindGroupEntry::of_sampler(1, sampler)}});
    // Sums in 64 bits: a rectangle near the i32 limits must not overflow.
    auto fx = [](std::int64_t v) { return static_cast<float>(v); };
    float x0 = fx(x), y0 = fx(y), x1 = fx(std::int64_t{x} + width), y1 = fx(std::int64_t{y} + height);
    auto v = [](float px, float py, float u, float vv) {
        // A white tint leaves the picture's colours as they are.
        return SpriteVertex{{px, py, 0.0f}, {1, 1, 1, 1}, {u, vv}};
    };
    // Two triangles that share the corners (x0, y0) and (x1, y1), with uv running from 0 to 1 so
    // the whole picture covers the rectangle.
    const SpriteVertex quad[6] = {v(x0, y0, 0, 0), v(x1, y0, 1, 0), v(x1, y1, 1, 1),
                                  v(x0, y0, 0, 0), v(x1, y1, 1, 1), v(x0, y1, 0, 1)};
    vertex_pool_.upload(ctx, std::as_bytes(std::span(quad)));
    gpu::CommandEncoder encoder = ctx.device().create_command_encoder("overlay image");
    gpu::RenderPassDescriptor rp;
    rp.label = "overlay image";
    rp.color_attachments.push_back(gpu_util::color_attachment(target.color_view(), std::nullopt));
    gpu::RenderPassEncoder pass = encoder.begin_render_pass(rp);
    // Opaque mode does not blend the picture: texels with alpha below 0.5 leave the target showing
    // and the others replace its colour.
    pass.set_pipeline(pipelines_[static_cast<std::size_t>(BlendMode::Opaque)]);
    pass.set_bind_group(0, camera_group_);
    pass.set_bind_group(1, group);
    pass.set_vertex_buffer(0, vertex_pool_.buffer());
    pass.draw(6, 1, 0);
    pass.end();
    ctx.queue().submit(encoder.finish());
}

}  // namespace engine_render
