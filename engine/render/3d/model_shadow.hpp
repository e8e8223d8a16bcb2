#pragma once
// The main 3D renderer: metallic-roughness models under one sun with a directional shadow map,
// ambient occlusion, up to eight extra point or spot lights, instanced groups (plain, culled on
// the GPU, or merged per material into multi-draws), wind-swayed foliage, cascaded shadows and
// see-through objects blended back to front.
//
//     ShadowedModelRenderer r = ShadowedModelRenderer(ctx, false);
//     ShadowDrawModel cube = ENGINE_TRY(r.build_drawable(ctx, Model::cube(), material, {}));
//     std::vector<SceneObject> objects{{model_matrix, &cube}};
//     r.draw_scene(ctx, target, shadow_map, vp, eye, objects, objects, groups, sun, environment);
//     r.draw_foliage(ctx, target, shadow_map, vp, eye, objects, groups, foliage, wind, time, sun,
//     environment);
//
// The shadow map's light view is fitted every frame around every vertex drawn; the colour and
// occlusion passes skip objects whose box lies outside the camera, the shadow pass draws every
// caster, since an object out of view can still shade what is in view. Each draw writes the
// renderer's shared uniforms and submits one command buffer before returning.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/assets/model_data.hpp"
#include "engine/core/error.hpp"
#include "engine/core/image.hpp"
#include "engine/core/math.hpp"
#include "engine/gpu/context.hpp"
#include "engine/gpu/shadow.hpp"
#include "engine/gpu/target.hpp"
#include "engine/render/3d/matrix3d.hpp"
#include "engine/render/3d/model.hpp"
#include "engine/render/3d/model_lit.hpp"
#include "engine/render/3d/scene3d.hpp"
#include "engine/render/3d/sky.hpp"
#include "engine/render/3d/ssao.hpp"
#include "platform/gpu/gpu.hpp"

namespace engine_render {

struct CascadeShadowMaps;

inline constexpr float SHADOW_BIAS = 0.0015f;
inline constexpr std::uint32_t MAX_EXTRA_LIGHTS = 8;
inline constexpr std::size_t LIGHTING_BYTES = 80;
inline constexpr std::size_t EXTRA_LIGHTS_BYTES = 528;
inline constexpr std::size_t MATERIAL_BYTES = 48;
inline constexpr std::size_t CULL_PARAMS_BYTES = 144;
inline constexpr std::size_t WIND_BYTES = 32;
inline constexpr std::uint32_t CULL_WORKGROUP_SIZE = 64;

struct Aabb {
    Float3 min{0.0f, 0.0f, 0.0f};
    Float3 max{0.0f, 0.0f, 0.0f};
    bool operator==(const Aabb&) const = default;
};

// One uploaded drawable. Its material never changes after creation; drawables that share a
// material carry the same key.
struct ShadowDrawModel {
    Model model;  // kept for light fitting, bounds and batching
    platform_gpu::BindGroup material;
    std::uint64_t material_key = 0;
    platform_gpu::Buffer vertices;
    platform_gpu::Buffer indices;  // u32
    Aabb local_aabb;
    std::uint32_t index_count = 0;
};

// `drawable` must outlive the frame it is drawn in.
struct SceneObject {
    Mat4 model{};
    const ShadowDrawModel* drawable = nullptr;
};

struct InstanceModelRaw {
    Mat4 model{};
};
static_assert(sizeof(InstanceModelRaw) == 64);

struct InstanceLitRaw {
    Mat4 model{};
    engine_core::NormalColumns normal{};
};
static_assert(sizeof(InstanceLitRaw) == 112);

struct InstancedGroup {
    std::vector<Mat4> instances;
    const ShadowDrawModel* drawable = nullptr;

    std::vector<InstanceModelRaw> model_raws() const;
    std::vector<InstanceLitRaw> lit_raws() const;
};

// The five words of an indexed indirect draw.
struct IndirectArgs {
    std::uint32_t index_count = 0;
    std::uint32_t instance_count = 0;
    std::uint32_t first_index = 0;
    std::int32_t base_vertex = 0;
    std::uint32_t first_instance = 0;
    bool operator==(const IndirectArgs&) const = default;
};
static_assert(sizeof(IndirectArgs) == 20);

// One plant: placed at its foot, turned about +y, scaled, then bent by the wind on the GPU.
struct FoliageInstanceRaw {
    Float3 base{0.0f, 0.0f, 0.0f};
    float yaw = 0.0f;
    float scale = 1.0f;
    float sway = 0.0f;
    float phase = 0.0f;
    float unused = 0.0f;
};
static_assert(sizeof(FoliageInstanceRaw) == 32);

using FoliagePair = std::pair<const ShadowDrawModel*, std::vector<FoliageInstanceRaw>>;

// Six planes (nx, ny, nz, d), normals pointing inwards, in the order left, right, bottom, top,
// near, far; a point is inside a plane when n . p + d >= 0.
struct Frustum {
    std::array<Vec4, 6> planes{};

