// The skinned renderer: pipelines, drawables, per-object records and its frames.

#include <cstring>

#include <fmt/format.h>

#include "engine/render/2d/gpu_util.hpp"
#include "engine/render/3d/frame_passes.hpp"
#include "engine/render/3d/model_common.hpp"
#include "engine/render/3d/model_layouts.hpp"
#include "engine/render/3d/model_shadow.hpp"
#include "engine/render/3d/model_skinned.hpp"
#include "engine/render/3d/shader_text.hpp"

namespace engine_render {
namespace {

namespace gpu = platform_gpu;
using engine_core::ErrorCode;
using engine_core::fail;

// Bones ride beside the per-object record (group 1) or, instanced, in one storage array.
const char* const SKINNING = R"(
const uint MAX_JOINTS = 64u;
#ifdef STAGE_VERTEX
layout(location = 0) in vec3 position;
layout(location = 3) in uvec4 joints;
layout(location = 4) in vec4 weights;
mat4 combine(mat4 b0, mat4 b1, mat4 b2, mat4 b3) {
    float sum = weights.x + weights.y + weights.z + weights.w;
    if (sum <= 0.0) return mat4(1.0);
    vec4 w = weights / sum;
    return w.x * b0 + w.y * b1 + w.z * b2 + w.w * b3;
}
#endif
)";

// Shared tail of both lit vertex shaders: their `vs_main` picks the matrices and `emit` does the
// rest, reading `position` from SKINNING, so this text must follow it. Normal and tangent are
// skinned with w = 0, which keeps joint translations out of directions. The normal then goes
// through the normal matrix and the tangent through the model matrix, while tangent.w passes
// unchanged. Neither direction is normalised here.
const char* const LIT_VERTEX = R"(
#ifdef STAGE_VERTEX
layout(location = 1) in vec3 normal;
layout(location = 2) in vec2 uv;
layout(location = 5) in vec4 tangent;
layout(location = 0) out vec3 world_position;
layout(location = 1) out vec3 world_normal;
layout(location = 2) out vec2 tex_uv;
layout(location = 3) out vec4 world_tangent;
void emit(mat4 skin, mat4 model, mat3 normal_matrix) {
    vec4 skinned = skin * vec4(position, 1.0);
    vec3 n = (skin * vec4(normal, 0.0)).xyz;
    vec3 t = (skin * vec4(tangent.xyz, 0.0)).xyz;
    vec4 world = model * skinned;
    gl_Position = camera.view_projection * world;
    world_position = world.xyz;
    world_normal = normal_matrix * n;
    tex_uv = uv;
    world_tangent = vec4((model * vec4(t, 0.0)).xyz, tangent.w);
}
#endif
)";

// Vertex-only source behind both the shadow pipeline and the ambient occlusion prepass.
// `light_view_projection` is whatever matrix `shadow_batch` was given: the light's for casters,
// the camera's for the prepass. The matrix order, skin, then model, then projection, matches
// `emit`, so depth and lit geometry agree.
std::string skinned_depth_source() {
    return std::string(SKINNING) + R"(
layout(std140, binding = 0) uniform ShadowGlobals {
    mat4 light_view_projection;
    mat4 model;
} globals;
layout(std140, binding = 1) uniform Bones {
    mat4 joints[64];
} bones;
#ifdef STAGE_VERTEX
void vs_main() {
    mat4 skin = combine(bones.joints[joints.x], bones.joints[joints.y], bones.joints[joints.z],
                        bones.joints[joints.w]);
    gl_Position = globals.light_view_projection * globals.model * (skin * vec4(position, 1.0));
}
#endif
)";
}

