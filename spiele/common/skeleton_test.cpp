/*
 * Checks bone placement, posing, skinning and pose tracks against values worked out by hand. Most
 * skeletons here use quarter turns and whole lengths, so the expected points can be read off a
 * sketch. Refusals are compared with their exact message, which also pins which check speaks
 * first.
 */
#include "spiele/common/skeleton.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "engine/test_support/error_matchers.hpp"

namespace common::skeleton {
namespace {

using engine_core::ErrorCode;
using engine_test_support::FailsWith;
using engine_test_support::HasNoFile;
using engine_test_support::HasNoHint;
using ::testing::AllOf;

constexpr float HALF_PI = std::numbers::pi_v<float> / 2.0f;

// A float quarter turn has a cosine that is not exactly zero, so points are compared with a small
// tolerance.
void expect_near_vec(Vec2 got, Vec2 want) {
    EXPECT_NEAR(got.x, want.x, 1e-5f);
    EXPECT_NEAR(got.y, want.y, 1e-5f);
}

// Length comes before angle here, unlike in `Bone`, so that tests can leave out the angle and
// scale they do not need.
Bone bone(std::optional<std::uint32_t> parent, Vec2 offset, float length, float angle = 0.0f,
          Vec2 scale = {1.0f, 1.0f}) {
    return Bone{parent, offset, scale, angle, length};
}

// Meant for lists that `new_` accepts: the result is dereferenced whatever the expectation finds.
Skeleton make(std::vector<Bone> bones) {
    auto s = Skeleton::new_(std::move(bones));
    EXPECT_TRUE(s.has_value());
    return std::move(*s);
}

TEST(Skeleton, ARootBoneHasItsOriginAtItsOffsetAndItsTipAlongItsAngle) {
    auto s = make({bone(std::nullopt, {2, 3}, 4)});
    expect_near_vec(s.world_positions()[0], {2, 3});
    expect_near_vec(s.tip_positions()[0], {6, 3});
    s.apply_pose({{HALF_PI}});
    expect_near_vec(s.world_positions()[0], {2, 3});
    // A quarter turn swings the length of 4 from +x to +y: (2, 3 + 4).
    expect_near_vec(s.tip_positions()[0], {2, 7});
}

TEST(Skeleton, AChildStartsAtItsParentsTipAndTurnsWithIt) {
    auto s = make({bone(std::nullopt, {0, 0}, 3), bone(0, {3, 0}, 2)});
    expect_near_vec(s.world_positions()[1], s.tip_positions()[0]);
    expect_near_vec(s.tip_positions()[1], {5, 0});
    s.apply_pose({{HALF_PI, HALF_PI}});  // the child turns on top of its parent's turn
    // The parent's turn carries the child's offset (3, 0) to (0, 3). Both turns add up to a half
    // turn, so the child's length of 2 points along -x and its tip is at (-2, 3).
    expect_near_vec(s.world_positions()[1], {0, 3});
    expect_near_vec(s.tip_positions()[1], {-2, 3});
    // z passes through: the translation's z stays 0 and the z axis stays the z axis.
    const auto m = s.world_matrices()[1];
    EXPECT_EQ(m[10], 1.0f);
    EXPECT_EQ(m[14], 0.0f);
}

TEST(Skeleton, ScaleStretchesAndMirrorsAlongTheBonesOwnAxis) {
    // The tips come to 1 + 2 x 2 = 5, to 1 - 2 = -1 for the mirrored bone, and to 1 x 3 along +y
    // for the turned one.
    auto s = make({bone(std::nullopt, {1, 1}, 2, 0, {2, 1}), bone(std::nullopt, {1, 1}, 2, 0, {-1, 1}),
                   bone(std::nullopt, {0, 0}, 1, HALF_PI, {3, 1})});
    const auto tips = s.tip_positions();
    expect_near_vec(tips[0], {5, 1});
    expect_near_vec(tips[1], {-1, 1});
    expect_near_vec(tips[2], {0, 3});  // scaled along the turned axis
}

TEST(Skeleton, RefusesAnEmptyListAndParentsThatDoNotComeFirst) {
    const char* order = "a bone's parent must come before it (parent index < own index)";
    EXPECT_THAT(Skeleton::new_({}),
                AllOf(FailsWith(ErrorCode::INVALID_ARGUMENT, "a skeleton needs at least one bone"),
                      HasNoFile(), HasNoHint()));
    // Index 0 as its own parent: the smallest list that breaks the order.
    EXPECT_THAT(Skeleton::new_({bone(0, {}, 1)}), FailsWith(ErrorCode::INVALID_ARGUMENT, order));
    EXPECT_THAT(Skeleton::new_({bone(std::nullopt, {}, 1), bone(1, {}, 1)}),
                FailsWith(ErrorCode::INVALID_ARGUMENT, order));
    // Parent 2 exists in this list but comes after bone 1, so being in range is not enough.
    EXPECT_THAT(Skeleton::new_({bone(std::nullopt, {}, 1), bone(2, {}, 1), bone(0, {}, 1)}),
                FailsWith(ErrorCode::INVALID_ARGUMENT, order));
    // Several roots are fine.
    EXPECT_TRUE(Skeleton::new_({bone(std::nullopt, {}, 1), bone(std::nullopt, {}, 1), bone(1, {}, 1)}));
}

TEST(Skeleton, ApplyPoseSetsOnlyTheBonesThePoseCovers) {
    std::vector<Bone> bones;
    for (int i = 0; i < 5; ++i) bones.push_back(bone(std::nullopt, {}, 1, 0.25f));
    auto s = make(bones);
    // Three angles for five bones: the last two must keep their 0.25.
    s.apply_pose({{1, 2, 3}});
    std::vector<float> angles;
    for (const auto& b : s.bones()) angles.push_back(b.angle);
    EXPECT_THAT(angles, ::testing::ElementsAre(1, 2, 3, 0.25f, 0.25f));
    s.apply_pose({{9, 9, 9, 9, 9, 9, 9}});  // extra entries are ignored
    EXPECT_EQ(s.bones().size(), 5u);
    EXPECT_EQ(s.bones()[4].angle, 9);
}

TEST(Skeleton, SkinningAgainstItsOwnBindPoseGivesIdentities) {
    // The root's uneven scale combined with the child's turn shears the child's world matrix, so
    // its inverse is more than a reversed turn and shift.
    auto s = make({bone(std::nullopt, {1, 2}, 3, 0.4f, {2, 1}), bone(0, {3, 0}, 2, -0.7f)});
    const auto bind = s.world_matrices();
    const auto skin = s.skinning_matrices(bind);
    ASSERT_EQ(skin.size(), 2u);
    for (const auto& m : skin)
        for (int i = 0; i < 16; ++i) EXPECT_NEAR(m[i], i % 5 == 0 ? 1.0f : 0.0f, 1e-5f) << i;
    // One bind matrix for two bones gives one skinning matrix.
    EXPECT_EQ(s.skinning_matrices(std::span(bind).first(1)).size(), 1u);
    // Turned away from the bind pose, the first bone's skin matrix turns a bind-pose tip onto the
    // posed tip.
    s.apply_pose({{0.4f + HALF_PI}});
    const auto m = s.skinning_matrices(bind)[0];
    // `s` has already been turned, so a second skeleton in the bind pose supplies the starting
    // tip.
    const Vec2 bind_tip = make({bone(std::nullopt, {1, 2}, 3, 0.4f, {2, 1})}).tip_positions()[0];
    // Matrix times (x, y, 0, 1) by hand: columns 0 and 1 weighted by the tip, plus the translation
    // in 12 and 13.
    const Vec2 moved{m[0] * bind_tip.x + m[4] * bind_tip.y + m[12],
                     m[1] * bind_tip.x + m[5] * bind_tip.y + m[13]};
    expect_near_vec(moved, s.tip_positions()[0]);
}

TEST(Pose, LerpBlendsSharedEntriesKeepsTheRestAndClampsT) {
    struct Case {
        std::vector<float> a, b;
        float t;
        std::vector<float> want;
    };
    // In the first case entry 0 blends to 0 + (1 - 0) x 0.5 = 0.5, while entry 1 exists only in
    // `a` and stays 1. With t = 2 the blend stops at b's value, with t = -1 at a's.
    const Case cases[] = {
        {{0, 1}, {1}, 0.5f, {0.5f, 1}},
        {{1}, {0, 4}, 0.5f, {0.5f, 4}},
        {{0, 1}, {1}, 2.0f, {1, 1}},
        {{0, 1}, {1}, -1.0f, {0, 1}},
        {{0}, {10}, 0.25f, {2.5f}},
        {{3}, {-3}, 1.0f, {-3}},  // no wrap to the shorter arc
        {{}, {}, 0.5f, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(Pose::lerp({c.a}, {c.b}, c.t).angles, c.want) << c.t;
    // NaN is unequal to itself, so this result cannot stand in the table above.
    EXPECT_TRUE(std::isnan(Pose::lerp({{0}}, {{1}}, std::nanf("")).angles[0]));
}

TEST(PoseTrack, SampleHoldsTheEndsAndBlendsBetweenKeyframes) {
    // The gaps of 10 and 20 ticks differ, so a blend that assumed even spacing would show up.
    auto track = PoseTrack::new_({{10, {{0, 2}}}, {20, {{1, 4}}}, {40, {{3, 4}}}});
    ASSERT_TRUE(track.has_value());
    struct Case {
        std::uint64_t tick;
        std::vector<float> want;
    };
    // Tick 15 is halfway from 10 to 20, giving {0.5, 3}; tick 30 is halfway from 20 to 40, giving
    // {2, 4}. Ticks on a keyframe return its pose, and those outside hold the nearest end.
    const Case cases[] = {
        {0, {0, 2}}, {10, {0, 2}}, {15, {0.5f, 3}}, {20, {1, 4}}, {30, {2, 4}}, {40, {3, 4}}, {1000, {3, 4}},
    };
    for (const auto& c : cases) EXPECT_EQ(track->sample(c.tick).angles, c.want) << c.tick;

    // With a single keyframe there is no pair to blend: ticks before and after it both give its
    // pose.
    auto one = PoseTrack::new_({{5, {{7}}}});
    ASSERT_TRUE(one.has_value());
    EXPECT_EQ(one->sample(0).angles, std::vector<float>{7});
    EXPECT_EQ(one->sample(9).angles, std::vector<float>{7});
}

TEST(PoseTrack, RefusesEmptyUnorderedAndUnevenTracksWithTheOrderCheckedFirst) {
    const auto invalid = [](const char* text) { return FailsWith(ErrorCode::INVALID_ARGUMENT, text); };
    const char* order = "pose track keyframes must be strictly increasing in tick";
    const char* uneven = "every pose in a track must describe the same number of bones";
    EXPECT_THAT(PoseTrack::new_({}), invalid("a pose track needs at least one keyframe"));
    // Equal ticks already break the order; the poses differ in length too, yet the order is
    // reported.
    EXPECT_THAT(PoseTrack::new_({{10, {{0}}}, {10, {{0, 1}}}}), invalid(order));
    // The uneven pose comes first, the disorder later: the order is still what is reported.
    EXPECT_THAT(PoseTrack::new_({{1, {{0}}}, {2, {{0, 1}}}, {3, {{0}}}, {2, {{0}}}}), invalid(order));
    // The ticks are in order here, so the length check gets its turn.
    EXPECT_THAT(PoseTrack::new_({{1, {{0}}}, {2, {{0}}}, {3, {{0, 1}}}}), invalid(uneven));
}

}  // namespace
}  // namespace common::skeleton