    static Frustum from_view_projection(const Mat4& view_projection);
    // False only when the box lies wholly outside one plane, so boxes near an edge may pass.
    bool intersects_aabb(const Aabb& box) const;
};

Aabb local_aabb_of(std::span<const Vertex3d> vertices);
Aabb object_world_aabb(const SceneObject& object);
// Over every world-space vertex; (-1, -1, -1)-(1, 1, 1) when there is none.
Aabb scene_aabb(std::span<const SceneObject> objects);
Aabb scene_aabb_including_instanced(std::span<const SceneObject> objects,
                                    std::span<const InstancedGroup> groups);
// An orthographic view along the sun that holds the whole scene box with a small margin.
Mat4 fit_light_view_projection(std::span<const SceneObject> objects, Float3 sun_direction);
Mat4 fit_light_view_projection_including_instanced(std::span<const SceneObject> objects,
                                                   std::span<const InstancedGroup> groups,
                                                   Float3 sun_direction);
// The same fit around a given world box.
Mat4 fit_light_to_box(const Aabb& box, Float3 sun_direction);
// The right-handed look-at from `eye` toward `centre` and the orthographic projection with
// depth 0 at `near` and 1 at `far`, shared by the single and the cascaded fit.
Mat4 light_look_at(Float3 eye, Float3 centre, Float3 up);
Mat4 orthographic_projection(float left, float right, float bottom, float top, float near, float far);

// The uniform records, as the shaders read them.
std::array<std::byte, LIGHTING_BYTES> pack_lighting(const Sun& sun, Float3 eye,
                                                    const SkyEnvironment& environment);
// The first eight lights; the cosines of the half-angles are taken here.
std::array<std::byte, EXTRA_LIGHTS_BYTES> pack_extra_lights(std::span<const PointLight> lights);
std::array<std::byte, MATERIAL_BYTES> pack_material(const engine_assets::MaterialData& material);
// The material group of a lit model (see `material_layout`): its textures, or the neutral ones
// where it has none, and its packed uniform; both the group and its buffer carry the label.
engine_core::Result<platform_gpu::BindGroup> material_bind_group(
    const engine_gpu::GpuContext& ctx, const platform_gpu::BindGroupLayout& layout,
    const platform_gpu::Sampler& sampler, const engine_assets::MaterialData& material,
    std::span<const engine_core::Rgba8Image> images, const std::string& label);
// The box widened by this on every side before the GPU test, so boxes that touch a plane stay.
float cull_margin(const Aabb& local);
std::array<std::byte, CULL_PARAMS_BYTES> pack_cull_params(const Frustum& frustum, const Aabb& local,
                                                          std::uint32_t count);
std::array<std::byte, WIND_BYTES> pack_wind(const WindState& wind, float time);
constexpr std::uint32_t cull_workgroups(std::uint32_t instances) {
    return (instances + CULL_WORKGROUP_SIZE - 1) / CULL_WORKGROUP_SIZE;
}

// The indirect records of groups merged into one geometry and one instance stream, in order.
std::vector<IndirectArgs> merged_indirect_args(std::span<const InstancedGroup* const> groups);
// The non-empty groups collected by material key, lists in first-appearance order of the key.
std::vector<std::vector<const InstancedGroup*>> batched_instanced_draws(
    std::span<const InstancedGroup> groups);
// Per material key among non-empty groups, first appearance first: how many groups carry it.
std::vector<std::uint32_t> batched_draw_calls(std::span<const InstancedGroup> groups);
// Indices of `objects` farthest first by the squared distance of their box centres to the eye;
// ties keep their given order.
std::vector<std::size_t> transparent_draw_order(std::span<const SceneObject> objects, Float3 eye);

// Only for the GPU-driven path. `batch` is taken only on devices with indirect first instance.
struct GpuDrivenOptions {
    bool cull = false;
    bool multi_draw = false;
    bool batch = false;
};

// Per-frame records; each holds what its draws bind and is dropped with the frame.
struct ShadowBatch {
    platform_gpu::Buffer vertices;
    platform_gpu::Buffer indices;
    platform_gpu::BindGroup globals;
    std::uint32_t index_count = 0;
};
struct LitBatch {
    platform_gpu::Buffer vertices;
    platform_gpu::Buffer indices;
    platform_gpu::BindGroup per_object;
    std::uint32_t index_count = 0;
};
struct InstancedDraw {
    platform_gpu::Buffer vertices;
    platform_gpu::Buffer indices;
    platform_gpu::Buffer depth_instances;
    platform_gpu::Buffer lit_instances;
    platform_gpu::BindGroup material;
    std::uint32_t index_count = 0;
    std::uint32_t instance_count = 0;
};
struct GpuInstancedDraw {
    platform_gpu::Buffer vertices;
    platform_gpu::Buffer indices;
    platform_gpu::Buffer lit_instances;
    platform_gpu::Buffer depth_instances;
    platform_gpu::Buffer args;
    platform_gpu::BindGroup material;
    platform_gpu::BindGroup cull;  // empty when not culling
    std::uint32_t workgroups = 0;
    bool multi_draw = false;
};
struct BatchedDraw {
    platform_gpu::Buffer vertices;
    platform_gpu::Buffer indices;
    platform_gpu::Buffer lit_instances;
    platform_gpu::Buffer depth_instances;
    platform_gpu::Buffer args;
    platform_gpu::BindGroup material;
    std::uint32_t draw_count = 0;
};

class ShadowedModelRenderer {
public:
    ShadowedModelRenderer() = default;
    explicit ShadowedModelRenderer(const engine_gpu::GpuContext& ctx, bool msaa = false);