// Bindings 16 and 17 are entries 0 and 1 of bind group 1, the pair `skinned_batch` fills. Under
// std140 the mat3 takes three 16-byte columns, so PerObject spans 64 + 48 = 112 bytes and
// `pack_object` has to write that padded form.
std::string skinned_model_source() {
    return shader_text::sun_lit_with_shadow_map() + SKINNING + LIT_VERTEX + R"(
#ifdef STAGE_VERTEX
layout(std140, binding = 16) uniform PerObject {
    mat4 model;
    mat3 normal_matrix;
} object;
layout(std140, binding = 17) uniform Bones {
    mat4 joints[64];
} bones;
void vs_main() {
    emit(combine(bones.joints[joints.x], bones.joints[joints.y], bones.joints[joints.z], bones.joints[joints.w]),
         object.model, object.normal_matrix);
}
#endif
)" + shader_text::SUN_SHADOWED_FRAGMENT;
}

// Poses of the whole draw lie end to end in one storage array, 64 matrices per instance: joint 5
// of instance 2 is read at 2 * 64 + 5 = 133. A joint index of 64 or more would land in the next
// instance's pose, which is why stored indices must stay below MAX_JOINTS_3D. The model and normal
// matrices come from the instance stream instead of a uniform.
std::string skinned_instanced_source() {
    return shader_text::sun_lit_with_shadow_map() + SKINNING + LIT_VERTEX + R"(
#ifdef STAGE_VERTEX
layout(std430, binding = 16) readonly buffer InstancedBones {
    mat4 bones[];
};
layout(location = 6) in vec4 model0;
layout(location = 7) in vec4 model1;
layout(location = 8) in vec4 model2;
layout(location = 9) in vec4 model3;
layout(location = 10) in vec4 normal0;
layout(location = 11) in vec4 normal1;
layout(location = 12) in vec4 normal2;
void vs_main() {
    uint base = uint(gl_InstanceID) * MAX_JOINTS;
    emit(combine(bones[base + joints.x], bones[base + joints.y], bones[base + joints.z], bones[base + joints.w]),
         mat4(model0, model1, model2, model3), mat3(normal0.xyz, normal1.xyz, normal2.xyz));
}
#endif
)" + shader_text::SUN_SHADOWED_FRAGMENT;
}

// Attributes are listed as format, byte offset, shader location. The offsets mirror
// SkinnedVertex3d: 12 + 12 + 8 bytes put the joints at 32, then weights at 48 and tangent at 64,
// for a stride of 80. Moving a field means changing this table and the shader locations together.
// The depth shader uses the same layout though it reads only locations 0, 3 and 4.
gpu::VertexBufferLayout skinned_vertex_layout() {
    gpu::VertexBufferLayout l;
    l.array_stride = sizeof(SkinnedVertex3d);
    l.step_mode = gpu::VertexStepMode::Vertex;
    l.attributes = {{gpu::VertexFormat::Float32x3, 0, 0},  {gpu::VertexFormat::Float32x3, 12, 1},
                    {gpu::VertexFormat::Float32x2, 24, 2}, {gpu::VertexFormat::Uint32x4, 32, 3},
                    {gpu::VertexFormat::Float32x4, 48, 4}, {gpu::VertexFormat::Float32x4, 64, 5}};
    return l;
}
// Second vertex buffer of the instanced pipeline, advanced once per instance. It carries four
// model columns followed by three normal-matrix columns, the latter padded to four floats.
gpu::VertexBufferLayout instance_layout() {
    gpu::VertexBufferLayout l;
    l.array_stride = sizeof(InstanceLitRaw);
    l.step_mode = gpu::VertexStepMode::Instance;
    // Locations continue after the vertex attributes, which end at 5. For c = 4 this gives offset
    // 64 and location 10, the shader's `normal0`; the last, c = 6, gives offset 96 and location
    // 12.
    for (std::uint32_t c = 0; c < 7; ++c)
        l.attributes.push_back({gpu::VertexFormat::Float32x4, 16u * c, 6 + c});
    return l;
}

