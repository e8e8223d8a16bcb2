/*
 * Exercises both solvers through their branches: out of reach, folded and bent for the limb; too
 * short, stretched and iterated for the chain. Results that the solvers copy or rebuild without
 * rounding are compared exactly, the others within a small tolerance. Chain tests also check the
 * iteration count and the reached flag, since these tell a solved chain from one that was merely
 * stretched or returned as it came.
 */
#include "spiele/common/ik.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace common::ik {
namespace {

float distance(Vec2 a, Vec2 b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

void expect_near(Vec2 got, Vec2 want, float within = 1e-5f) {
    EXPECT_NEAR(got.x, want.x, within);
    EXPECT_NEAR(got.y, want.y, within);
}

TEST(TwoBoneIk, PlacesTheJointAndEndForEachKindOfTarget) {
    struct Case {
        const char* what;
        float l1, l2;
        Vec2 target;
        bool bend;
        Vec2 joint, end;
    };
    // The columns are the two lengths, the target, the bend flag, and the expected joint and end.
    // Bend matters only in the last two rows, which share a target and mirror the joint across the
    // line to it.
    const Case cases[] = {
        {"out of reach: straight at it, stopping short", 1, 1, {3, 0}, true, {1, 0}, {2, 0}},
        {"exactly at full reach", 1, 1, {0, 2}, false, {0, 1}, {0, 2}},
        {"on the root: folds along +x", 1, 1, {0, 0}, true, {1, 0}, {0, 0}},
        {"too close, long first segment", 2, 1, {0.5f, 0}, true, {2, 0}, {1, 0}},
        {"too close, long second segment: folds back past the root", 1, 2, {0.5f, 0}, true, {1, 0}, {-1, 0}},
        {"bend counter-clockwise", 1, 1, {1, 1}, true, {0, 1}, {1, 1}},
        {"bend clockwise", 1, 1, {1, 1}, false, {1, 0}, {1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto [joint, end] = two_bone_ik({0, 0}, c.l1, c.l2, c.target, c.bend);
        expect_near(joint, c.joint);
        expect_near(end, c.end);
    }
}

TEST(TwoBoneIk, AReachableTargetKeepsBothLengthsFromAnyRoot) {
    const Vec2 root{-3, 2};
    const Vec2 target{-1.5f, 3.1f};
    // The target is about 1.86 from the root, between the length difference 0.3 and the sum 2.7,
    // so the bending branch runs.
    const auto [joint, end] = two_bone_ik(root, 1.5f, 1.2f, target, true);
    EXPECT_NEAR(distance(root, joint), 1.5f, 1e-5f);
    EXPECT_NEAR(distance(joint, end), 1.2f, 1e-5f);
    // Exact, because that branch returns the target itself as the end.
    EXPECT_EQ(end, target);
}

TEST(Fabrik, ShortChainsComeBackUnsolved) {
    EXPECT_EQ(fabrik({}, {1, 1}, 10, 0.01f), FabrikResult{});
    const std::vector<Vec2> one{{2, 3}};
    // The single point already sits on the target, yet reached stays false: the solver returns
    // before it measures any distance.
    EXPECT_EQ(fabrik(one, {2, 3}, 10, 0.01f), (FabrikResult{one, 0, false}));
}

TEST(Fabrik, AnUnreachableTargetStretchesTheChainWithoutIterating) {
    const std::vector<Vec2> chain{{0, 0}, {1, 0}, {2, 0}};
    // The chain already lies straight along +x, so rebuilding it gives the same coordinates.
    EXPECT_EQ(fabrik(chain, {5, 0}, 10, 0.01f), (FabrikResult{chain, 0, false}));
    const auto up = fabrik(chain, {0, 5}, 10, 0.01f);
    ASSERT_EQ(up.points.size(), 3u);
    expect_near(up.points[1], {0, 1});
    expect_near(up.points[2], {0, 2});
    EXPECT_EQ(up.iterations, 0u);
    EXPECT_FALSE(up.reached);
}

TEST(Fabrik, AReachableTargetIsReachedKeepingTheRootAndTheLengths) {
    const std::vector<Vec2> chain{{0, 0}, {1, 0}, {1, 1.5f}, {2, 2}, {2.5f, 2.5f}};
    // About 2.06 from the root, well inside the total length of about 4.33, so the solver has to
    // iterate.
    const Vec2 target{-1.0f, 1.8f};
    const auto r = fabrik(chain, target, 100, 0.001f);
    EXPECT_TRUE(r.reached);
    EXPECT_GE(r.iterations, 1u);
    EXPECT_LT(r.iterations, 100u);
    ASSERT_EQ(r.points.size(), chain.size());
    // Exact, as each iteration writes the stored root back before the forward sweep.
    EXPECT_EQ(r.points[0], chain[0]);
    EXPECT_LE(distance(r.points.back(), target), 0.001f);
    for (std::size_t i = 0; i + 1 < chain.size(); ++i)
        EXPECT_NEAR(distance(r.points[i], r.points[i + 1]), distance(chain[i], chain[i + 1]), 1e-4f) << i;
}

TEST(Fabrik, IterationLimitsAndTheTestAfterAFullIteration) {
    const std::vector<Vec2> chain{{0, 0}, {1, 0}, {1, 1}};
    // No iteration allowed: the input comes back.
    EXPECT_EQ(fabrik(chain, {0.5f, 1}, 0, 0.001f), (FabrikResult{chain, 0, false}));
    // A chain already on its target still runs one iteration.
    const auto touching = fabrik(chain, {1, 1}, 5, 0.001f);
    EXPECT_TRUE(touching.reached);
    EXPECT_EQ(touching.iterations, 1u);
    // A spent limit reports it.
    const auto spent = fabrik(chain, {-0.3f, 1.2f}, 1, 0.0f);
    // With a tolerance of 0 the end would have to land on the target exactly, which one iteration
    // does not manage here.
    EXPECT_FALSE(spent.reached);
    EXPECT_EQ(spent.iterations, 1u);
}

TEST(Fabrik, AZeroLengthSegmentStaysZero) {
    const std::vector<Vec2> chain{{0, 0}, {1, 0}, {1, 0}, {2, 0}};
    const auto r = fabrik(chain, {0.5f, 1.2f}, 50, 0.001f);
    EXPECT_TRUE(r.reached);
    // A length of 0 scales the offset to nothing, so constrain returns the fixed point and the two
    // points coincide exactly.
    EXPECT_EQ(r.points[1], r.points[2]);
    EXPECT_NEAR(distance(r.points[0], r.points[1]), 1.0f, 1e-4f);
    EXPECT_NEAR(distance(r.points[2], r.points[3]), 1.0f, 1e-4f);
}

}  // namespace
}  // namespace common::ik
