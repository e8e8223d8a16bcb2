/*
 * Turns billboards and overlay triangles into vertex data and draws them, one render pass per
 * call. The billboard list becomes a single instance buffer, a sorted blended run followed by an
 * additive run, so two instanced draws over one shared quad cover it. The vertex shader spreads
 * each instance along the camera's right and up vectors. Both draw methods rewrite the same camera
 * buffer and then submit their own encoder, so the write has to come before the submit that reads
 * it.
 */
#include "engine/render/3d/billboard.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include <fmt/format.h>

#include "engine/core/fault.hpp"
#include "engine/render/3d/frame_passes.hpp"

namespace engine_render {
namespace {

namespace gpu = platform_gpu;

// Uploaded byte for byte as the quad's vertex buffer and also read by billboard_corners, so a
// change here moves both. Edge length is 1, which lets the instance size scale it directly.
constexpr std::array<std::array<float, 2>, 4> CORNERS{
    {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}}};
// Two triangles sharing the diagonal from corner 0 to corner 2. The draw calls pass this length as
// a literal 6.
constexpr std::array<std::uint16_t, 6> QUAD_INDICES{0, 1, 2, 0, 2, 3};
// One 64-byte matrix and two 16-byte vec4s, the std140 size of the Camera block.
constexpr std::size_t CAMERA_BYTES = 96;

// One source holds both vertex and all three fragment entry points; the macros select one, so
// locations 0 and 1 can carry different inputs for quads and overlay. The falloff makes a round
// spot: 1 at the centre, 0.25 halfway to an edge (d = 0.5, squared), 0 from the edge midpoints out
// to the corners. fs_add multiplies the colour by alpha itself because its blend factors are both
// One, while fs_alpha leaves that to the blend stage.
const char* const SHADER = R"(
layout(std140, binding = 0) uniform Camera {
    mat4 view_projection;
    vec4 right;
    vec4 up;
} camera;

#ifdef STAGE_VERTEX
#if defined(ENTRY_vs_main)
layout(location = 0) in vec2 corner;
layout(location = 1) in vec4 centre_size;
layout(location = 2) in vec4 color;
layout(location = 0) out vec2 uv;
layout(location = 1) out vec4 tint;
void vs_main() {
    vec3 world = centre_size.xyz + (camera.right.xyz * corner.x + camera.up.xyz * corner.y) * centre_size.w;
    gl_Position = camera.view_projection * vec4(world, 1.0);
    uv = corner + vec2(0.5);
    tint = color;
}
#else
layout(location = 0) in vec3 position;
layout(location = 1) in vec4 color;
layout(location = 1) out vec4 tint;
void vs_overlay() {
    gl_Position = camera.view_projection * vec4(position, 1.0);
    tint = color;
}
#endif
#endif

#ifdef STAGE_FRAGMENT
layout(location = 0) out vec4 out_color;
#if defined(ENTRY_fs_overlay)
layout(location = 1) in vec4 tint;
void fs_overlay() {
    out_color = tint;
}
#else
layout(location = 0) in vec2 uv;
layout(location = 1) in vec4 tint;
float falloff(vec2 p) {
    float d = 2.0 * distance(p, vec2(0.5));
    float f = clamp(1.0 - d, 0.0, 1.0);
    return f * f;
}
#if defined(ENTRY_fs_add)
void fs_add() {
    float a = falloff(uv) * tint.a;
    out_color = vec4(tint.rgb * a, a);
}
#else
void fs_alpha() {
    float a = falloff(uv) * tint.a;
    out_color = vec4(tint.rgb, a);
}
#endif
#endif
#endif
)";