// Common state of the four pipelines: counter-clockwise front faces, back faces culled, depth
// written. `colour` adds the fragment stage, `bias` the shadow depth offset, and `samples` must
// equal the sample count of the attachments the pipeline draws into.
gpu::RenderPipeline pipeline(const gpu::Device& device, const char* label, const gpu::PipelineLayout& layout,
                             const gpu::ShaderModule& module, std::vector<gpu::VertexBufferLayout> buffers,
                             bool colour, bool bias, std::uint32_t samples) {
    gpu::RenderPipelineDescriptor d;
    d.label = label;
    d.layout = layout;
    d.vertex = {module, "vs_main", std::move(buffers)};
    d.primitive.front_face = gpu::FrontFace::Ccw;
    d.primitive.cull_mode = gpu::CullMode::Back;
    gpu::DepthStencilState ds;
    ds.depth_write_enabled = true;
    // Only the shadow pipeline asks for this. Offsetting the stored depth keeps lit surfaces from
    // shadowing themselves through rounding; the occlusion prepass leaves it off because it needs
    // the surfaces' own depth.
    if (bias) ds.bias = {2, 3.0f, 0.0f};
    d.depth_stencil = ds;
    d.multisample.count = samples;
    // Without this block the pipeline has no fragment stage and writes depth alone, so the depth
    // module needs no `fs_main`.
    if (colour) {
        gpu::FragmentState f;
        f.module = module;
        f.entry_point = "fs_main";
        // The empty optional means no blending: a fragment that passes the depth test replaces the
        // colour below it. The target's colour format has to be Rgba8Unorm.
        f.targets.push_back(
            gpu::ColorTargetState{gpu::TextureFormat::Rgba8Unorm, std::nullopt, gpu::ColorWrites::ALL});
        d.fragment = f;
    }
    return device.create_render_pipeline(d);
}

// Records one non-instanced draw. The caller must already have set the pipeline and the other bind
// groups; `group` is 0 in the depth passes, where globals and bones are the only group, and 1 in
// the lit pass, where group 0 is the camera.
void draw(gpu::RenderPassEncoder& pass, std::uint32_t group, const SkinnedBatch& b) {
    pass.set_bind_group(group, b.bind_group);
    pass.set_vertex_buffer(0, b.vertices);
    pass.set_index_buffer(b.indices, gpu::IndexFormat::Uint32);
    pass.draw_indexed(b.index_count);
}

// Empty buffers cannot be bound.
bool skinned_drawable(const SkinnedSceneObject& o) {
    // The null test has to come first, since the batch functions dereference `drawable` unchecked.
    // Both lists of `draw_scene_with_light` pass through this filter before any batch is built.
    return o.drawable != nullptr && o.drawable->index_count > 0;
}

}  // namespace