    engine_core::Result<ShadowDrawModel> build_model(const engine_gpu::GpuContext& ctx,
                                                     const engine_assets::ModelData& data,
                                                     std::size_t primitive) const;
    // A material naming an image beyond `images` is MODEL_INVALID.
    engine_core::Result<ShadowDrawModel> build_drawable(
        const engine_gpu::GpuContext& ctx, Model model, const engine_assets::MaterialData& material,
        std::span<const engine_core::Rgba8Image> images) const;
    // New geometry with the other drawable's material and key.
    ShadowDrawModel build_drawable_sharing_material(const engine_gpu::GpuContext& ctx, Model model,
                                                    const ShadowDrawModel& other) const;

    void draw_scene(const engine_gpu::GpuContext& ctx, const engine_gpu::RenderTarget& target,
                    const engine_gpu::ShadowMap& shadow_map, const Mat4& view_projection, Float3 eye,
                    std::span<const SceneObject> objects, std::span<const SceneObject> casters,
                    std::span<const InstancedGroup> instanced, const Sun& sun,
                    const SkyEnvironment& environment) const;
    void draw_scene_with_lights(const engine_gpu::GpuContext& ctx, const engine_gpu::RenderTarget& target,
                                const engine_gpu::ShadowMap& shadow_map, const Mat4& view_projection,
                                Float3 eye, std::span<const SceneObject> objects,
                                std::span<const SceneObject> casters,
                                std::span<const InstancedGroup> instanced, const Sun& sun,
                                std::span<const PointLight> lights, const SkyEnvironment& environment) const;
    void draw_scene_gpu_driven(const engine_gpu::GpuContext& ctx, const engine_gpu::RenderTarget& target,
                               const engine_gpu::ShadowMap& shadow_map, const Mat4& view_projection,
                               Float3 eye, std::span<const SceneObject> objects,
                               std::span<const SceneObject> casters,
                               std::span<const InstancedGroup> instanced, const Sun& sun,
                               const SkyEnvironment& environment, GpuDrivenOptions options) const;
    void draw_scene_gpu_driven_with_lights(
        const engine_gpu::GpuContext& ctx, const engine_gpu::RenderTarget& target,
        const engine_gpu::ShadowMap& shadow_map, const Mat4& view_projection, Float3 eye,
        std::span<const SceneObject> objects, std::span<const SceneObject> casters,
        std::span<const InstancedGroup> instanced, const Sun& sun, std::span<const PointLight> lights,
        const SkyEnvironment& environment, GpuDrivenOptions options) const;

    // After `draw_scene` of the same frame and target, with its objects, groups, sun and
    // environment; a list without any instance draws nothing.
    void draw_foliage(const engine_gpu::GpuContext& ctx, const engine_gpu::RenderTarget& target,
                      const engine_gpu::ShadowMap& shadow_map, const Mat4& view_projection, Float3 eye,
                      std::span<const SceneObject> objects, std::span<const InstancedGroup> instanced,
                      std::span<const FoliagePair> foliage, const WindState& wind, float time, const Sun& sun,
                      const SkyEnvironment& environment) const;

    // Plain objects only, shadowed through the cascades of `maps`, with the given splits of the
    // view range.
    void draw_scene_cascaded(const engine_gpu::GpuContext& ctx, const engine_gpu::RenderTarget& target,
                             const CascadeShadowMaps& maps, const Mat4& view_projection, Float3 eye,
                             std::span<const SceneObject> objects, std::span<const SceneObject> casters,
                             const Sun& sun, std::span<const float> splits,
                             const SkyEnvironment& environment) const;

