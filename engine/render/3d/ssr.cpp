/*
 * Draws a lit scene and then adds screen-space reflections to it in a second, full-screen pass.
 * SsrScenePass::draw fills the colour and depth textures of an SsrTargets, storing each surface's
 * reflectivity in the colour's alpha; SsrPass::resolve reads both, marches a mirrored ray through
 * the depth and blends in the colour it hits. Draw must therefore run before resolve, on the same
 * targets and with the same view-projection matrix. The byte layouts written on the CPU side have
 * to match the std140 blocks in the two shader strings.
 */
#include "engine/render/3d/ssr.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/render/2d/gpu_util.hpp"
#include "engine/render/3d/matrix3d.hpp"
#include "engine/render/3d/post_pass.hpp"

namespace engine_render {
namespace {

namespace gpu = platform_gpu;

// Simple diffuse lighting. The light's w component is its intensity, and its direction points away
// from the light, hence the negation. The output alpha is object.color.w, which carries
// reflectivity and not opacity. Binding numbers count 16 per bind group, so binding 16 is entry 0
// of group 1. The normal matrix is three vec4s because std140 pads the columns to 16 bytes.
const char* const SCENE_SHADER = R"(
layout(std140, binding = 0) uniform Frame {
    mat4 view_projection;
    vec4 light_direction;
    vec4 light_color;
    vec4 ambient;
} frame;
layout(std140, binding = 16) uniform Object {
    mat4 model;
    vec4 normal_matrix[3];
    vec4 color;
} object;

#ifdef STAGE_VERTEX
layout(location = 0) in vec3 position;
layout(location = 1) in vec3 normal;
layout(location = 0) out vec3 world_normal;
void vs_main() {
    mat3 n = mat3(object.normal_matrix[0].xyz, object.normal_matrix[1].xyz, object.normal_matrix[2].xyz);
    world_normal = n * normal;
    gl_Position = frame.view_projection * object.model * vec4(position, 1.0);
}
#endif

#ifdef STAGE_FRAGMENT
layout(location = 0) in vec3 world_normal;
layout(location = 0) out vec4 out_color;
void fs_main() {
    vec3 n = normalize(world_normal);
    vec3 l = normalize(-frame.light_direction.xyz);
    float ndl = max(dot(n, l), 0.0);
    vec3 direct = frame.light_color.rgb * frame.light_direction.w * ndl;
    out_color = vec4(object.color.rgb * (frame.ambient.rgb + direct), object.color.w);
}
#endif
)";

// Marches the reflected ray in equal world-space steps: a max_distance of 8 with 32 steps gives
// 0.25 per step, the first sample lying one step off the surface. A sample hits when it is more
// than 0.01 behind the visible surface but by less than thickness plus one step; the step is added
// so that a ray cannot jump over the window. Leaving the screen or passing behind the camera ends
// the march without a hit, keeping the scene colour. With a base reflectance of 0.04 the blend is
// 0.04 of the reflectivity head-on and rises to all of it at grazing angles.
const char* const RESOLVE_SHADER = R"(
layout(binding = 0) uniform sampler2D scene_color;
layout(binding = 16) uniform sampler2D scene_depth;
layout(std140, binding = 32) uniform Ssr {
    mat4 view_projection;
    mat4 inv_view_projection;
    vec4 camera_position;
    vec4 params;
    vec4 params2;
} ssr;

#ifdef STAGE_FRAGMENT
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 out_color;

vec3 world_at(vec2 at, float depth) {
    vec4 p = ssr.inv_view_projection * vec4(at.x * 2.0 - 1.0, 1.0 - at.y * 2.0, depth, 1.0);
    return p.xyz / p.w;
}

void fs_main() {
    vec4 scene = texture(scene_color, uv);
    float depth = texelFetch(scene_depth, ivec2(gl_FragCoord.xy), 0).r;
    vec3 world = world_at(uv, depth);
    // Derivatives before any branch that depends on the pixel, so they stay defined.
    vec3 normal = normalize(cross(dFdx(world), dFdy(world)));
    float reflectivity = scene.a;
    if (ssr.params.w < 0.5 || reflectivity <= 0.001 || depth >= 1.0) {
        out_color = vec4(scene.rgb, 1.0);
        return;
    }
    vec3 camera = ssr.camera_position.xyz;
    if (dot(normal, camera - world) < 0.0) normal = -normal;
    vec3 view = normalize(world - camera);
    vec3 r = normalize(reflect(view, normal));
    int steps = int(ssr.params.y);
    float step_length = ssr.params.x / ssr.params.y;
    ivec2 size = textureSize(scene_depth, 0);
    bool hit = false;
    vec3 hit_color = vec3(0.0);
    for (int i = 0; i < steps; ++i) {
        vec3 sample_point = world + r * (step_length * float(i + 1));
        vec4 clip = ssr.view_projection * vec4(sample_point, 1.0);
        if (clip.w <= 0.0) break;
        vec3 ndc = clip.xyz / clip.w;
        vec2 suv = vec2(ndc.x * 0.5 + 0.5, 0.5 - ndc.y * 0.5);
        if (suv.x < 0.0 || suv.x > 1.0 || suv.y < 0.0 || suv.y > 1.0) break;
        ivec2 texel = clamp(ivec2(suv * vec2(size)), ivec2(0), size - 1);
        float stored = texelFetch(scene_depth, texel, 0).r;
        if (stored < 1.0) {
            float ray_distance = distance(camera, sample_point);
            float surface_distance = distance(camera, world_at(suv, stored));
            if (ray_distance > surface_distance + 0.01 &&
                ray_distance - surface_distance < ssr.params.z + step_length) {
                hit = true;
                hit_color = textureLod(scene_color, suv, 0.0).rgb;
                break;
            }
        }
    }
    float f0 = ssr.params2.x;
    float fresnel = f0 + (1.0 - f0) * pow(1.0 - max(dot(normal, -view), 0.0), 5.0);
    float weight = reflectivity * clamp(fresnel, 0.0, 1.0);
    out_color = hit ? vec4(mix(scene.rgb, hit_color, weight), 1.0) : vec4(scene.rgb, 1.0);
}
#endif
)";

