// The shadowed renderer's frames: the scene with its instanced paths, foliage, cascaded shadows
// and see-through objects. Each call writes the shared uniforms and submits one command buffer.

#include <cstring>

#include "engine/render/2d/gpu_util.hpp"
#include "engine/render/3d/cascade_shadow.hpp"
#include "engine/render/3d/frame_passes.hpp"
#include "engine/render/3d/model_shadow.hpp"

namespace engine_render {
namespace {

namespace gpu = platform_gpu;

// An empty buffer cannot be bound, so drawables without indices draw nothing.
bool drawable(const SceneObject& o) {
    // The pointer is dereferenced unchecked, so each object handed to a draw call must carry a
    // valid drawable.
    return o.drawable->index_count > 0;
}
// A group needs both instances and indices. This one test decides what enters the plain list and
// what is passed on to the GPU-driven lists, so the two always cover the same groups.
bool drawable(const InstancedGroup& g) {
    return !g.instances.empty() && g.drawable->index_count > 0;
}

// The group index is a parameter because the depth pipelines take their per-object matrix at group
// 0, while the lit pipelines keep the camera there and take per-object data at group 1.
void draw_batch(gpu::RenderPassEncoder& pass, std::uint32_t group, const gpu::BindGroup& bind_group,
                const gpu::Buffer& vertices, const gpu::Buffer& indices, std::uint32_t index_count) {
    pass.set_bind_group(group, bind_group);
    pass.set_vertex_buffer(0, vertices);
    pass.set_index_buffer(indices, gpu::IndexFormat::Uint32);
    // No instance count is passed: this helper draws one object per call, unlike the instanced
    // recorders below.
    pass.draw_indexed(index_count);
}

// The instanced draws of one frame on the path the options chose.
struct InstancedPaths {
    // Filled before any option is looked at, so it is complete even when one of the GPU lists is
    // used for the other passes.
    std::vector<InstancedDraw> plain;  // every non-empty group: the shadow pass always reads these
    // Filled when use_gpu is set and otherwise left empty, which also leaves the cull step with an
    // empty list.
    std::vector<GpuInstancedDraw> gpu_driven;
    std::vector<BatchedDraw> batched;
    // At most one of these two flags is set. With both false, record() falls back to the plain
    // list.
    bool use_gpu = false;
    bool use_batched = false;

    // Testing the plain list is enough, since the other two lists are built from the same
    // non-empty groups.
    bool any() const { return !plain.empty(); }

