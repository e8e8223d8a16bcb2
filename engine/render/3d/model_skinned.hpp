#pragma once
// Skinned 3D models: vertices that follow up to four of 64 joint matrices, built from an imported
// primitive and its skin; animation clips sampled into per-joint poses, blended and cross-faded;
// morph-target weights; joint matrices from poses; the light fit around posed models; and the
// renderer that draws them lit by one sun with a shadow map, ambient occlusion and the sky.
//
//     const LocalPose pose = sample_pose(skin, clip, t);
//     const auto joints = pose_skin_matrices(skin, pose);
//     SkinnedDrawModel strip = ENGINE_TRY(renderer.build_model(ctx, data, 0));
//     std::vector<SkinnedSceneObject> objects{{model_matrix, &strip, joints}};
//     renderer.draw_scene(ctx, target, shadow_map, vp, eye, objects, objects, sun, environment);
//
// Sampling expects clips that passed `validate_animation` (the importer runs it): key values are
// then never read out of range. Clips are clamped to their key range here; looping is the
// caller's (see skeletal_anim.hpp).

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "engine/assets/model_data.hpp"
#include "engine/core/error.hpp"
#include "engine/core/image.hpp"
#include "engine/core/math.hpp"
#include "engine/gpu/context.hpp"
#include "engine/gpu/shadow.hpp"
#include "engine/gpu/target.hpp"
#include "engine/render/3d/model.hpp"
#include "engine/render/3d/scene3d.hpp"
#include "engine/render/3d/sky.hpp"
#include "engine/render/3d/ssao.hpp"
#include "platform/gpu/gpu.hpp"

namespace engine_render {

// Joint matrices one skinned draw holds; every stored joint index is below it.
inline constexpr std::uint32_t MAX_JOINTS_3D = 64;

using JointMatrix = engine_core::Mat4;

// Uploaded byte for byte; weights are kept as imported (the shaders renormalise them).
struct SkinnedVertex3d {
    std::array<float, 3> position{0, 0, 0};
    std::array<float, 3> normal{0, 0, 0};
    std::array<float, 2> uv{0, 0};
    std::array<std::uint32_t, 4> joints{0, 0, 0, 0};
    std::array<float, 4> weights{0, 0, 0, 0};
    std::array<float, 4> tangent{1, 0, 0, 1};
    bool operator==(const SkinnedVertex3d&) const = default;
};
static_assert(sizeof(SkinnedVertex3d) == 80);
static_assert(offsetof(SkinnedVertex3d, joints) == 32 && offsetof(SkinnedVertex3d, weights) == 48 &&
              offsetof(SkinnedVertex3d, tangent) == 64);

struct SkinnedModel {
    std::vector<SkinnedVertex3d> vertices;
    std::vector<std::uint32_t> indices;  // a triangle list