gpu::TextureView target_view(const engine_gpu::GpuContext& ctx, const char* label, gpu::TextureFormat format,
                             std::uint32_t w, std::uint32_t h) {
    gpu::TextureDescriptor d;
    d.label = label;
    // A side of 0, as from a minimised window, becomes 1, because a texture cannot have an empty
    // side.
    d.size = {std::max<std::uint32_t>(w, 1), std::max<std::uint32_t>(h, 1), 1};
    d.format = format;
    // Both usages are needed: the scene pass renders into the texture and the resolve pass then
    // samples it.
    d.usage = gpu::TextureUsage::RENDER_ATTACHMENT | gpu::TextureUsage::TEXTURE_BINDING;
    return ctx.device().create_texture(d).create_view();
}

}  // namespace

// Reflectivity shares the 8-bit colour texture, so it is clamped to 0..1 and stored in steps of 1
// / 255, about 0.004. The shader's cutoff of 0.001 therefore skips just the pixels stored as 0.
SsrTargets::SsrTargets(const engine_gpu::GpuContext& ctx, std::uint32_t width, std::uint32_t height)
    : color(target_view(ctx, "ssr scene color", gpu::TextureFormat::Rgba8Unorm, width, height)),
      depth(target_view(ctx, "ssr scene depth", gpu::TextureFormat::Depth32Float, width, height)) {}

// Gives the three columns in the padded form the shader's normal_matrix array expects, 3 x 16 = 48
// bytes, which draw copies as they are.
engine_core::NormalColumns normal_matrix_padded(const engine_core::Mat4& model) {
    return engine_core::normal_matrix_columns(model);
}

// Packs the resolve shader's Ssr block: the matrix at byte 0, its inverse at 64, and three vec4s
// at 128, ending at 176. The order must follow the shader's declaration, since nothing but the
// offsets links the two.
std::array<std::byte, SSR_UNIFORM_BYTES> ssr_uniform(const engine_core::Mat4& view_projection, Float3 eye,
                                                     const SsrSettings& s, bool enabled) {
    std::array<std::byte, SSR_UNIFORM_BYTES> bytes{};
    const engine_core::Mat4 inv = inverse(view_projection);
    // The three rows of four are camera_position, params and params2. The step count travels as a
    // float and is turned back into an int in the shader; with 0 steps the loop never runs and the
    // scene colour passes through. The enabled flag is tested against 0.5.
    const std::array<float, 12> tail{eye[0],
                                     eye[1],
                                     eye[2],
                                     0.0f,
                                     s.max_distance,
                                     static_cast<float>(s.steps),
                                     s.thickness,
                                     enabled ? 1.0f : 0.0f,
                                     s.base_reflectance,
                                     0.0f,
                                     0.0f,
                                     0.0f};
    std::memcpy(bytes.data(), view_projection.data(), 64);
    std::memcpy(bytes.data() + 64, inv.data(), 64);
    std::memcpy(bytes.data() + 128, tail.data(), 48);
    return bytes;
}