// Creates what outlives a frame: layouts, shared uniforms, pipelines and helper passes. A
// default-constructed renderer has none of it, and its `ssao_` and `sky_` are empty optionals that
// the draw methods would dereference, so drawing needs an object built here.
SkinnedShadowedRenderer::SkinnedShadowedRenderer(const engine_gpu::GpuContext& ctx, bool msaa) {
    const gpu::Device& device = ctx.device();
    constexpr std::uint32_t VS = gpu::ShaderStage::VERTEX, FS = gpu::ShaderStage::FRAGMENT;
    using gpu::SamplerBindingType;
    using gpu::TextureSampleType;
    // The count applies to the two lit pipelines, and the sky gets the same flag because it is
    // drawn in the same main pass. The shadow and prepass pipelines stay at one sample.
    sample_count_ = msaa ? 4 : 1;

    camera_layout_ = LayoutBuilder("skinned model camera layout").uniform(VS).build(device);
    object_layout_ =
        LayoutBuilder("skinned model per-object and bones layout").uniform(VS).uniform(VS).build(device);
    material_layout_ = material_layout("skinned model material layout").build(device);
    // The order of these calls has to match entries 0 to 5 in `light_group`: lighting, light-space
    // matrix, shadow depth, its comparison sampler, occlusion texture, its sampler.
    light_layout_ = LayoutBuilder("skinned model light layout")
                        .uniform(FS)
                        .uniform(FS)
                        .texture(TextureSampleType::Depth)
                        .sampler(SamplerBindingType::Comparison)
                        .texture()
                        .sampler()
                        .build(device);
    // Same shape as `object_layout_`, but its first uniform is read as two matrices, a projection
    // and the model, rather than as the lit shader's per-object record.
    shadow_globals_layout_ =
        LayoutBuilder("skinned shadow pass globals layout").uniform(VS).uniform(VS).build(device);
    instanced_bones_layout_ = LayoutBuilder("skinned instanced bones layout").storage(VS, true).build(device);

    // These three buffers are shared by successive frames and overwritten by `write_frame`. They
    // are never replaced, so the camera bind group can be made once here and reused.
    camera_buffer_ = gpu_util::uniform_buffer(ctx, "skinned model camera", 64);
    light_buffer_ = gpu_util::uniform_buffer(ctx, "skinned model light", LIGHTING_BYTES);
    light_space_buffer_ = gpu_util::uniform_buffer(ctx, "skinned model light-space matrix", 64);
    camera_group_ = device.create_bind_group(
        {"skinned model camera", camera_layout_, {gpu::BindGroupEntry::of_buffer(0, camera_buffer_)}});

    material_sampler_ = material_sampler(device, "skinned model material sampler");

    const gpu::ShaderModule depth =
        device.create_shader_module({"skinned shadow depth", skinned_depth_source()});
    const gpu::ShaderModule lit = device.create_shader_module({"skinned model", skinned_model_source()});
    const gpu::ShaderModule instanced =
        device.create_shader_module({"skinned instanced model", skinned_instanced_source()});
    const gpu::PipelineLayout shadow_layout =
        device.create_pipeline_layout({"skinned shadow pass", {shadow_globals_layout_}});
    // Group numbers follow list order: camera 0, per-object data 1, material 2, light 3. The
    // instanced layout differs only in group 1, which holds the storage array of bones.
    const gpu::PipelineLayout lit_layout = device.create_pipeline_layout(
        {"skinned model", {camera_layout_, object_layout_, material_layout_, light_layout_}});
    const gpu::PipelineLayout instanced_layout = device.create_pipeline_layout(
        {"skinned instanced model",
         {camera_layout_, instanced_bones_layout_, material_layout_, light_layout_}});
    shadow_ = pipeline(device, "shadow", shadow_layout, depth, {skinned_vertex_layout()}, false, true, 1);
    ssao_prepass_ = pipeline(device, "ssao depth prepass", shadow_layout, depth, {skinned_vertex_layout()},
                             false, false, 1);
    main_ =
        pipeline(device, "main3d", lit_layout, lit, {skinned_vertex_layout()}, true, false, sample_count_);
    // The buffer order fixes the slots: vertices in slot 0, the instance stream in slot 1, as
    // `draw_skinned_instanced` binds them.
    instanced_main_ = pipeline(device, "skinned instanced main3d", instanced_layout, instanced,
                               {skinned_vertex_layout(), instance_layout()}, true, false, sample_count_);

    ssao_ = SsaoPass(ctx);
    // Bound in place of the blurred occlusion when ambient occlusion is off, so one light layout
    // and one shader serve both cases.
    white_ao_ = white_ao_view(ctx);
    ao_sampler_ = ao_sampler(ctx);
    sky_ = SkyRenderer(ctx, msaa);
}

