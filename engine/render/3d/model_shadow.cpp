// The shadowed renderer's construction, drawables and per-frame records: layouts, pipelines,
// uploads, the instanced paths and the cull read-back.

#include "engine/render/3d/model_shadow.hpp"

#include <atomic>
#include <cstring>

#include "engine/render/2d/gpu_util.hpp"
#include "engine/render/3d/cascade_shadow.hpp"
#include "engine/render/3d/model_common.hpp"
#include "engine/render/3d/model_layouts.hpp"
#include "engine/render/3d/model_shadow_shaders.hpp"

namespace engine_render {
namespace {

namespace gpu = platform_gpu;
namespace shaders = model_shadow_shaders;

// Keys are never 0 and grow in creation order.
std::atomic<std::uint64_t> NEXT{1};
// Atomic, so drawables built on several threads still get distinct keys. Relaxed order is enough
// because only the uniqueness of the number matters; no other data is published through it.
std::uint64_t next_material_key() {
    return NEXT.fetch_add(1, std::memory_order_relaxed);
}

// Describes a per-instance vertex buffer made of consecutive vec4 columns, 16 bytes apart, each at
// the next shader location. With first_location 4 and 4 columns, the offsets are 0, 16, 32, 48 at
// locations 4 to 7. The stride is the full record size, so it must be at least columns * 16.
gpu::VertexBufferLayout instance_stream(std::uint64_t stride, std::uint32_t first_location, int columns) {
    gpu::VertexBufferLayout l;
    l.array_stride = stride;
    l.step_mode = gpu::VertexStepMode::Instance;
    for (int c = 0; c < columns; ++c)
        l.attributes.push_back({gpu::VertexFormat::Float32x4, 16u * static_cast<std::uint64_t>(c),
                                first_location + static_cast<std::uint32_t>(c)});
    return l;
}
// One 4x4 model matrix per instance, at locations 4 to 7. The three instance streams start at 4
// because they share a pipeline with vertex3d_layout(), and no location may be used twice there.
gpu::VertexBufferLayout depth_instance_stream() {
    return instance_stream(sizeof(InstanceModelRaw), 4, 4);
}
// Seven columns, locations 4 to 10, so the shader reads the first 112 bytes of each record.
gpu::VertexBufferLayout lit_instance_stream() {
    return instance_stream(sizeof(InstanceLitRaw), 4, 7);
}
// Two columns, locations 4 and 5: foliage has a compact record instead of a full matrix.
gpu::VertexBufferLayout foliage_instance_stream() {
    return instance_stream(sizeof(FoliageInstanceRaw), 4, 2);
}

// What differs between the render pipelines below. The constructor fills it by position, so the
// order of the fields is part of its use: swapping two of the adjacent bools would still compile
// and quietly change every pipeline.
struct PipelineDesc {
    const char* label;
    gpu::PipelineLayout layout;
    gpu::ShaderModule module;
    std::vector<gpu::VertexBufferLayout> buffers;
    gpu::CullMode cull = gpu::CullMode::Back;
    bool depth_write = true;
    bool depth_bias = false;
    bool colour = true;
    std::optional<gpu::BlendState> blend;
    std::uint32_t samples = 1;
};

gpu::RenderPipeline make_pipeline(const gpu::Device& device, const PipelineDesc& p) {
    gpu::RenderPipelineDescriptor d;
    d.label = p.label;
    d.layout = p.layout;
    d.vertex = {p.module, "vs_main", p.buffers};
    d.primitive.front_face = gpu::FrontFace::Ccw;
    d.primitive.cull_mode = p.cull;
    gpu::DepthStencilState ds;
    ds.depth_write_enabled = p.depth_write;
    // Shifts the stored depth by a constant and by an amount that grows with the slope, which
    // keeps a lit surface from shadowing itself. Only the two shadow pipelines ask for it.
    if (p.depth_bias) ds.bias = {2, 3.0f, 0.0f};
    d.depth_stencil = ds;
    d.multisample.count = p.samples;
    // Without colour the pipeline gets no fragment stage at all and writes depth only; samples and
    // culling still apply, blend is ignored.
    if (p.colour) {
        gpu::FragmentState f;
        f.module = p.module;
        f.entry_point = "fs_main";
        // The colour format is fixed here, so these pipelines can draw only into Rgba8Unorm
        // attachments.
        f.targets.push_back(
            gpu::ColorTargetState{gpu::TextureFormat::Rgba8Unorm, p.blend, gpu::ColorWrites::ALL});
        d.fragment = f;
    }
    return device.create_render_pipeline(d);
}

// Creates a buffer already filled with the bytes. Unless usage contains COPY_DST it cannot be
// written by the queue afterwards, so the callers that leave it out make a new buffer when the
// data changes.
gpu::Buffer buffer_with(const engine_gpu::GpuContext& ctx, const std::string& label,
                        std::span<const std::byte> bytes, std::uint32_t usage) {
    return ctx.device().create_buffer_init(label, bytes, usage);
}

}  // namespace

// Builds everything that does not depend on a scene. Bind group layouts come first, because the
// pipeline layouts and the bind groups made later refer to them; a bind group fits a pipeline only
// if both were made from matching layouts.
ShadowedModelRenderer::ShadowedModelRenderer(const engine_gpu::GpuContext& ctx, bool msaa) {
    const gpu::Device& device = ctx.device();
    constexpr std::uint32_t VS = gpu::ShaderStage::VERTEX, FS = gpu::ShaderStage::FRAGMENT;
    using gpu::SamplerBindingType;
    using gpu::TextureSampleType;
    // Applies to the pipelines that draw colour. The shadow and prepass pipelines stay at one
    // sample whatever msaa says, so their depth targets must be single-sampled.
    sample_count_ = msaa ? 4 : 1;
    const std::uint32_t samples = sample_count_;

    camera_layout_ = LayoutBuilder("shadowed model camera layout").uniform(VS).build(device);
    per_object_layout_ = LayoutBuilder("shadowed model per-object layout").uniform(VS).build(device);
    material_layout_ = material_layout("shadowed model material layout").build(device);
    // The depth texture is paired with a comparison sampler, which returns the result of a depth
    // test instead of a depth. The cascaded layout further down differs in the texture's dimension
    // and lacks the last uniform, so a light group made for one cannot be bound to the other.
    light_layout_ = LayoutBuilder("shadowed model light layout")
                        .uniform(FS)
                        .uniform(FS)
                        .texture(TextureSampleType::Depth)
                        .sampler(SamplerBindingType::Comparison)
                        .texture()
                        .sampler()
                        .uniform(FS)
                        .build(device);
    shadow_globals_layout_ = LayoutBuilder("shadow pass globals layout").uniform(VS).build(device);

    // 64 bytes hold one 4x4 float matrix. The buffer and its group live as long as the renderer,
    // so a new camera is a write and not a new group.
    camera_buffer_ = gpu_util::uniform_buffer(ctx, "shadowed model camera", 64);
    camera_group_ = device.create_bind_group(
        {"shadowed model camera", camera_layout_, {gpu::BindGroupEntry::of_buffer(0, camera_buffer_)}});
    light_buffer_ = gpu_util::uniform_buffer(ctx, "shadowed model light", LIGHTING_BYTES);
    light_space_buffer_ = gpu_util::uniform_buffer(ctx, "shadowed model light-space matrix", 64);
    // Starts zeroed at full size, so the binding has its final size from the outset; COPY_DST lets
    // later writes fill it in.
    const std::array<std::byte, EXTRA_LIGHTS_BYTES> no_lights{};
    extra_lights_buffer_ = buffer_with(ctx, "shadowed model extra lights", no_lights,
                                       gpu::BufferUsage::UNIFORM | gpu::BufferUsage::COPY_DST);

    material_sampler_ = material_sampler(device, "shadowed model material sampler");

    // One module serves both the shadow map and the ambient occlusion prepass. The two pipelines
    // differ only in the depth bias: the prepass needs the depth of the real surface, unshifted.
    const gpu::ShaderModule depth_module =
        device.create_shader_module({"shadow depth", shaders::shadow_depth()});
    const gpu::PipelineLayout shadow_pass =
        device.create_pipeline_layout({"shadow pass", {shadow_globals_layout_}});
    const std::vector<gpu::VertexBufferLayout> plain{vertex3d_layout(true)};
    shadow_ = make_pipeline(device, {"shadow", shadow_pass, depth_module, plain, gpu::CullMode::Back, true,
                                     true, false, std::nullopt, 1});
    ssao_prepass_ = make_pipeline(device, {"ssao depth prepass", shadow_pass, depth_module, plain,
                                           gpu::CullMode::Back, true, false, false, std::nullopt, 1});

    const gpu::ShaderModule model_module =
        device.create_shader_module({"shadowed model", shaders::shadowed_model()});
    // The position in this list is the group number in the shader: 0 camera, 1 object, 2 material,
    // 3 light. The other model pipelines keep the same numbers for camera, material and light.
    const gpu::PipelineLayout model_layout = device.create_pipeline_layout(
        {"shadowed model", {camera_layout_, per_object_layout_, material_layout_, light_layout_}});
    main_ = make_pipeline(device, {"main3d", model_layout, model_module, plain, gpu::CullMode::Back, true,
                                   false, true, std::nullopt, samples});
    // Ordinary blending over what is already there. A source of 0.8 with alpha 0.25 over 0.4 gives
    // 0.2 + 0.3 = 0.5. Alpha uses One as its source factor, so an opaque target stays opaque: 0.25
    // + 1 * 0.75 = 1, where SrcAlpha would leave 0.8125.
    gpu::BlendState over;
    over.color = {gpu::BlendFactor::SrcAlpha, gpu::BlendFactor::OneMinusSrcAlpha, gpu::BlendOperation::Add};
    over.alpha = {gpu::BlendFactor::One, gpu::BlendFactor::OneMinusSrcAlpha, gpu::BlendOperation::Add};
    // Depth writes are off, so a translucent surface does not hide another one drawn after it. The
    // blend depends on order, so such objects have to be drawn after the opaque ones and from far
    // to near.
    transparent_ = make_pipeline(device, {"transparent main3d", model_layout, model_module, plain,
                                          gpu::CullMode::Back, false, false, true, over, samples});

    // Holds just the view-projection matrix; the model matrix arrives through the instance stream
    // instead of a uniform.
    instanced_globals_layout_ = LayoutBuilder("instanced depth globals layout").uniform(VS).build(device);
    const gpu::ShaderModule instanced_depth_module =
        device.create_shader_module({"instanced shadow depth", shaders::instanced_shadow_depth()});
    const gpu::PipelineLayout instanced_depth =
        device.create_pipeline_layout({"instanced depth", {instanced_globals_layout_}});
    // Slot 0 is the mesh, slot 1 the instances; draws must set their vertex buffers in this order.
    const std::vector<gpu::VertexBufferLayout> depth_streams{vertex3d_layout(true), depth_instance_stream()};
    instanced_shadow_ =
        make_pipeline(device, {"instanced shadow", instanced_depth, instanced_depth_module, depth_streams,
                               gpu::CullMode::Back, true, true, false, std::nullopt, 1});
    instanced_prepass_ =
        make_pipeline(device, {"instanced ssao depth prepass", instanced_depth, instanced_depth_module,
                               depth_streams, gpu::CullMode::Back, true, false, false, std::nullopt, 1});

    const gpu::ShaderModule instanced_module =
        device.create_shader_module({"instanced shadowed model", shaders::instanced_shadowed_model()});
    // Group 1 is deliberately an empty layout. The instance stream replaces the per-object
    // uniform, and the gap keeps material at 2 and light at 3, so the bind groups made for the
    // plain pipeline fit here as well.
    const gpu::PipelineLayout instanced_layout = device.create_pipeline_layout(
        {"instanced shadowed model",
         {camera_layout_, gpu::BindGroupLayout{}, material_layout_, light_layout_}});
    instanced_main_ = make_pipeline(device, {"instanced main3d",
                                             instanced_layout,
                                             instanced_module,
                                             {vertex3d_layout(true), lit_instance_stream()},
                                             gpu::CullMode::Back,
                                             true,
                                             false,
                                             true,
                                             std::nullopt,
                                             samples});

    wind_layout_ = LayoutBuilder("foliage wind layout").uniform(VS).build(device);
    const gpu::ShaderModule foliage_module = device.create_shader_module({"foliage", shaders::foliage()});
    // Here group 1 carries the wind uniform in the place of the per-object one.
    const gpu::PipelineLayout foliage_layout = device.create_pipeline_layout(
        {"foliage", {camera_layout_, wind_layout_, material_layout_, light_layout_}});
    // No culling, since a leaf made of a single sheet has to show from both sides.
    foliage_ = make_pipeline(device, {"foliage",
                                      foliage_layout,
                                      foliage_module,
                                      {vertex3d_layout(true), foliage_instance_stream()},
                                      gpu::CullMode::None,
                                      true,
                                      false,
                                      true,
                                      std::nullopt,
                                      samples});

    cascade_light_layout_ = LayoutBuilder("cascaded model light layout")
                                .uniform(FS)
                                .uniform(FS)
                                .texture(TextureSampleType::Depth, gpu::TextureViewDimension::D2Array)
                                .sampler(SamplerBindingType::Comparison)
                                .texture()
                                .sampler()
                                .build(device);
    // Filled with an empty set of cascades to fix the size of the buffer; COPY_DST allows it to be
    // overwritten with real ones.
    cascades_buffer_ = buffer_with(ctx, "cascaded model cascades", pack_cascades({}),
                                   gpu::BufferUsage::UNIFORM | gpu::BufferUsage::COPY_DST);
    const gpu::ShaderModule cascaded_module =
        device.create_shader_module({"cascaded model", shaders::cascaded_model()});
    // Only group 3 differs from the plain model layout, so camera, object and material groups are
    // shared between the two.
    const gpu::PipelineLayout cascaded_layout = device.create_pipeline_layout(
        {"cascaded model", {camera_layout_, per_object_layout_, material_layout_, cascade_light_layout_}});
    cascaded_main_ = make_pipeline(device, {"cascaded main3d", cascaded_layout, cascaded_module, plain,
                                            gpu::CullMode::Back, true, false, true, std::nullopt, samples});

    constexpr std::uint32_t CS = gpu::ShaderStage::COMPUTE;
    // The order matches the bindings set in instanced_draw_gpu(): 0 parameters, 1 the instances to
    // test (read-only), 2 the kept lit records, 3 the kept model matrices, 4 the indirect
    // arguments.
    cull_layout_ = LayoutBuilder("instanced cull layout")
                       .uniform(CS)
                       .storage(CS, true)
                       .storage(CS, false)
                       .storage(CS, false)
                       .storage(CS, false)
                       .build(device);
    cull_ = device.create_compute_pipeline(
        {"instanced cull", device.create_pipeline_layout({"instanced cull pipeline layout", {cull_layout_}}),
         device.create_shader_module({"instanced cull", shaders::instanced_cull()}), "main"});

    ssao_ = SsaoPass(ctx);
    white_ao_ = white_ao_view(ctx);
    ao_sampler_ = ao_sampler(ctx);
    // Takes the same msaa flag, because the sky is drawn into the same targets and its sample
    // count has to agree.
    sky_ = SkyRenderer(ctx, msaa);
}

// Resolves the textures, packs the factors into a uniform buffer and ties them together. The first
// texture that cannot be resolved ends the function with its error, before the buffer or the group
// is created.
engine_core::Result<gpu::BindGroup> material_bind_group(const engine_gpu::GpuContext& ctx,
                                                        const gpu::BindGroupLayout& layout,
                                                        const gpu::Sampler& sampler,
                                                        const engine_assets::MaterialData& material,
                                                        std::span<const engine_core::Rgba8Image> images,
                                                        const std::string& label) {
    const gpu::TextureView base = ENGINE_TRY(texture_view_for(ctx, material.base_color_texture, images));
    const gpu::TextureView metallic =
        ENGINE_TRY(texture_view_for(ctx, material.metallic_roughness_texture, images));
    const gpu::TextureView emissive = ENGINE_TRY(texture_view_for(ctx, material.emissive_texture, images));
    const gpu::TextureView normal = ENGINE_TRY(normal_view_for(ctx, material.normal_texture, images));
    // Made with UNIFORM alone, so the factors are fixed from here on; a changed material needs a
    // new group.
    const gpu::Buffer buffer = buffer_with(ctx, label, pack_material(material), gpu::BufferUsage::UNIFORM);
    // The binding numbers belong to material_layout(). The normal map is 5, behind the sampler at
    // 3 and the factors at 4, and not next to the other textures at 0 to 2.
    return ctx.device().create_bind_group(
        {label,
         layout,
         {gpu::BindGroupEntry::of_view(0, base), gpu::BindGroupEntry::of_view(1, metallic),
          gpu::BindGroupEntry::of_view(2, emissive), gpu::BindGroupEntry::of_sampler(3, sampler),
          gpu::BindGroupEntry::of_buffer(4, buffer), gpu::BindGroupEntry::of_view(5, normal)}});
}

engine_core::Result<ShadowDrawModel> ShadowedModelRenderer::build_model(const engine_gpu::GpuContext& ctx,
                                                                        const engine_assets::ModelData& data,
                                                                        std::size_t primitive) const {
    // A failure to extract the primitive goes straight back to the caller. The model is a copy
    // owned by this function, so it can be moved on, while the images are only viewed.
    auto [model, material] = ENGINE_TRY(primitive_model_and_material(data, primitive));
    return build_drawable(ctx, std::move(model), material, data.images);
}

engine_core::Result<ShadowDrawModel> ShadowedModelRenderer::build_drawable(
    const engine_gpu::GpuContext& ctx, Model model, const engine_assets::MaterialData& material,
    std::span<const engine_core::Rgba8Image> images) const {
    ShadowDrawModel d;
    // The one step that can fail comes first, so a bad material costs no geometry upload.
    d.material = ENGINE_TRY(material_bind_group(ctx, material_layout_, material_sampler_, material, images,
                                                "shadowed model material"));
    GpuGeometry g = upload_geometry<Vertex3d>(ctx, model.vertices, model.indices, "shadowed model");
    d.vertices = g.vertices;
    d.indices = g.indices;
    d.index_count = g.index_count;
    d.local_aabb = local_aabb_of(model.vertices);
    // Every call takes a fresh key, even for a material equal to an earlier one. Two drawables
    // share a key only through build_drawable_sharing_material().
    d.material_key = next_material_key();
    // Moved last, since the upload and the bounds above still read its vertices. The CPU lists are
    // kept because merge_batch() joins them again.
    d.model = std::move(model);
    return d;
}

// Uploads its own geometry but reuses the other drawable's material. No image is looked up, so
// there is no error to report and the result is returned plainly.
ShadowDrawModel ShadowedModelRenderer::build_drawable_sharing_material(const engine_gpu::GpuContext& ctx,
                                                                       Model model,
                                                                       const ShadowDrawModel& other) const {
    ShadowDrawModel d;
    GpuGeometry g = upload_geometry<Vertex3d>(ctx, model.vertices, model.indices, "shadowed model");
    d.vertices = g.vertices;
    d.indices = g.indices;
    d.index_count = g.index_count;
    d.local_aabb = local_aabb_of(model.vertices);
    // Group and key travel together: an equal key has to mean the same bind group, as
    // merge_batch() binds a single material for all its groups.
    d.material = other.material;
    d.material_key = other.material_key;
    d.model = std::move(model);
    return d;
}

ShadowBatch ShadowedModelRenderer::shadow_batch(const engine_gpu::GpuContext& ctx, const SceneObject& object,
                                                const Mat4& view_projection) const {
    // Two matrices back to back: view-projection in bytes 0 to 63, model in 64 to 127.
    std::array<std::byte, 128> globals{};
    std::memcpy(globals.data(), view_projection.data(), 64);
    std::memcpy(globals.data() + 64, object.model.data(), 64);
    // A buffer per object and pass. Queue writes take effect before the submitted commands run, so
    // one shared buffer rewritten between draws would show every draw the last matrix.
    const gpu::Buffer buffer = buffer_with(ctx, "shadow pass globals", globals, gpu::BufferUsage::UNIFORM);
    return {object.drawable->vertices, object.drawable->indices,
            ctx.device().create_bind_group(
                {"shadow pass globals", shadow_globals_layout_, {gpu::BindGroupEntry::of_buffer(0, buffer)}}),
            object.drawable->index_count};
}

LitBatch ShadowedModelRenderer::lit_batch(const engine_gpu::GpuContext& ctx,
                                          const SceneObject& object) const {
    // The batch holds geometry and the object's own group. It has no material in it, so whoever
    // records the draw binds that from the drawable, along with camera and light.
    const gpu::Buffer buffer =
        buffer_with(ctx, "shadowed model per-object", pack_object(object.model), gpu::BufferUsage::UNIFORM);
    return {
        object.drawable->vertices, object.drawable->indices,
        ctx.device().create_bind_group(
            {"shadowed model per-object", per_object_layout_, {gpu::BindGroupEntry::of_buffer(0, buffer)}}),
        object.drawable->index_count};
}

InstancedDraw ShadowedModelRenderer::instanced_draw(const engine_gpu::GpuContext& ctx,
                                                    const InstancedGroup& group) const {
    // Both streams come from the same instance list, so the depth passes and the colour pass can
    // draw the same count with either one. The depth stream is separate because those passes need
    // only the matrix.
    const auto depth = group.model_raws();
    const auto lit = group.lit_raws();
    return {
        group.drawable->vertices,
        group.drawable->indices,
        buffer_with(ctx, "instanced depth instances", std::as_bytes(std::span(depth)),
                    gpu::BufferUsage::VERTEX),
        buffer_with(ctx, "instanced lit instances", std::as_bytes(std::span(lit)), gpu::BufferUsage::VERTEX),
        group.drawable->material,
        group.drawable->index_count,
        static_cast<std::uint32_t>(group.instances.size())};
}

// Prepares a group for an indirect draw, whose instance count is read from a GPU buffer. With cull
// set, the count and the two instance streams are left for the compute pass to fill; without it
// they are complete on return and planes goes unused.
GpuInstancedDraw ShadowedModelRenderer::instanced_draw_gpu(const engine_gpu::GpuContext& ctx,
                                                           const InstancedGroup& group, bool cull,
                                                           const std::array<Vec4, 6>& planes,
                                                           bool multi_draw) const {
    const gpu::Device& device = ctx.device();
    const auto n = static_cast<std::uint32_t>(group.instances.size());
    GpuInstancedDraw d;
    d.vertices = group.drawable->vertices;
    d.indices = group.drawable->indices;
    d.material = group.drawable->material;
    d.multi_draw = multi_draw;
    // In the order an indexed indirect draw expects: index count, instance count, first index,
    // base vertex, first instance. For 300 instances the second value is 300 without culling and 0
    // with it, so a culled draw shows nothing until record_instance_cull() has run on the GPU.
    const IndirectArgs args{group.drawable->index_count, cull ? 0u : n, 0, 0, 0};
    // INDIRECT for the draw, STORAGE for the compute shader that writes the count, COPY_SRC so
    // that cull_counts() can copy it out.
    d.args = buffer_with(ctx, "instanced indirect args", std::as_bytes(std::span(&args, 1)),
                         gpu::BufferUsage::INDIRECT | gpu::BufferUsage::STORAGE | gpu::BufferUsage::COPY_SRC);
    const auto lit = group.lit_raws();
    if (cull) {
        const gpu::Buffer input = buffer_with(ctx, "instanced cull input", std::as_bytes(std::span(lit)),
                                              gpu::BufferUsage::STORAGE);
        // A buffer of size 0 cannot be bound; an empty group still gets one slot.
        const std::uint64_t slots = std::max<std::uint32_t>(n, 1);
        // Sized for the case that every instance is kept. The compute pass writes it as storage
        // and the draw then reads it as a vertex buffer, hence both usages.
        d.lit_instances = device.create_buffer({"instanced cull out lit", slots * sizeof(InstanceLitRaw),
                                                gpu::BufferUsage::STORAGE | gpu::BufferUsage::VERTEX});
        d.depth_instances =
            device.create_buffer({"instanced cull out model", slots * sizeof(InstanceModelRaw),
                                  gpu::BufferUsage::STORAGE | gpu::BufferUsage::VERTEX});
        // The box is in the mesh's own space, one for the whole group, so each instance's
        // transform has to be taken into account in the shader. n goes along because the output of
        // an empty group has one slot more than it has instances.
        const gpu::Buffer params = buffer_with(
            ctx, "instanced cull params", pack_cull_params(Frustum{planes}, group.drawable->local_aabb, n),
            gpu::BufferUsage::UNIFORM);
        // The group refers to the very buffers the draw will use, so the result needs no copy
        // after the dispatch.
        d.cull = device.create_bind_group(
            {"instanced cull",
             cull_layout_,
             {gpu::BindGroupEntry::of_buffer(0, params), gpu::BindGroupEntry::of_buffer(1, input),
              gpu::BindGroupEntry::of_buffer(2, d.lit_instances),
              gpu::BindGroupEntry::of_buffer(3, d.depth_instances),
              gpu::BindGroupEntry::of_buffer(4, d.args)}});
        d.workgroups = cull_workgroups(n);
    } else {
        // d.cull stays unset here, and record_instance_cull() takes that as the sign to leave this
        // draw alone.
        const auto depth = group.model_raws();
        d.lit_instances = buffer_with(ctx, "instanced indirect lit instances", std::as_bytes(std::span(lit)),
                                      gpu::BufferUsage::VERTEX);
        d.depth_instances = buffer_with(ctx, "instanced indirect depth instances",
                                        std::as_bytes(std::span(depth)), gpu::BufferUsage::VERTEX);
    }
    return d;
}

// Joins several groups into one set of buffers, so that one vertex, index and instance binding
// serves all their draws. The list must not be empty, and the groups must use the same material,
// because only the first one's is kept.
BatchedDraw ShadowedModelRenderer::merge_batch(const engine_gpu::GpuContext& ctx,
                                               std::span<const InstancedGroup* const> groups) const {
    std::vector<Vertex3d> vertices;
    std::vector<std::uint32_t> indices;
    std::vector<InstanceLitRaw> lit;
    std::vector<InstanceModelRaw> depth;
    // Indices are appended as they are, still counted from their own mesh's first vertex, so each
    // draw's arguments must supply the offsets. If the first group has 24 vertices, 36 indices and
    // 10 instances, the second needs base vertex 24, first index 36 and first instance 10.
    for (const InstancedGroup* g : groups) {
        const Model& m = g->drawable->model;
        vertices.insert(vertices.end(), m.vertices.begin(), m.vertices.end());
        indices.insert(indices.end(), m.indices.begin(), m.indices.end());
        // Both streams grow in the same group order, so one first-instance value fits either of
        // them.
        const auto l = g->lit_raws();
        const auto d = g->model_raws();
        lit.insert(lit.end(), l.begin(), l.end());
        depth.insert(depth.end(), d.begin(), d.end());
    }
    // Takes the same list in the same order as the loop above; a different order would pair
    // arguments with the wrong stretch of the buffers.
    const auto args = merged_indirect_args(groups);
    const GpuGeometry geometry = upload_geometry<Vertex3d>(ctx, vertices, indices, "batched instanced");
    // The argument buffer has neither STORAGE nor COPY_SRC: these counts are settled on the CPU
    // and no cull pass touches them. The last value is the number of argument records, one per
    // group.
    return {geometry.vertices,
            geometry.indices,
            buffer_with(ctx, "batched instanced lit instances", std::as_bytes(std::span(lit)),
                        gpu::BufferUsage::VERTEX),
            buffer_with(ctx, "batched instanced depth instances", std::as_bytes(std::span(depth)),
                        gpu::BufferUsage::VERTEX),
            buffer_with(ctx, "batched instanced indirect args", std::as_bytes(std::span(args)),
                        gpu::BufferUsage::INDIRECT),
            groups.front()->drawable->material,
            static_cast<std::uint32_t>(groups.size())};
}

// A smaller counterpart to the globals in shadow_batch(): the matrix of the light or camera alone,
// good for every instanced draw of a pass. Each cascade or view needs its own group.
gpu::BindGroup ShadowedModelRenderer::instanced_depth_globals(const engine_gpu::GpuContext& ctx,
                                                              const Mat4& view_projection) const {
    const gpu::Buffer buffer = buffer_with(
        ctx, "instanced depth globals", std::as_bytes(std::span(view_projection)), gpu::BufferUsage::UNIFORM);
    return ctx.device().create_bind_group(
        {"instanced depth globals", instanced_globals_layout_, {gpu::BindGroupEntry::of_buffer(0, buffer)}});
}

// Has to be recorded before the render passes that draw from these buffers, and outside any of
// them, since a compute pass cannot be opened inside a render pass.
void ShadowedModelRenderer::record_instance_cull(gpu::CommandEncoder& encoder,
                                                 std::span<const GpuInstancedDraw> draws) const {
    // Looks for work first, so a frame without culled draws gets no empty compute pass.
    bool any = false;
    for (const GpuInstancedDraw& d : draws) any = any || static_cast<bool>(d.cull);
    if (!any) return;
    gpu::ComputePassEncoder pass = encoder.begin_compute_pass({"instanced cull", std::nullopt});
    pass.set_pipeline(cull_);
    for (const GpuInstancedDraw& d : draws) {
        // Skips draws prepared without culling and those with nothing to dispatch. Their arguments
        // keep the count written at creation, which for a culled draw is 0.
        if (!d.cull || d.workgroups == 0) continue;
        pass.set_bind_group(0, d.cull);
        pass.dispatch_workgroups(d.workgroups);
    }
    pass.end();
}

// Runs the cull on its own and reports how many instances of each group survive. It creates all
// its buffers afresh and waits for results from the GPU, so it suits checks and statistics more
// than a frame loop.
std::vector<std::uint32_t> ShadowedModelRenderer::cull_counts(const engine_gpu::GpuContext& ctx,
                                                              const Mat4& view_projection,
                                                              std::span<const InstancedGroup> groups) const {
    const Frustum frustum = Frustum::from_view_projection(view_projection);
    std::vector<GpuInstancedDraw> draws;
    std::vector<gpu::Buffer> readbacks;
    for (const InstancedGroup& g : groups) {
        // An empty group adds no entry to the result. Groups of 5, 0 and 7 instances give two
        // counts, the second belonging to the third group, so a caller matching by index has to
        // skip empty ones too.
        if (g.instances.empty()) continue;
        draws.push_back(instanced_draw_gpu(ctx, g, true, frustum.planes));
        // A mappable buffer may combine MAP_READ only with COPY_DST, so the argument buffer cannot
        // be mapped itself and needs this copy.
        readbacks.push_back(
            ctx.device().create_buffer({"cull count readback", sizeof(IndirectArgs),
                                        gpu::BufferUsage::MAP_READ | gpu::BufferUsage::COPY_DST}));
    }
    if (draws.empty()) return {};
    gpu::CommandEncoder encoder = ctx.device().create_command_encoder("cull counts");
    record_instance_cull(encoder, draws);
    // The copies follow the compute pass in the same encoder, so they see the finished counts.
    // draws and readbacks were filled in step, which is why one index serves both.
    for (std::size_t i = 0; i < draws.size(); ++i)
        encoder.copy_buffer_to_buffer(draws[i].args, 0, readbacks[i], 0, sizeof(IndirectArgs));
    ctx.queue().submit(encoder.finish());
    std::vector<std::uint32_t> out;
    for (const gpu::Buffer& b : readbacks) {
        const auto bytes = ctx.read_mappable_buffer(b);
        // The instance count is the second u32 of the arguments, at byte 4, so at least 8 bytes
        // must have arrived. A failed read leaves 0 and still adds an entry, which keeps the later
        // counts in their places.
        std::uint32_t count = 0;
        // A lost device reads as nothing kept rather than as stale bytes.
        if (bytes && bytes->size() >= 8) std::memcpy(&count, bytes->data() + 4, 4);
        out.push_back(count);
    }
    return out;
}

}  // namespace engine_render