// Holds the state the three pipelines share; they differ only in label, entry points, vertex
// layouts and colour blend.
gpu::RenderPipeline make(const gpu::Device& device, const char* label, const gpu::PipelineLayout& layout,
                         const gpu::ShaderModule& module, const char* vs, const char* fs,
                         std::vector<gpu::VertexBufferLayout> buffers, gpu::BlendComponent colour,
                         std::uint32_t samples) {
    gpu::RenderPipelineDescriptor d;
    d.label = label;
    d.layout = layout;
    d.vertex = {module, vs, std::move(buffers)};
    d.primitive.front_face = gpu::FrontFace::Ccw;
    d.primitive.cull_mode = gpu::CullMode{};
    gpu::DepthStencilState ds;
    // With depth writes off, overlapping translucent quads do not cut each other out, so their
    // draw order alone decides the result. Less also rejects a fragment at exactly the stored
    // depth.
    ds.depth_write_enabled = false;
    ds.depth_compare = gpu::CompareFunction::Less;
    d.depth_stencil = ds;
    d.multisample.count = samples;
    gpu::BlendState blend;
    blend.color = colour;
    // Result alpha is 0 * source + 1 * destination, so the target keeps its own whatever the
    // shader outputs.
    blend.alpha = {gpu::BlendFactor::Zero, gpu::BlendFactor::One, gpu::BlendOperation::Add};
    gpu::FragmentState f;
    f.module = module;
    f.entry_point = fs;
    f.targets.push_back(gpu::ColorTargetState{gpu::TextureFormat::Rgba8Unorm, blend, gpu::ColorWrites::ALL});
    d.fragment = f;
    return device.create_render_pipeline(d);
}

// Offsets 0, 64 and 80 must match the Camera block in the shader. Right and up are widened to four
// floats for std140; the shader reads only their xyz, so the zero is padding.
std::array<std::byte, CAMERA_BYTES> pack_camera(const Mat4& vp, Float3 right, Float3 up) {
    std::array<std::byte, CAMERA_BYTES> out{};
    const std::array<float, 4> r{right[0], right[1], right[2], 0.0f}, u{up[0], up[1], up[2], 0.0f};
    std::memcpy(out.data(), vp.data(), 64);
    std::memcpy(out.data() + 64, r.data(), 16);
    std::memcpy(out.data() + 80, u.data(), 16);
    return out;
}

}  // namespace

// The same formula as vs_main, worked out on the CPU; the two have to change together. Right and
// up are used as given, so their lengths scale the quad too.
std::array<Float3, 4> billboard_corners(const Billboard& b, Float3 right, Float3 up) {
    std::array<Float3, 4> out{};
    for (std::size_t c = 0; c < 4; ++c)
        for (std::size_t i = 0; i < 3; ++i)
            out[c][i] = b.centre[i] + (right[i] * CORNERS[c][0] + up[i] * CORNERS[c][1]) * b.size;
    return out;
}

std::int64_t billboard_sort_key(const Mat4& vp, Float3 c) {
    // The matrix is stored by columns, so elements 3, 7, 11 and 15 form the row that yields w.
    const float w = vp[3] * c[0] + vp[7] * c[1] + vp[11] * c[2] + vp[15];
    // Widened first so that a large w cannot overflow to infinity in the multiplication. The
    // factor sets the resolution: centres whose w differs by less than 1/4096 can share a key and
    // then keep their submission order.
    const double scaled = static_cast<double>(w) * 4096.0;
    // NaN would pass both range checks below and reach the integer cast, which is undefined for
    // it.
    if (std::isnan(scaled)) return 0;
    // 2^63 is exact as a double but one more than the largest int64, hence the inclusive test
    // against it.
    constexpr double LIMIT = 9223372036854775808.0;  // 2^63
    if (scaled >= LIMIT) return std::numeric_limits<std::int64_t>::max();
    if (scaled <= -LIMIT) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(scaled);
}