// Checks the primitive index, the geometry and then the material index, returning the first
// failure before anything is uploaded. The GPU work is left to `build_drawable`.
engine_core::Result<SkinnedDrawModel> SkinnedShadowedRenderer::build_model(
    const engine_gpu::GpuContext& ctx, const engine_assets::ModelData& data, std::size_t primitive) const {
    if (primitive >= data.primitives.size())
        return fail(ErrorCode::MODEL_INVALID, fmt::format("the model has no primitive {}", primitive));
    const engine_assets::Primitive& p = data.primitives[primitive];
    SkinnedModel model = ENGINE_TRY(SkinnedModel::from_primitive(p));
    // Fallback for a primitive that names no material: non-metallic, medium roughness. A named
    // material replaces it whole, so these two factors never mix into imported ones.
    engine_assets::MaterialData material;
    material.metallic_factor = 0.0f;
    material.roughness_factor = 0.5f;
    if (p.material) {
        if (*p.material >= data.materials.size())
            return fail(ErrorCode::MODEL_INVALID,
                        fmt::format("a primitive names material {}, which does not exist", *p.material));
        material = data.materials[*p.material];
    }
    return build_drawable(ctx, std::move(model), material, data.images);
}

engine_core::Result<SkinnedDrawModel> SkinnedShadowedRenderer::build_drawable(
    const engine_gpu::GpuContext& ctx, SkinnedModel model, const engine_assets::MaterialData& material,
    std::span<const engine_core::Rgba8Image> images) const {
    SkinnedDrawModel d;
    // The material comes first because it can fail; a bad one then returns before the geometry is
    // uploaded.
    d.material = ENGINE_TRY(material_bind_group(ctx, material_layout_, material_sampler_, material, images,
                                                "skinned model material"));
    // Uploading must precede the move of `model` into the result below, which would leave these
    // vectors emptied.
    const GpuGeometry g =
        upload_geometry<SkinnedVertex3d>(ctx, model.vertices, model.indices, "skinned model");
    d.vertices = g.vertices;
    d.indices = g.indices;
    d.index_count = g.index_count;
    d.model = std::move(model);
    return d;
}

// Builds the lit pass's input for one object, whose `drawable` must not be null. Vertices and
// indices are the drawable's own, while the matrix and pose get new buffers per call. Two objects
// sharing a drawable therefore keep separate poses within one submission. The buffer handles are
// local, so the returned bind group is what still refers to them.
SkinnedBatch SkinnedShadowedRenderer::skinned_batch(const engine_gpu::GpuContext& ctx,
                                                    const SkinnedSceneObject& object) const {
    const gpu::Device& device = ctx.device();
    const gpu::Buffer per_object = device.create_buffer_init(
        "skinned model per-object", pack_object(object.model), gpu::BufferUsage::UNIFORM);
    // `pack_bones` yields 64 matrices whatever the pose's length, 64 * 64 = 4096 bytes, which is
    // the size of the shader's fixed array. An object with no joint matrices thus draws with
    // identities.
    const gpu::Buffer bones = device.create_buffer_init(
        "skinned model bones", pack_bones(object.joint_matrices), gpu::BufferUsage::UNIFORM);
    return {object.drawable->vertices, object.drawable->indices,
            device.create_bind_group(
                {"skinned model per-object and bones",
                 object_layout_,
                 {gpu::BindGroupEntry::of_buffer(0, per_object), gpu::BindGroupEntry::of_buffer(1, bones)}}),
            object.drawable->index_count};
}

// Counterpart of `skinned_batch` for the depth-only pipelines. The view-projection is a parameter
// so that the same object can be drawn from the light for shadows and from the camera for
// occlusion. As there, `drawable` must not be null.
SkinnedBatch SkinnedShadowedRenderer::shadow_batch(const engine_gpu::GpuContext& ctx,
                                                   const SkinnedSceneObject& object,
                                                   const Mat4& view_projection) const {
    const gpu::Device& device = ctx.device();
    // Two 64-byte matrices in the order of the shader's ShadowGlobals block: projection at byte 0,
    // model at byte 64.
    std::array<std::byte, 128> globals{};
    std::memcpy(globals.data(), view_projection.data(), 64);
    std::memcpy(globals.data() + 64, object.model.data(), 64);
    const gpu::Buffer g =
        device.create_buffer_init("skinned shadow pass globals", globals, gpu::BufferUsage::UNIFORM);
    const gpu::Buffer bones = device.create_buffer_init(
        "skinned shadow pass bones", pack_bones(object.joint_matrices), gpu::BufferUsage::UNIFORM);
    return {object.drawable->vertices, object.drawable->indices,
            device.create_bind_group(
                {"skinned shadow pass globals",
                 shadow_globals_layout_,
                 {gpu::BindGroupEntry::of_buffer(0, g), gpu::BindGroupEntry::of_buffer(1, bones)}}),
            object.drawable->index_count};
}