SsrScenePass::SsrScenePass(const engine_gpu::GpuContext& ctx) {
    const gpu::Device& device = ctx.device();
    // Both blocks are read in both stages: the vertex shader takes the matrices, the fragment
    // shader the light and the object's colour.
    const auto both = gpu::ShaderStage::VERTEX | gpu::ShaderStage::FRAGMENT;
    gpu::BindGroupLayout frame_layout =
        device.create_bind_group_layout({"ssr scene frame layout", {gpu_util::uniform_entry(0, both)}});
    // Kept as a member because draw creates a bind group per instance from it, while the frame
    // layout is needed just here, for the single frame group.
    object_layout_ =
        device.create_bind_group_layout({"ssr scene object layout", {gpu_util::uniform_entry(0, both)}});
    gpu::ShaderModule module = device.create_shader_module({"ssr scene", SCENE_SHADER});
    gpu::RenderPipelineDescriptor d;
    d.label = "ssr scene";
    d.layout = device.create_pipeline_layout({"ssr scene", {frame_layout, object_layout_}});
    d.vertex = {module, "vs_main", {vertex3d_layout(true)}};
    // Front faces must wind counter-clockwise seen from outside. A model matrix that mirrors the
    // mesh reverses the winding, so its outer faces would be culled.
    d.primitive.front_face = gpu::FrontFace::Ccw;
    d.primitive.cull_mode = gpu::CullMode::Back;
    d.depth_stencil = gpu::DepthStencilState{};
    gpu::FragmentState f;
    f.module = module;
    f.entry_point = "fs_main";
    // The default target state has to agree with the Rgba8Unorm colour texture and must let alpha
    // through unblended, as it holds reflectivity.
    f.targets.push_back(gpu::ColorTargetState{});
    d.fragment = f;
    pipeline_ = device.create_render_pipeline(d);
    // 112 bytes are one matrix (64) plus three vec4s (48), the same 28 floats that draw writes.
    frame_ = gpu_util::uniform_buffer(ctx, "ssr scene frame", 112);
    frame_group_ = device.create_bind_group(
        {"ssr scene frame", frame_layout, {gpu::BindGroupEntry::of_buffer(0, frame_)}});
}

// Uploads the mesh once so that many instances can share it. Colour and reflectivity belong to the
// object, so instances differ in their model matrix alone.
SsrObject SsrScenePass::build_object(const engine_gpu::GpuContext& ctx, const Model& model, Float3 color,
                                     float reflectivity) {
    return {upload_geometry(ctx, std::span(model.vertices), std::span(model.indices), "ssr object"), color,
            reflectivity};
}

// Renders all instances in one pass and submits it at once. Each instance's object pointer is
// followed without a check, so it must be non-null and stay valid for the whole call. An empty
// list still clears the targets' colour to the given background.
void SsrScenePass::draw(const engine_gpu::GpuContext& ctx, const SsrTargets& targets,
                        const engine_core::Mat4& view_projection, const Sun& sun, Float3 ambient,
                        Float3 clear, const std::vector<SsrInstance>& instances) const {
    const gpu::Device& device = ctx.device();
    std::array<float, 28> frame{};
    std::copy(view_projection.begin(), view_projection.end(), frame.begin());
    // Intensity fills the fourth slot of the direction, where the shader reads light_direction.w;
    // the other fourth slots are padding.
    const std::array<float, 12> rest{sun.direction[0], sun.direction[1], sun.direction[2], sun.intensity,
                                     sun.color[0],     sun.color[1],     sun.color[2],     0.0f,
                                     ambient[0],       ambient[1],       ambient[2],       0.0f};
    std::copy(rest.begin(), rest.end(), frame.begin() + 16);
    // Written ahead of the submit below, so the pass sees this call's camera and light. The buffer
    // is shared by successive calls, each of which overwrites it.
    ctx.queue().write_buffer(frame_, 0, std::as_bytes(std::span(frame)));

    // Both lists run parallel to the instances and are filled before the pass opens. They live to
    // the end of the function, past the submit.
    std::vector<gpu::Buffer> buffers;
    std::vector<gpu::BindGroup> groups;
    for (const SsrInstance& instance : instances) {
        // The 32 floats follow the Object block: model at 0, padded normal matrix at 16, colour at
        // 28 to 30 and reflectivity at 31.
        std::array<float, 32> record{};
        std::copy(instance.model.begin(), instance.model.end(), record.begin());
        const engine_core::NormalColumns n = normal_matrix_padded(instance.model);
        std::memcpy(record.data() + 16, n.data(), 48);
        const Float3& c = instance.object->color;
        record[28] = c[0];
        record[29] = c[1];
        record[30] = c[2];
        record[31] = instance.object->reflectivity;
        buffers.push_back(device.create_buffer_init("ssr scene object", std::as_bytes(std::span(record)),
                                                    gpu::BufferUsage::UNIFORM));
        groups.push_back(device.create_bind_group(
            {"ssr scene object", object_layout_, {gpu::BindGroupEntry::of_buffer(0, buffers.back())}}));
    }
    gpu::CommandEncoder encoder = device.create_command_encoder("ssr scene");
    gpu::RenderPassDescriptor d;
    d.label = "ssr scene";
    // The background is cleared with alpha 0, meaning no reflectivity, so the resolve pass copies
    // it unchanged.
    d.color_attachments.push_back(
        gpu_util::color_attachment(targets.color, gpu::Color{clear[0], clear[1], clear[2], 0.0}));
    gpu::RenderPassDepthStencilAttachment depth;
    depth.view = targets.depth;
    d.depth_stencil_attachment = depth;
    gpu::RenderPassEncoder pass = encoder.begin_render_pass(d);
    pass.set_pipeline(pipeline_);
    pass.set_bind_group(0, frame_group_);
    // Group 0 stays bound throughout; just the object group and the geometry change between draws.
    for (std::size_t i = 0; i < instances.size(); ++i) {
        const GpuGeometry& g = instances[i].object->geometry;
        pass.set_bind_group(1, groups[i]);
        pass.set_vertex_buffer(0, g.vertices);
        pass.set_index_buffer(g.indices, gpu::IndexFormat::Uint32);
        pass.draw_indexed(g.index_count);
    }
    pass.end();
    ctx.queue().submit(encoder.finish());
}

