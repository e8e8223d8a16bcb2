/*
 * Poses a planar bone tree and turns it into world-space matrices and points. Skeletons and pose
 * tracks are built through a checking `new_`, and the later code leans on what was checked there:
 * parents first, keyframes present, in order and equally long. A track samples to a pose,
 * `apply_pose` copies its angles into the bones, and positions, tips and skinning each start from
 * a fresh `world_matrices`.
 */
#include "spiele/common/skeleton.hpp"

#include <algorithm>
#include <cmath>

#include "engine/render/2d/camera.hpp"
#include "engine/render/3d/matrix3d.hpp"

namespace common::skeleton {

using engine_core::ErrorCode;
using engine_core::fail;

namespace {

// Translation x rotation x scale written out by columns: the scaled and turned x axis, the same
// for y, the untouched z axis, then the offset. With a quarter turn and scale (3, 1) the first
// column is about (0, 3, 0, 0).
Mat4 local_matrix(const Bone& bone) {
    const float c = std::cos(bone.angle);
    const float s = std::sin(bone.angle);
    return {bone.scale.x * c,
            bone.scale.x * s,
            0.0f,
            0.0f,  //
            -bone.scale.y * s,
            bone.scale.y * c,
            0.0f,
            0.0f,  //
            0.0f,
            0.0f,
            1.0f,
            0.0f,  //
            bone.offset.x,
            bone.offset.y,
            0.0f,
            1.0f};
}

}  // namespace

engine_core::Result<Skeleton> Skeleton::new_(std::vector<Bone> bones) {
    if (bones.empty()) return fail(ErrorCode::INVALID_ARGUMENT, "a skeleton needs at least one bone");
    // Comparing with the own index also refuses a bone that names itself, an index past the end
    // and every cycle. For parents {none, 1}, bone 1 fails because 1 >= 1.
    for (std::size_t i = 0; i < bones.size(); ++i)
        if (bones[i].parent && *bones[i].parent >= i)
            return fail(ErrorCode::INVALID_ARGUMENT,
                        "a bone's parent must come before it (parent index < own index)");
    return Skeleton(std::move(bones));
}

std::vector<Mat4> Skeleton::world_matrices() const {
    std::vector<Mat4> out;
    out.reserve(bones_.size());
    for (const Bone& bone : bones_) {
        const Mat4 local = local_matrix(bone);
        // The parent's matrix is already in `out`, because its index is smaller than the one being
        // built; one forward pass is enough for any depth.
        out.push_back(bone.parent ? engine_render::multiply(out[*bone.parent], local) : local);
    }
    return out;
}

std::vector<Vec2> Skeleton::world_positions() const {
    const auto world = world_matrices();
    std::vector<Vec2> out;
    out.reserve(world.size());
    // Elements 12 and 13 are x and y of the fourth column, the translation.
    for (const Mat4& m : world) out.push_back({m[12], m[13]});
    return out;
}

std::vector<Vec2> Skeleton::tip_positions() const {
    const auto world = world_matrices();
    std::vector<Vec2> out;
    out.reserve(world.size());
    for (std::size_t i = 0; i < world.size(); ++i) {
        // The 1 in w lets the translation take part; the length is stretched by the scales of the
        // bone and its ancestors.
        const auto p = engine_render::transform(world[i], {bones_[i].length, 0.0f, 0.0f, 1.0f});
        out.push_back({p[0], p[1]});
    }
    return out;
}

std::vector<Mat4> Skeleton::skinning_matrices(std::span<const Mat4> bind) const {
    const auto world = world_matrices();
    // Bones without a bind matrix get no entry, so the result can be shorter than the skeleton;
    // surplus bind matrices are ignored.
    const std::size_t n = std::min(world.size(), bind.size());
    std::vector<Mat4> out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
        out.push_back(engine_render::multiply(world[i], engine_render::inverse(bind[i])));
    return out;
}

void Skeleton::apply_pose(const Pose& pose) {
    const std::size_t n = std::min(bones_.size(), pose.angles.size());
    for (std::size_t i = 0; i < n; ++i) bones_[i].angle = pose.angles[i];
}

Pose Pose::lerp(const Pose& a, const Pose& b, float t) {
    t = std::clamp(t, 0.0f, 1.0f);  // NaN compares false both ways and stays NaN
    const std::size_t n = std::max(a.angles.size(), b.angles.size());
    Pose out;
    out.angles.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const bool in_a = i < a.angles.size(), in_b = i < b.angles.size();
        if (in_a && in_b)
            out.angles.push_back(a.angles[i] + (b.angles[i] - a.angles[i]) * t);
        else
            out.angles.push_back(in_a ? a.angles[i] : b.angles[i]);
    }
    return out;
}

engine_core::Result<PoseTrack> PoseTrack::new_(std::vector<Keyframe> keyframes) {
    if (keyframes.empty())
        return fail(ErrorCode::INVALID_ARGUMENT, "a pose track needs at least one keyframe");
    // Strict order also keeps the divisor in `sample` from being zero.
    for (std::size_t i = 1; i < keyframes.size(); ++i)
        if (keyframes[i].tick <= keyframes[i - 1].tick)
            return fail(ErrorCode::INVALID_ARGUMENT,
                        "pose track keyframes must be strictly increasing in tick");
    // With equal lengths, blending two keyframes of a track never meets an entry that only one
    // side has.
    for (const Keyframe& k : keyframes)
        if (k.pose.angles.size() != keyframes.front().pose.angles.size())
            return fail(ErrorCode::INVALID_ARGUMENT,
                        "every pose in a track must describe the same number of bones");
    return PoseTrack(std::move(keyframes));
}

Pose PoseTrack::sample(std::uint64_t tick) const {
    // `front` and `back` need the non-empty list that `new_` guarantees. A track with one keyframe
    // is answered entirely by these two returns.
    if (tick <= keyframes_.front().tick) return keyframes_.front().pose;
    if (tick >= keyframes_.back().tick) return keyframes_.back().pose;
    for (std::size_t i = 0; i + 1 < keyframes_.size(); ++i) {
        const Keyframe& k0 = keyframes_[i];
        const Keyframe& k1 = keyframes_[i + 1];
        if (k0.tick <= tick && tick <= k1.tick) {
            // The ticks are subtracted as integers first, so large tick values lose no precision
            // before the division. Between ticks 10 and 20, tick 15 gives 5 / 10 = 0.5.
            const float t = static_cast<float>(tick - k0.tick) / static_cast<float>(k1.tick - k0.tick);
            return Pose::lerp(k0.pose, k1.pose, t);
        }
    }
    return keyframes_.back().pose;  // unreachable: the ticks increase and enclose `tick`
}

}  // namespace common::skeleton