// Made anew for a frame because the shadow map is the caller's and the occlusion view may be a
// per-frame texture; the two uniforms and the occlusion sampler are the renderer's own.
gpu::BindGroup SkinnedShadowedRenderer::light_group(const engine_gpu::GpuContext& ctx, const char* label,
                                                    const engine_gpu::ShadowMap& shadow_map,
                                                    const gpu::TextureView& occlusion) const {
    return ctx.device().create_bind_group(
        {label,
         light_layout_,
         {gpu::BindGroupEntry::of_buffer(0, light_buffer_),
          gpu::BindGroupEntry::of_buffer(1, light_space_buffer_),
          gpu::BindGroupEntry::of_view(2, shadow_map.view),
          gpu::BindGroupEntry::of_sampler(3, shadow_map.sampler), gpu::BindGroupEntry::of_view(4, occlusion),
          gpu::BindGroupEntry::of_sampler(5, ao_sampler_)}});
}

// Fills the shared uniforms for the coming frame. Queue writes take effect before the next
// submission, so a draw method must write, record and submit before another frame's values are
// written; otherwise the later values would reach both.
void SkinnedShadowedRenderer::write_frame(const engine_gpu::GpuContext& ctx, const Mat4& view_projection,
                                          Float3 eye, const Mat4& light_view_projection, const Sun& sun,
                                          const SkyEnvironment& environment) const {
    gpu_util::write_matrix(ctx, camera_buffer_, view_projection);
    gpu_util::write_matrix(ctx, light_space_buffer_, light_view_projection);
    ctx.queue().write_buffer(light_buffer_, 0, pack_lighting(sun, eye, environment));
    // The sky's data is written under the same flag that later decides whether the main pass
    // receives a sky at all.
    if (environment.sky) sky_->write(ctx, view_projection, eye, sun.direction, environment);
}

void SkinnedShadowedRenderer::draw_scene(const engine_gpu::GpuContext& ctx,
                                         const engine_gpu::RenderTarget& target,
                                         const engine_gpu::ShadowMap& shadow_map, const Mat4& view_projection,
                                         Float3 eye, std::span<const SkinnedSceneObject> objects,
                                         std::span<const SkinnedSceneObject> casters, const Sun& sun,
                                         const SkyEnvironment& environment) const {
    // The light box is fitted to the posed `objects`; `casters` do not widen it. A caller who
    // wants another extent passes its own matrix to `draw_scene_with_light`.
    draw_scene_with_light(ctx, target, shadow_map, view_projection, eye,
                          fit_skinned_light_view_projection_posed(objects, sun.direction), objects, casters,
                          sun, environment);
}