BillboardInstances billboard_instances(const Mat4& vp, std::span<const Billboard> billboards) {
    std::vector<std::pair<std::int64_t, BillboardInstanceRaw>> alpha;
    std::vector<BillboardInstanceRaw> additive;
    for (const Billboard& b : billboards) {
        // The size travels in the fourth component, where vs_main reads it as centre_size.w.
        const BillboardInstanceRaw raw{{b.centre[0], b.centre[1], b.centre[2], b.size}, b.color};
        if (b.kind >= 2)
            alpha.emplace_back(billboard_sort_key(vp, b.centre), raw);
        else
            additive.push_back(raw);
    }
    // Blending over depends on order, so far quads must come before near ones. The stable sort
    // keeps equal keys from swapping places between frames. Additive quads need no sorting, since
    // a sum does not depend on order until it clamps.
    std::stable_sort(alpha.begin(), alpha.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    BillboardInstances out;
    out.alpha_count = static_cast<std::uint32_t>(alpha.size());
    out.instances.reserve(billboards.size());
    for (const auto& a : alpha) out.instances.push_back(a.second);
    out.instances.insert(out.instances.end(), additive.begin(), additive.end());
    return out;
}

std::vector<OverlayRaw> overlay_vertices(std::span<const OverlayVertex> vertices) {
    // Integer division rounds down to a multiple of three: 7 / 3 * 3 = 6, and 2 gives 0.
    const std::size_t used = vertices.size() / 3 * 3;
    std::vector<OverlayRaw> out;
    out.reserve(used);
    for (std::size_t i = 0; i < used; ++i) out.push_back({vertices[i].position, vertices[i].color});
    return out;
}

BillboardRenderer::BillboardRenderer(const engine_gpu::GpuContext& ctx, bool msaa) {
    const gpu::Device& device = ctx.device();
    // Fixed for the renderer's lifetime, because it is built into all three pipelines; the draw
    // methods compare each target with it.
    sample_count_ = msaa ? 4 : 1;
    quad_vertices_ = device.create_buffer_init("billboard quad vertices", std::as_bytes(std::span(CORNERS)),
                                               gpu::BufferUsage::VERTEX);
    quad_indices_ = device.create_buffer_init(
        "billboard quad indices", std::as_bytes(std::span(QUAD_INDICES)), gpu::BufferUsage::INDEX);
    // COPY_DST is what allows each draw call to rewrite the contents.
    camera_buffer_ = device.create_buffer(
        {"billboard camera uniform", CAMERA_BYTES, gpu::BufferUsage::UNIFORM | gpu::BufferUsage::COPY_DST});
    gpu::BindGroupLayoutEntry e;
    e.binding = 0;
    // Only the vertex entry points read the camera.
    e.visibility = gpu::ShaderStage::VERTEX;
    e.type = gpu::BindingType::UniformBuffer;
    const gpu::BindGroupLayout layout = device.create_bind_group_layout({"billboard camera layout", {e}});
    camera_group_ = device.create_bind_group(
        {"billboard camera", layout, {gpu::BindGroupEntry::of_buffer(0, camera_buffer_)}});
    const gpu::ShaderModule module = device.create_shader_module({"billboard", SHADER});
    const gpu::PipelineLayout pipeline_layout = device.create_pipeline_layout({"billboard", {layout}});

    gpu::VertexBufferLayout quad;
    quad.array_stride = 8;
    quad.step_mode = gpu::VertexStepMode::Vertex;
    quad.attributes = {{gpu::VertexFormat::Float32x2, 0, 0}};
    gpu::VertexBufferLayout instance;
    instance.array_stride = sizeof(BillboardInstanceRaw);
    instance.step_mode = gpu::VertexStepMode::Instance;
    // Location 0 belongs to the quad corner, so the instance data starts at 1. Offsets 0 and 16
    // follow the two float arrays of BillboardInstanceRaw.
    instance.attributes = {{gpu::VertexFormat::Float32x4, 0, 1}, {gpu::VertexFormat::Float32x4, 16, 2}};
    gpu::VertexBufferLayout overlay;
    overlay.array_stride = sizeof(OverlayRaw);
    overlay.step_mode = gpu::VertexStepMode::Vertex;
    overlay.attributes = {{gpu::VertexFormat::Float32x3, 0, 0}, {gpu::VertexFormat::Float32x4, 12, 1}};

    using F = gpu::BlendFactor;
    // The shader's output is already scaled by alpha, so source and destination are simply summed.
    const gpu::BlendComponent add{F::One, F::One, gpu::BlendOperation::Add};
    const gpu::BlendComponent over{F::SrcAlpha, F::OneMinusSrcAlpha, gpu::BlendOperation::Add};
    additive_ = make(device, "billboard", pipeline_layout, module, "vs_main", "fs_add", {quad, instance}, add,
                     sample_count_);
    alpha_ = make(device, "billboard", pipeline_layout, module, "vs_main", "fs_alpha", {quad, instance}, over,
                  sample_count_);
    overlay_ = make(device, "ground overlay", pipeline_layout, module, "vs_overlay", "fs_overlay", {overlay},
                    over, sample_count_);
}

void BillboardRenderer::draw(const engine_gpu::GpuContext& ctx, const engine_gpu::RenderTarget& target,
                             const Mat4& view_projection, Float3 right, Float3 up,
                             std::span<const Billboard> billboards) const {
    // Tested before the empty check, so a mismatched target faults even when there is nothing to
    // draw.
    if (target.sample_count() != sample_count_)
        engine_core::fault(
            fmt::format("the billboard pipelines were built for {} samples but the target has {}",
                        sample_count_, target.sample_count()));
    if (billboards.empty()) return;
    const BillboardInstances list = billboard_instances(view_projection, billboards);
    const auto alpha = list.alpha_count;
    const auto additive = static_cast<std::uint32_t>(list.instances.size()) - alpha;
    ctx.queue().write_buffer(camera_buffer_, 0, pack_camera(view_projection, right, up));
    const gpu::Buffer instances = ctx.device().create_buffer_init(
        "billboard instances", std::as_bytes(std::span(list.instances)), gpu::BufferUsage::VERTEX);
    gpu::CommandEncoder encoder = ctx.device().create_command_encoder("billboards");
    {
        // The inner scope ends the pass and destroys its encoder before finish is called on the
        // command encoder.
        gpu::RenderPassEncoder pass =
            encoder.begin_render_pass(colour_pass("billboards", target, std::nullopt));
        pass.set_bind_group(0, camera_group_);
        pass.set_vertex_buffer(0, quad_vertices_);
        pass.set_vertex_buffer(1, instances);
        pass.set_index_buffer(quad_indices_, gpu::IndexFormat::Uint16);
        // The blended run goes first, so glow is added on top of smoke and is not dimmed by it.
        if (alpha > 0) {
            pass.set_pipeline(alpha_);
            pass.draw_indexed(6, alpha, 0, 0, 0);
        }
        if (additive > 0) {
            pass.set_pipeline(additive_);
            // The last argument is the first instance, which skips the blended run: with 4 blended
            // and 2 additive entries this draws instances 4 and 5.
            pass.draw_indexed(6, additive, 0, 0, alpha);
        }
        pass.end();
    }
    ctx.queue().submit(encoder.finish());
}

void BillboardRenderer::draw_ground_overlay(const engine_gpu::GpuContext& ctx,
                                            const engine_gpu::RenderTarget& target,
                                            const Mat4& view_projection,
                                            std::span<const OverlayVertex> vertices) const {
    if (target.sample_count() != sample_count_)
        engine_core::fault(fmt::format("the overlay pipeline was built for {} samples but the target has {}",
                                       sample_count_, target.sample_count()));
    const std::vector<OverlayRaw> raw = overlay_vertices(vertices);
    // Tests the trimmed list, not the input, because two vertices in still leave nothing to draw.
    if (raw.empty()) return;
    // vs_overlay uses the matrix alone, so right and up can be zero. A later billboard draw writes
    // its own values again.
    ctx.queue().write_buffer(camera_buffer_, 0, pack_camera(view_projection, {0, 0, 0}, {0, 0, 0}));
    const gpu::Buffer buffer = ctx.device().create_buffer_init(
        "ground overlay vertices", std::as_bytes(std::span(raw)), gpu::BufferUsage::VERTEX);
    gpu::CommandEncoder encoder = ctx.device().create_command_encoder("ground overlay");
    {
        gpu::RenderPassEncoder pass =
            encoder.begin_render_pass(colour_pass("ground overlay", target, std::nullopt));
        pass.set_pipeline(overlay_);
        pass.set_bind_group(0, camera_group_);
        pass.set_vertex_buffer(0, buffer);
        pass.draw(static_cast<std::uint32_t>(raw.size()));
        pass.end();
    }
    ctx.queue().submit(encoder.finish());
}

}  // namespace engine_render
