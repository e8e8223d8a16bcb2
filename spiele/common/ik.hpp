#pragma once
// Planar inverse kinematics: an analytic two-bone solver for limbs and FABRIK for chains of any
// length. Neither knows joint limits or a pole target; both take their inputs by value or
// read-only and return new points.

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "engine/core/math.hpp"

namespace common::ik {

using engine_core::Vec2;

// Distances below this count as zero (the f32 machine epsilon).
inline constexpr float EPSILON = 1.1920929e-7f;

// The middle joint and the end of a limb of two segments from `root` towards `target`. Out of
// reach the limb points straight at the target; too close for a bend it folds back along the line
// to it; otherwise the end lies on the target and the joint sits counter-clockwise of the line
// (with +y up) when `bend` is true.
std::pair<Vec2, Vec2> two_bone_ik(Vec2 root, float first_length, float second_length, Vec2 target, bool bend);

struct FabrikResult {
    std::vector<Vec2> points;  // root first, same length as the input
    std::uint32_t iterations = 0;
    bool reached = false;
    bool operator==(const FabrikResult&) const = default;
};

// Moves the chain's end towards `target` keeping the root and every segment length, one backward
// and one forward pass per iteration, until the end lies within `tolerance` or `max_iterations`
// are spent. An unreachable target stretches the chain straight at it without iterating.
FabrikResult fabrik(std::span<const Vec2> points, Vec2 target, std::uint32_t max_iterations, float tolerance);

}  // namespace common::ik