    // MODEL_INVALID unless the primitive has joints, weights (as many as positions), normals and
    // joint indices below MAX_JOINTS_3D.
    static engine_core::Result<SkinnedModel> from_primitive(const engine_assets::Primitive& primitive);
    // Every vertex bound to joint 0 with full weight: with joint 0 the identity it draws as the
    // plain model, animated it moves as one piece.
    static SkinnedModel rigid(const Model& model);
    bool operator==(const SkinnedModel&) const = default;
};

// Each joint's transform relative to its parent; index i of every list belongs to joint i.
struct LocalPose {
    std::vector<std::array<float, 3>> translations;
    std::vector<std::array<float, 4>> rotations;  // unit quaternions x, y, z, w
    std::vector<std::array<float, 3>> scales;
    bool operator==(const LocalPose&) const = default;
};

LocalPose rest_pose(const engine_assets::SkinData& skin);
// Joints without a parent, ascending.
std::vector<std::size_t> root_joints(const engine_assets::SkinData& skin);

// --- Sampling and blending -------------------------------------------------------------------

LocalPose sample_pose(const engine_assets::SkinData& skin, const engine_assets::AnimationData& clip,
                      float time);
std::array<float, 3> sample_vec3(const engine_assets::Channel& channel, float time);
// The glTF Hermite curve between keys i and k for component m of c-component values laid out
// in-tangent, value, out-tangent per key.
float cubic_component(std::span<const float> values, std::size_t components, std::size_t i, std::size_t k,
                      std::size_t m, float dt, float s);
// Weighted mean of translations and scales, normalised weighted sum of rotations (each turned
// to the first pose's hemisphere); over the fewest joints of the poses.
LocalPose blend_poses(std::span<const std::pair<const LocalPose*, float>> poses);
LocalPose crossfade_pose(const LocalPose& from, const LocalPose& to, float t);

// n zeros when the channel's values do not fit n targets.
std::vector<float> sample_morph_weights(const engine_assets::MorphChannel& channel, std::size_t targets,
                                        float time);
std::vector<std::array<float, 3>> morph_positions(std::span<const std::array<float, 3>> base,
                                                  std::span<const engine_assets::MorphTarget> targets,
                                                  std::span<const float> weights);
std::vector<std::array<float, 3>> morph_normals(std::span<const std::array<float, 3>> base,
                                                std::span<const engine_assets::MorphTarget> targets,
                                                std::span<const float> weights);
// How far the joint's translation moves from t0 to t1.
std::array<float, 3> root_motion_delta(const engine_assets::SkinData& skin,
                                       const engine_assets::AnimationData& clip, std::size_t joint, float t0,
                                       float t1);
// MODEL_INVALID for the first joint channel whose value count does not fit its keys.
engine_core::Result<void> validate_animation(const engine_assets::AnimationData& clip);

// One matrix per skin joint: the joint's global transform times its inverse bind matrix.
std::vector<JointMatrix> pose_skin_matrices(const engine_assets::SkinData& skin, const LocalPose& pose);
std::vector<JointMatrix> skin_matrices_from_locals(const engine_assets::SkinData& skin,
                                                   std::span<const JointMatrix> locals);
std::vector<JointMatrix> rest_skin_matrices(const engine_assets::SkinData& skin);
std::vector<JointMatrix> animated_skin_matrices(const engine_assets::SkinData& skin,
                                                const engine_assets::AnimationData& clip, float time);

// --- Drawing ---------------------------------------------------------------------------------

struct SkinnedDrawModel {
    SkinnedModel model;  // kept for light fitting
    platform_gpu::BindGroup material;
    platform_gpu::Buffer vertices;
    platform_gpu::Buffer indices;  // u32
    std::uint32_t index_count = 0;
};

// `drawable` must outlive the draw. Joint matrices past the 64th are ignored, missing ones are
// the identity.
struct SkinnedSceneObject {
    Mat4 model{};
    const SkinnedDrawModel* drawable = nullptr;
    std::vector<JointMatrix> joint_matrices;
};

inline constexpr std::size_t BONES_BYTES = MAX_JOINTS_3D * 64;
// The 64 slots of one object: its joint matrices, then identities.
std::array<std::byte, BONES_BYTES> pack_bones(std::span<const JointMatrix> joints);

// The orthographic light view-projection around a world box, as the shadowed renderer fits it.
Mat4 fit_light_to_world_aabb(Float3 min, Float3 max, Float3 sun_direction);
// Around every vertex in its bind shape, or skinned by each object's joints (renormalised
// weights, as the shaders skin); (-1, -1, -1)-(1, 1, 1) when there is no vertex.
Mat4 fit_skinned_light_view_projection(std::span<const SkinnedSceneObject> objects, Float3 sun_direction);
Mat4 fit_skinned_light_view_projection_posed(std::span<const SkinnedSceneObject> objects,
                                             Float3 sun_direction);

struct SkinnedBatch {
    platform_gpu::Buffer vertices;
    platform_gpu::Buffer indices;
    platform_gpu::BindGroup bind_group;
    std::uint32_t index_count = 0;
};

class SkinnedShadowedRenderer {
public:
    SkinnedShadowedRenderer() = default;
    explicit SkinnedShadowedRenderer(const engine_gpu::GpuContext& ctx, bool msaa = false);

