/*
 * Builds the vertex layout, the cube and the tangents used for 3D meshes, and draws a model
 * coloured by its normals. Tangents are averaged from texture gradients, with `fallback_tangent`
 * filling in wherever no gradient survives. The renderer makes its pipeline, uniform buffers and
 * bind groups once in the constructor; `draw` then overwrites the uniforms, uploads the geometry,
 * records one pass and submits it. The camera is group 0 and the object group 1 in the shader, the
 * pipeline layout and `draw`, so the three must change together.
 */
#include "engine/render/3d/model.hpp"

#include <cmath>

#include "engine/render/2d/gpu_util.hpp"
#include "engine/render/3d/frame_passes.hpp"
#include "engine/render/3d/matrix3d.hpp"
#include "engine/render/3d/model_common.hpp"

namespace engine_render {
namespace {

namespace gpu = platform_gpu;
using engine_core::Vec3;

// Lengths and determinants at or below this count as zero, which keeps vanishing divisors out of
// the divisions below.
constexpr float EPSILON = 1.1920929e-7f;

Vec3 vec(const std::array<float, 3>& a) {
    return {a[0], a[1], a[2]};
}

// Both stages live in one source, and one module serves both entry points. Binding 16 is group 1,
// binding 0. Its std140 block is 64 bytes of `model` plus three 16-byte columns for the mat3, the
// 112 bytes that `pack_object` writes. The fragment stage normalizes again because interpolation
// between vertices shortens a normal. A normal of (0, 0, 1) comes out as the colour (0.5, 0.5, 1).
const char* const MODEL_SHADER = R"(
layout(std140, binding = 0) uniform Camera {
    mat4 view_projection;
} camera;
layout(std140, binding = 16) uniform PerObject {
    mat4 model;
    mat3 normal_matrix;
} object;

#ifdef STAGE_VERTEX
layout(location = 0) in vec3 position;
layout(location = 1) in vec3 normal;
layout(location = 2) in vec2 uv;
layout(location = 0) out vec3 world_normal;
void vs_main() {
    vec4 world = object.model * vec4(position, 1.0);
    gl_Position = camera.view_projection * world;
    world_normal = object.normal_matrix * normal;
}
#endif

#ifdef STAGE_FRAGMENT
layout(location = 0) in vec3 world_normal;
layout(location = 0) out vec4 color;
void fs_main() {
    vec3 n = normalize(world_normal);
    color = vec4(n * 0.5 + 0.5, 1.0);
}
#endif
)";

// The default sun of a frame: this renderer has no sun input.
constexpr Float3 DEFAULT_SUN{-0.35f, -1.0f, -0.25f};

}  // namespace

// The stride stays 48 with or without the tangent, since the buffer holds whole `Vertex3d`s;
// leaving out location 3 only hides the last 16 bytes from the shader.
gpu::VertexBufferLayout vertex3d_layout(bool with_tangent) {
    gpu::VertexBufferLayout layout;
    layout.array_stride = sizeof(Vertex3d);
    layout.step_mode = gpu::VertexStepMode::Vertex;
    // The offsets 0, 12 and 24, and 32 for the tangent, are literals held to the struct by the
    // static_asserts beside `Vertex3d`.
    layout.attributes = {{gpu::VertexFormat::Float32x3, 0, 0},
                         {gpu::VertexFormat::Float32x3, 12, 1},
                         {gpu::VertexFormat::Float32x2, 24, 2}};
    if (with_tangent) layout.attributes.push_back({gpu::VertexFormat::Float32x4, 32, 3});
    return layout;
}

// Crossing with the axis of the smallest component keeps the product long: for a unit normal it is
// at least about 0.816. For (0, 0, 1) the x and y components tie at 0, the first test picks the x
// axis, and the result is (0, 1, 0, 1).
std::array<float, 4> fallback_tangent(Vec3 n) {
    const float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
    Vec3 e;
    if (ax <= ay && ax <= az)
        e = {1, 0, 0};
    else if (ay <= az)
        e = {0, 1, 0};
    else
        e = {0, 0, 1};
    const Vec3 t = cross(n, e);
    const float len = std::sqrt(dot(t, t));
    // A zero normal fails this test, and so does a NaN length, so both end at the constant
    // tangent.
    if (len > EPSILON) return {t.x / len, t.y / len, t.z / len, 1.0f};
    return {1, 0, 0, 1};
}

