/*
 * Generates triangle lists on the CPU and draws them through one of two pipelines that share a
 * vertex layout, a camera group and a depth setup. The constructor builds everything that stays
 * fixed, including the checkerboard texture. Each draw call then rewrites the camera matrix,
 * uploads fresh vertex buffers and records and submits a single render pass. A mesh's textured
 * flag alone decides which pipeline it gets.
 */
#include "engine/render/3d/mesh.hpp"

#include <array>

#include "engine/render/2d/gpu_util.hpp"

namespace engine_render {

namespace gpu = platform_gpu;

namespace {

// One source serves three entry points, with the STAGE_ and ENTRY_ macros selecting the part to
// compile. The vertex stage writes both colour and uv for either fragment entry. Binding 16 is the
// first binding of group 1, which only the textured pipeline has in its layout.
constexpr const char* BASIC_SHADER = R"(
#ifdef STAGE_VERTEX
layout(std140, binding = 0) uniform CameraU { mat4 view_projection; } camera;
layout(location = 0) in vec3 position;
layout(location = 1) in vec3 color;
layout(location = 2) in vec2 uv;
layout(location = 0) out vec3 v_color;
layout(location = 1) out vec2 v_uv;
void vs_main() {
    gl_Position = camera.view_projection * vec4(position, 1.0);
    v_color = color;
    v_uv = uv;
}
#endif
#ifdef STAGE_FRAGMENT
layout(location = 0) in vec3 v_color;
layout(location = 1) in vec2 v_uv;
layout(location = 0) out vec4 out_color;
#ifdef ENTRY_fs_main
void fs_main() { out_color = vec4(v_color, 1.0); }
#endif
#ifdef ENTRY_fs_main_textured
layout(binding = 16) uniform sampler2D textured_texture;
void fs_main_textured() { out_color = texture(textured_texture, v_uv); }
#endif
#endif
)";

using V3 = std::array<float, 3>;

}  // namespace

// Corners are not shared between faces, so each face keeps a flat colour of its own: 6 faces of 2
// triangles make 36 vertices.
Mesh Mesh::cube() {
    struct Face {
        V3 c[4];
        V3 colour;
    };
    // Faces in the order +z, -z, +x, -x, +y, -y. Each lists its corners counter-clockwise as seen
    // from outside; reversing one would make back-face culling drop it.
    const Face faces[6] = {
        {{{-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}}, {0.85f, 0.28f, 0.28f}},
        {{{1, -1, -1}, {-1, -1, -1}, {-1, 1, -1}, {1, 1, -1}}, {0.28f, 0.52f, 0.85f}},
        {{{1, -1, 1}, {1, -1, -1}, {1, 1, -1}, {1, 1, 1}}, {0.35f, 0.75f, 0.4f}},
        {{{-1, -1, -1}, {-1, -1, 1}, {-1, 1, 1}, {-1, 1, -1}}, {0.9f, 0.72f, 0.25f}},
        {{{-1, 1, 1}, {1, 1, 1}, {1, 1, -1}, {-1, 1, -1}}, {0.8f, 0.8f, 0.85f}},
        {{{-1, -1, -1}, {1, -1, -1}, {1, -1, 1}, {-1, -1, 1}}, {0.3f, 0.3f, 0.38f}},
    };
    Mesh m;
    // Splits each quad along the diagonal from corner 0 to corner 2, which keeps the winding of
    // both triangles. The uv stays zero because the basic fragment entry never reads it.
    for (const Face& f : faces)
        for (int i : {0, 1, 2, 0, 2, 3})
            m.vertices.push_back(
                {{f.c[i][0], f.c[i][1], f.c[i][2]}, {f.colour[0], f.colour[1], f.colour[2]}, {0, 0}});
    return m;
}

Mesh Mesh::textured_quad_grid(std::uint32_t cells) {
    // Raising 0 to 1 also keeps the divisions by fn below finite.
    std::uint32_t n = cells == 0 ? 1 : cells;
    float fn = static_cast<float>(n);
    // The edge of one cell: 4 cells give 1.25, so the last column runs from 1.25 to 2.5.
    float e = 5.0f / fn;
    Mesh m;
    m.textured = true;
    m.vertices.reserve(std::size_t{6} * n * n);
    for (std::uint32_t r = 0; r < n; ++r)
        for (std::uint32_t c = 0; c < n; ++c) {
            float x0 = e * static_cast<float>(c) - 2.5f, x1 = x0 + e;
            float y0 = e * static_cast<float>(r) - 2.5f, y1 = y0 + e;
            // The uv range 0 to 1 spans the whole grid, not a single cell, so the texture appears
            // once whatever the cell count. With 4 cells, column 1 covers u 0.25 to 0.5.
            float u0 = static_cast<float>(c) / fn, u1 = static_cast<float>(c + 1) / fn;
            float v0 = static_cast<float>(r) / fn, v1 = static_cast<float>(r + 1) / fn;
            auto v = [](float x, float y, float u, float vv) {
                return MeshVertex{{x, y, 0}, {1, 1, 1}, {u, vv}};
            };
            // Two counter-clockwise triangles as seen from +z; from behind, the grid is culled.
            m.vertices.insert(m.vertices.end(), {v(x0, y0, u0, v0), v(x1, y0, u1, v0), v(x1, y1, u1, v1),
                                                 v(x0, y0, u0, v0), v(x1, y1, u1, v1), v(x0, y1, u0, v1)});
        }
    return m;
}

