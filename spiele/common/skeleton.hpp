#pragma once
// A planar bone hierarchy for sprite-like figures: bones turned about their origins, poses that
// set every angle at once, and tracks of poses keyed by simulation tick. The skeleton lives in the
// x-y plane; z passes through every matrix unchanged. Matrices are column-major and applied to
// column vectors (M x p).
//
// Every bone's parent comes before it in the list; `Skeleton::new_` establishes that order and it
// cannot be broken afterwards, so the derived lists never fail. Nothing is cached: each derived
// list is computed afresh from the current angles.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "engine/core/error.hpp"
#include "engine/core/math.hpp"

namespace common::skeleton {

using engine_core::Mat4;
using engine_core::Vec2;

struct Bone {
    std::optional<std::uint32_t> parent;  // none for a root bone
    Vec2 offset;                          // origin in the parent's frame (world space for a root)
    Vec2 scale{1.0f, 1.0f};               // along the bone's own x and y axes
    float angle = 0.0f;                   // radians, counter-clockwise from the parent's x axis
    float length = 0.0f;                  // origin to tip along the bone's own x axis
    bool operator==(const Bone&) const = default;
};

// One angle per bone, in bone order; may be shorter or longer than a skeleton.
struct Pose {
    std::vector<float> angles;

    // As long as the longer of the two; t clamped to [0, 1] (NaN stays NaN); an entry only one
    // side has is taken from that side. Angles blend as plain numbers, without wrap-around.
    static Pose lerp(const Pose& a, const Pose& b, float t);
    bool operator==(const Pose&) const = default;
};

struct Keyframe {
    std::uint64_t tick = 0;
    Pose pose;
    bool operator==(const Keyframe&) const = default;
};

class Skeleton {
public:
    // INVALID_ARGUMENT for an empty list or a bone whose parent does not come before it.
    static engine_core::Result<Skeleton> new_(std::vector<Bone> bones);

    const std::vector<Bone>& bones() const { return bones_; }

    // Parent's world matrix x the bone's translation x rotation x scale, in bone order.
    std::vector<Mat4> world_matrices() const;
    // The origin of every bone in world space.
    std::vector<Vec2> world_positions() const;
    // The tip of every bone in world space: world matrix x (length, 0, 0, 1).
    std::vector<Vec2> tip_positions() const;
    // World matrix x inverse bind matrix, for the bones that have a bind matrix.
    std::vector<Mat4> skinning_matrices(std::span<const Mat4> bind) const;

    // Sets the angles of the first bones; bones beyond the pose keep theirs, extra entries are
    // ignored.
    void apply_pose(const Pose& pose);

private:
    explicit Skeleton(std::vector<Bone> bones) : bones_(std::move(bones)) {}
    std::vector<Bone> bones_;
};

class PoseTrack {
public:
    // INVALID_ARGUMENT for an empty list, ticks that do not strictly increase (checked over the
    // whole track first) or poses of different lengths.
    static engine_core::Result<PoseTrack> new_(std::vector<Keyframe> keyframes);

    const std::vector<Keyframe>& keyframes() const { return keyframes_; }

    // The first pose up to the first tick, the last from the last tick on, else the blend of the
    // two keyframes around the tick.
    Pose sample(std::uint64_t tick) const;

private:
    explicit PoseTrack(std::vector<Keyframe> keyframes) : keyframes_(std::move(keyframes)) {}
    std::vector<Keyframe> keyframes_;
};

}  // namespace common::skeleton