Model Model::cube() {
    struct Face {
        std::array<Vec3, 4> corners;
        Vec3 normal;
    };
    // Corners run counter-clockwise seen from outside, matching the back-face culling of the
    // pipelines.
    static const Face FACES[6] = {
        {{{{-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}}}, {0, 0, 1}},
        {{{{1, -1, -1}, {-1, -1, -1}, {-1, 1, -1}, {1, 1, -1}}}, {0, 0, -1}},
        {{{{1, -1, 1}, {1, -1, -1}, {1, 1, -1}, {1, 1, 1}}}, {1, 0, 0}},
        {{{{-1, -1, -1}, {-1, -1, 1}, {-1, 1, 1}, {-1, 1, -1}}}, {-1, 0, 0}},
        {{{{-1, 1, 1}, {1, 1, 1}, {1, 1, -1}, {-1, 1, -1}}}, {0, 1, 0}},
        {{{{-1, -1, -1}, {1, -1, -1}, {1, -1, 1}, {-1, -1, 1}}}, {0, -1, 0}},
    };
    static const std::array<float, 2> UVS[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    Model m;
    for (const Face& f : FACES) {
        // `k` is the face's first vertex, read before its four corners are added. The second face
        // has k = 4 and the triangles 4, 5, 6 and 4, 6, 7.
        const auto k = static_cast<std::uint32_t>(m.vertices.size());
        const std::array<float, 4> tangent = fallback_tangent(f.normal);
        for (int c = 0; c < 4; ++c) m.vertices.push_back({f.corners[c], f.normal, UVS[c], tangent});
        m.indices.insert(m.indices.end(), {k, k + 1, k + 2, k, k + 2, k + 3});
    }
    return m;
}

// Each triangle adds its position change per unit of u and of v to its three corners, so a shared
// vertex sums its neighbours. The second loop makes each sum perpendicular to the normal and
// normalizes it.
std::vector<std::array<float, 4>> tangents_from_uv_gradients(std::span<const std::array<float, 3>> positions,
                                                             std::span<const std::array<float, 3>> normals,
                                                             std::span<const std::array<float, 2>> uvs,
                                                             std::span<const std::uint32_t> indices) {
    const std::size_t count = positions.size();
    std::vector<Vec3> s(count), t(count);
    auto uv_of = [&](std::uint32_t i) { return i < uvs.size() ? uvs[i] : std::array<float, 2>{0, 0}; };
    // Writing the bound as `tri + 3 <= size` avoids unsigned wrap-around on an empty list and
    // ignores one or two leftover indices.
    for (std::size_t tri = 0; tri + 3 <= indices.size(); tri += 3) {
        const std::uint32_t i0 = indices[tri], i1 = indices[tri + 1], i2 = indices[tri + 2];
        if (i0 >= count || i1 >= count || i2 >= count) continue;
        const auto w0 = uv_of(i0), w1 = uv_of(i1), w2 = uv_of(i2);
        const float du1u = w1[0] - w0[0], du1v = w1[1] - w0[1];
        const float du2u = w2[0] - w0[0], du2v = w2[1] - w0[1];
        const float det = du1u * du2v - du2u * du1v;
        // The determinant is zero when the three coordinates lie on a line, as they do when a
        // corner is repeated; the division below would then blow up.
        if (std::fabs(det) <= EPSILON) continue;
        const Vec3 p0 = vec(positions[i0]);
        const Vec3 e1 = sub(vec(positions[i1]), p0), e2 = sub(vec(positions[i2]), p0);
        const float r = 1.0f / det;
        // With edges (1, 0, 0) and (0, 1, 0) and coordinates (0, 0), (1, 0), (0, 1), det is 1,
        // `sdir` is (1, 0, 0) and `tdir` is (0, 1, 0).
        const Vec3 sdir = scaled(sub(scaled(e1, du2v), scaled(e2, du1v)), r);
        const Vec3 tdir = scaled(sub(scaled(e2, du1u), scaled(e1, du2u)), r);
        for (std::uint32_t i : {i0, i1, i2}) {
            s[i] = add(s[i], sdir);
            t[i] = add(t[i], tdir);
        }
    }
    std::vector<std::array<float, 4>> out(count);
    for (std::size_t i = 0; i < count; ++i) {
        const Vec3 n = vec(normals[i]);
        // Removes the part of the sum along the normal, which assumes the normal has unit length.
        const Vec3 g = sub(s[i], scaled(n, dot(n, s[i])));
        const float len = std::sqrt(dot(g, g));
        if (len <= EPSILON) {
            out[i] = fallback_tangent(n);
            continue;
        }
        const Vec3 u = scaled(g, 1.0f / len);
        // The sign records mirrored texturing. Changing the second coordinate above to (-1, 0)
        // turns `sdir` into (-1, 0, 0) and leaves `tdir` alone, so with normal (0, 0, 1) the dot
        // product is -1 and w is -1.
        out[i] = {u.x, u.y, u.z, dot(cross(n, u), t[i]) < 0.0f ? -1.0f : 1.0f};
    }
    return out;
}

ModelRenderer::ModelRenderer(const engine_gpu::GpuContext& ctx, bool msaa) {
    const gpu::Device& device = ctx.device();
    sample_count_ = msaa ? 4 : 1;
    gpu::BindGroupLayout camera_layout = device.create_bind_group_layout(
        {"model camera layout", {gpu_util::uniform_entry(0, gpu::ShaderStage::VERTEX)}});
    gpu::BindGroupLayout object_layout = device.create_bind_group_layout(
        {"model per-object layout", {gpu_util::uniform_entry(0, gpu::ShaderStage::VERTEX)}});
    gpu::ShaderModule module = device.create_shader_module({"model", MODEL_SHADER});

    gpu::RenderPipelineDescriptor d;
    d.label = "model";
    d.layout = device.create_pipeline_layout({"model", {camera_layout, object_layout}});
    d.vertex.module = module;
    d.vertex.entry_point = "vs_main";
    d.vertex.buffers = {vertex3d_layout(false)};
    d.primitive.front_face = gpu::FrontFace::Ccw;
    d.primitive.cull_mode = gpu::CullMode::Back;
    d.depth_stencil = gpu::DepthStencilState{};  // Depth32Float, writes on, less
    d.multisample.count = sample_count_;
    gpu::FragmentState fragment;
    fragment.module = module;
    fragment.entry_point = "fs_main";
    fragment.targets.push_back(gpu::ColorTargetState{});
    d.fragment = fragment;
    pipeline_ = device.create_render_pipeline(d);

    camera_buffer_ = gpu_util::uniform_buffer(ctx, "model camera", 64);
    camera_group_ = device.create_bind_group(
        {"model camera", camera_layout, {gpu::BindGroupEntry::of_buffer(0, camera_buffer_)}});
    object_buffer_ = gpu_util::uniform_buffer(ctx, "model per-object", PER_OBJECT_BYTES);
    object_group_ = device.create_bind_group(
        {"model per-object", object_layout, {gpu::BindGroupEntry::of_buffer(0, object_buffer_)}});
    // The sky is drawn in the same pass as the model, so it takes the same `msaa` choice.
    sky_ = SkyRenderer(ctx, msaa);
}

void ModelRenderer::draw(const engine_gpu::GpuContext& ctx, const engine_gpu::RenderTarget& target,
                         const engine_core::Mat4& view_projection, const engine_core::Mat4& model_matrix,
                         const Model& model, const SkyEnvironment& environment) const {
    gpu_util::write_matrix(ctx, camera_buffer_, view_projection);
    ctx.queue().write_buffer(object_buffer_, 0, pack_object(model_matrix));
    if (environment.sky) {
        // No eye is passed in: it is the point the projection sends to w = 0 at the screen's centre.
        const Vec4 eye = transform(inverse(view_projection), {0.0f, 0.0f, 1.0f, 0.0f});
        sky_.write(ctx, view_projection, {eye[0] / eye[3], eye[1] / eye[3], eye[2] / eye[3]}, DEFAULT_SUN,
                   environment);
    }
    const bool drawable = !model.vertices.empty() && !model.indices.empty();
    // Lives in the method's scope because the lambda below captures it by reference; it outlasts
    // both `main` and `submit`.
    GpuGeometry geometry;
    if (drawable) geometry = upload_geometry<Vertex3d>(ctx, model.vertices, model.indices, "model");

    FramePasses frame(ctx, "model");
    frame.main("model", target, environment.clear_color, environment.sky ? &sky_ : nullptr,
               [&](gpu::RenderPassEncoder& pass) {
                   if (drawable) {
                       pass.set_pipeline(pipeline_);
                       pass.set_bind_group(0, camera_group_);
                       pass.set_bind_group(1, object_group_);
                       pass.set_vertex_buffer(0, geometry.vertices);
                       pass.set_index_buffer(geometry.indices, gpu::IndexFormat::Uint32);
                       pass.draw_indexed(geometry.index_count);
                   }
               });
    frame.submit();
}

}  // namespace engine_render
