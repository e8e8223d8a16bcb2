/*
 * Builds a textured strip whose rows are tied to a chain of bones and draws such meshes in one
 * render pass. The mesh builder stores two bone indices and two weights in each vertex; the vertex
 * shader blends the two bone transforms with those weights and then applies the camera. The
 * renderer creates its pipeline, uniform buffers and checkerboard texture once, and each draw
 * overwrites the camera and bone buffers before submitting. Bone indices are checked before the
 * first write, so a refused draw leaves both the buffers and the target as they were.
 */
#include "engine/render/2d/skinning.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "engine/render/2d/gpu_util.hpp"

namespace engine_render {

namespace gpu = platform_gpu;
using engine_core::EngineError;
using engine_core::ErrorCode;

namespace {

// The array length of 64 has to agree with MAX_BONES, which sizes the uniform buffer and bounds
// the index check in draw. The two weights are used as given, without normalising, so they must
// sum to 1 for a vertex to keep its scale. Depth is flattened to 0 after skinning.
constexpr const char* SKINNED_SHADER = R"(
#ifdef STAGE_VERTEX
layout(std140, binding = 0) uniform CameraU { mat4 view_projection; } camera;
layout(std140, binding = 16) uniform BonesU { mat4 matrices[64]; } bones;
layout(location = 0) in vec2 position;
layout(location = 1) in vec2 uv;
layout(location = 2) in uvec2 bone_index;
layout(location = 3) in vec2 weight;
layout(location = 0) out vec2 v_uv;
void vs_main() {
    vec4 p = vec4(position, 0.0, 1.0);
    vec4 skinned = weight.x * (bones.matrices[bone_index.x] * p) + weight.y * (bones.matrices[bone_index.y] * p);
    gl_Position = camera.view_projection * vec4(skinned.x, skinned.y, 0.0, 1.0);
    v_uv = uv;
}
#endif
#ifdef STAGE_FRAGMENT
layout(binding = 32) uniform sampler2D skin_texture;
layout(location = 0) in vec2 v_uv;
layout(location = 0) out vec4 out_color;
void fs_main() { out_color = texture(skin_texture, v_uv); }
#endif
)";

constexpr Mat4 IDENTITY{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

}  // namespace

SkinnedMesh SkinnedMesh::bending_strip(float x0, float x1, float y0, float y1, std::uint32_t segments,
                                       std::uint32_t bones) {
    // At least one segment is needed, because the row parameter divides by n.
    std::uint32_t n = segments == 0 ? 1 : segments;
    std::uint32_t last = bones == 0 ? 0 : bones - 1;
    struct Row {
        float y, t;
        std::uint32_t b0, b1;
        float w0, w1;
    };
    // Maps t in 0..1 onto the chain: s = t * last, the whole part names the first bone and the
    // fraction is the weight of the next one. With 3 bones, t = 0.75 gives s = 1.5, hence bones 1
    // and 2 at 0.5 each.
    auto row = [&](float t) {
        Row r{(y1 - y0) * t + y0, t, 0, 0, 1, 0};
        float s = t * static_cast<float>(last);
        float f = std::floor(s);
        r.b0 = f < 0 ? 0 : static_cast<std::uint32_t>(f);
        // Clamping keeps the final row inside the chain: with 3 bones, t = 1 gives s = 2 and the
        // next bone would be 3.
        float next = std::min(f + 1.0f, static_cast<float>(last));
        r.b1 = next < 0 ? 0 : static_cast<std::uint32_t>(next);
        // When both indices name the same bone, the starting weights 1 and 0 stand, so that bone
        // is not counted twice.
        if (r.b0 != r.b1) {
            float frac = s - f;
            r.w0 = 1.0f - frac;
            r.w1 = frac;
        }
        return r;
    };
    auto vertex = [](float x, const Row& r, float u) {
        return SkinnedVertex{{x, r.y}, {u, r.t}, {r.b0, r.b1}, {r.w0, r.w1}};
    };
    SkinnedMesh m;
    for (std::uint32_t i = 0; i < n; ++i) {
        // A segment's end row uses the same expression as the next segment's start row, so
        // neighbours share identical positions and weights and no gap opens when the strip bends.
        Row a = row(static_cast<float>(i) / static_cast<float>(n));
        Row b = row(static_cast<float>(i + 1) / static_cast<float>(n));
        // Two triangles without an index buffer; the sixth vertex is the x0 side of the end row.
        m.vertices.insert(m.vertices.end(), {vertex(x0, a, 0), vertex(x1, a, 1), vertex(x1, b, 1),
                                             vertex(x0, a, 0), vertex(x1, b, 1), vertex(x0, b, 0)});
    }
    return m;
}

SkinnedRenderer::SkinnedRenderer(const engine_gpu::GpuContext& ctx) {
    const gpu::Device& device = ctx.device();
    gpu::BindGroupLayout camera_layout = device.create_bind_group_layout(
        {"skin camera layout", {gpu_util::uniform_entry(0, gpu::ShaderStage::VERTEX)}});
    gpu::BindGroupLayout bone_layout = device.create_bind_group_layout(
        {"skin bone layout", {gpu_util::uniform_entry(0, gpu::ShaderStage::VERTEX)}});
    gpu::BindGroupLayout texture_layout = device.create_bind_group_layout(
        {"skin texture layout", {gpu_util::texture_entry(0), gpu_util::sampler_entry(1)}});
    camera_buffer_ = gpu_util::uniform_buffer(ctx, "skin camera", 64);
    camera_bind_group_ = device.create_bind_group(
        {"skin camera", camera_layout, {gpu::BindGroupEntry::of_buffer(0, camera_buffer_)}});
    // A 4 x 4 float matrix takes 64 bytes, and the buffer holds the full array the shader
    // declares.
    bone_buffer_ = gpu_util::uniform_buffer(ctx, "skin bones", 64 * MAX_BONES);
    bone_bind_group_ = device.create_bind_group(
        {"skin bones", bone_layout, {gpu::BindGroupEntry::of_buffer(0, bone_buffer_)}});
    std::vector<std::uint8_t> board = checkerboard_rgba8(256, 8);
    gpu::Texture texture = gpu_util::rgba8_texture(ctx, "skin checkerboard", 256, 256, board);
    gpu::Sampler sampler = gpu_util::clamp_sampler(ctx, "skin sampler", true);
    texture_bind_group_ = device.create_bind_group({"skin checkerboard",
                                                    texture_layout,
                                                    {gpu::BindGroupEntry::of_view(0, texture.create_view()),
                                                     gpu::BindGroupEntry::of_sampler(1, sampler)}});
    gpu::VertexBufferLayout vertex;
    vertex.array_stride = sizeof(SkinnedVertex);
    // Offsets and locations mirror SkinnedVertex and the shader inputs. Bone indices need an
    // integer format because the shader reads them as uvec2.
    vertex.attributes = {{gpu::VertexFormat::Float32x2, 0, 0},
                         {gpu::VertexFormat::Float32x2, 8, 1},
                         {gpu::VertexFormat::Uint32x2, 16, 2},
                         {gpu::VertexFormat::Float32x2, 24, 3}};
    gpu_util::PipelineSpec spec;
    spec.label = "skinned";
    spec.module = device.create_shader_module({"skinned", SKINNED_SHADER});
    spec.layout = device.create_pipeline_layout({"skinned", {camera_layout, bone_layout, texture_layout}});
    spec.vertex_entry = "vs_main";
    spec.fragment_entry = "fs_main";
    spec.buffers = {vertex};
    pipeline_ = gpu_util::pipeline(ctx, spec);
}

engine_core::Result<void> SkinnedRenderer::draw(const engine_gpu::GpuContext& ctx,
                                                const engine_gpu::RenderTarget& target,
                                                const Mat4& view_projection, std::span<const Mat4> bones,
                                                const SkinnedMesh& mesh, std::array<float, 3> clear) const {
    // Both indices are checked even when a weight is 0, since the shader reads both matrices
    // regardless.
    for (const SkinnedVertex& v : mesh.vertices)
        for (std::uint32_t index : v.bone_index)
            if (index >= MAX_BONES)
                return std::unexpected(EngineError(
                    ErrorCode::MODEL_INVALID,
                    fmt::format(
                        "a skinned vertex references bone {}, but a skinned draw holds only {} bone matrices",
                        index, MAX_BONES)));
    const gpu::Device& device = ctx.device();
    gpu_util::write_matrix(ctx, camera_buffer_, view_projection);
    // The whole block is uploaded each time, so matrices from an earlier draw with more bones
    // cannot linger. Two given bones leave entries 2 to 63 as the identity.
    std::vector<Mat4> block(MAX_BONES, IDENTITY);
    std::copy_n(bones.begin(), std::min<std::size_t>(bones.size(), MAX_BONES), block.begin());
    ctx.queue().write_buffer(bone_buffer_, 0, std::as_bytes(std::span(block)));
    gpu::Buffer vertices;
    if (!mesh.vertices.empty())
        vertices = device.create_buffer_init("skinned vertices", std::as_bytes(std::span(mesh.vertices)),
                                             gpu::BufferUsage::VERTEX);
    gpu::CommandEncoder encoder = device.create_command_encoder("skinned");
    gpu::RenderPassDescriptor rp;
    rp.label = "skinned";
    rp.color_attachments.push_back(
        gpu_util::color_attachment(target.color_view(), gpu::Color{clear[0], clear[1], clear[2], 1.0}));
    gpu::RenderPassEncoder pass = encoder.begin_render_pass(rp);
    // The pass is begun and ended even without vertices, because beginning it is what clears the
    // target.
    if (vertices) {
        pass.set_pipeline(pipeline_);
        pass.set_bind_group(0, camera_bind_group_);
        pass.set_bind_group(1, bone_bind_group_);
        pass.set_bind_group(2, texture_bind_group_);
        pass.set_vertex_buffer(0, vertices);
        pass.draw(static_cast<std::uint32_t>(mesh.vertices.size()), 1);
    }
    pass.end();
    ctx.queue().submit(encoder.finish());
    return {};
}

}  // namespace engine_render
