/*
 * Solves planar limbs and chains. The two-bone solver is closed form: it settles the straight and
 * folded cases first and applies the law of cosines to the rest. The chain solver measures segment
 * lengths from its input, then sweeps from end to root and back, with constrain restoring one
 * length per step. Both aim along +x when there is no direction to the target.
 */
#include "spiele/common/ik.hpp"

#include <algorithm>
#include <cmath>

namespace common::ik {

namespace {

Vec2 operator+(Vec2 a, Vec2 b) {
    return {a.x + b.x, a.y + b.y};
}
Vec2 operator-(Vec2 a, Vec2 b) {
    return {a.x - b.x, a.y - b.y};
}
Vec2 operator*(Vec2 a, float k) {
    return {a.x * k, a.y * k};
}
Vec2 operator/(Vec2 a, float k) {
    return {a.x / k, a.y / k};
}
float length(Vec2 v) {
    return std::sqrt(v.x * v.x + v.y * v.y);
}

// Moves `free` onto the circle of radius `len` around `fixed`, along the line between them; onto
// `fixed` itself when the two coincide.
Vec2 constrain(Vec2 fixed, Vec2 free, float len) {
    const float e = length(free - fixed);
    return e > EPSILON ? fixed + (free - fixed) * (len / e) : fixed;
}

}  // namespace

std::pair<Vec2, Vec2> two_bone_ik(Vec2 root, float first_length, float second_length, Vec2 target,
                                  bool bend) {
    const Vec2 d = target - root;
    const float dist = length(d);
    float theta = 0.0f;
    Vec2 u{1.0f, 0.0f};
    if (dist > EPSILON) {
        theta = std::atan2(d.y, d.x);
        u = d / dist;
    }
    if (dist >= first_length + second_length) {
        return {root + u * first_length, root + u * (first_length + second_length)};
    }
    // The difference is never negative, so a distance of 0 ends here and cannot reach the division
    // below. Lengths 2 and 1 with a target 0.5 away put the joint at 2 and the end back at 1.
    if (dist <= std::fabs(first_length - second_length)) {
        const Vec2 joint = root + u * first_length;
        return {joint, joint - u * second_length};
    }
    // Rounding may push the ratio just past 1, where acos gives NaN, hence the clamp. Lengths 1
    // and 1 with target (1, 1) make theta and alpha both 45 degrees, so the joint lies at 90 or 0
    // degrees.
    const float c = std::clamp((first_length * first_length + dist * dist - second_length * second_length) /
                                   (2.0f * first_length * dist),
                               -1.0f, 1.0f);
    const float alpha = std::acos(c);
    const float a = bend ? theta + alpha : theta - alpha;
    return {root + Vec2{std::cos(a), std::sin(a)} * first_length, target};
}

FabrikResult fabrik(std::span<const Vec2> points, Vec2 target, std::uint32_t max_iterations,
                    float tolerance) {
    FabrikResult out;
    out.points.assign(points.begin(), points.end());
    const std::size_t n = points.size();
    // Without a segment there is nothing to solve, and n - 1 would wrap for an empty chain.
    if (n < 2) return out;

    std::vector<float> lengths(n - 1);
    float total = 0.0f;
    for (std::size_t i = 0; i + 1 < n; ++i) {
        lengths[i] = length(points[i] - points[i + 1]);
        total += lengths[i];
    }
    auto& p = out.points;
    const Vec2 root = points[0];
    const float dist = length(target - root);
    if (dist >= total) {
        const Vec2 u = dist > EPSILON ? (target - root) / dist : Vec2{1.0f, 0.0f};
        for (std::size_t i = 0; i + 1 < n; ++i) p[i + 1] = p[i] + u * lengths[i];
        return out;
    }
    for (std::uint32_t k = 0; k < max_iterations; ++k) {
        p[n - 1] = target;
        // The index is tested before it is decremented, so it runs from n - 2 down to 0 without
        // wrapping. This sweep shifts the root too, which is why it is put back before the forward
        // sweep.
        for (std::size_t i = n - 1; i-- > 0;) p[i] = constrain(p[i + 1], p[i], lengths[i]);
        p[0] = root;
        for (std::size_t i = 0; i + 1 < n; ++i) p[i + 1] = constrain(p[i], p[i + 1], lengths[i]);
        if (length(p[n - 1] - target) <= tolerance) {
            out.iterations = k + 1;
            out.reached = true;
            return out;
        }
    }
    out.iterations = max_iterations;
    return out;
}

}  // namespace common::ik