// Prepares uniforms and per-object batches first, then records the passes in dependency order and
// submits them together. The depth passes come before the main pass because its shader samples
// what they produce.
void SkinnedShadowedRenderer::draw_scene_with_light(
    const engine_gpu::GpuContext& ctx, const engine_gpu::RenderTarget& target,
    const engine_gpu::ShadowMap& shadow_map, const Mat4& view_projection, Float3 eye,
    const Mat4& light_view_projection, std::span<const SkinnedSceneObject> objects,
    std::span<const SkinnedSceneObject> casters, const Sun& sun, const SkyEnvironment& environment) const {
    std::optional<SsaoTargets> occlusion;
    // Whether this optional is set steers the rest of the frame: the choice of occlusion texture,
    // the prepass batches and the prepass itself. The targets take the render target's size.
    if (environment.ssao) occlusion = SsaoTargets(ctx, target.width(), target.height());
    write_frame(ctx, view_projection, eye, light_view_projection, sun, environment);
    // The bind group only refers to the blurred view, so it can be made now; the contents are
    // produced by the occlusion prepass, ahead of the main pass.
    const gpu::BindGroup light =
        light_group(ctx, "skinned model light", shadow_map, occlusion ? occlusion->blurred : white_ao_);

    std::vector<SkinnedBatch> caster_batches, lit, prepass;
    for (const SkinnedSceneObject& c : casters)
        if (skinned_drawable(c)) caster_batches.push_back(shadow_batch(ctx, c, light_view_projection));
    // `drawn` and `lit` grow together, so index i means the same object in both, even when
    // undrawable objects were skipped. If objects 0 and 2 of three are drawable, object 2 sits at
    // index 1. The pointers refer into the caller's span and are used only within this call.
    std::vector<const SkinnedSceneObject*> drawn;
    for (const SkinnedSceneObject& o : objects) {
        if (!skinned_drawable(o)) continue;
        drawn.push_back(&o);
        lit.push_back(skinned_batch(ctx, o));
        // The prepass sees the drawn objects from the camera, not the casters from the light,
        // since occlusion concerns the visible surfaces.
        if (occlusion) prepass.push_back(shadow_batch(ctx, o, view_projection));
    }

    FramePasses frame(ctx, "skinned model");
    if (occlusion)
        frame.occlusion_prepass("ssao depth prepass", *ssao_, *occlusion, view_projection, eye,
                                [&](gpu::RenderPassEncoder& pass) {
                                    pass.set_pipeline(ssao_prepass_);
                                    for (const SkinnedBatch& b : prepass) draw(pass, 0, b);
                                });
    frame.depth("shadow", shadow_map.view, [&](gpu::RenderPassEncoder& pass) {
        pass.set_pipeline(shadow_);
        for (const SkinnedBatch& b : caster_batches) draw(pass, 0, b);
    });
    frame.main("main3d", target, environment.clear_color, environment.sky ? &*sky_ : nullptr,
               [&](gpu::RenderPassEncoder& pass) {
                   pass.set_pipeline(main_);
                   pass.set_bind_group(0, camera_group_);
                   pass.set_bind_group(3, light);
                   // Camera and light stay bound for the whole loop; material (group 2) and the
                   // matrix with its bones (group 1) change with the object.
                   for (std::size_t i = 0; i < drawn.size(); ++i) {
                       pass.set_bind_group(2, drawn[i]->drawable->material);
                       draw(pass, 1, lit[i]);
                   }
               });
    frame.submit();
}