SsrPass::SsrPass(const engine_gpu::GpuContext& ctx) {
    const gpu::Device& device = ctx.device();
    color_layout_ = device.create_bind_group_layout(
        {"ssr color layout", {gpu_util::texture_entry(0), gpu_util::sampler_entry(1)}});
    // Depth has its own texture type in the layout and no sampler beside it, because the shader
    // reads it with texelFetch and so never filters across depth edges.
    gpu::BindGroupLayoutEntry depth = gpu_util::texture_entry(0);
    depth.sample_type = gpu::TextureSampleType::Depth;
    depth_layout_ = device.create_bind_group_layout({"ssr depth layout", {depth}});
    uniform_layout_ = device.create_bind_group_layout(
        {"ssr uniform layout", {gpu_util::uniform_entry(0, gpu::ShaderStage::FRAGMENT)}});
    uniform_ = gpu_util::uniform_buffer(ctx, "ssr uniform", SSR_UNIFORM_BYTES);
    // Used for the colour texture, both at the pixel itself and at the point a ray hits, which
    // rarely falls on a texel centre.
    sampler_ = post_pass::linear_sampler(ctx, "ssr sampler");
    // The order of the layouts sets the group numbers, giving the shader's bindings 0, 16 and 32
    // for colour, depth and uniform.
    pipeline_ = post_pass::pipeline(ctx, "ssr resolve", RESOLVE_SHADER,
                                    {color_layout_, depth_layout_, uniform_layout_});
}

// Expects targets already filled by the scene pass. Colour is read by uv but depth by pixel
// position, so output and targets must have the same size. With enabled false the pass still runs
// and copies the scene colour with alpha 1, so the output is written either way.
void SsrPass::resolve(const engine_gpu::GpuContext& ctx, const engine_gpu::RenderTarget& output,
                      const SsrTargets& targets, const engine_core::Mat4& view_projection, Float3 eye,
                      const SsrSettings& settings, bool enabled) const {
    const gpu::Device& device = ctx.device();
    ctx.queue().write_buffer(uniform_, 0, ssr_uniform(view_projection, eye, settings, enabled));
    // Bind groups are made anew on each call, since the targets passed in may differ from the last
    // ones, for instance after a resize.
    gpu::BindGroup color = device.create_bind_group(
        {"ssr color",
         color_layout_,
         {gpu::BindGroupEntry::of_view(0, targets.color), gpu::BindGroupEntry::of_sampler(1, sampler_)}});
    gpu::BindGroup depth = device.create_bind_group(
        {"ssr depth", depth_layout_, {gpu::BindGroupEntry::of_view(0, targets.depth)}});
    gpu::BindGroup uniform = device.create_bind_group(
        {"ssr uniform", uniform_layout_, {gpu::BindGroupEntry::of_buffer(0, uniform_)}});
    // The groups must be listed in the order of the layouts given to the pipeline.
    post_pass::run(ctx, output, "ssr resolve", pipeline_, {color, depth, uniform});
}

}  // namespace engine_render