    // Blends see-through objects over the opaque frame of the same target, back to front, without
    // writing depth; pass the casters and sun of that frame. An empty list does nothing.
    void draw_transparent(const engine_gpu::GpuContext& ctx, const engine_gpu::RenderTarget& target,
                          const engine_gpu::ShadowMap& shadow_map, const Mat4& view_projection, Float3 eye,
                          std::span<const SceneObject> objects, std::span<const SceneObject> casters,
                          const Sun& sun, std::span<const PointLight> lights,
                          const SkyEnvironment& environment) const;

    ShadowBatch shadow_batch(const engine_gpu::GpuContext& ctx, const SceneObject& object,
                             const Mat4& view_projection) const;
    LitBatch lit_batch(const engine_gpu::GpuContext& ctx, const SceneObject& object) const;

    InstancedDraw instanced_draw(const engine_gpu::GpuContext& ctx, const InstancedGroup& group) const;
    GpuInstancedDraw instanced_draw_gpu(const engine_gpu::GpuContext& ctx, const InstancedGroup& group,
                                        bool cull, const std::array<Vec4, 6>& planes,
                                        bool multi_draw = false) const;
    // `groups` must not be empty and must share one material.
    BatchedDraw merge_batch(const engine_gpu::GpuContext& ctx,
                            std::span<const InstancedGroup* const> groups) const;
    platform_gpu::BindGroup instanced_depth_globals(const engine_gpu::GpuContext& ctx,
                                                    const Mat4& view_projection) const;
    void record_instance_cull(platform_gpu::CommandEncoder& encoder,
                              std::span<const GpuInstancedDraw> draws) const;
    // Per non-empty group, in order, how many instances the GPU cull keeps; waits for the GPU.
    std::vector<std::uint32_t> cull_counts(const engine_gpu::GpuContext& ctx, const Mat4& view_projection,
                                           std::span<const InstancedGroup> groups) const;

    std::uint32_t sample_count() const { return sample_count_; }

private:
    void draw_scene_inner(const engine_gpu::GpuContext& ctx, const engine_gpu::RenderTarget& target,
                          const engine_gpu::ShadowMap& shadow_map, const Mat4& view_projection, Float3 eye,
                          std::span<const SceneObject> objects, std::span<const SceneObject> casters,
                          std::span<const InstancedGroup> instanced, const Sun& sun,
                          std::span<const PointLight> lights, const SkyEnvironment& environment,
                          std::optional<GpuDrivenOptions> options) const;
    void write_frame_uniforms(const engine_gpu::GpuContext& ctx, const Mat4& view_projection,
                              const Mat4& light_view_projection, Float3 eye, const Sun& sun,
                              const SkyEnvironment& environment) const;
    platform_gpu::BindGroup light_group(const engine_gpu::GpuContext& ctx, const char* label,
                                        const engine_gpu::ShadowMap& shadow_map,
                                        const platform_gpu::TextureView& occlusion) const;

    platform_gpu::BindGroupLayout camera_layout_;
    platform_gpu::BindGroupLayout per_object_layout_;
    platform_gpu::BindGroupLayout material_layout_;
    platform_gpu::BindGroupLayout light_layout_;
    platform_gpu::BindGroupLayout shadow_globals_layout_;
    platform_gpu::BindGroupLayout instanced_globals_layout_;
    platform_gpu::BindGroupLayout wind_layout_;
    platform_gpu::BindGroupLayout cascade_light_layout_;
    platform_gpu::BindGroupLayout cull_layout_;
    platform_gpu::Buffer camera_buffer_;
    platform_gpu::Buffer light_buffer_;
    platform_gpu::Buffer light_space_buffer_;
    platform_gpu::Buffer extra_lights_buffer_;
    platform_gpu::Buffer cascades_buffer_;
    platform_gpu::BindGroup camera_group_;
    platform_gpu::Sampler material_sampler_;
    platform_gpu::Sampler ao_sampler_;
    platform_gpu::RenderPipeline shadow_;
    platform_gpu::RenderPipeline ssao_prepass_;
    platform_gpu::RenderPipeline main_;
    platform_gpu::RenderPipeline transparent_;
    platform_gpu::RenderPipeline instanced_shadow_;
    platform_gpu::RenderPipeline instanced_prepass_;
    platform_gpu::RenderPipeline instanced_main_;
    platform_gpu::RenderPipeline foliage_;
    platform_gpu::RenderPipeline cascaded_main_;
    platform_gpu::ComputePipeline cull_;
    std::optional<SsaoPass> ssao_;
    platform_gpu::TextureView white_ao_;
    std::optional<SkyRenderer> sky_;
    std::uint32_t sample_count_ = 1;
};

}  // namespace engine_render