// Validates the list, packs the instances' matrices and poses into two buffers, and draws them
// together in the main pass. The instances are also the shadow casters, and the light matrix is
// the caller's.
engine_core::Result<void> SkinnedShadowedRenderer::draw_skinned_instanced(
    const engine_gpu::GpuContext& ctx, const engine_gpu::RenderTarget& target,
    const engine_gpu::ShadowMap& shadow_map, const Mat4& view_projection, Float3 eye,
    const Mat4& light_view_projection, std::span<const SkinnedSceneObject> instances, const Sun& sun,
    const SkyEnvironment& environment) const {
    // Returns before any uniform is written or pass recorded.
    if (instances.empty()) return {};
    const SkinnedDrawModel* shared = instances.front().drawable;
    // Compares the pointers, not the contents, so two separately built copies of one model count
    // as different. The whole list is checked before any GPU work.
    for (std::size_t i = 0; i < instances.size(); ++i)
        if (instances[i].drawable != shared)
            return fail(
                ErrorCode::INVALID_ARGUMENT,
                fmt::format("instance {} of a skinned instanced draw has another drawable than instance 0",
                            i));
    // After the loop a null here means that every instance has a null drawable. That, like a
    // drawable without indices, is success with nothing drawn, and the target stays untouched.
    if (shared == nullptr || shared->index_count == 0) return {};
    const gpu::Device& device = ctx.device();
    std::optional<SsaoTargets> occlusion;
    if (environment.ssao) occlusion = SsaoTargets(ctx, target.width(), target.height());
    write_frame(ctx, view_projection, eye, light_view_projection, sun, environment);
    const gpu::BindGroup light =
        light_group(ctx, "skinned instanced light", shadow_map, occlusion ? occlusion->blurred : white_ao_);

    std::vector<SkinnedBatch> caster_batches, prepass;
    std::vector<InstanceLitRaw> stream;
    std::vector<std::byte> bones(instances.size() * BONES_BYTES);
    // The depth pipelines have no instanced form, so shadow and prepass get one batch per
    // instance. Three instances with occlusion on make three prepass draws, three shadow draws and
    // one main draw.
    for (std::size_t i = 0; i < instances.size(); ++i) {
        const SkinnedSceneObject& o = instances[i];
        caster_batches.push_back(shadow_batch(ctx, o, light_view_projection));
        if (occlusion) prepass.push_back(shadow_batch(ctx, o, view_projection));
        // Stream entry i and bone block i must describe the same instance, as the shader finds
        // both by instance number. Block i starts at byte i * 4096, so three instances fill 12288
        // bytes.
        stream.push_back({o.model, engine_core::normal_matrix_columns(o.model)});
        const auto packed = pack_bones(o.joint_matrices);
        std::memcpy(bones.data() + i * BONES_BYTES, packed.data(), BONES_BYTES);
    }
    const gpu::Buffer stream_buffer = device.create_buffer_init(
        "skinned instanced model stream", std::as_bytes(std::span(stream)), gpu::BufferUsage::VERTEX);
    const gpu::Buffer bones_buffer =
        device.create_buffer_init("skinned instanced bones", bones, gpu::BufferUsage::STORAGE);
    const gpu::BindGroup bones_group =
        device.create_bind_group({"skinned instanced bones",
                                  instanced_bones_layout_,
                                  {gpu::BindGroupEntry::of_buffer(0, bones_buffer)}});

    FramePasses frame(ctx, "skinned instanced model");
    if (occlusion)
        frame.occlusion_prepass("ssao depth prepass", *ssao_, *occlusion, view_projection, eye,
                                [&](gpu::RenderPassEncoder& pass) {
                                    pass.set_pipeline(ssao_prepass_);
                                    for (const SkinnedBatch& b : prepass) draw(pass, 0, b);
                                });
    frame.depth("shadow", shadow_map.view, [&](gpu::RenderPassEncoder& pass) {
        pass.set_pipeline(shadow_);
        for (const SkinnedBatch& b : caster_batches) draw(pass, 0, b);
    });
    frame.main("main3d", target, environment.clear_color, environment.sky ? &*sky_ : nullptr,
               [&](gpu::RenderPassEncoder& pass) {
                   // Nothing changes between instances here: one material serves them all, and
                   // group 1 holds the poses of the whole list.
                   pass.set_pipeline(instanced_main_);
                   pass.set_bind_group(0, camera_group_);
                   pass.set_bind_group(1, bones_group);
                   pass.set_bind_group(2, shared->material);
                   pass.set_bind_group(3, light);
                   pass.set_vertex_buffer(0, shared->vertices);
                   pass.set_vertex_buffer(1, stream_buffer);
                   pass.set_index_buffer(shared->indices, gpu::IndexFormat::Uint32);
                   // The instance count equals the entries in both the stream and the bone array,
                   // so the shader's instance number stays inside them.
                   pass.draw_indexed(shared->index_count, static_cast<std::uint32_t>(instances.size()));
               });
    frame.submit();
    return {};
}

}  // namespace engine_render