Renderer::Renderer(const engine_gpu::GpuContext& ctx) {
    const gpu::Device& device = ctx.device();
    gpu::BindGroupLayout camera_layout = device.create_bind_group_layout(
        {"camera layout", {gpu_util::uniform_entry(0, gpu::ShaderStage::VERTEX)}});
    gpu::BindGroupLayout texture_layout = device.create_bind_group_layout(
        {"texture layout", {gpu_util::texture_entry(0), gpu_util::sampler_entry(1)}});
    // 64 bytes hold the shader's single mat4. The bind group refers to the buffer, so draw only
    // has to replace its contents.
    camera_buffer_ = gpu_util::uniform_buffer(ctx, "camera", 64);
    camera_bind_group_ = device.create_bind_group(
        {"camera", camera_layout, {gpu::BindGroupEntry::of_buffer(0, camera_buffer_)}});
    // The side length of 256 has to agree with the texture size passed on the next line.
    std::vector<std::uint8_t> board = checkerboard_rgba8(256, 8);
    gpu::Texture texture = gpu_util::rgba8_texture(ctx, "checkerboard", 256, 256, board);
    gpu::Sampler sampler = gpu_util::clamp_sampler(ctx, "checkerboard sampler", true);
    texture_bind_group_ = device.create_bind_group({"checkerboard",
                                                    texture_layout,
                                                    {gpu::BindGroupEntry::of_view(0, texture.create_view()),
                                                     gpu::BindGroupEntry::of_sampler(1, sampler)}});
    gpu::VertexBufferLayout vertex;
    vertex.array_stride = sizeof(MeshVertex);
    // Offsets 0, 12 and 24 follow the three arrays of MeshVertex, and the last number is the
    // shader location. A change to the struct has to be repeated here and in BASIC_SHADER.
    vertex.attributes = {{gpu::VertexFormat::Float32x3, 0, 0},
                         {gpu::VertexFormat::Float32x3, 12, 1},
                         {gpu::VertexFormat::Float32x2, 24, 2}};
    gpu_util::PipelineSpec spec;
    spec.module = device.create_shader_module({"basic", BASIC_SHADER});
    spec.vertex_entry = "vs_main";
    spec.buffers = {vertex};
    // Makes the winding of every mesh matter, as clockwise triangles disappear.
    spec.cull = gpu::CullMode::Back;
    spec.depth = true;
    spec.label = "basic";
    spec.layout = device.create_pipeline_layout({"basic", {camera_layout}});
    spec.fragment_entry = "fs_main";
    basic_pipeline_ = gpu_util::pipeline(ctx, spec);
    // The same spec is reused, so the textured pipeline inherits the vertex stage, buffers,
    // culling and depth; only the label, layout and fragment entry differ.
    spec.label = "textured";
    spec.layout = device.create_pipeline_layout({"textured", {camera_layout, texture_layout}});
    spec.fragment_entry = "fs_main_textured";
    textured_pipeline_ = gpu_util::pipeline(ctx, spec);
}

void Renderer::draw(const engine_gpu::GpuContext& ctx, const engine_gpu::RenderTarget& target,
                    const Camera& camera, std::span<const Mesh> meshes) const {
    const gpu::Device& device = ctx.device();
    // The camera buffer is shared by all draw calls, so each must submit before the next one
    // writes a new matrix.
    gpu_util::write_matrix(ctx, camera_buffer_, camera.view_projection());
    std::vector<gpu::Buffer> buffers;
    // An empty mesh gets a null buffer as a placeholder, so that buffers[i] still belongs to
    // meshes[i] in the loop below.
    for (const Mesh& m : meshes)
        buffers.push_back(m.vertices.empty()
                              ? gpu::Buffer{}
                              : device.create_buffer_init("vertices", std::as_bytes(std::span(m.vertices)),
                                                          gpu::BufferUsage::VERTEX));
    gpu::CommandEncoder encoder = device.create_command_encoder("main");
    gpu::RenderPassDescriptor rp;
    rp.label = "main";
    rp.color_attachments.push_back(
        gpu_util::color_attachment(target.color_view(), gpu::Color{0.07, 0.08, 0.1, 1.0}));
    // Both pipelines are built with depth on, so the pass has to supply a depth view.
    gpu::RenderPassDepthStencilAttachment depth;
    depth.view = target.depth_view();
    rp.depth_stencil_attachment = depth;
    gpu::RenderPassEncoder pass = encoder.begin_render_pass(rp);
    for (std::size_t i = 0; i < meshes.size(); ++i) {
        if (!buffers[i]) continue;
        if (meshes[i].textured) {
            pass.set_pipeline(textured_pipeline_);
            // Only this pipeline's layout has a group 1; the camera stays at group 0 in both.
            pass.set_bind_group(1, texture_bind_group_);
        } else {
            pass.set_pipeline(basic_pipeline_);
        }
        pass.set_bind_group(0, camera_bind_group_);
        pass.set_vertex_buffer(0, buffers[i]);
        pass.draw(static_cast<std::uint32_t>(meshes[i].vertices.size()), 1);
    }
    pass.end();
    // Submitted even when nothing was drawn, so an empty mesh list still clears the target.
    ctx.queue().submit(encoder.finish());
}

}  // namespace engine_render