    // Depth streams for the prepass, lit streams for the colour pass; `material` sets group 2.
    void record(gpu::RenderPassEncoder& pass, bool lit) const {
        // The same three-way choice serves the prepass and the colour pass, so both passes draw
        // the same instances and the occlusion matches the picture.
        if (use_batched) {
            for (const BatchedDraw& b : batched) {
                if (lit) pass.set_bind_group(2, b.material);
                pass.set_vertex_buffer(0, b.vertices);
                // Slot 1 carries the per-instance stream. It must suit the pipeline the caller has
                // already set: depth data for the prepass, lit data for the colour pass.
                pass.set_vertex_buffer(1, lit ? b.lit_instances : b.depth_instances);
                pass.set_index_buffer(b.indices, gpu::IndexFormat::Uint32);
                // One call issues draw_count commands read from the start of the argument buffer,
                // so the merged meshes share a single vertex, index and material binding.
                pass.multi_draw_indexed_indirect(b.args, 0, b.draw_count);
            }
        } else if (use_gpu) {
            // The instance count is absent here because it comes from the indirect arguments,
            // which the cull step recorded earlier in the frame can lower.
            for (const GpuInstancedDraw& g : gpu_driven) {
                if (lit) pass.set_bind_group(2, g.material);
                pass.set_vertex_buffer(0, g.vertices);
                pass.set_vertex_buffer(1, lit ? g.lit_instances : g.depth_instances);
                pass.set_index_buffer(g.indices, gpu::IndexFormat::Uint32);
                // Both branches read one command at offset 0 of the same buffer; the flag changes
                // which GPU call is used, not what is drawn.
                if (g.multi_draw)
                    pass.multi_draw_indexed_indirect(g.args, 0, 1);
                else
                    pass.draw_indexed_indirect(g.args, 0);
            }
        } else {
            record_plain(pass, lit);
        }
    }
    // Kept apart from record() so that the shadow pass can ask for the full instance list whatever
    // path the flags select.
    void record_plain(gpu::RenderPassEncoder& pass, bool lit) const {
        for (const InstancedDraw& d : plain) {
            if (lit) pass.set_bind_group(2, d.material);
            pass.set_vertex_buffer(0, d.vertices);
            pass.set_vertex_buffer(1, lit ? d.lit_instances : d.depth_instances);
            pass.set_index_buffer(d.indices, gpu::IndexFormat::Uint32);
            // The instance count comes from the CPU, so nothing is culled on this path.
            pass.draw_indexed(d.index_count, d.instance_count);
        }
    }
};

}  // namespace

// These buffers belong to the renderer and are shared by its draw calls. Queue writes take effect
// before the next submit, so each draw must write its values before it submits, and they stay in
// place until another call replaces them.
void ShadowedModelRenderer::write_frame_uniforms(const engine_gpu::GpuContext& ctx,
                                                 const Mat4& view_projection,
                                                 const Mat4& light_view_projection, Float3 eye,
                                                 const Sun& sun, const SkyEnvironment& environment) const {
    gpu_util::write_matrix(ctx, camera_buffer_, view_projection);
    gpu_util::write_matrix(ctx, light_space_buffer_, light_view_projection);
    ctx.queue().write_buffer(light_buffer_, 0, pack_lighting(sun, eye, environment));
}

// Built anew for each draw because the shadow map and the occlusion view can differ from call to
// call. The binding numbers have to agree with light_layout_ and with the shaders that read them.
gpu::BindGroup ShadowedModelRenderer::light_group(const engine_gpu::GpuContext& ctx, const char* label,
                                                  const engine_gpu::ShadowMap& shadow_map,
                                                  const gpu::TextureView& occlusion) const {
    return ctx.device().create_bind_group(
        {label,
         light_layout_,
         {gpu::BindGroupEntry::of_buffer(0, light_buffer_),
          gpu::BindGroupEntry::of_buffer(1, light_space_buffer_),
          gpu::BindGroupEntry::of_view(2, shadow_map.view),
          gpu::BindGroupEntry::of_sampler(3, shadow_map.sampler), gpu::BindGroupEntry::of_view(4, occlusion),
          gpu::BindGroupEntry::of_sampler(5, ao_sampler_),
          gpu::BindGroupEntry::of_buffer(6, extra_lights_buffer_)}});
}

void ShadowedModelRenderer::draw_scene(const engine_gpu::GpuContext& ctx,
                                       const engine_gpu::RenderTarget& target,
                                       const engine_gpu::ShadowMap& shadow_map, const Mat4& view_projection,
                                       Float3 eye, std::span<const SceneObject> objects,
                                       std::span<const SceneObject> casters,
                                       std::span<const InstancedGroup> instanced, const Sun& sun,
                                       const SkyEnvironment& environment) const {
    // An empty light list and no options select the plain instanced path without extra lights.
    draw_scene_inner(ctx, target, shadow_map, view_projection, eye, objects, casters, instanced, sun, {},
                     environment, std::nullopt);
}

void ShadowedModelRenderer::draw_scene_with_lights(
    const engine_gpu::GpuContext& ctx, const engine_gpu::RenderTarget& target,
    const engine_gpu::ShadowMap& shadow_map, const Mat4& view_projection, Float3 eye,
    std::span<const SceneObject> objects, std::span<const SceneObject> casters,
    std::span<const InstancedGroup> instanced, const Sun& sun, std::span<const PointLight> lights,
    const SkyEnvironment& environment) const {
    // Having no options keeps the instanced groups on the plain path; the lights are the sole
    // difference from draw_scene.
    draw_scene_inner(ctx, target, shadow_map, view_projection, eye, objects, casters, instanced, sun, lights,
                     environment, std::nullopt);
}

void ShadowedModelRenderer::draw_scene_gpu_driven(
    const engine_gpu::GpuContext& ctx, const engine_gpu::RenderTarget& target,
    const engine_gpu::ShadowMap& shadow_map, const Mat4& view_projection, Float3 eye,
    std::span<const SceneObject> objects, std::span<const SceneObject> casters,
    std::span<const InstancedGroup> instanced, const Sun& sun, const SkyEnvironment& environment,
    GpuDrivenOptions options) const {
    // Passing options, even with every flag false, is what moves the instanced groups onto
    // indirect draws.
    draw_scene_inner(ctx, target, shadow_map, view_projection, eye, objects, casters, instanced, sun, {},
                     environment, options);
}

void ShadowedModelRenderer::draw_scene_gpu_driven_with_lights(
    const engine_gpu::GpuContext& ctx, const engine_gpu::RenderTarget& target,
    const engine_gpu::ShadowMap& shadow_map, const Mat4& view_projection, Float3 eye,
    std::span<const SceneObject> objects, std::span<const SceneObject> casters,
    std::span<const InstancedGroup> instanced, const Sun& sun, std::span<const PointLight> lights,
    const SkyEnvironment& environment, GpuDrivenOptions options) const {
    draw_scene_inner(ctx, target, shadow_map, view_projection, eye, objects, casters, instanced, sun, lights,
                     environment, options);
}

// All four public scene calls end here. Uniforms are written and batches built first, then the
// passes are recorded in the order their results are needed: instance cull, occlusion prepass,
// shadow map, colour. A single submit closes the frame.
void ShadowedModelRenderer::draw_scene_inner(
    const engine_gpu::GpuContext& ctx, const engine_gpu::RenderTarget& target,
    const engine_gpu::ShadowMap& shadow_map, const Mat4& view_projection, Float3 eye,
    std::span<const SceneObject> objects, std::span<const SceneObject> casters,
    std::span<const InstancedGroup> instanced, const Sun& sun, std::span<const PointLight> lights,
    const SkyEnvironment& environment, std::optional<GpuDrivenOptions> options) const {
    // Written even when the list is empty, because the buffer would otherwise still hold the
    // lights of an earlier call.
    ctx.queue().write_buffer(extra_lights_buffer_, 0, pack_extra_lights(lights));
    // The fit looks at objects and instanced groups but not at casters, so a caster found in
    // neither does not widen the area the shadow map covers.
    const Mat4 light_vp = fit_light_view_projection_including_instanced(objects, instanced, sun.direction);
    std::optional<SsaoTargets> occlusion;
    // Sized to the target and created for this frame alone, so a resized target needs no extra
    // handling.
    if (environment.ssao) occlusion = SsaoTargets(ctx, target.width(), target.height());
    write_frame_uniforms(ctx, view_projection, light_vp, eye, sun, environment);
    if (environment.sky) sky_->write(ctx, view_projection, eye, sun.direction, environment);
    // Binding 4 needs a view in either case, so white_ao_ fills it when there is no occlusion
    // result, and one layout and pipeline serve both settings.
    const gpu::BindGroup light =
        light_group(ctx, "shadowed model light", shadow_map, occlusion ? occlusion->blurred : white_ao_);

    const Frustum frustum = Frustum::from_view_projection(view_projection);
    // Holds pointers into the caller's span, which therefore has to stay unchanged until the call
    // returns.
    std::vector<const SceneObject*> visible;
    for (const SceneObject& o : objects)
        if (drawable(o) && frustum.intersects_aabb(object_world_aabb(o))) visible.push_back(&o);

    // Casters skip the frustum test on purpose: an object outside the picture can still throw its
    // shadow on ground inside it.
    std::vector<ShadowBatch> caster_batches;
    for (const SceneObject& c : casters)
        if (drawable(c)) caster_batches.push_back(shadow_batch(ctx, c, light_vp));
    // lit[i] belongs to visible[i]. The colour pass walks both by one index, so neither may be
    // filtered or reordered alone.
    std::vector<LitBatch> lit;
    for (const SceneObject* o : visible) lit.push_back(lit_batch(ctx, *o));
    // shadow_batch is used with the camera's matrix in place of the light's, which yields the
    // depth-only draws as seen from the eye.
    std::vector<ShadowBatch> prepass;
    if (occlusion)
        for (const SceneObject* o : visible) prepass.push_back(shadow_batch(ctx, *o, view_projection));

    // Collected for the GPU-driven paths as well, because the shadow pass reads the plain list in
    // each case.
    InstancedPaths paths;
    for (const InstancedGroup& g : instanced)
        if (drawable(g)) paths.plain.push_back(instanced_draw(ctx, g));
    // Instanced depth draws share one matrix per pass instead of one per object: the light's for
    // the shadow map, the camera's for the prepass. The camera's is made only when that prepass
    // will run.
    gpu::BindGroup light_globals, camera_globals;
    if (paths.any()) {
        light_globals = instanced_depth_globals(ctx, light_vp);
        if (occlusion) camera_globals = instanced_depth_globals(ctx, view_projection);
    }
    if (options && paths.any()) {
        // Repeats the filter used for the plain list, so the helpers below never receive an empty
        // group or a mesh without indices.
        std::vector<InstancedGroup> kept;
        for (const InstancedGroup& g : instanced)
            if (drawable(g)) kept.push_back(g);
        // Merged draws need indirect commands with a non-zero first instance, an optional device
        // feature. Without it a request for batching falls through to one indirect draw per group,
        // and cull and multi_draw then apply. When batching does run, neither of those two options
        // is passed on.
        if (options->batch && ctx.supports_indirect_first_instance()) {
            paths.use_batched = true;
            for (const auto& list : batched_instanced_draws(kept))
                paths.batched.push_back(merge_batch(ctx, list));
        } else {
            paths.use_gpu = true;
            for (const InstancedGroup& g : kept)
                paths.gpu_driven.push_back(
                    instanced_draw_gpu(ctx, g, options->cull, frustum.planes, options->multi_draw));
        }
    }

    FramePasses frame(ctx, "shadowed model");
    // Has to be recorded before the render passes, since their indirect draws read the arguments
    // this step produces. On the plain and batched paths the list is empty.
    record_instance_cull(frame.encoder(), paths.gpu_driven);

    // Comes before the colour pass, which samples the blurred result through the light bind group.
    if (occlusion)
        frame.occlusion_prepass("ssao depth prepass", *ssao_, *occlusion, view_projection, eye,
                                [&](gpu::RenderPassEncoder& pass) {
                                    pass.set_pipeline(ssao_prepass_);
                                    for (const ShadowBatch& b : prepass)
                                        draw_batch(pass, 0, b.globals, b.vertices, b.indices, b.index_count);
                                    if (paths.any()) {
                                        // The loop above leaves the last object's matrix in group
                                        // 0, so the shared camera matrix is bound again after the
                                        // pipeline changes.
                                        pass.set_pipeline(instanced_prepass_);
                                        pass.set_bind_group(0, camera_globals);
                                        paths.record(pass, false);
                                    }
                                });
    // Comes before the colour pass, which samples this map. It is recorded even if there are no
    // casters or instances.
    frame.depth("shadow", shadow_map.view, [&](gpu::RenderPassEncoder& pass) {
        pass.set_pipeline(shadow_);
        for (const ShadowBatch& b : caster_batches)
            draw_batch(pass, 0, b.globals, b.vertices, b.indices, b.index_count);
        if (paths.any()) {
            // The GPU cull is against the camera: the light sees every instance.
            pass.set_pipeline(instanced_shadow_);
            pass.set_bind_group(0, light_globals);
            paths.record_plain(pass, false);
        }
    });
    frame.main("main3d", target, environment.clear_color, environment.sky ? &*sky_ : nullptr,
               [&](gpu::RenderPassEncoder& pass) {
                   pass.set_pipeline(main_);
                   pass.set_bind_group(0, camera_group_);
                   pass.set_bind_group(3, light);
                   for (std::size_t i = 0; i < visible.size(); ++i) {
                       // The material goes in group 2 and the per-object data in group 1, while
                       // groups 0 and 3 stay as bound above for the whole loop.
                       pass.set_bind_group(2, visible[i]->drawable->material);
                       draw_batch(pass, 1, lit[i].per_object, lit[i].vertices, lit[i].indices,
                                  lit[i].index_count);
                   }
                   if (paths.any()) {
                       pass.set_pipeline(instanced_main_);
                       pass.set_bind_group(0, camera_group_);
                       pass.set_bind_group(3, light);
                       paths.record(pass, true);
                   }
               });
    frame.submit();
}

// Adds wind-blown plants to a picture that is already in the target. The shadow map is read but
// not redrawn, so the plants receive shadows here without casting them.
void ShadowedModelRenderer::draw_foliage(const engine_gpu::GpuContext& ctx,
                                         const engine_gpu::RenderTarget& target,
                                         const engine_gpu::ShadowMap& shadow_map, const Mat4& view_projection,
                                         Float3 eye, std::span<const SceneObject> objects,
                                         std::span<const InstancedGroup> instanced,
                                         std::span<const FoliagePair> foliage, const WindState& wind,
                                         float time, const Sun& sun,
                                         const SkyEnvironment& environment) const {
    bool any = false;
    for (const FoliagePair& p : foliage) any = any || (!p.second.empty() && p.first->index_count > 0);
    // Leaves before any uniform write or submit, so a call with nothing to draw does not touch the
    // target or the shared buffers.
    if (!any) return;
    const gpu::Device& device = ctx.device();
    // Shadow lookups line up only if this matrix equals the one the map was drawn with. Pass the
    // same objects, instanced groups and sun as in the scene call that filled the map.
    const Mat4 light_vp = fit_light_view_projection_including_instanced(objects, instanced, sun.direction);
    write_frame_uniforms(ctx, view_projection, light_vp, eye, sun, environment);
    const gpu::Buffer wind_buffer =
        device.create_buffer_init("foliage wind", pack_wind(wind, time), gpu::BufferUsage::UNIFORM);
    const gpu::BindGroup wind_group = device.create_bind_group(
        {"foliage wind", wind_layout_, {gpu::BindGroupEntry::of_buffer(0, wind_buffer)}});
    // No occlusion prepass runs for foliage, so white_ao_ is bound whatever environment.ssao says.
    const gpu::BindGroup light = light_group(ctx, "foliage light", shadow_map, white_ao_);
    struct FoliageBatch {
        const ShadowDrawModel* drawable;
        // The batch keeps the instance buffer it created until the frame has been submitted.
        gpu::Buffer instances;
        std::uint32_t count;
    };
    std::vector<FoliageBatch> batches;
    for (const FoliagePair& p : foliage) {
        // The early return above needs just one drawable pair, so the others must still be checked
        // one by one.
        if (p.second.empty() || p.first->index_count == 0) continue;
        // The instances are uploaded byte for byte, so the memory layout of the foliage instance
        // struct must match the vertex layout of the foliage pipeline.
        batches.push_back({p.first,
                           device.create_buffer_init("foliage instances", std::as_bytes(std::span(p.second)),
                                                     gpu::BufferUsage::VERTEX),
                           static_cast<std::uint32_t>(p.second.size())});
    }
    FramePasses frame(ctx, "foliage");
    // No clear colour and no sky: the pass continues on the existing picture.
    frame.main("foliage", target, std::nullopt, nullptr, [&](gpu::RenderPassEncoder& pass) {
        pass.set_pipeline(foliage_);
        pass.set_bind_group(0, camera_group_);
        // Group 1 holds the wind here, not per-object data as in the scene pass; placement comes
        // from the instance stream in slot 1.
        pass.set_bind_group(1, wind_group);
        pass.set_bind_group(3, light);
        for (const FoliageBatch& b : batches) {
            pass.set_bind_group(2, b.drawable->material);
            pass.set_vertex_buffer(0, b.drawable->vertices);
            pass.set_vertex_buffer(1, b.instances);
            pass.set_index_buffer(b.drawable->indices, gpu::IndexFormat::Uint32);
            pass.draw_indexed(b.drawable->index_count, b.count);
        }
    });
    frame.submit();
}

// Shadows come from several maps, each fitted to a slice of the view between neighbouring splits.
// This path takes no instanced groups and no extra lights.
void ShadowedModelRenderer::draw_scene_cascaded(const engine_gpu::GpuContext& ctx,
                                                const engine_gpu::RenderTarget& target,
                                                const CascadeShadowMaps& maps, const Mat4& view_projection,
                                                Float3 eye, std::span<const SceneObject> objects,
                                                std::span<const SceneObject> casters, const Sun& sun,
                                                std::span<const float> splits,
                                                const SkyEnvironment& environment) const {
    const gpu::Device& device = ctx.device();
    std::vector<Mat4> cascades =
        fit_cascade_light_view_projections(view_projection, objects, {}, sun.direction, splits);
    // Each cascade needs its own layer. With maps.count at 2 and four fitted cascades, the last
    // two are dropped, which keeps maps.layers[i] in range in the pass loop below.
    if (cascades.size() > maps.count) cascades.resize(maps.count);
    gpu_util::write_matrix(ctx, camera_buffer_, view_projection);
    ctx.queue().write_buffer(light_buffer_, 0, pack_lighting(sun, eye, environment));
    // The cascade matrices replace the single light matrix, so light_space_buffer_ is left alone
    // and write_frame_uniforms is not used. An empty list is written too, so matrices from an
    // earlier frame do not linger.
    ctx.queue().write_buffer(cascades_buffer_, 0, pack_cascades(cascades));
    if (environment.sky) sky_->write(ctx, view_projection, eye, sun.direction, environment);
    std::optional<SsaoTargets> occlusion;
    if (environment.ssao) occlusion = SsaoTargets(ctx, target.width(), target.height());
    // Uses its own layout: bindings 1 and 2 hold the matrix list and the layered map, and there is
    // no binding 6 for extra lights.
    const gpu::BindGroup light = device.create_bind_group(
        {"cascaded model light",
         cascade_light_layout_,
         {gpu::BindGroupEntry::of_buffer(0, light_buffer_),
          gpu::BindGroupEntry::of_buffer(1, cascades_buffer_), gpu::BindGroupEntry::of_view(2, maps.array),
          gpu::BindGroupEntry::of_sampler(3, maps.sampler),
          gpu::BindGroupEntry::of_view(4, occlusion ? occlusion->blurred : white_ao_),
          gpu::BindGroupEntry::of_sampler(5, ao_sampler_)}});

    const Frustum frustum = Frustum::from_view_projection(view_projection);
    std::vector<const SceneObject*> visible;
    for (const SceneObject& o : objects)
        if (drawable(o) && frustum.intersects_aabb(object_world_aabb(o))) visible.push_back(&o);
    std::vector<LitBatch> lit;
    for (const SceneObject* o : visible) lit.push_back(lit_batch(ctx, *o));
    // A shadow batch is tied to one light matrix, so each caster gets one per cascade: four
    // cascades and six drawable casters make 24 batches.
    std::vector<std::vector<ShadowBatch>> cascade_batches(cascades.size());
    for (std::size_t i = 0; i < cascades.size(); ++i)
        for (const SceneObject& c : casters)
            if (drawable(c)) cascade_batches[i].push_back(shadow_batch(ctx, c, cascades[i]));
    std::vector<ShadowBatch> prepass;
    if (occlusion)
        for (const SceneObject* o : visible) prepass.push_back(shadow_batch(ctx, *o, view_projection));

    FramePasses frame(ctx, "cascaded model");
    if (occlusion)
        frame.occlusion_prepass("cascaded ssao depth prepass", *ssao_, *occlusion, view_projection, eye,
                                [&](gpu::RenderPassEncoder& pass) {
                                    pass.set_pipeline(ssao_prepass_);
                                    for (const ShadowBatch& b : prepass)
                                        draw_batch(pass, 0, b.globals, b.vertices, b.indices, b.index_count);
                                });
    // One depth pass per cascade, each into its own layer. With no cascades the loop records
    // nothing and the frame has no shadow pass.
    for (std::size_t i = 0; i < cascades.size(); ++i)
        frame.depth("cascade shadow", maps.layers[i], [&](gpu::RenderPassEncoder& pass) {
            pass.set_pipeline(shadow_);
            for (const ShadowBatch& b : cascade_batches[i])
                draw_batch(pass, 0, b.globals, b.vertices, b.indices, b.index_count);
        });
    frame.main("cascaded main3d", target, environment.clear_color, environment.sky ? &*sky_ : nullptr,
               [&](gpu::RenderPassEncoder& pass) {
                   pass.set_pipeline(cascaded_main_);
                   pass.set_bind_group(0, camera_group_);
                   pass.set_bind_group(3, light);
                   for (std::size_t i = 0; i < visible.size(); ++i) {
                       pass.set_bind_group(2, visible[i]->drawable->material);
                       draw_batch(pass, 1, lit[i].per_object, lit[i].vertices, lit[i].indices,
                                  lit[i].index_count);
                   }
               });
    frame.submit();
}

// Blends see-through objects over a finished opaque picture. They are absent from the casters and
// no shadow pass runs here, so they receive shadows but throw none.
void ShadowedModelRenderer::draw_transparent(
    const engine_gpu::GpuContext& ctx, const engine_gpu::RenderTarget& target,
    const engine_gpu::ShadowMap& shadow_map, const Mat4& view_projection, Float3 eye,
    std::span<const SceneObject> objects, std::span<const SceneObject> casters, const Sun& sun,
    std::span<const PointLight> lights, const SkyEnvironment& environment) const {
    if (objects.empty()) return;
    // Fitted to the casters, not to the see-through objects, because it has to reproduce the
    // matrix behind the existing shadow map.
    const Mat4 light_vp = fit_light_view_projection_including_instanced(casters, {}, sun.direction);
    write_frame_uniforms(ctx, view_projection, light_vp, eye, sun, environment);
    ctx.queue().write_buffer(extra_lights_buffer_, 0, pack_extra_lights(lights));
    const gpu::BindGroup light = light_group(ctx, "transparent light", shadow_map, white_ao_);
    std::vector<const SceneObject*> sorted;
    std::vector<LitBatch> lit;
    // Blending depends on order, so the farthest object comes first. Objects without indices are
    // skipped before either list grows, which keeps sorted[i] and lit[i] in step.
    for (std::size_t i : transparent_draw_order(objects, eye)) {
        if (!drawable(objects[i])) continue;
        sorted.push_back(&objects[i]);
        lit.push_back(lit_batch(ctx, objects[i]));
    }
    FramePasses frame(ctx, "transparent main3d");
    // Without a clear colour or sky the opaque picture stays and shows through.
    frame.main("transparent main3d", target, std::nullopt, nullptr, [&](gpu::RenderPassEncoder& pass) {
        pass.set_pipeline(transparent_);
        pass.set_bind_group(0, camera_group_);
        pass.set_bind_group(3, light);
        for (std::size_t i = 0; i < sorted.size(); ++i) {
            pass.set_bind_group(2, sorted[i]->drawable->material);
            draw_batch(pass, 1, lit[i].per_object, lit[i].vertices, lit[i].indices, lit[i].index_count);
        }
    });
    frame.submit();
}

}  // namespace engine_render