    engine_core::Result<SkinnedDrawModel> build_model(const engine_gpu::GpuContext& ctx,
                                                      const engine_assets::ModelData& data,
                                                      std::size_t primitive) const;
    engine_core::Result<SkinnedDrawModel> build_drawable(
        const engine_gpu::GpuContext& ctx, SkinnedModel model, const engine_assets::MaterialData& material,
        std::span<const engine_core::Rgba8Image> images) const;

    SkinnedBatch skinned_batch(const engine_gpu::GpuContext& ctx, const SkinnedSceneObject& object) const;
    SkinnedBatch shadow_batch(const engine_gpu::GpuContext& ctx, const SkinnedSceneObject& object,
                              const Mat4& view_projection) const;

    // Fits the light around the posed objects, then draws as below.
    void draw_scene(const engine_gpu::GpuContext& ctx, const engine_gpu::RenderTarget& target,
                    const engine_gpu::ShadowMap& shadow_map, const Mat4& view_projection, Float3 eye,
                    std::span<const SkinnedSceneObject> objects, std::span<const SkinnedSceneObject> casters,
                    const Sun& sun, const SkyEnvironment& environment) const;
    // Objects are lit and drawn, casters go into the shadow map; pass one list twice for both.
    void draw_scene_with_light(const engine_gpu::GpuContext& ctx, const engine_gpu::RenderTarget& target,
                               const engine_gpu::ShadowMap& shadow_map, const Mat4& view_projection,
                               Float3 eye, const Mat4& light_view_projection,
                               std::span<const SkinnedSceneObject> objects,
                               std::span<const SkinnedSceneObject> casters, const Sun& sun,
                               const SkyEnvironment& environment) const;
    // One draw call of the shared drawable, each instance with its own matrix and pose. An empty
    // list leaves the target as it is; instances of different drawables are INVALID_ARGUMENT.
    engine_core::Result<void> draw_skinned_instanced(const engine_gpu::GpuContext& ctx,
                                                     const engine_gpu::RenderTarget& target,
                                                     const engine_gpu::ShadowMap& shadow_map,
                                                     const Mat4& view_projection, Float3 eye,
                                                     const Mat4& light_view_projection,
                                                     std::span<const SkinnedSceneObject> instances,
                                                     const Sun& sun, const SkyEnvironment& environment) const;

    std::uint32_t sample_count() const { return sample_count_; }

private:
    platform_gpu::BindGroup light_group(const engine_gpu::GpuContext& ctx, const char* label,
                                        const engine_gpu::ShadowMap& shadow_map,
                                        const platform_gpu::TextureView& occlusion) const;
    void write_frame(const engine_gpu::GpuContext& ctx, const Mat4& view_projection, Float3 eye,
                     const Mat4& light_view_projection, const Sun& sun,
                     const SkyEnvironment& environment) const;

    platform_gpu::BindGroupLayout camera_layout_;
    platform_gpu::BindGroupLayout object_layout_;
    platform_gpu::BindGroupLayout material_layout_;
    platform_gpu::BindGroupLayout light_layout_;
    platform_gpu::BindGroupLayout shadow_globals_layout_;
    platform_gpu::BindGroupLayout instanced_bones_layout_;
    platform_gpu::Buffer camera_buffer_;
    platform_gpu::Buffer light_buffer_;
    platform_gpu::Buffer light_space_buffer_;
    platform_gpu::BindGroup camera_group_;
    platform_gpu::Sampler material_sampler_;
    platform_gpu::RenderPipeline shadow_;
    platform_gpu::RenderPipeline ssao_prepass_;
    platform_gpu::RenderPipeline main_;
    platform_gpu::RenderPipeline instanced_main_;
    std::optional<SsaoPass> ssao_;
    platform_gpu::TextureView white_ao_;
    platform_gpu::Sampler ao_sampler_;
    std::optional<SkyRenderer> sky_;
    std::uint32_t sample_count_ = 1;
};

}  // namespace engine_render
